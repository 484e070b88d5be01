// The banded page background of the text converter: bars across the text
// area and, on each side, a column of line numbers. Options come from one
// comma-separated "key:value" text; the drawing is one content stream per
// input, shared by all of that input's pages.
#pragma once

#include <cstdint>
#include <string>

namespace tsylib {

class IPdfStream;
class PdfBase;
class TextConverter;
class VFontMetrics;

// A colour with components from 0 to 1.
struct RGBColor {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
};

// A colour name or "#RRGGBB" as RGB. Anything else throws the colour
// table's Exception "<text> is not a valid color name" (code 1000).
RGBColor parseColor(std::string text);

// Value of a text of hex digits (an optional leading '#' counts 0); throws
// Exception "Invalid format for hexidecimal number" for any other text.
int32_t hexValue(const char* text);

// 1-9 for '1'-'9', 10-15 for 'A'-'F' and 'a'-'f', 0 for anything else.
int32_t hexDigitValue(char c);

// The registry's metrics of a font under an encoding ("Default": the font's
// own). Throws EFontError when the document has no registry or the registry
// does not know the pair.
VFontMetrics* lookupFontMetrics(PdfBase& document, std::string fontName, std::string encodingName);

// The page geometry a background is computed from, as the text converter
// sees it when an input starts. All lengths in points.
struct BarPageGeometry {
    float pageWidth = 0.0f;
    float pageHeight = 0.0f;
    float leftMargin = 0.0f;
    float rightMargin = 0.0f;
    float topMargin = 0.0f;
    float bottomMargin = 0.0f;
    float headerSpace = 0.0f;  // 0 while the header band is off
    float footerSpace = 0.0f;  // 0 while the footer band is off
    float lineHeight = 0.0f;
    bool duplex = false;
    // Pages already finished in the current PDF. With duplex on, an input
    // whose first page will be even gets its margins swapped.
    int32_t finishedPages = 0;
};

class BarWizard {
public:
    TextConverter* owner;  // not owned
    float barHeight = 36.0f;
    float lineWidth = 1.0f;
    int32_t lineSkip = 0;
    std::string barColor;
    std::string lineColor;
    std::string numberColor;
    bool lineNumbers = true;
    // Made by the last draw; owned by its document.
    IPdfStream* backgroundStream = nullptr;
    // Looked up by the last draw; owned by the font registry.
    VFontMetrics* numberMetrics = nullptr;
    std::string numberFont = "Helvetica-Bold";
    // Font resource name the last draw selects the numbers with (empty when
    // it drew no numbers). Every page showing the background must carry
    // numberFont under this name:
    //     addFontToPage(document, page, numberFont, numberResource)
    std::string numberResource;

    explicit BarWizard(TextConverter* owningConverter = nullptr);

    // Applies "key:value" tokens separated by commas: COLOR or BARCOLOR,
    // LINECOLOR, NUMBERCOLOR, BARHEIGHT, LINESKIP, LINENUMBERS. Tokens before
    // a bad one stay applied. Throws Exception "Problem in BarWizardOptions
    // with option..." for a bad number, and passes colour and boolean errors on.
    void setOptions(std::string options);

    // Each checks the colour with parseColor (throwing leaves the field as
    // it was) and stores the text unchanged.
    void setBarColor(std::string color);
    void setLineColor(std::string color);
    void setNumberColor(std::string color);

    // Writes the background into a new content stream of the document and
    // returns it (also kept in backgroundStream). With line numbers on, the
    // number font is entered among the document's fonts and numberResource
    // names it. Throws Exception (1000) before making anything when the page
    // would need more than 100000 bars or line numbers, and EFontError when
    // the document has no font registry.
    IPdfStream* draw(PdfBase& document, const BarPageGeometry& geometry);
};

} // namespace tsylib
