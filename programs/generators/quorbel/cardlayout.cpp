/*
 * Computes the size and place of the cards on a page. The margins are taken off the paper, the
 * rest is divided into equal slots, and the largest card of the fixed aspect that fits a slot is
 * chosen. What is left over is split evenly on both sides, and cardX and cardY then turn a card
 * index into a corner from the stored results.
 */
#include "quorbel/cardlayout.h"

#include "foundation/exception.h"
#include "pdf/pdfdate.h"
#include "quorbel/bingosettings.h"

namespace tsylib {

namespace {

float stored(double value)
{
    return static_cast<float>(value);
}

} // namespace

CardGrid cardGrid(int32_t cardsPerPage)
{
    switch (cardsPerPage) {
    case 1: return {1, 1, true};
    case 2: return {2, 1, false};
    case 4: return {2, 2, true};
    case 6: return {3, 2, false};
    case 8: return {4, 2, false};
    case 9: return {3, 3, true};
    default: throw EDataVerifyError("Cards per page setting must be 1, 2, 4, 6, 8 or 9");
    }
}

CardLayout layoutCards(const BingoBase& settings)
{
    CardLayout layout;
    layout.grid = cardGrid(settings.cardsPerPage);
    const CardGrid& grid = layout.grid;
    getPaperSize(static_cast<int8_t>(settings.paperCode), &layout.pageWidth, &layout.pageHeight,
                 grid.portrait);
    layout.leftMargin = settings.leftMargin;
    layout.bottomMargin = settings.bottomMargin;
    layout.gridMargin = settings.gridMargin;
    // Held as a double so that the gap products below, and the sums they enter, are computed in
    // double although the layout fields are floats.
    const double gap = settings.gridMargin;

    // No room at all is refused too: a card of size zero would be drawn
    // through a singular matrix.
    layout.usableWidth = stored(double(layout.pageWidth) - settings.leftMargin - settings.rightMargin);
    if (!(layout.usableWidth > 0.0f))
        throw Exception("Left and right margins are too big for page");
    layout.usableHeight = stored(double(layout.pageHeight) - settings.topMargin - settings.bottomMargin);
    if (!(layout.usableHeight > 0.0f))
        throw Exception("Top and bottom margins are too big for page");

    // There is one gap fewer than there are columns or rows. A usable area of 540 by 720 with a 2
    // by 2 grid and a gap of 18 gives slots of 261 by 351.
    const float slotWidth = stored((layout.usableWidth - (grid.columns - 1) * gap) / grid.columns);
    const float slotHeight = stored((layout.usableHeight - (grid.rows - 1) * gap) / grid.rows);
    if (!(slotWidth > 0.0f) || !(slotHeight > 0.0f))
        throw Exception("Grid margin setting leaves no room for the cards");

    // A slot wider than the card's aspect is limited by its height, any other by its width. The
    // 261 by 351 slot has a ratio of about 0.74, below 5/6, so the card becomes 261 wide and 313.2
    // high; xOffset is then 0 and yOffset 37.8.
    if (double(slotWidth) / slotHeight > cardAspect) {
        layout.cardWidth = stored(double(cardAspect) * slotHeight);
        layout.cardHeight = slotHeight;
    } else {
        layout.cardWidth = slotWidth;
        layout.cardHeight = stored(double(slotWidth) / cardAspect);
    }
    layout.xOffset = stored((layout.usableWidth - double(layout.cardWidth) * grid.columns -
                             (grid.columns - 1) * gap) * 0.5);
    layout.yOffset = stored((layout.usableHeight - double(layout.cardHeight) * grid.rows -
                             (grid.rows - 1) * gap) * 0.5);
    return layout;
}

float CardLayout::cardX(int32_t i) const
{
    const int32_t column = i % grid.columns;
    return stored((double(cardWidth) + gridMargin) * column + leftMargin + xOffset);
}

float CardLayout::cardY(int32_t i) const
{
    // Page coordinates grow upwards while cards are counted from the top, so the row is flipped:
    // in a 2 by 2 grid, cards 0 and 1 get row 1, cards 2 and 3 row 0.
    const int32_t row = grid.rows - 1 - i / grid.columns;
    return stored((double(cardHeight) + gridMargin) * row + bottomMargin + yOffset);
}

} // namespace tsylib
