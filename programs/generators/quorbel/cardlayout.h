// Where the cards of one page stand: the fixed grid of each cards-per-page
// count and the card size and positions that fill the paper inside the
// margins. Pure arithmetic on the settings, shared by the settings check (so
// margins that leave no room fail before any page exists) and the pages. Every
// length is a 32-bit float, each step computed in double and then stored.
#pragma once

#include <cstdint>

namespace tsylib {

class BingoBase;

struct CardGrid {
    int32_t columns;
    int32_t rows;
    bool portrait;
};

// 1: 1x1 portrait, 2: 2x1 landscape, 4: 2x2 portrait, 6: 3x2 landscape,
// 8: 4x2 landscape, 9: 3x3 portrait. Other counts throw EDataVerifyError.
CardGrid cardGrid(int32_t cardsPerPage);

// Width over height of a card: five number columns by a header row and five
// number rows.
inline constexpr float cardAspect = 5.0f / 6.0f;

struct CardLayout {
    CardGrid grid{};
    float pageWidth = 0.0f;     // points, as the page is laid out
    float pageHeight = 0.0f;
    float usableWidth = 0.0f;   // inside the margins
    float usableHeight = 0.0f;
    float cardWidth = 0.0f;
    float cardHeight = 0.0f;    // also the scale of the card's drawing
    float xOffset = 0.0f;       // centres the whole grid in the usable area
    float yOffset = 0.0f;
    float leftMargin = 0.0f;
    float bottomMargin = 0.0f;
    float gridMargin = 0.0f;

    // Lower left corner of card i of the page: the first card top left, then
    // left to right and downwards.
    float cardX(int32_t i) const;
    float cardY(int32_t i) const;
};

// The layout of the settings' paper, margins and cards per page. Throws
// Exception (code 1000) when no room is left: "Left and right margins are too
// big for page", "Top and bottom margins are too big for page", or "Grid
// margin setting leaves no room for the cards".
CardLayout layoutCards(const BingoBase& settings);

} // namespace tsylib
