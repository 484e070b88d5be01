/*
 * Builds a PDF content stream that paints alternating horizontal bars behind a page's text and, if
 * asked, a ruled column of line numbers in each side margin. An option string is split into key
 * and value pairs that change the wizard's fields, with colors checked as they are set. Drawing
 * reads those fields and the page geometry, works out a usable height, and paints bars, number
 * boxes, rules and numbers in that order, so later items lie on top. It leaves the stream, the
 * number font's metrics and its resource name in members besides returning the stream.
 */
#include "text/barwizard.h"

#include "fonts/fontbase.h"
#include "fonts/fontmetrics.h"
#include "fonts/fontresources.h"
#include "foundation/colors.h"
#include "foundation/exception.h"
#include "foundation/numbers.h"
#include "foundation/tsyini.h"
#include "foundation/tsystring.h"
#include "pdf/pdfbase.h"
#include "pdf/pdfcontent.h"
#include "pdf/pdfindirect.h"
#include "pdf/pdfobject.h"

#include <cstdint>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

namespace tsylib {

namespace {

// More bars or numbers than this per page cannot be read by anyone and
// would only let a stray setting write a background of gigabytes.
constexpr double maxBackgroundItems = 100000.0;

const char* const tooManyItems =
    "Bar background has too many bars or line numbers for the page, "
    "try a larger bar height or line height";

// Emits only the three operands; the caller must follow with rg for filling or RG for stroking.
void writeColor(PdfContent& content, const RGBColor& c)
{
    content.real(c.red).real(c.green).real(c.blue);
}

// Formatted stream extraction in the classic locale: leading white space
// skipped, whatever follows the number ignored. Unlike extractFloat it
// refuses an exponent letter without digits and rounds straight to float.
bool readFloat(const std::string& text, float& value)
{
    std::istringstream in(text);
    // Under another global locale the decimal separator could be a comma, and "1.5" would then
    // stop at 1.
    in.imbue(std::locale::classic());
    float v{};
    in >> v;
    // A number too large for a float fails here as well, and the caller's value stays untouched.
    if (in.fail())
        return false;
    value = v;
    return true;
}

// Integer part of a count that has been checked against maxBackgroundItems
// or is at most that large; anything below -1 is as good as -1.
int64_t truncatedCount(double value)
{
    // Written as a negation so that NaN also ends up as -1.
    if (!(value > -1.0))
        return -1;
    // Capping at 1,000,000 comes before the cast, because converting a double outside the
    // integer's range is undefined.
    if (value > maxBackgroundItems * 10)
        return static_cast<int64_t>(maxBackgroundItems * 10);
    return static_cast<int64_t>(value);
}

// Zero and negative counts give 0 digits; 58 gives 2.
int32_t decimalDigits(int64_t n)
{
    int32_t digits = 0;
    for (; n > 0; n /= 10)
        ++digits;
    return digits;
}

} // namespace

// The result 0 stands both for '0' and for a character that is no hex digit, so the text has to be
// checked beforehand.
int32_t hexDigitValue(char c)
{
    if (c >= '1' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

int32_t hexValue(const char* text)
{
    if (!text || !isHexColor(text))
        throw Exception("Invalid format for hexidecimal number", 1000);
    // Unsigned, so that an overlong text wraps instead of overflowing.
    uint32_t value = 0;
    for (const char* p = text; *p; ++p)
        value = value * 16u + static_cast<uint32_t>(hexDigitValue(*p));
    return static_cast<int32_t>(value);
}

RGBColor parseColor(std::string text)
{
    initColorNames();
    // Always '#' and six hex digits, so the components sit at fixed places.
    const std::string hex = lookupColor(text);
    // For "#DFFFDF" the pair at 1 is "DF", 13 * 16 + 15 = 223, giving about 0.875.
    const auto component = [&hex](std::size_t at) {
        const std::string pair = hex.substr(at, 2);
        return static_cast<float>(hexValue(pair.c_str()) * (1.0 / 255.0));
    };
    RGBColor color;
    color.red = component(1);
    color.green = component(3);
    color.blue = component(5);
    return color;
}

VFontMetrics* lookupFontMetrics(PdfBase& document, std::string fontName, std::string encodingName)
{
    if (!document.fonts)
        throw EFontError("no font registry for this document");
    return document.fonts->getMetrics(fontName, encodingName);
}

BarWizard::BarWizard(TextConverter* owningConverter) : owner(owningConverter)
{
    setBarColor("#DFFFDF");
    setLineColor("#BFDFBF");
    setNumberColor("#BFDFBF");
}

void BarWizard::setBarColor(std::string color)
{
    // Called only for its exception: a bad color is refused before the assignment, so the previous
    // one stays in force.
    parseColor(color);
    barColor = std::move(color);
}

void BarWizard::setLineColor(std::string color)
{
    parseColor(color);
    lineColor = std::move(color);
}

void BarWizard::setNumberColor(std::string color)
{
    parseColor(color);
    numberColor = std::move(color);
}

// Options take effect one by one, so those ahead of a faulty one remain set after the exception.
// Tokens without a colon and unknown keys are skipped silently.
void BarWizard::setOptions(std::string options)
{
    const TSYLineParse parse(std::move(options), ",", false);
    try {
        for (const std::string& token : parse.tokens) {
            const std::size_t colon = token.find(':');
            if (colon == std::string::npos)
                continue;
            const std::string key = TSYString(token.substr(0, colon)).toUpper();
            const std::string value = token.substr(colon + 1);

            if (key == "COLOR" || key == "BARCOLOR") {
                setBarColor(TSYString(value).toUpper());
            } else if (key == "LINECOLOR") {
                setLineColor(TSYString(value).toUpper());
            } else if (key == "NUMBERCOLOR") {
                setNumberColor(TSYString(value).toUpper());
            } else if (key == "BARHEIGHT") {
                float height = 0.0f;
                if (!readFloat(value, height))
                    throw BarException("BarHeight", "invalid number");
                if (height < 1.0f)
                    throw BarException("BarHeight", "bar height must be at least 1 point");
                barHeight = height;
            } else if (key == "LINESKIP") {
                int32_t skip = 0;
                if (!extractWhole(value, skip))
                    throw BarException("LineSkip", "invalid number");
                if (skip < 0)
                    throw BarException("LineSkip", "number must be non-negative");
                lineSkip = skip;
            } else if (key == "LINENUMBERS") {
                lineNumbers = parseBool("lineNumbers", value);
            }
        }
    } catch (const BarException& e) {
        throw Exception("Problem in BarWizardOptions with option" + e.keyword + ": " + e.reason, 1000);
    }
}

IPdfStream* BarWizard::draw(PdfBase& document, const BarPageGeometry& g)
{
    // Everything that can fail is looked up before the stream exists, so a
    // failure leaves no half-written background in the document.
    const VFontMetrics* helvetica = lookupFontMetrics(document, "Helvetica", "Default");
    VFontMetrics* numbers = lookupFontMetrics(document, numberFont, "Default");
    if (helvetica->fontUnit == 0 || numbers->fontUnit == 0)
        throw EFontError("font unit has not been specified for metrics");
    const RGBColor bar = parseColor(barColor);
    const RGBColor line = parseColor(lineColor);
    const RGBColor number = parseColor(numberColor);
    const RGBColor white = parseColor("white");

    const float PW = g.pageWidth;
    const float PH = g.pageHeight;
    const float T = g.topMargin;
    const float B = g.bottomMargin;
    const float HS = g.headerSpace;
    const float FS = g.footerSpace;
    const float LH = g.lineHeight;
    float L = g.leftMargin;
    float R = g.rightMargin;
    // The page being drawn is one past the finished ones; with 1 finished it is page 2, and even
    // pages swap their margins. Widening first keeps the addition from overflowing.
    if (g.duplex && (static_cast<int64_t>(g.finishedPages) + 1) % 2 == 0)
        std::swap(L, R);
    const float LW = lineWidth;
    const float BH = barHeight;
    const float K = static_cast<float>(lineSkip);

    // A is the height left between margins, header and footer; S also leaves out the K skipped
    // lines at the top.
    const float A = PH - T - HS - FS - B;
    const float S = A - K * LH;
    // The descender scaled to the line height; a negative one shifts bars and rules down, below
    // the baselines.
    const float D = LH * static_cast<float>(helvetica->descender) / static_cast<float>(helvetica->fontUnit);

    const float slots = S / BH + 1.0f;
    // The negated test also rejects NaN, which would pass a plain greater-than check.
    if (!(slots <= maxBackgroundItems))
        throw Exception(tooManyItems, 1000);
    const int64_t count = truncatedCount(slots);
    // The number loops step down by the line height while the offset stays
    // positive, so they need a positive line height and a bounded count.
    if (lineNumbers && S > 0.0f && !(LH > 0.0f && S / LH <= maxBackgroundItems))
        throw Exception(tooManyItems, 1000);

    IPdfStream* stream = new IPdfStream(&document);
    backgroundStream = stream;
    numberResource.clear();
    std::ostream& out = stream->body();
    PdfContent c;

    c.op("q");
    c.real(LW).op("w");
    writeColor(c, bar);
    c.raw(" rg ");
    writeColor(c, line);
    c.raw(" ").op("RG");

    // Slots are counted from the top and every second one stays blank. With S = 90 and BH = 36,
    // slots is 3.5 and count 3, so bars fall in slots 0 and 2.
    for (int64_t i = 0; i < count; i += 2) {
        float h = BH;
        const float t = S - static_cast<float>(i + 1) * BH;
        // A negative t is the overhang past the bottom: slot 2 above gives 90 - 108 = -18, so that
        // bar is cut to 18.
        if (t < 0.0f)
            h = BH + t;
        const float y = PH - T - HS - static_cast<float>(i) * BH - h + D - K * LH;
        // The box reaches one line width beyond the text on either side.
        c.real(L - LW).real(y).real(PW - L - R + 2 * LW).number(h).op("re B");
        c.writeTo(out);
    }

    // Set even without line numbers, whereas the resource name then stays empty.
    numberMetrics = numbers;

    if (lineNumbers) {
        // The numbers' font gets the document's own name for it, which no
        // other font of the document can carry.
        {
            // The dictionary is thrown away; the call matters for registering the font, so it must
            // precede the name lookup.
            PdfDict scratch;
            addFontToPage(document, &scratch, numberFont, std::string());
        }
        numberResource = findFontResourceName(document, numberFont);

        const float lines = LH > 0.0f ? A / LH - K : -1.0f;
        const int32_t digits = decimalDigits(truncatedCount(lines));
        const float size = LH * 0.75f;
        const float w0 = numbers->getTextWidth("0", size);
        // One digit more than the longest expected number, which leaves room for padding.
        const float NW = w0 * static_cast<float>(digits + 1);

        writeColor(c, white);
        c.raw(" ").op("rg");
        c.real(L - NW - LW).real(B + FS + D).real(NW).real(S).op("re B");
        c.real(PW - R + LW).real(B + FS + D).real(NW).real(S).op("re B");

        for (int64_t j = 1;; ++j) {
            // With S = 30 and LH = 12 the offsets are 18 and 6, so two rules are drawn; the
            // numbers below start a line higher and reach 3, labelling the partial last line too.
            const float offset = S - static_cast<float>(j) * LH;
            if (!(offset > 0.0f))
                break;
            const float y = B + FS + offset + D;
            c.real(L - NW - LW).real(y).raw("m ").real(L - LW).real(y).op("l");
            c.real(PW - R + LW).real(y).raw("m ").number(PW - R + LW + NW).real(y).op("l");
            c.writeTo(out);
        }
        // Strokes the rules of both columns together, as the loop only added segments to the path.
        c.op("S");
        c.raw("q ");
        writeColor(c, number);
        c.raw(" rg \n");
        c.name(numberResource).real(size).op("Tf");

        const float half = size * 0.6f * 0.5f;
        const float digitsWidth = static_cast<float>(digits) * w0;
        for (int64_t k = 1;; ++k) {
            const float offset = S - static_cast<float>(k - 1) * LH;
            if (!(offset > 0.0f))
                break;
            const std::string text = std::to_string(k);
            const float wk = numbers->getTextWidth(text, size);
            // Number k sits at S - k * LH without the descender shift, so its rule passes just
            // under the digits when the descender is negative.
            const float y = B + FS + offset - LH;
            // Subtracting the text's own width aligns numbers on the right: with two digits, a 7
            // starts one digit further right than a 17 if digits are equally wide.
            for (const float x : {L - LW - NW + half + digitsWidth - wk, PW - R + LW + half + digitsWidth - wk})
                c.raw("BT ").real(x).real(y).raw("Td").literal(text).op("Tj ET");
            c.writeTo(out);
        }
        c.op("Q");
    }
    // Closes the outer q, so the page's own content is not drawn with these colors and line width.
    c.op("Q");
    c.writeTo(out);
    stream->park();
    return stream;
}

} // namespace tsylib
