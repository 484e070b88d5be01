// One rectangular maze: its wall grid, entrance, exit and solution path.
// Constructing a maze carves it completely: every cell starts walled in, then
// walls between cells not yet connected are knocked down at random until the
// cells form a spanning tree; an entrance is opened in the top border and an
// exit in the bottom border. solve finds the one path between them.
//
// Grid positions: rows 0..height, columns 0..width; the cells are rows
// 1..height by columns 1..width, row 0 and column 0 a frame carrying only the
// outer top and left walls. Row 0 is the top of the drawing. Each grid byte
// holds wallBelow (between rows r and r + 1 in column c) and wallRight
// (between columns c and c + 1 in row r).
//
// Which walls fall is decided by the order of the literal set merging
// (random start cell, then a row-order scan) and by the run's generator only;
// the sets are kept in a union-find forest, so a maze of n cells costs about
// n steps, not n squared, and the solver keeps its own stack, so no maze size
// can exhaust the call stack.
#pragma once

#include "foundation/tsyrandom.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tsylib {

// Directions: 0 up (row - 1), 1 right (column + 1), 2 down (row + 1), 3 left
// (column - 1), in clockwise order.
struct mazevector {
    mazevector() = default;
    mazevector(int32_t r, int32_t c, uint8_t d) : row(r), column(c), direction(d) {}

    int32_t row = 0;
    int32_t column = 0;
    uint8_t direction = 0;  // of the move that reached this position
};

// The generator of one run of mazes, seeded from the library's clock (the
// time in seconds): runs started within one second draw the same mazes, and
// each maze of a run carries on the sequence of the one before.
TSYRandom31 runGenerator();

class maze {
public:
    static constexpr uint8_t wallBelow = 1;
    static constexpr uint8_t wallRight = 2;
    // The most cells a maze may have (2048 by 2048, a cell of about a point on
    // the largest paper): its grid, sets, path and wall lines then stay within
    // about 200 megabytes.
    static constexpr int64_t maxCells = 4 * 1024 * 1024;

    // Carves a width by height maze with the run's generator, which carries
    // on from maze to maze. A size below 1, or above maxCells cells, throws
    // EMemoryError "not enough memory to create maze", as does running out of
    // memory.
    maze(int32_t width, int32_t height, TSYRandom31& random);

    maze(const maze&) = delete;
    maze& operator=(const maze&) = delete;

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    const mazevector& entrance() const { return entrance_; }
    const mazevector& exit() const { return exit_; }

    uint8_t at(int32_t row, int32_t column) const
    {
        return grid_[static_cast<size_t>(row) * stride_ + static_cast<size_t>(column)];
    }

    // Finds the path once (later calls change nothing); throws Exception "no
    // solution found" when there is none. The search is depth first, trying
    // the three directions other than the way back clockwise from the one
    // after it.
    void solve();

    // From the first cell inside the entrance, (1, entrance column), to the
    // exit cell, each step adjacent to the one before and carrying the
    // direction of that move; empty until solve.
    const std::vector<mazevector>& path() const { return path_; }

    // 0 and 2, 1 and 3 swapped; other values throw Exception "invalid maze
    // direction".
    static uint8_t reverseDirection(uint8_t direction);

private:
    uint8_t& cell(int32_t row, int32_t column)
    {
        return grid_[static_cast<size_t>(row) * stride_ + static_cast<size_t>(column)];
    }
    void generate(TSYRandom31& random);
    // Whether the wall on the way from p in direction d is open, the
    // position reached stored in next. Leaving the grid is never open.
    bool open(const mazevector& p, uint8_t direction, mazevector& next) const;

    int32_t width_;
    int32_t height_;
    size_t stride_;  // width + 1
    mazevector entrance_;
    mazevector exit_;
    std::vector<uint8_t> grid_;
    std::vector<mazevector> path_;
};

} // namespace tsylib
