/*
 * Tests the making and solving of mazes in two ways: wall by wall against a slow reference that is
 * given the same random sequence, and by properties that hold for any correct maze. The random
 * generator is passed by reference and carries state from one maze to the next, so the number and
 * order of draws are part of what is compared. The structural checks read the grid through at()
 * and ask openBetween whether two neighbouring cells are joined. A path can be checked only after
 * solve() has been called.
 */
#include "vintrel/maze.h"

#include "generators/generatortest.h"
#include "support/pdfsupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <utility>
#include <vector>

using namespace tsylib;
using gentest::thrownBy;

namespace {

// A cell stores just its lower and right walls. Its upper wall is the below bit of the cell above,
// and its left wall the right bit of the cell to the left.
constexpr uint8_t below = maze::wallBelow;
constexpr uint8_t right = maze::wallRight;

// The merging exactly as written: a label per cell, every label of the set
// taken over rewritten on each merge, a row-order scan one cell at a time.
// Slow, but the judge of which walls fall and how many values are drawn.
struct LiteralMaze {
    // One row and one column larger than the maze: row 0 and column 0 are the frame that holds the
    // top and left borders. The labels in literalMaze have no frame, so cell e, c there is grid
    // cell e + 1, c + 1.
    std::vector<std::vector<uint8_t>> grid;
    int32_t entrance = 0;
    int32_t exit = 0;
};

LiteralMaze literalMaze(int32_t w, int32_t h, TSYRandom31& random)
{
    // A range of 1 still takes a value from the generator although the result is 0. Mazes one cell
    // wide or high depend on this to stay in step.
    const auto draw = [&](int32_t n) { return n == 0 ? 0 : random.next() % n; };
    LiteralMaze m;
    m.grid.assign(h + 1, std::vector<uint8_t>(w + 1, 3));
    std::vector<std::vector<int32_t>> label(h, std::vector<int32_t>(w));
    for (int32_t e = 0; e < h; ++e)
        for (int32_t c = 0; c < w; ++c)
            label[e][c] = e * w + c;
    // Both labels are passed by value. The callers hand in elements of the table being rewritten,
    // and a reference would change in the middle of the loop.
    const auto relabel = [&](int32_t from, int32_t to) {
        for (auto& row : label)
            for (int32_t& l : row)
                if (l == from)
                    l = to;
    };
    // Tries to open the wall below (d is 0) or to the right (d is 1). It refuses at the maze's
    // edge and between cells of the same set, where an opening would close a loop.
    const auto merge = [&](int32_t e, int32_t c, int32_t d) {
        if (d == 0) {
            if (e < h - 1 && (m.grid[e + 1][c + 1] & below) && label[e][c] != label[e + 1][c]) {
                m.grid[e + 1][c + 1] &= ~below;
                relabel(label[e + 1][c], label[e][c]);
                return true;
            }
        } else if (c < w - 1 && (m.grid[e + 1][c + 1] & right) && label[e][c] != label[e][c + 1]) {
            m.grid[e + 1][c + 1] &= ~right;
            relabel(label[e][c + 1], label[e][c]);
            return true;
        }
        return false;
    };
    // While false, the next round draws a new random starting cell; a successful merge sets it
    // back to false. While true, the round moves on to the next cell in row order.
    bool scanning = false;
    int64_t i = 0;
    int32_t e = 0;
    int32_t c = 0;
    for (;;) {
        if (!scanning) {
            e = draw(h);
            c = draw(w);
            i = 0;
            scanning = true;
        } else {
            // The end comes when a whole scan finds nothing to merge. The count is tested before
            // it is raised, so the last scan tries w * h + 2 cells, 27 in a 5 by 5 maze, and each
            // of them costs one direction draw.
            if (i > int64_t{w} * h)
                break;
            ++i;
            if (++c == w) {
                c = 0;
                if (++e == h)
                    e = 0;
            }
        }
        // One value is drawn for each cell tried, even where no merge is possible. The other
        // direction is tried without a second draw.
        const int32_t d = draw(2);
        if (merge(e, c, d) || merge(e, c, 1 - d))
            scanning = false;
    }
    // The entrance is drawn before the exit, and both after the merging. Swapping them would
    // exchange their values.
    m.entrance = draw(w) + 1;
    m.exit = draw(w) + 1;
    m.grid[0][m.entrance] &= ~below;
    m.grid[h][m.exit] &= ~below;
    return m;
}

TEST(Maze, SameWallsAndDrawsAsTheLiteralMerge)
{
    const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {1, 7}, {7, 1}, {5, 5}, {6, 9}, {13, 5}, {24, 17}, {40, 40}};
    for (const auto& [w, h] : sizes) {
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            TSYRandom31 ours(seed * 7919);
            TSYRandom31 theirs(seed * 7919);
            // Two mazes on one generator: the second carries on the sequence.
            for (int round = 0; round < 2; ++round) {
                const maze m(w, h, ours);
                const LiteralMaze expected = literalMaze(w, h, theirs);
                ASSERT_EQ(m.entrance().column, expected.entrance) << w << "x" << h << " seed " << seed;
                ASSERT_EQ(m.exit().column, expected.exit) << w << "x" << h << " seed " << seed;
                for (int32_t r = 0; r <= h; ++r)
                    for (int32_t c = 0; c <= w; ++c)
                        ASSERT_EQ(m.at(r, c), expected.grid[r][c])
                            << w << "x" << h << " seed " << seed << " at " << r << "," << c;
            }
            // The next values agree only if both sides have left their generators in the same
            // state, which equal grids alone would not show.
            ASSERT_EQ(ours.next(), theirs.next()) << "as many values drawn, " << w << "x" << h;
        }
    }
}

// Cells are (row, column) with rows 1..height and columns 1..width.
bool openBetween(const maze& m, int32_t r, int32_t c, int32_t nr, int32_t nc)
{
    // The two cells must be neighbours. Whatever is not below, above or to the right is taken to
    // be the left neighbour.
    if (nr == r + 1)
        return !(m.at(r, c) & below);
    if (nr == r - 1)
        return !(m.at(nr, c) & below);
    if (nc == c + 1)
        return !(m.at(r, c) & right);
    return !(m.at(r, nc) & right);
}

// A spanning tree of the cells with exactly its two border gaps, judged on
// the grid alone.
void expectSpanningTree(const maze& m)
{
    const int32_t w = m.width();
    const int32_t h = m.height();
    int64_t openInner = 0;
    for (int32_t r = 1; r <= h; ++r)
        for (int32_t c = 1; c <= w; ++c) {
            // The limits on r and c leave out the outer borders, so the exit's gap in row h is not
            // counted.
            openInner += r < h && !(m.at(r, c) & below);
            openInner += c < w && !(m.at(r, c) & right);
        }
    // A tree on n cells has n - 1 connections, 24 for a 5 by 5 maze. Together with the search
    // below, which must reach all cells, this rules out loops.
    ASSERT_EQ(openInner, int64_t{w} * h - 1) << w << "x" << h;

    std::vector<uint8_t> seen(static_cast<size_t>(w) * h, 0);
    std::deque<std::pair<int32_t, int32_t>> queue{{1, 1}};
    seen[0] = 1;
    int64_t reached = 1;
    while (!queue.empty()) {
        const auto [r, c] = queue.front();
        queue.pop_front();
        const std::pair<int32_t, int32_t> steps[] = {{r - 1, c}, {r + 1, c}, {r, c - 1}, {r, c + 1}};
        for (const auto& [nr, nc] : steps) {
            // The range is tested before the wall. The entrance and exit are open, so the search
            // could otherwise leave the grid through them and index outside seen.
            if (nr < 1 || nr > h || nc < 1 || nc > w || !openBetween(m, r, c, nr, nc))
                continue;
            uint8_t& s = seen[static_cast<size_t>(nr - 1) * w + (nc - 1)];
            if (!s) {
                s = 1;
                ++reached;
                queue.emplace_back(nr, nc);
            }
        }
    }
    ASSERT_EQ(reached, int64_t{w} * h) << "every cell reached, " << w << "x" << h;

    ASSERT_EQ(m.entrance().row, 0);
    ASSERT_EQ(m.exit().row, h);
    for (int32_t c = 1; c <= w; ++c) {
        // Compared as two truth values, so a missing gap fails as well as an extra one.
        ASSERT_EQ(!(m.at(0, c) & below), c == m.entrance().column) << "top border at " << c;
        ASSERT_EQ(!(m.at(h, c) & below), c == m.exit().column) << "bottom border at " << c;
    }
    for (int32_t r = 1; r <= h; ++r) {
        ASSERT_TRUE(m.at(r, 0) & right) << "left border at " << r;
        ASSERT_TRUE(m.at(r, w) & right) << "right border at " << r;
    }
    ASSERT_TRUE(m.at(0, 0) & right) << "the frame's outer bits stay set";
    ASSERT_TRUE(m.at(0, 0) & below);
}

// The path runs from the cell inside the entrance to the exit cell, each step
// through an open wall into a cell next to the one before, never twice.
void expectSolution(const maze& m)
{
    const auto& path = m.path();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front().row, 1);
    EXPECT_EQ(path.front().column, m.entrance().column);
    // Direction 2 is down: the first step comes in from the border above the cell.
    EXPECT_EQ(path.front().direction, 2);
    EXPECT_EQ(path.back().row, m.height());
    EXPECT_EQ(path.back().column, m.exit().column);
    std::set<std::pair<int32_t, int32_t>> visited;
    for (size_t i = 0; i < path.size(); ++i) {
        const mazevector& p = path[i];
        ASSERT_TRUE(visited.insert({p.row, p.column}).second) << "cell visited twice";
        if (i == 0)
            continue;
        const mazevector& q = path[i - 1];
        // Row and column change for directions 0 to 3: up, right, down, left. An entry's direction
        // is the step that led into it, so it is added to the entry before.
        const int32_t dr[] = {-1, 0, 1, 0};
        const int32_t dc[] = {0, 1, 0, -1};
        ASSERT_LT(p.direction, 4);
        ASSERT_EQ(p.row, q.row + dr[p.direction]) << "step " << i;
        ASSERT_EQ(p.column, q.column + dc[p.direction]) << "step " << i;
        ASSERT_TRUE(openBetween(m, q.row, q.column, p.row, p.column)) << "step " << i;
    }
}

TEST(Maze, EveryMazeIsASpanningTreeWithASolution)
{
    const std::pair<int32_t, int32_t> sizes[] = {{5, 5}, {5, 6}, {8, 5}, {20, 20}, {33, 7}, {64, 48}, {150, 110}, {5, 400}};
    for (const auto& [w, h] : sizes) {
        TSYRandom31 random(static_cast<uint32_t>(w * 1000 + h));
        for (int round = 0; round < 6; ++round) {
            maze m(w, h, random);
            expectSpanningTree(m);
            m.solve();
            expectSolution(m);
            // A copy, since path() returns the maze's own list and the second solve() could change
            // it.
            const std::vector<mazevector> first = m.path();
            m.solve();
            ASSERT_EQ(m.path().size(), first.size()) << "solved once";
        }
    }
}

TEST(Maze, SmallestMazeKeepsSixteenInnerWalls)
{
    TSYRandom31 random(2024);
    for (int round = 0; round < 20; ++round) {
        const maze m(5, 5, random);
        int inner = 0;
        for (int32_t r = 1; r <= 5; ++r)
            for (int32_t c = 1; c <= 5; ++c)
                inner += (r < 5 && (m.at(r, c) & below)) + (c < 5 && (m.at(r, c) & right));
        EXPECT_EQ(inner, 16) << "40 inner walls, 24 removed";
    }
}

TEST(Maze, OneSeedOneMaze)
{
    // Two runs started within one second.
    tsytest::FixedClock clock(1700000000);
    // Must be in place before runGenerator is called, as both generators have to start from the
    // same time to give the same maze.
    tsytest::ScopedClock installed(&clock);
    TSYRandom31 a = runGenerator();
    TSYRandom31 b = runGenerator();
    const maze first(30, 20, a);
    const maze same(30, 20, b);
    // Made from the generator that already produced the first maze, so it starts further along the
    // sequence.
    const maze second(30, 20, a);
    bool differs = false;
    for (int32_t r = 0; r <= 20; ++r)
        for (int32_t c = 0; c <= 30; ++c) {
            ASSERT_EQ(first.at(r, c), same.at(r, c));
            differs = differs || first.at(r, c) != second.at(r, c);
        }
    EXPECT_TRUE(differs) << "the second maze of a run goes on with the sequence";
}

// A long thin maze has a path of many thousand cells: the solver must not
// depend on the call stack.
TEST(Maze, LongPathsNeedNoCallStack)
{
    TSYRandom31 random(5);
    maze m(5, 100000, random);
    m.solve();
    // The path goes from the first row to the last one step at a time, so it has at least one cell
    // in each of the 100000 rows.
    EXPECT_GE(m.path().size(), 100000u);
    expectSolution(m);
}

TEST(Maze, Directions)
{
    // The opposite direction is two steps round: 0 and 2 belong together, as do 1 and 3.
    const uint8_t expected[] = {2, 3, 0, 1};
    for (uint8_t d = 0; d < 4; ++d)
        EXPECT_EQ(maze::reverseDirection(d), expected[d]);
    const auto thrown = thrownBy([] { maze::reverseDirection(4); });
    EXPECT_EQ(thrown.code, 1000);
    EXPECT_EQ(thrown.message, "invalid maze direction");
}

TEST(Maze, SizesOutsideTheGridAreRefused)
{
    // The 2048 by 2049 maze has 4196352 cells, which still fits in 32 bits, so it is refused for
    // its size. The INT32_MAX cases would overflow a 32-bit product.
    const std::pair<int32_t, int32_t> sizes[] = {
        {0, 5}, {5, 0}, {-5, 5}, {2048, 2049}, {INT32_MAX, INT32_MAX}, {INT32_MAX, 5}};
    for (const auto& size : sizes) {
        TSYRandom31 random(1);
        const auto thrown = thrownBy([&] { maze m(size.first, size.second, random); });
        EXPECT_EQ(thrown.code, 2300) << size.first << "x" << size.second;
        EXPECT_EQ(thrown.message, "not enough memory to create maze");
    }
}

} // namespace
