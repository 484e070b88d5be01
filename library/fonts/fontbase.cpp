#include "fonts/fontbase.h"

#include "fonts/builtintexts.h"
#include "foundation/exception.h"
#include "foundation/tsystring.h"
#include "pdf/pdfdocencoding.h"

namespace tsylib {

namespace {

const char* const specDelimiters = " ,|\t";

// PDFDocEncoding as a definition text, made from the document layer's table
// of it so that the encoding is written down once.
std::string pdfDocEncodingText()
{
    std::string text = "# Tessaly Library PDFDoc Encoding Definition (PDF 1.2)\nTSYEncoding 1.0\nName PDFDocEncoding\n";
    for (const PdfDocCode& c : pdfDocEncoding())
        text += "E " + std::to_string(c.code) + " " + c.glyph + "\n";
    return text;
}

} // namespace

std::string getFontSpecName(const std::string& spec)
{
    TSYLineParse parsed(spec, specDelimiters, false);
    return parsed.tokens.empty() ? std::string() : parsed.tokens[0];
}

std::string getFontSpecEncoding(const std::string& spec)
{
    TSYLineParse parsed(spec, specDelimiters, false);
    return parsed.tokens.size() < 2 ? std::string() : parsed.tokens[1];
}

std::string withDefaultEncoding(const std::string& spec, const std::string& defaultEncoding)
{
    // A word is what the settings' own tokenizer splits: a spec such as
    // "Helvetica|MacRomanEncoding" is one word, and keeps its encoding as the
    // second token of the completed spec.
    const TSYLineParse words(spec);
    const std::string name = getFontSpecName(spec);
    if (words.tokens.size() != 1 || name == "Symbol" || name == "ZapfDingbats")
        return spec;
    return spec + " " + defaultEncoding;
}

VFontBase::VFontBase()
{
    loadBuiltinEncodings();
}

VFontBase::~VFontBase() = default;

void VFontBase::loadBuiltinEncodings()
{
    const std::string pdfDoc = pdfDocEncodingText();
    const struct {
        const char* key;
        const char* text;
    } builtin[] = {
        {"StandardEncoding", builtinStandardEncodingText},
        {"PDFDocEncoding", pdfDoc.c_str()},
        {"MacRomanEncoding", builtinMacRomanEncodingText},
        {"WinAnsiEncoding", builtinWinAnsiEncodingText},
    };
    for (const auto& b : builtin)
        encodings[b.key] = std::make_unique<VFontEncodingInternal>(b.text);
}

VFont* VFontBase::getFont(const std::string& fontName)
{
    if (auto it = fonts.find(fontName); it != fonts.end())
        return it->second.get();
    for (const BuiltinFontText& builtin : builtinFontTexts) {
        if (fontName == builtin.fontName) {
            auto font = std::make_unique<VFontInternal>(this, builtin.afmText);
            VFont* result = font.get();
            fonts.emplace(fontName, std::move(font));
            return result;
        }
    }
    throw EFontError("unknown font specified (" + fontName + ")");
}

const VFontMetric* VFontBase::getGlyphMetric(const std::string& fontName, const std::string& glyphName)
{
    return getFont(fontName)->getMetric(glyphName);
}

VFontMetrics* VFontBase::getMetrics(const std::string& fontName, const std::string& encodingName)
{
    getFont(fontName);
    const std::string key = fontName + "|" + encodingName;
    auto it = metricsCache.find(key);
    if (it == metricsCache.end())
        it = metricsCache.emplace(key, std::make_unique<VFontMetrics>(this, fontName, encodingName)).first;
    return it->second.get();
}

VFontMetrics* VFontBase::getMetricsBySpec(const std::string& spec)
{
    TSYLineParse parsed(spec, specDelimiters, false);
    const auto& tokens = parsed.tokens;
    const std::string fontName = tokens.empty() ? std::string() : tokens[0];
    const std::string encodingName = tokens.size() < 2 ? std::string("Default") : tokens[1];
    if (fontName.empty())
        throw EFontError("no font specified");
    return getMetrics(fontName, encodingName);
}

} // namespace tsylib
