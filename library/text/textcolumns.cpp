// Text columns: each one text object in a saved graphics state, a rule in
// the gap before every column but the first, and with article threads on
// one bead per column, chained in reading order.
#include "text/textconverter.h"

#include "fonts/fontmetrics.h"
#include "fonts/fontresources.h"
#include "pdf/pdfbase.h"
#include "pdf/pdfcontent.h"
#include "pdf/pdfindirect.h"
#include "pdf/pdfobject.h"

namespace tsylib {

double TextConverter::bodyDescentRatio() const
{
    if (!bodyFontMetrics || bodyFontMetrics->fontUnit == 0)
        return 0.0;
    return static_cast<double>(bodyFontMetrics->descender) / bodyFontMetrics->fontUnit;
}

void TextConverter::drawRule(float width, double x1, double y1, double x2, double y2)
{
    PdfContent c;
    c.raw("q ").real(width).raw("w ").number(x1).number(y1).raw("m ").number(x2).number(y2).op("l S Q");
    writeContent(c);
}

void TextConverter::beginColumn()
{
    if (!contents || noPage) {
        beginPage();
    } else if (columnIndex + 1 >= columns) {
        endPage();
        beginPage();
    }
    const int32_t k = ++columnIndex;
    if (columnLineWidth > columnMargin)
        columnMargin = columnLineWidth;

    const float colw = columnWidth();
    const float lh = lineHeight();
    const float top = pageHeight() - topMargin - headerSpace();
    columnX = pageLeftMargin() + static_cast<float>(k) * (colw + columnMargin);
    currentY = top;
    const double ratio = bodyDescentRatio();

    if (columnLineWidth > 0.0f && k > 0) {
        const float x = columnX - columnMargin * 0.5f;
        double y1 = top - ratio * headerFontSize;
        if (header && headerLineWidth > 0.0001f)
            y1 += lh * 0.5;
        double y2 = static_cast<double>(bottomMargin) + footerSpace();
        if (footer && footerLineWidth > 0.0001f)
            y2 -= lh * 0.5;
        drawRule(columnLineWidth, x, y1, x, y2);
    }

    PdfContent c;
    c.op("q BT").name(findFontResourceName(*document, font)).number(fontSize).raw("Tf ");
    c.number(lh).raw("TL ").number(columnX).number(currentY).op("Td");
    writeContent(c);
    noColumn = false;
}

void TextConverter::endColumn()
{
    if (noColumn)
        return;
    PdfContent c;
    c.op("ET Q");
    writeContent(c);

    if (articles && currentPage && articleThread) {
        auto* bead = new IPdfDict(document.get());
        if (!beads.empty()) {
            beads.back()->put("N", bead);
            bead->put("V", beads.back());
        } else {
            articleThread->put("F", bead);
            bead->put("T", articleThread);
            auto* info = new PdfDict();
            articleThread->put("I", info);
            info->put("Title", new PdfString(bookmarkTitle(), PdfString::text));
        }
        bead->put("P", currentPage);
        const float lh = lineHeight();
        const float top = pageHeight() - topMargin - headerSpace();
        const float drop = static_cast<float>(bodyDescentRatio() * fontSize);
        bead->put("R", new PdfRectangle(columnX - articleMargin, currentY - lh - drop - articleMargin,
                                        columnX + columnWidth() + articleMargin, top + articleMargin));
        beads.push_back(bead);
        if (pageBeads)
            pageBeads->add(bead);
    }
    noColumn = true;
}

} // namespace tsylib
