// Where a maze stands on its page: the area inside the margins (less room for
// an arrow above and below when arrows are on), square cells as large as that
// area allows with the border's width, and the lower left corner that centres
// the maze. Both the settings check and the page drawing use it.
#pragma once

#include <cstdint>

namespace tsylib {

class MazeLayout;

struct MazePageFit {
    float usableWidth = 0.0f;   // points
    float usableHeight = 0.0f;
    float cell = 0.0f;          // side of a cell, points
    float originX = 0.0f;       // the maze's lower left corner on the page
    float originY = 0.0f;
};

// Fits the layout's width by height maze. Throws Exception (code 1000) when
// no area is left, "Left and right margins are too big for page" or "Top and
// bottom margins are too big for page" ("... margins or arrow size ..." with
// arrows), and "Maze is too large to draw on this page" when a cell would be
// below 0.0001 point, which the page's matrix could not tell from 0.
MazePageFit fitMazePage(const MazeLayout& layout);

} // namespace tsylib
