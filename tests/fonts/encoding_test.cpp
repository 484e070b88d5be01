/*
 * Feeds encoding text to the parser and looks up codes and glyphs in the encodings a font registry
 * starts with. The parser tests wrap a string in a stream, parse it into a fresh encoding, then
 * read its two maps, code to glyph and glyph to code, or compare the whole error message. The
 * registry tests build their own VFontBase and read its encodings by name, so no test depends on
 * what another has done. The last one walks the document layer's PDFDocEncoding table and holds it
 * against both the glyph list and the registry.
 */
#include "fonts/fontbase.h"
#include "fonts/fontencoding.h"
#include "fonts/fonttext.h"
#include "foundation/exception.h"
#include "pdf/pdfdocencoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace tsylib;

namespace {

const std::string header = "# comment\nTSYEncoding 1.0\nName Test\n";

struct ParseCase {
    const char* name;
    std::string text;
    std::optional<std::string> error;                      // whole message, when it must fail
    // Counted as well as looked up, so an entry the case doesn't list fails it; not read when
    // error is set.
    std::vector<std::pair<int32_t, std::string>> codes;    // entries expected in codeToGlyph
};

// Returns the message of the failed parse, having checked its code. When nothing is thrown it
// returns a text that equals no expected message, so the caller's comparison fails and shows why.
// An exception of another type escapes to the test framework.
std::string failureOf(const std::string& text, const std::string& source = "")
{
    VFontEncoding enc;
    std::istringstream in(text);
    try {
        enc.parse(in, source);
    } catch (const Exception& e) {
        EXPECT_EQ(e.code, 1000);
        return e.message;
    }
    return "(no error)";
}

} // namespace

TEST(EncodingParse, Table)
{
    // Begins with a space because the source name goes in front of it; the table passes an empty
    // name, which leaves two spaces after the colon.
    const std::string notValid = " is not a valid font encoding file";
    const std::vector<ParseCase> cases = {
        {"keyword alone", "TSYEncoding\n", "Error in , line 1: " + notValid, {}},
        {"third header token", "TSYEncoding 1.0 x\n", "Error in , line 1: " + notValid, {}},
        {"keyword case", "# c\ntsyencoding 1.0\n", "Error in , line 2: " + notValid, {}},
        {"other version", "TSYEncoding 7\nE 65 A", std::nullopt, {{65, "A"}}},
        {"comma in header", "TSYEncoding,1.0\nE 65 A", std::nullopt, {{65, "A"}}},
        {"empty line before header", "\nTSYEncoding 1.0\n", "Error in , line 1: " + notValid, {}},
        {"entry before header", "E 65 A\nTSYEncoding 1.0\n", "Error in , line 1: " + notValid, {}},
        {"comments only, no final LF", "# a\n# b", std::nullopt, {}},
        {"comments only, final LF", "# a\n# b\n", "Error in , line 3: " + notValid, {}},
        {"empty text", "", "Error in , line 1: " + notValid, {}},
        {"name without value", header + "Name\n",
         "Error in , line 4: Missing Name value in font encoding file", {}},
        {"name with two values", header + "Name a b\nE 66 B", std::nullopt, {{66, "B"}}},
        {"entry without glyph", header + "E 65\n", "Error in , line 4: Missing encoding value", {}},
        {"letters as code", header + "E x A\n", "Error in , line 4: Error reading data", {}},
        {"negative code", header + "E -1 A\n", "Error in , line 4: Error reading data", {}},
        {"code too big for an int", header + "E 99999999999 A\n", "Error in , line 4: Error reading data", {}},
        {"empty quoted glyph", header + "E 65 ''\n", "Error in , line 4: Error reading data", {}},
        {"digits then letters", header + "E 65x A", std::nullopt, {{65, "A"}}},
        {"commas between tokens", header + "E,65,A", std::nullopt, {{65, "A"}}},
        {"code above a byte", header + "E 300 A", std::nullopt, {{300, "A"}}},
        {"extra tokens", header + "E 65 A B C", std::nullopt, {{65, "A"}}},
        {"unknown keyword and indented hash", header + "Foo 1\n #x\nTSYEncoding 1.0\nE 65 A",
         std::nullopt, {{65, "A"}}},
        {"unterminated quote", header + "E 65 \"A\n",
         "Error in , line 4: unterminated string found in \"E 65 \"A\"", {}},
        {"fifth line counts comments", "#1\n#2\nTSYEncoding 1.0\n#4\nE 1\n",
         "Error in , line 5: Missing encoding value", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VFontEncoding enc;
        std::istringstream in(c.text);
        if (c.error) {
            EXPECT_EQ(failureOf(c.text), *c.error);
            continue;
        }
        ASSERT_NO_THROW(enc.parse(in, ""));
        // Must come before the lookups below: operator[] adds an empty entry for a missing code,
        // which would change the size.
        EXPECT_EQ(enc.codeToGlyph.size(), c.codes.size());
        for (const auto& [code, glyph] : c.codes) {
            EXPECT_EQ(enc.codeToGlyph[code], glyph);
            EXPECT_EQ(enc.glyphToCode[glyph], code);
        }
    }
}

TEST(EncodingParse, SourceNameInMessages)
{
    EXPECT_EQ(failureOf("bad\n", "my.enc"), "Error in my.enc, line 1: my.enc is not a valid font encoding file");
}

TEST(EncodingParse, RepeatedCodesAndGlyphs)
{
    VFontEncoding enc;
    std::istringstream in(header + "E 65 A\nE 65 B\nE 70 C\nE 71 C\n");
    enc.parse(in, "");
    // The second entry for 65 replaces the glyph but leaves the first one's reverse entry, so A
    // still leads to 65 although 65 now gives B. The two maps are therefore not exact inverses.
    EXPECT_EQ(enc.codeToGlyph[65], "B");
    EXPECT_EQ(enc.glyphToCode["A"], 65);
    EXPECT_EQ(enc.glyphToCode["B"], 65);
    // With two codes for one glyph the later entry wins in the reverse map, 71 over 70, while both
    // codes keep their glyph.
    EXPECT_EQ(enc.glyphToCode["C"], 71);
    EXPECT_EQ(enc.codeToGlyph[70], "C");
    EXPECT_EQ(enc.codeToGlyph[71], "C");
}

TEST(EncodingParse, LongLinesAreCutAndReadingEnds)
{
    // A line far past the line buffer must neither stall the reader nor be split
    // into further lines.
    const std::string text = header + "E 65 " + std::string(5000, 'x') + "\nE 66 B\n";
    VFontEncoding enc;
    std::istringstream in(text);
    enc.parse(in, "");
    ASSERT_EQ(enc.codeToGlyph.size(), 2u);
    // A line keeps its first 511 characters. "E 65 " uses 5 of them, which leaves 506 of the 5000
    // x's for the glyph name.
    EXPECT_EQ(enc.codeToGlyph[65], std::string(511 - 5, 'x'));
    EXPECT_EQ(enc.codeToGlyph[66], "B");
}

TEST(BuiltinEncodings, Lookups)
{
    VFontBase base;
    ASSERT_EQ(base.encodings.size(), 4u);
    struct Glyph {
        const char* encoding;
        int32_t code;
        const char* glyph;  // nullptr: the code has no glyph
    };
    const std::vector<Glyph> codes = {
        {"WinAnsiEncoding", 128, "bullet"}, {"WinAnsiEncoding", 39, "quotesingle"},
        {"WinAnsiEncoding", 127, "bullet"}, {"WinAnsiEncoding", 158, "bullet"},
        {"WinAnsiEncoding", 233, "eacute"}, {"WinAnsiEncoding", 31, nullptr},
        {"MacRomanEncoding", 24, "breve"}, {"MacRomanEncoding", 128, "Adieresis"},
        {"MacRomanEncoding", 219, "currency"}, {"MacRomanEncoding", 240, nullptr},
        {"MacRomanEncoding", 127, nullptr},
        {"PDFDocEncoding", 172, "logicalnot"}, {"PDFDocEncoding", 24, "breve"},
        {"PDFDocEncoding", 158, "zcaron"}, {"PDFDocEncoding", 127, nullptr},
        {"PDFDocEncoding", 159, nullptr}, {"PDFDocEncoding", 160, nullptr},
        {"PDFDocEncoding", 173, nullptr},
        {"StandardEncoding", 39, "quoteright"}, {"StandardEncoding", 96, "quoteleft"},
        {"StandardEncoding", 251, "germandbls"}, {"StandardEncoding", 31, nullptr},
        {"StandardEncoding", 127, nullptr}, {"StandardEncoding", 160, nullptr},
        {"StandardEncoding", 252, nullptr},
    };
    for (const auto& c : codes) {
        SCOPED_TRACE(std::string(c.encoding) + " " + std::to_string(c.code));
        const auto& map = base.encodings.at(c.encoding)->codeToGlyph;
        auto it = map.find(c.code);
        if (c.glyph)
            EXPECT_TRUE(it != map.end() && it->second == c.glyph);
        else
            EXPECT_TRUE(it == map.end());
    }
    struct Code {
        const char* encoding;
        const char* glyph;
        int32_t code;
    };
    // The reverse map holds one code for a glyph that has several: bullet, at 127, 128 and 158
    // above, must give 158, and MacRomanEncoding's breve, at 24 above, must give 249.
    const std::vector<Code> glyphs = {
        {"WinAnsiEncoding", "bullet", 158}, {"WinAnsiEncoding", "space", 160},
        {"WinAnsiEncoding", "hyphen", 173}, {"MacRomanEncoding", "space", 202},
        {"MacRomanEncoding", "breve", 249}, {"MacRomanEncoding", "tilde", 247},
    };
    for (const auto& g : glyphs) {
        SCOPED_TRACE(std::string(g.encoding) + " " + g.glyph);
        EXPECT_EQ(base.encodings.at(g.encoding)->glyphToCode.at(g.glyph), g.code);
    }
    for (const char* name : {"WinAnsiEncoding", "MacRomanEncoding", "PDFDocEncoding", "StandardEncoding"}) {
        EXPECT_TRUE(base.encodings.at(name)->isInternal());
        for (const char* absent : {"Euro", "Zcaron"}) {
            if (std::string(name) != "PDFDocEncoding") {
                EXPECT_EQ(base.encodings.at(name)->glyphToCode.count(absent), 0u) << name << " " << absent;
            }
        }
    }
    EXPECT_FALSE(VFontEncoding().isInternal());
}

TEST(BuiltinEncodings, AssignedRanges)
{
    // Which codes each built-in encoding assigns, as contiguous ranges.
    VFontBase base;
    struct Range {
        const char* encoding;
        std::vector<std::pair<int, int>> ranges;
    };
    const std::vector<Range> cases = {
        {"WinAnsiEncoding", {{32, 255}}},
        {"PDFDocEncoding", {{24, 126}, {128, 158}, {161, 172}, {174, 255}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        const auto& map = base.encodings.at(c.encoding)->codeToGlyph;
        for (int code = 0; code < 256; ++code) {
            bool inside = false;
            for (auto [lo, hi] : c.ranges)
                inside = inside || (code >= lo && code <= hi);
            // A map's count is 0 or 1, so the gaps are checked as strictly as the assigned codes.
            // Codes above 255 are not looked at.
            EXPECT_EQ(map.count(code), inside ? 1u : 0u) << code;
        }
    }
}

// PDFDocEncoding is written down once, in the document layer, with each
// code's character and glyph name: the glyph list agrees with every
// character, and the registry's encoding of that name holds exactly those
// glyphs.
TEST(BuiltinEncodings, PdfDocEncodingAgreesWithTheGlyphList)
{
    VFontBase base;
    const auto& encoding = *base.encodings.at("PDFDocEncoding");
    size_t assigned = 0;
    for (const PdfDocCode& c : pdfDocEncoding()) {
        SCOPED_TRACE(c.glyph);
        // Printable ASCII stands for itself, so code 65 expects U+0041 without asking the glyph
        // list; other codes go through their glyph name, as 24 does through breve.
        const char32_t expected = c.code >= 0x20 && c.code < 0x7F ? c.code : glyphCharacter(c.glyph);
        EXPECT_EQ(c.character, expected);
        EXPECT_EQ(pdfDocCode(c.character), c.code);
        EXPECT_EQ(encoding.codeToGlyph.at(c.code), c.glyph);
        ++assigned;
    }
    // The loop found each listed code in the registry's map, so equal counts mean that the map
    // holds no further code.
    EXPECT_EQ(encoding.codeToGlyph.size(), assigned);
    // Characters are looked up here, not codes: 24 is a code of this encoding, for breve, yet the
    // character U+0018 has none and gives -1.
    for (char32_t absent : {0x00A0, 0x00AD, 0x20AC, 0x0018, 0x007F})
        EXPECT_EQ(pdfDocCode(absent), -1) << static_cast<uint32_t>(absent);
}
