#include "quorbel/quorbelcard.h"

#include "fonts/fontmetrics.h"
#include "fonts/fontresources.h"
#include "foundation/maker.h"
#include "pdf/pdfbase.h"
#include "pdf/pdfcontent.h"
#include "text/barwizard.h"

#include <ostream>
#include <string>
#include <utility>

namespace tsylib {

const std::string cardFooterText = std::string("Tessaly Tools - ") + makerWebAddress;

namespace {

constexpr const char* letterFont = "Helvetica-Bold";
constexpr const char* numberFont = "Helvetica";
constexpr const char* seedFont = "Courier";

// Every length of the card is computed in double and kept as a float.
float stored(double value)
{
    return static_cast<float>(value);
}

void colorLine(PdfContent& c, const std::string& color)
{
    const RGBColor rgb = parseColor(color);
    c.real(rgb.red).real(rgb.green).real(rgb.blue).op(" rg");
}

// "/F<n> size Tf " and a line end.
void fontLine(PdfContent& c, const PdfBase& document, const char* font, float size)
{
    c.name(findFontResourceName(document, font)).real(size).op("Tf ");
}

// "x y Td (text) Tj" and a line end.
void textLine(PdfContent& c, float x, float y, const std::string& text)
{
    c.real(x).real(y).raw("Td ").literal(text).op("Tj");
}

} // namespace

QuorbelCard::QuorbelCard(PdfBase* doc, uint32_t seed) : BingoCard(seed), document(doc)
{
    nextSeed = seed;
}

std::string QuorbelCard::setCardColor(std::string color)
{
    cardColor = std::move(color);
    return cardColor;
}

std::string QuorbelCard::setTextColor(std::string color)
{
    textColor = std::move(color);
    return textColor;
}

void QuorbelCard::draw(std::ostream& out)
{
    PdfBase& doc = *document;
    for (const char* font : {letterFont, numberFont, seedFont})
        addFontToPage(doc, doc.lastPage, font, std::string());

    const float w = stored(5.0 + leftCellMargin + rightCellMargin);   // width in cells
    const float h = stored(6.0 + topCellMargin + bottomCellMargin);   // height in cells
    const float r = stored(double(w) / h);                            // width in card units
    const float pitch = stored(double(r) / w);
    const float box = stored(double(pitch) * cellSize * 0.01);
    const float gap = stored((100.0 - cellSize) * pitch * 0.01 * 0.5);
    const VFontMetrics& plain = *getFontMetrics(doc, numberFont);
    const VFontMetrics& bold = *getFontMetrics(doc, letterFont);

    PdfContent c;
    // What was written stays when a colour turns out bad, as the card's
    // contract says: each piece goes out before the next colour is read.
    const auto flush = [&] { c.writeTo(out); };
    // The seed, the footer and each letter: a text object of its own, in the
    // text colour when one is set.
    const auto colouredText = [&](const char* font, float size, float x, float y, const std::string& text) {
        c.op("q BT");
        fontLine(c, doc, font, size);
        flush();
        if (!textColor.empty())
            colorLine(c, textColor);
        textLine(c, x, y, text);
        c.op("ET Q");
    };

    c.op("q").op("q");
    flush();
    colorLine(c, cardColor.empty() ? std::string("white") : cardColor);
    c.real(stored(0.01 * borderLineWidth)).raw("w 0 0 ").real(r).real(1.0f).op("re f*").op("Q");

    std::string seedText = std::to_string(cardSeed);
    if (seedText.size() < 5)
        seedText.insert(0, 5 - seedText.size(), '0');
    colouredText(seedFont, 0.04f, 0.01f, 0.01f, seedText);

    const float footerSize = stored(1.0 / 35.0);
    const float footerWidth = plain.getTextWidth(cardFooterText, footerSize);
    colouredText(numberFont, footerSize, stored(double(r) - footerWidth - 0.01), 0.01f, cardFooterText);

    c.real(stored(0.01 * lineWidth)).raw("w ");

    const float letterSize = stored(double(pitch) * 0.8);
    const float letterY = stored(double(box) * 0.2 + (5.0 / 6.0 + 0.02));
    static const char* const letters[] = {"B", "I", "N", "G", "O"};
    for (int i = 0; i < 5; ++i) {
        const float width = bold.getTextWidth(letters[i], letterSize);
        const float x = stored(double(box) * 0.5 + (0.2 * r * i + gap) - double(width) * 0.5);
        colouredText(letterFont, letterSize, x, letterY, letters[i]);
    }

    const float numberSize = stored(double(box) * 0.8);
    const float freeSize = stored(double(box) * 0.25);
    // A text object of its own in the number font, centred on the box at cx.
    const auto centredText = [&](const std::string& text, float size, float cx, float y) {
        const float x = stored(double(box) * 0.5 + cx - double(plain.getTextWidth(text, size)) * 0.5);
        c.op("BT");
        fontLine(c, doc, numberFont, size);
        textLine(c, x, y, text);
        c.op("ET");
    };
    for (int row = 0; row < 5; ++row) {
        const float cy = stored(row / 6.0 + gap + 0.04);
        for (int column = 0; column < 5; ++column) {
            const float cx = stored(0.2 * r * column + gap);
            c.raw("q ");
            colorLine(c, "white");
            c.real(cx).real(cy).real(box).real(box).op("re B Q");
            if (row == 2 && column == 2) {
                centredText("FREE", freeSize, cx, stored(double(box) * 0.65 + cy));
                centredText("SPACE", freeSize, cx, stored(double(box) * 0.2 + cy));
            } else {
                centredText(std::to_string(numbers[row][column]), numberSize, cx, stored(double(box) * 0.2 + cy));
            }
        }
    }

    c.op("q");
    c.real(stored(0.01 * borderLineWidth)).raw("w 0 0 ").real(r).real(1.0f).op("re S");
    c.op("Q").op("Q");
    flush();
}

} // namespace tsylib
