// A bingo card that draws itself into a page's content stream: background,
// seed number, footer, the letters of "BINGO", the 25 boxes with their
// numbers (the free space in the centre) and the border. The card is drawn in
// its own unit, the card's height: it covers (0, 0) to (width / height, 1),
// and the caller maps that onto the page with a "cm" before draw. Line widths
// are hundredths of the card height, the box side a percentage of the cell
// pitch. Row 0 of the numbers is drawn at the bottom.
#pragma once

#include "quorbel/bingocard.h"

#include <iosfwd>
#include <string>

namespace tsylib {

class PdfBase;

class QuorbelCard : public BingoCard {
public:
    // The numbers of the seed; nextSeed stays the seed.
    QuorbelCard(PdfBase* doc, uint32_t seed);

    // Store the colour text unchanged (a name or "#RRGGBB") and return a copy.
    std::string setCardColor(std::string color);
    std::string setTextColor(std::string color);

    // Writes the card to out, the content stream of the document's last page,
    // whose resources get the card's three fonts. A colour that is no colour
    // throws Exception; what was written up to then stays.
    virtual void draw(std::ostream& out);

    PdfBase* document;             // not owned
    float leftCellMargin = 0.0f;   // room around the grid, in cells
    float rightCellMargin = 0.0f;
    float topCellMargin = 0.0f;
    float bottomCellMargin = 0.0f;
    float borderLineWidth = 0.5f;  // hundredths of the card height
    float lineWidth = 0.5f;
    float cellSize = 100.0f;       // box side, percent of the cell pitch
    std::string cardColor;         // empty: white
    std::string textColor;         // empty: no colour set for letters, seed and footer
};

// The small print at the lower right of every card.
extern const std::string cardFooterText;

} // namespace tsylib
