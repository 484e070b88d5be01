// Text as a font draws it. Text reaches the library as bytes: UTF-8 where a
// Linux desktop wrote it (text files, file names, command lines, profiles),
// Windows-1252 otherwise. A font draws one byte per character, the byte its
// encoding gives the glyph. So every well-formed UTF-8 sequence is read as
// its character, every other byte as its Windows-1252 character, and each
// character is drawn with the code the font's encoding has for it, or as "?"
// when it has none. Printable ASCII is never touched, so it reads exactly as
// before, and a symbol font draws its own glyphs for it. A control character
// (below 0x20, and DEL) passes only when the text's reader acts on it (a line
// end, a tab the layout expands); otherwise a tab is a blank and any other one
// is a character no font has, drawn as "?".
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/utf8.h"

namespace tsylib {

class VFontMetrics;

// The character beyond ASCII that a glyph name of the built-in encodings
// stands for; 0 for any other name.
char32_t glyphCharacter(std::string_view glyphName);

// The character beyond ASCII that `code` draws in an encoding where it shows
// the glyph `glyphName` (empty for none); 0 when there is none.
char32_t codeCharacter(const std::string& encodingName, int32_t code, const std::string& glyphName);

// The control characters (codes below 0x20) a text's reader acts on, one
// bit a code: they reach it as they are.
using ActedControls = uint32_t;

constexpr ActedControls actedControls(std::initializer_list<char> codes)
{
    ActedControls set = 0;
    for (const char c : codes)
        set |= ActedControls(1) << static_cast<unsigned char>(c);
    return set;
}

// Turns text into the bytes one font draws it with, piece by piece: a UTF-8
// sequence cut at the end of one piece is completed by the next.
class FontTextDecoder {
public:
    // With `dropByteOrderMark` a mark (U+FEFF) that begins the text is
    // dropped. `acted` are the control characters the text's reader acts on;
    // none for a text drawn as one line.
    explicit FontTextDecoder(const VFontMetrics& metrics, bool dropByteOrderMark = false,
                             ActedControls acted = 0);

    // Appends the font's bytes for the next piece. A sequence the piece ends
    // in the middle of waits for the next one; with `last` nothing follows,
    // and its bytes are taken one by one like any other byte that is not UTF-8.
    void decode(std::string_view piece, bool last, std::string& out);

    // Characters drawn as "?" because the encoding has no code for them
    // (control characters included).
    uint64_t missing() const { return unmapped; }

private:
    void character(char32_t value, std::string& out);
    // Appends what one step of the text stands for (its character, or the
    // Windows-1252 character of its first byte); returns the bytes it took.
    std::size_t take(const utf8::Step& s, unsigned char first, std::string& out);

    const VFontMetrics& font;
    bool dropMark;
    ActedControls acted;
    bool atStart = true;
    unsigned char carried[3] = {};
    std::size_t carriedCount = 0;
    uint64_t unmapped = 0;
};

// A whole text drawn as one line (a name, a value, a template's result, a
// measured text) in the font's bytes.
std::string fontText(std::string_view text, const VFontMetrics& metrics);

// An input read through a decoder, block by block, with a leading byte-order
// mark dropped. Holds one block of the input and one of the result, never more.
class FontTextReader {
public:
    FontTextReader(std::istream& input, const VFontMetrics& metrics, std::size_t blockSize, ActedControls acted);

    // The font's bytes of the next block; empty once the input has ended.
    // The input's state (bad after a failed read) is the caller's to test.
    std::string_view next();

    uint64_t missing() const { return decoder.missing(); }

private:
    std::istream& in;
    FontTextDecoder decoder;
    std::vector<char> raw;
    std::string decoded;
    bool ended = false;
};

} // namespace tsylib
