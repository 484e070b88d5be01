#include "text/textconverter.h"

#include "fonts/fontbase.h"
#include "foundation/tsystring.h"
#include "pdf/pdfdate.h"

namespace tsylib {

TextConverter::TextConverter(ConverterStats* stats)
    : CLIConverter(stats), barWizardObject(std::make_unique<BarWizard>(this))
{
    programName = "calvora";
}

TextConverter::~TextConverter() = default;

uint8_t TextConverter::getPaperCode(const std::string& paper)
{
    static const struct {
        const char* name;
        uint8_t code;
    } names[] = {
        {"LETTER", 1}, {"LEGAL", 2}, {"EXECUTIVE", 3}, {"LEDGER", 4},
        {"A0", 10},    {"A1", 11},   {"A2", 12},       {"A3", 13},
        {"A4", 14},    {"A5", 15},   {"A6", 16},       {"A7", 17},
        {"A8", 18},    {"A9", 19},   {"A10", 20},      {"CUSTOM", 26},
    };
    const TSYLineParse words(paper);
    // A value without any word names no paper either.
    if (!words.tokens.empty()) {
        const std::string first = TSYString(words.tokens.front()).toUpper();
        for (const auto& entry : names)
            if (first == entry.name)
                return entry.code;
    }
    throw Exception("Invalid media type specified");
}

float TextConverter::pageWidth() const
{
    if (paperCode != 0)
        return paperWidth(static_cast<int8_t>(paperCode), orientation == 1);
    return orientation == 0 ? customHeight : customWidth;
}

float TextConverter::pageHeight() const
{
    if (paperCode != 0)
        return paperHeight(static_cast<int8_t>(paperCode), orientation == 1);
    return orientation == 0 ? customWidth : customHeight;
}

float TextConverter::lineHeight() const
{
    // A leading too small to divide by falls back to the font-size rule.
    if (leading < 0.001f)
        return leading * fontSize;
    switch (leadingType) {
    case 1:
        return leading;
    case 2:
        return 72.0f / leading;
    default:
        return leading * fontSize;
    }
}

float TextConverter::headerSpace() const
{
    if (!header)
        return 0.0f;
    return headerLineWidth > 0.001f ? headerFontSize + lineHeight() : headerFontSize;
}

float TextConverter::footerSpace() const
{
    if (!footer)
        return 0.0f;
    return footerLineWidth > 0.001f ? footerFontSize + lineHeight() : footerFontSize;
}

void TextConverter::completeFontSpec(std::string& target, const std::string& spec)
{
    // Stored first: a spec the tokenizer refuses is kept as given.
    target = spec;
    target = withDefaultEncoding(target, defaultEncoding);
}

const std::string& TextConverter::setFont(const std::string& spec)
{
    completeFontSpec(font, spec);
    return font;
}

const std::string& TextConverter::setHeaderFont(const std::string& spec)
{
    completeFontSpec(headerFont, spec);
    return headerFont;
}

const std::string& TextConverter::setFooterFont(const std::string& spec)
{
    completeFontSpec(footerFont, spec);
    return footerFont;
}

} // namespace tsylib
