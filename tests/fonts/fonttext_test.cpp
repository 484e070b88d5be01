// Text into the bytes a font draws it with: UTF-8 as its characters, every
// other byte as its Windows-1252 character, each in the font's encoding or
// "?" where the encoding has no code; and the same result however the text
// is cut into pieces.
#include "fonts/fontbase.h"
#include "fonts/fonttext.h"
#include "support/windows1252.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace tsylib;
using tsytest::windows1252AsUtf8;
using tsytest::windows1252Character;

namespace {

std::string decodeInPieces(const VFontMetrics& metrics, const std::string& text, size_t cut, bool mark)
{
    FontTextDecoder decoder(metrics, mark);
    std::string out;
    decoder.decode(std::string_view(text).substr(0, cut), false, out);
    decoder.decode(std::string_view(text).substr(cut), true, out);
    return out;
}

TEST(FontText, WinAnsiDrawsEveryWindows1252Character)
{
    VFontBase fonts;
    const VFontMetrics& winAnsi = *fonts.getMetrics("Courier", "WinAnsiEncoding");
    ASSERT_EQ(windows1252AsUtf8(0x80), "\xE2\x82\xAC") << "the C library's converter is no judge here";
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const std::string utf8 = windows1252AsUtf8(static_cast<unsigned char>(byte));
        if (!utf8.empty()) {
            EXPECT_EQ(fontText(utf8, winAnsi), std::string(1, static_cast<char>(byte))) << "byte " << byte;
        }
    }
}

TEST(FontText, CharactersTakeTheirEncodingsCodes)
{
    VFontBase fonts;
    const struct {
        const char* font;
        const char* encoding;
        std::string text;
        std::string drawn;
        uint64_t missing;
    } cases[] = {
        {"Courier", "WinAnsiEncoding", "plain (ASCII)", "plain (ASCII)", 0},
        {"Courier", "WinAnsiEncoding", "caf\xE9 \x80", "caf\xE9 \x80", 0},             // Windows-1252 as it is
        {"Courier", "WinAnsiEncoding", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \x80", 0},
        {"Courier", "WinAnsiEncoding", "\xE2\x80\x9Cx\xE2\x80\x9D \xE2\x80\xA2 \xC2\xA0\xC2\xAD", "\x93x\x94 \x95 \xA0\xAD", 0},
        {"Courier", "WinAnsiEncoding", "\xD0\x9F\xD1\x80\xD0\xB8 \xF0\x9F\x98\x80", "??? ?", 4},
        {"Courier", "WinAnsiEncoding", "\xC2\x81", "?", 1},                           // a control Windows-1252 lacks
        {"Courier", "WinAnsiEncoding", "abc\xE2\x82", "abc\xE2\x82", 0},             // cut at the end
        {"Courier", "WinAnsiEncoding", "\xC0\xAF\xED\xA0\x80", "\xC0\xAF\xED\xA0\x80", 0}, // never UTF-8
        {"Courier", "MacRomanEncoding", "\xC3\xA9 \xC2\xA0 \xCB\x98", "\x8E \xCA \xF9", 0},
        {"Courier", "WinAnsiEncoding", "\x81\x8D\x8F\x90\x9D", "?????", 5},     // bytes Windows-1252 lacks
        // Windows-1252 bytes under other encodings: their characters, not their codes.
        {"Courier", "MacRomanEncoding", "caf\xE9 gar\xE7on \x80 \x93q\x94", "caf\x8E gar\x8Don ? \xD2q\xD3", 1},
        {"Courier", "StandardEncoding", "\xE9t\xE9 \xDF\xC6 \x85 \x93q\x94", "?t? \xFB\xE1 \xBC \xAAq\xBA", 2},
        {"Times-Roman", "Default", "Ent\xEAte \xC3\xA9", "Ent?te ?", 2},
        {"Symbol", "Default", "\xE9 \xB0", "? \xB0", 1},              // its degree sign is the same
        {"Courier", "Default", "\xE2\x80\x99\xC3\xA9\xC3\x9F", "'?\xFB", 1},         // the font's own encoding
        {"Symbol", "Default", "\xC3\xA9 a", "? a", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.font) + " " + c.encoding + ": " + ::testing::PrintToString(c.text));
        const VFontMetrics& metrics = *fonts.getMetrics(c.font, c.encoding);
        FontTextDecoder decoder(metrics);
        std::string out;
        decoder.decode(c.text, true, out);
        EXPECT_EQ(out, c.drawn);
        EXPECT_EQ(decoder.missing(), c.missing);
    }
}

// A control character reaches the reader that acts on it as it is; to any
// other it is a character no font has ("?", counted), but a tab is a blank.
// DEL is never acted on, and a WinAnsi font's bullet at its code is not it.
TEST(FontText, ControlCharactersAreActedOnOrDrawnAsQuestionMarks)
{
    VFontBase fonts;
    const std::string text("a\x01" "b\tc\nd\x1b" "e\x7f" "f\x00g\rh\x0bi\x0cj", 19);
    const struct {
        const char* name;
        ActedControls acted;
        std::string drawn;
        uint64_t missing;
    } readers[] = {
        {"a line", 0, "a?b c?d?e?f?g?h?i?j", 8},
        {"a text-layer file", actedControls({'\0', '\n', '\f', '\r'}), std::string("a?b c\nd?e?f\0g\rh?i\fj", 19), 4},
        {"the text stream", actedControls({'\0', '\t', '\n', '\v', '\f', '\r'}),
         std::string("a?b\tc\nd?e?f\0g\rh\vi\fj", 19), 3},
    };
    for (const char* encoding : {"WinAnsiEncoding", "StandardEncoding"}) {
        const VFontMetrics& metrics = *fonts.getMetrics("Helvetica", encoding);
        for (const auto& r : readers) {
            SCOPED_TRACE(std::string(r.name) + " in " + encoding);
            FontTextDecoder decoder(metrics, false, r.acted);
            std::string out;
            decoder.decode(text, true, out);
            EXPECT_EQ(out, r.drawn);
            EXPECT_EQ(decoder.missing(), r.missing);
        }
        EXPECT_EQ(fontText(text, metrics), readers[0].drawn);
    }
}

// Cut anywhere, a text decodes as in one piece, and a reader's blocks of any
// size give what one piece gives; a byte-order mark goes only at the start.
TEST(FontText, PiecesAndBlocksDecodeAsTheWhole)
{
    VFontBase fonts;
    const VFontMetrics& metrics = *fonts.getMetrics("Helvetica", "WinAnsiEncoding");
    const std::string texts[] = {
        "\xEF\xBB\xBF" "caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80 \xE9t\xE9 \xEF\xBB\xBF",
        "\xE2\x82\xE2\x82\xAC\xC3" "A\xF0\x9F\x98",
        "\xEF\xBB",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(::testing::PrintToString(text));
        for (const bool mark : {false, true}) {
            const std::string whole = decodeInPieces(metrics, text, text.size(), mark);
            for (size_t cut = 0; cut <= text.size(); ++cut)
                EXPECT_EQ(decodeInPieces(metrics, text, cut, mark), whole) << "cut at " << cut;
            FontTextDecoder single(metrics, mark);
            std::string bytes;
            for (const char c : text)
                single.decode(std::string_view(&c, 1), false, bytes);
            single.decode(std::string_view(), true, bytes);
            EXPECT_EQ(bytes, whole);
        }
        const std::string whole = decodeInPieces(metrics, text, text.size(), true);
        for (size_t block = 1; block <= 6; ++block) {
            std::istringstream in(text);
            FontTextReader reader(in, metrics, block, 0);
            std::string read;
            for (std::string_view got = reader.next(); !got.empty(); got = reader.next())
                read.append(got);
            EXPECT_EQ(read, whole) << "blocks of " << block;
        }
    }
    EXPECT_EQ(decodeInPieces(metrics, texts[0], 0, true).substr(0, 5), "caf\xE9 ");
    EXPECT_EQ(decodeInPieces(metrics, texts[0], 0, false).substr(0, 2), "?c");
}

} // namespace
