#include "fonts/fontmetrics.h"

#include "fonts/fontbase.h"
#include "fonts/fonttext.h"
#include "foundation/exception.h"

#include <algorithm>
#include <limits>

namespace tsylib {

namespace {

// The glyphs readers draw for the three codes the PDF 1.2 WinAnsiEncoding
// table fills with bullets, where Windows-1252 has the euro sign and the z
// carons.
struct DrawnGlyph {
    int32_t code;
    const char* name;
};
constexpr DrawnGlyph winAnsiDrawn[] = {{128, "Euro"}, {142, "Zcaron"}, {158, "zcaron"}};

// The euro sign's width in the text fonts' published metrics; the metric
// texts we carry predate the sign.
int32_t publishedEuroWidth(const std::string& font)
{
    if (font.starts_with("Courier"))
        return 600;
    if (font.starts_with("Helvetica"))
        return 556;
    if (font.starts_with("Times-"))
        return 500;
    return -1;
}

} // namespace

VFontMetrics::VFontMetrics(VFontBase* base, const std::string& font, const std::string& encoding)
    : fontName(font), encodingName(encoding)
{
    if (!base)
        throw EFontError("no font registry given for metrics");
    VFont* f = base->getFont(fontName);
    const VFontEncoding* enc = nullptr;
    if (encodingName == "Default") {
        enc = &f->encoding;
    } else {
        auto it = base->encodings.find(encodingName);
        // PDFDocEncoding is the encoding of text strings; PDF defines no font
        // encoding of that name, so readers would draw other glyphs.
        if (it == base->encodings.end() || encodingName == "PDFDocEncoding")
            throw EFontError("Unknown encoding specified: " + encodingName);
        enc = it->second.get();
    }
    fontUnit = f->getFontUnit();
    descender = f->descender;
    for (int32_t c = 0; c < 256; ++c) {
        auto it = enc->codeToGlyph.find(c);
        if (it == enc->codeToGlyph.end() || it->second.empty())
            continue;
        VFontMetric& entry = entries[static_cast<std::size_t>(c)];
        const auto glyph = f->glyphMetrics.find(it->second);
        // An encoding whose glyphs the font lacks (a symbol font under a
        // text encoding) cannot draw with it at all.
        if (glyph == f->glyphMetrics.end())
            throw EFontError("Font " + fontName + " does not have the glyphs of " + encodingName + " (" +
                             it->second + " not found in font " + f->fontName + ")");
        entry = glyph->second;
        entry.code = c;
    }
    if (encodingName == "WinAnsiEncoding") {
        for (const DrawnGlyph& g : winAnsiDrawn) {
            VFontMetric& entry = entries[static_cast<std::size_t>(g.code)];
            if (const auto drawn = f->glyphMetrics.find(g.name); drawn != f->glyphMetrics.end()) {
                entry = drawn->second;
            } else if (const int32_t width = publishedEuroWidth(fontName); width >= 0 && g.code == 128) {
                entry.width = width;
                entry.glyphName = g.name;
            } else {
                continue;
            }
            entry.code = g.code;
        }
    }
    // Codes below 24 are control bytes to the text layout; 24 to 31 hold
    // accents in some encodings, taken only where no code from 32 up has them.
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t c = pass == 0 ? 32 : 24; c < (pass == 0 ? 256 : 32); ++c) {
            const char32_t ch = codeCharacter(encodingName, c, entries[static_cast<std::size_t>(c)].glyphName);
            const auto at = std::lower_bound(characterCodes.begin(), characterCodes.end(), ch,
                                             [](const auto& entry, char32_t value) { return entry.first < value; });
            if (ch != 0 && (at == characterCodes.end() || at->first != ch))
                characterCodes.emplace(at, ch, static_cast<uint8_t>(c));
        }
    }
}

int32_t VFontMetrics::codeOf(char32_t character) const
{
    const auto at = std::lower_bound(characterCodes.begin(), characterCodes.end(), character,
                                     [](const auto& entry, char32_t value) { return entry.first < value; });
    return at != characterCodes.end() && at->first == character ? at->second : -1;
}

int32_t VFontMetrics::getTextUnits(std::string_view text) const
{
    // Widths are never negative here, so the sum only grows: stop at the cap.
    constexpr int64_t cap = std::numeric_limits<int32_t>::max();
    int64_t sum = 0;
    for (unsigned char byte : text) {
        const int32_t w = entries[byte].width;
        if (w > 0) {
            sum += w;
            if (sum >= cap)
                return static_cast<int32_t>(cap);
        }
    }
    return static_cast<int32_t>(sum);
}

float VFontMetrics::getTextWidth(std::string_view text, float size) const
{
    if (fontUnit == 0)
        throw EFontError("font unit has not been specified for metrics");
    const double width = static_cast<double>(getTextUnits(text)) / fontUnit * size;
    // Keep an oversized result finite instead of letting the narrowing overflow.
    constexpr double largest = std::numeric_limits<float>::max();
    if (width > largest)
        return std::numeric_limits<float>::max();
    if (width < -largest)
        return -std::numeric_limits<float>::max();
    return static_cast<float>(width);
}

} // namespace tsylib
