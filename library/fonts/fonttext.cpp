#include "fonts/fonttext.h"

#include "fonts/fontmetrics.h"
#include "foundation/utf8.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace tsylib {

namespace {

struct GlyphCharacter {
    const char* name;
    char32_t character;
};

// The glyphs beyond ASCII of the four built-in encodings and of the text
// fonts' own, in byte order of their names.
constexpr GlyphCharacter glyphCharacters[] = {
    {"AE", 0x00C6}, {"Aacute", 0x00C1}, {"Acircumflex", 0x00C2}, {"Adieresis", 0x00C4}, {"Agrave", 0x00C0},
    {"Aring", 0x00C5}, {"Atilde", 0x00C3}, {"Ccedilla", 0x00C7}, {"Eacute", 0x00C9}, {"Ecircumflex", 0x00CA},
    {"Edieresis", 0x00CB}, {"Egrave", 0x00C8}, {"Eth", 0x00D0}, {"Iacute", 0x00CD}, {"Icircumflex", 0x00CE},
    {"Idieresis", 0x00CF}, {"Igrave", 0x00CC}, {"Lslash", 0x0141}, {"Ntilde", 0x00D1}, {"OE", 0x0152},
    {"Oacute", 0x00D3}, {"Ocircumflex", 0x00D4}, {"Odieresis", 0x00D6}, {"Ograve", 0x00D2}, {"Oslash", 0x00D8},
    {"Otilde", 0x00D5}, {"Scaron", 0x0160}, {"Thorn", 0x00DE}, {"Uacute", 0x00DA}, {"Ucircumflex", 0x00DB},
    {"Udieresis", 0x00DC}, {"Ugrave", 0x00D9}, {"Yacute", 0x00DD}, {"Ydieresis", 0x0178}, {"Zcaron", 0x017D},
    {"aacute", 0x00E1}, {"acircumflex", 0x00E2}, {"acute", 0x00B4}, {"adieresis", 0x00E4}, {"ae", 0x00E6},
    {"agrave", 0x00E0}, {"aring", 0x00E5}, {"atilde", 0x00E3}, {"breve", 0x02D8}, {"brokenbar", 0x00A6},
    {"bullet", 0x2022}, {"caron", 0x02C7}, {"ccedilla", 0x00E7}, {"cedilla", 0x00B8}, {"cent", 0x00A2},
    {"circumflex", 0x02C6}, {"copyright", 0x00A9}, {"currency", 0x00A4}, {"dagger", 0x2020},
    {"daggerdbl", 0x2021}, {"degree", 0x00B0}, {"dieresis", 0x00A8}, {"divide", 0x00F7}, {"dotaccent", 0x02D9},
    {"dotlessi", 0x0131}, {"eacute", 0x00E9}, {"ecircumflex", 0x00EA}, {"edieresis", 0x00EB},
    {"egrave", 0x00E8}, {"ellipsis", 0x2026}, {"emdash", 0x2014}, {"endash", 0x2013}, {"eth", 0x00F0},
    {"exclamdown", 0x00A1}, {"fi", 0xFB01}, {"fl", 0xFB02}, {"florin", 0x0192}, {"fraction", 0x2044},
    {"germandbls", 0x00DF}, {"guillemotleft", 0x00AB}, {"guillemotright", 0x00BB}, {"guilsinglleft", 0x2039},
    {"guilsinglright", 0x203A}, {"hungarumlaut", 0x02DD}, {"iacute", 0x00ED}, {"icircumflex", 0x00EE},
    {"idieresis", 0x00EF}, {"igrave", 0x00EC}, {"logicalnot", 0x00AC}, {"lslash", 0x0142}, {"macron", 0x00AF},
    {"minus", 0x2212}, {"mu", 0x00B5}, {"multiply", 0x00D7}, {"ntilde", 0x00F1}, {"oacute", 0x00F3},
    {"ocircumflex", 0x00F4}, {"odieresis", 0x00F6}, {"oe", 0x0153}, {"ogonek", 0x02DB}, {"ograve", 0x00F2},
    {"onehalf", 0x00BD}, {"onequarter", 0x00BC}, {"onesuperior", 0x00B9}, {"ordfeminine", 0x00AA},
    {"ordmasculine", 0x00BA}, {"oslash", 0x00F8}, {"otilde", 0x00F5}, {"paragraph", 0x00B6},
    {"periodcentered", 0x00B7}, {"perthousand", 0x2030}, {"plusminus", 0x00B1}, {"questiondown", 0x00BF},
    {"quotedblbase", 0x201E}, {"quotedblleft", 0x201C}, {"quotedblright", 0x201D}, {"quoteleft", 0x2018},
    {"quoteright", 0x2019}, {"quotesinglbase", 0x201A}, {"registered", 0x00AE}, {"ring", 0x02DA},
    {"scaron", 0x0161}, {"section", 0x00A7}, {"sterling", 0x00A3}, {"thorn", 0x00FE}, {"threequarters", 0x00BE},
    {"threesuperior", 0x00B3}, {"tilde", 0x02DC}, {"trademark", 0x2122}, {"twosuperior", 0x00B2},
    {"uacute", 0x00FA}, {"ucircumflex", 0x00FB}, {"udieresis", 0x00FC}, {"ugrave", 0x00F9}, {"yacute", 0x00FD},
    {"ydieresis", 0x00FF}, {"yen", 0x00A5}, {"zcaron", 0x017E},
};

constexpr char32_t byteOrderMark = 0xFEFF;

} // namespace

char32_t glyphCharacter(std::string_view glyphName)
{
    const auto* end = std::end(glyphCharacters);
    const auto* at = std::lower_bound(std::begin(glyphCharacters), end, glyphName,
                                      [](const GlyphCharacter& g, std::string_view name) { return g.name < name; });
    return at != end && at->name == glyphName ? at->character : 0;
}

char32_t codeCharacter(const std::string& encodingName, int32_t code, const std::string& glyphName)
{
    // WinAnsiEncoding from 127 to 159 as readers take it today: Windows-1252,
    // with the euro sign and the two z carons that the PDF 1.2 table lacks,
    // and nothing for the table's stand-in bullets.
    if (encodingName == "WinAnsiEncoding" && code >= 0x7F && code <= 0x9F) {
        const char32_t c = code == 0x7F ? 0 : utf8::windows1252(static_cast<unsigned char>(code));
        return c >= 0xA0 ? c : 0;
    }
    if (glyphName.empty())
        return 0;
    // A blank or a hyphen away from its ASCII code is the no-break space or
    // the soft hyphen, as in Windows-1252 and MacRoman.
    if (glyphName == "space")
        return code == ' ' ? 0 : 0xA0;
    if (glyphName == "hyphen")
        return code == '-' ? 0 : 0xAD;
    return glyphCharacter(glyphName);
}

FontTextDecoder::FontTextDecoder(const VFontMetrics& metrics, bool dropByteOrderMark, ActedControls actedOn)
    : font(metrics), dropMark(dropByteOrderMark), acted(actedOn)
{
}

void FontTextDecoder::character(char32_t value, std::string& out)
{
    const bool first = atStart;
    atStart = false;
    if (value < 0x20 || value == 0x7F) {
        if (value < 0x20 && (acted >> value & 1) != 0) {
            out += static_cast<char>(value);
        } else if (value == '\t') {
            out += ' ';
        } else {
            out += '?';
            ++unmapped;
        }
        return;
    }
    if (value < 0x80) {
        out += static_cast<char>(value);
        return;
    }
    if (first && dropMark && value == byteOrderMark)
        return;
    const int32_t code = font.codeOf(value);
    if (code >= 0) {
        out += static_cast<char>(code);
    } else {
        out += '?';
        ++unmapped;
    }
}

size_t FontTextDecoder::take(const utf8::Step& s, unsigned char first, std::string& out)
{
    if (s.kind == utf8::Step::character) {
        character(s.value, out);
        return s.length;
    }
    // Not UTF-8: the byte is a Windows-1252 character like any other.
    atStart = false;
    character(utf8::windows1252(first), out);
    return 1;
}

void FontTextDecoder::decode(std::string_view piece, bool last, std::string& out)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
    const size_t n = piece.size();
    size_t i = 0;
    if (carriedCount > 0) {
        // The cut sequence with as much of the piece as one sequence can take.
        unsigned char joined[sizeof carried + 4];
        const size_t k = carriedCount;
        const size_t m = std::min<size_t>(n, 4);
        std::memcpy(joined, carried, k);
        if (m > 0) // an empty piece may have no bytes at all
            std::memcpy(joined + k, bytes, m);
        carriedCount = 0;
        size_t j = 0;
        while (j < k) {
            const utf8::Step s = utf8::step(joined + j, k + m - j);
            if (s.kind == utf8::Step::cut && !last) {
                // Still cut: the piece was shorter than the sequence's rest.
                carriedCount = k + m - j;
                std::memcpy(carried, joined + j, carriedCount);
                return;
            }
            j += take(s, joined[j], out);
        }
        i = j - k;
    }
    // Bytes that stand for themselves: printable ASCII and the control
    // characters the reader acts on.
    const auto passes = [this](unsigned char b) { return b < 0x7F && (b >= 0x20 || (acted >> b & 1) != 0); };
    while (i < n) {
        size_t ascii = i;
        while (ascii < n && passes(bytes[ascii]))
            ++ascii;
        if (ascii > i) {
            out.append(piece.data() + i, ascii - i);
            atStart = false;
            i = ascii;
            continue;
        }
        const utf8::Step s = utf8::step(bytes + i, n - i);
        if (s.kind == utf8::Step::cut && !last) {
            carriedCount = n - i;
            std::memcpy(carried, bytes + i, carriedCount);
            return;
        }
        i += take(s, bytes[i], out);
    }
}

std::string fontText(std::string_view text, const VFontMetrics& metrics)
{
    std::string out;
    out.reserve(text.size());
    FontTextDecoder decoder(metrics);
    decoder.decode(text, true, out);
    return out;
}

FontTextReader::FontTextReader(std::istream& input, const VFontMetrics& metrics, std::size_t blockSize,
                               ActedControls acted)
    : in(input), decoder(metrics, true, acted), raw(std::max<std::size_t>(blockSize, 1))
{
}

std::string_view FontTextReader::next()
{
    decoded.clear();
    // A block may give nothing (a byte-order mark, the start of a cut
    // sequence): read on until it does or the input ends.
    while (decoded.empty() && !ended) {
        in.read(raw.data(), static_cast<std::streamsize>(raw.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        ended = got < raw.size();
        decoder.decode(std::string_view(raw.data(), got), ended, decoded);
    }
    return decoded;
}

} // namespace tsylib
