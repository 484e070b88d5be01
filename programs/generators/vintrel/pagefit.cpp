/*
 * Derives the fit in one pass from paper size to area, cell side and corner, each step needing the
 * one before, so a refused page throws before later values are computed.
 */
#include "vintrel/pagefit.h"

#include "foundation/exception.h"
#include "pdf/pdfdate.h"
#include "vintrel/mazesettings.h"

namespace tsylib {

MazePageFit fitMazePage(const MazeLayout& layout)
{
    MazePageFit fit;
    float pageWidth = 0.0f;
    float pageHeight = 0.0f;
    getPaperSize(static_cast<int8_t>(layout.paperCode), &pageWidth, &pageHeight, layout.portrait);

    // No area at all is refused too: 0 by 0 would make the fit divide zero by
    // zero and draw through a singular matrix.
    fit.usableWidth = static_cast<float>(double(pageWidth) - layout.leftMargin - layout.rightMargin);
    double usableHeight = double(pageHeight) - layout.topMargin - layout.bottomMargin;
    if (layout.arrow)
        usableHeight -= 2.0 * layout.arrowSize;
    fit.usableHeight = static_cast<float>(usableHeight);
    // The negated comparison also refuses NaN, which a plain <= 0 test would let through.
    if (!(fit.usableWidth > 0.0f))
        throw Exception("Left and right margins are too big for page");
    if (!(fit.usableHeight > 0.0f))
        throw Exception(layout.arrow ? "Top and bottom margins or arrow size are too big for page"
                                     : "Top and bottom margins are too big for page");

    const double w = layout.width;
    const double h = layout.height;
    const double border = layout.borderLineWidth;
    // An area wider in proportion than the maze is limited by its height, otherwise by its width:
    // 10 by 10 cells with border 0.5 on 500 by 700 points give 500 / 10.5, about 47.6.
    if (double(fit.usableWidth) / fit.usableHeight > w / h)
        fit.cell = static_cast<float>(fit.usableHeight / (h + border));
    else
        fit.cell = static_cast<float>(fit.usableWidth / (w + border));
    if (!(fit.cell >= 0.0001f))
        throw Exception("Maze is too large to draw on this page");

    // The border is left out of w * cell, so in that example the corner stands 11.9 points in,
    // half the border's 23.8.
    fit.originX = static_cast<float>((fit.usableWidth - w * fit.cell) * 0.5 + layout.leftMargin);
    double originY = (fit.usableHeight - h * fit.cell) * 0.5 + layout.bottomMargin;
    // Only the lower arrow's room lifts the corner: size 18 took 36 from the height but adds 18
    // here.
    if (layout.arrow)
        originY += layout.arrowSize;
    fit.originY = static_cast<float>(originY);
    return fit;
}

} // namespace tsylib
