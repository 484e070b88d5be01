/*
 * Checks how the walls of a maze are joined into polylines, by rebuilding the same facts in other
 * ways. Seeded random mazes go through MazeGeometry, and the result is held against a slow
 * reference join, against the wall flags of the maze's own cells, and against the border text
 * worked out from the two gap columns. Line widths matter throughout, since lines join only at
 * equal width: tests that expect the border on its own give it a width different from the inner
 * walls. Polylines are compared as written text, with widths checked separately because the text
 * leaves them out.
 */
#include "vintrel/mazegeometry.h"

#include "vintrel/maze.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <map>
#include <sstream>
#include <tuple>
#include <vector>

using namespace tsylib;

namespace {

// The join exactly as written: scan the remaining lines from the first after
// every join. Quadratic, but the judge of the greedy order.
std::vector<IntPLine> literalJoin(const std::vector<IntLine>& input)
{
    // A list keeps the input order and lets a line be taken out of the middle. Both matter: the
    // order decides which line wins when several touch the same end.
    std::list<IntLine> lines(input.begin(), input.end());
    std::vector<IntPLine> result;
    while (!lines.empty()) {
        // The first line left seeds the polyline in its own direction: its start becomes the front
        // point and its end the back point.
        IntPLine p(lines.front(), lines.front().strokeWidth);
        lines.pop_front();
        bool joined = true;
        while (joined) {
            joined = false;
            for (auto it = lines.begin(); it != lines.end(); ++it) {
                // Lines of another width stay in the list and seed or join a later polyline.
                if (it->strokeWidth != p.strokeWidth)
                    continue;
                // The back end is tried before the front, and a line's start before its end, so a
                // line that fits in two ways has one fixed result. With a polyline from 0,0 to
                // 1,0, the line from 1,0 to 0,0 fits both ends; its start matches the back, so 0,0
                // is appended and the polyline closes.
                const IntPoint last = p.points.back();
                const IntPoint first = p.points.front();
                if (it->start == last)
                    p.points.emplace_back(it->end, it->strokeWidth);
                else if (it->end == last)
                    p.points.emplace_back(it->start, it->strokeWidth);
                else if (it->start == first)
                    p.points.insert(p.points.begin(), IntSegment(it->end, it->strokeWidth));
                else if (it->end == first)
                    p.points.insert(p.points.begin(), IntSegment(it->start, it->strokeWidth));
                else
                    continue;
                // Erasing invalidates the iterator, so the loop must be left here. The next pass
                // starts again at the first line, because the new end may fit one that was passed
                // over before.
                lines.erase(it);
                joined = true;
                break;
            }
        }
        result.push_back(p);
    }
    return result;
}

std::string text(const IntPLine& line)
{
    std::ostringstream out;
    line.write(out);
    return out.str();
}

TEST(MazeGeometry, JoinsAsTheLiteralScan)
{
    // The pairs cover an inner width below, equal to and above the border's, and zero for both. At
    // equal widths inner walls may join the border, which tests the order of joining hardest.
    const std::tuple<int32_t, int32_t, float, float> cases[] = {
        {5, 5, 0.05f, 0.1f}, {20, 20, 0.05f, 0.1f}, {20, 20, 0.1f, 0.1f},
        {37, 11, 0.2f, 0.0f}, {8, 30, 0.0f, 0.0f}, {60, 45, 0.05f, 0.1f}};
    for (const auto& [w, h, inner, border] : cases) {
        // The seed comes from the size, so 5 by 5 uses 160 and a failure can be repeated. The
        // generator lives outside the round loop, so each of the four rounds carries on from the
        // state the last one left.
        TSYRandom31 random(static_cast<uint32_t>(w * 31 + h));
        for (int round = 0; round < 4; ++round) {
            const maze m(w, h, random);
            const MazeGeometry geometry(m, inner, border);
            const auto expected = literalJoin(MazeGeometry::wallLines(m, inner, border));
            // Fatal on purpose: the loop below indexes both lists by the same i.
            ASSERT_EQ(geometry.polylines.size(), expected.size()) << w << "x" << h;
            for (size_t i = 0; i < expected.size(); ++i) {
                ASSERT_EQ(text(geometry.polylines[i]), text(expected[i])) << w << "x" << h << " polyline " << i;
                ASSERT_EQ(geometry.polylines[i].strokeWidth, expected[i].strokeWidth);
                // Equal text means equally many points, so k is in range for both polylines.
                for (size_t k = 0; k < expected[i].points.size(); ++k)
                    ASSERT_EQ(geometry.polylines[i].points[k].strokeWidth, expected[i].points[k].strokeWidth);
            }
        }
    }
}

// Every wall of the grid, inside and on the border, is one unit segment of
// exactly one polyline, drawn in its own width; the two gaps are not covered.
TEST(MazeGeometry, EveryWallDrawnOnce)
{
    // The two widths differ so that a segment's width tells whether it was taken for border or
    // inner wall.
    const float inner = 0.05f;
    const float border = 0.25f;
    TSYRandom31 random(77);
    for (const auto& [w, h] : {std::pair{5, 5}, std::pair{30, 12}, std::pair{9, 41}}) {
        const maze m(w, h, random);
        const MazeGeometry geometry(m, inner, border);
        // Unit segments by their lower or left end and orientation.
        std::map<std::tuple<int32_t, int32_t, bool>, int> drawn;
        for (const IntPLine& line : geometry.polylines) {
            // Each pair of neighbouring points is one segment, hence the start at 1.
            for (size_t k = 1; k < line.points.size(); ++k) {
                const IntPoint a = line.points[k - 1];
                const IntPoint b = line.points[k];
                ASSERT_TRUE(a.x == b.x || a.y == b.y) << "walls are straight";
                ASSERT_EQ(line.points[k].strokeWidth, line.strokeWidth) << "one width a polyline";
                const bool horizontal = a.y == b.y;
                // Direction is dropped and the segment cut into units. One from 6,5 to 1,5 gives
                // from 1 and to 6, so the keys 1 to 5 at height 5 are each counted once.
                const int32_t from = horizontal ? std::min(a.x, b.x) : std::min(a.y, b.y);
                const int32_t to = horizontal ? std::max(a.x, b.x) : std::max(a.y, b.y);
                for (int32_t s = from; s < to; ++s) {
                    const auto key = horizontal ? std::make_tuple(s, a.y, true) : std::make_tuple(a.x, s, false);
                    ++drawn[key];
                    const bool onBorder = horizontal ? (a.y == 0 || a.y == h) : (a.x == 0 || a.x == w);
                    ASSERT_EQ(line.strokeWidth, onBorder ? border : inner);
                }
            }
        }
        size_t walls = 0;
        // Row 0 and column 0 lie outside the cells and carry the top and left border as their wall
        // below and wall right. Rows count down from the top while drawing heights count up, so
        // the lower edge of row r is at h - r. With h 5, the wall below row 2, column 3 has the
        // key 2, 3, true.
        for (int32_t r = 0; r <= h; ++r)
            for (int32_t c = 1; c <= w; ++c)
                if (m.at(r, c) & maze::wallBelow) {
                    ++walls;
                    ASSERT_EQ((drawn[{c - 1, h - r, true}]), 1) << "wall below " << r << "," << c;
                }
        for (int32_t c = 0; c <= w; ++c)
            for (int32_t r = 1; r <= h; ++r)
                if (m.at(r, c) & maze::wallRight) {
                    ++walls;
                    ASSERT_EQ((drawn[{c, h - r, false}]), 1) << "wall right of " << r << "," << c;
                }
        // Every wall was found under its own key, so equal sizes rule out extra segments. This
        // must precede the gap lookups, because operator[] inserts a missing key and would raise
        // the size.
        EXPECT_EQ(drawn.size(), walls) << "nothing drawn that is no wall";
        EXPECT_EQ((drawn[{m.entrance().column - 1, h, true}]), 0) << "entrance gap";
        EXPECT_EQ((drawn[{m.exit().column - 1, 0, true}]), 0) << "exit gap";
    }
}

// A maze of a size whose entrance and exit columns satisfy the test.
template <typename Test>
void withMaze(int32_t w, int32_t h, Test test, float inner, float border)
{
    // Seeds are tried in turn until the gap columns satisfy the test; the first match is checked
    // and ends the search.
    for (uint32_t seed = 1; seed < 5000; ++seed) {
        TSYRandom31 random(seed);
        const maze m(w, h, random);
        if (test(m.entrance().column, m.exit().column)) {
            const MazeGeometry geometry(m, inner, border);
            std::vector<std::string> lines;
            for (const auto& p : geometry.polylines)
                lines.push_back(text(p));
            const std::vector<IntLine> walls = MazeGeometry::wallLines(m, inner, border);
            SCOPED_TRACE("entrance " + std::to_string(m.entrance().column) + " exit " +
                         std::to_string(m.exit().column));
            // The border: two polylines, first from the exit gap round the
            // lower left corner to the entrance gap, then the other side.
            const int32_t in = m.entrance().column;
            const int32_t out = m.exit().column;
            // The full text is known when both gaps have border on either side. For w 12, h 9,
            // entrance 4 and exit 7, the first polyline is 6,0 to 0,0 to 0,9 to 3,9 and the second
            // 4,9 to 12,9 to 12,0 to 7,0.
            if (in > 1 && in < w && out > 1 && out < w) {
                EXPECT_EQ(lines[0], std::to_string(out - 1) + " 0 m 0 0 l 0 " + std::to_string(h) + " l " +
                                        std::to_string(in - 1) + " " + std::to_string(h) + " l S\n");
                EXPECT_EQ(lines[1], std::to_string(in) + " " + std::to_string(h) + " m " + std::to_string(w) + " " +
                                        std::to_string(h) + " l " + std::to_string(w) + " 0 l " +
                                        std::to_string(out) + " 0 l S\n");
            }
            // A gap in the first column leaves no top border to its left, so the first wall line
            // must be the run on the right, not one of zero length.
            if (in == 1) {
                EXPECT_EQ(walls[0].start, IntPoint(1, h));
                EXPECT_EQ(walls[0].end, IntPoint(w, h));
            }
            if (in == w) {
                EXPECT_EQ(walls[0].start, IntPoint(0, h));
                EXPECT_EQ(walls[0].end, IntPoint(w - 1, h));
            }
            return;
        }
    }
    // Reached when no seed fits, so that a search without a match cannot pass unnoticed.
    ADD_FAILURE() << "no maze with such gaps";
}

TEST(MazeGeometry, BorderLines)
{
    const int32_t w = 12;
    const int32_t h = 9;
    withMaze(w, h, [&](int32_t in, int32_t out) { return in > 1 && in < w && out > 1 && out < w; }, 0.05f, 0.1f);
    withMaze(w, h, [](int32_t in, int32_t) { return in == 1; }, 0.05f, 0.1f);
    withMaze(w, h, [&](int32_t in, int32_t) { return in == w; }, 0.05f, 0.1f);
}

TEST(MazeGeometry, EqualWidthsChainInnerWallsIntoTheBorder)
{
    constexpr int32_t n = 15;
    // Whether a polyline holds a piece of the border and a piece of an inner wall.
    const auto mixed = [](const IntPLine& p) {
        bool border = false;
        bool inner = false;
        for (size_t k = 1; k < p.points.size(); ++k) {
            const IntPoint a = p.points[k - 1];
            const IntPoint b = p.points[k];
            // Both ends must lie on the same side of the square. A wall from 0,3 to 1,3 only
            // touches the border and counts as inner.
            const bool onBorder = (a.x == b.x && (a.x == 0 || a.x == n)) || (a.y == b.y && (a.y == 0 || a.y == n));
            (onBorder ? border : inner) = true;
        }
        return border && inner;
    };
    // Only the ends of a polyline take lines, so an inner wall joins the
    // border where it meets a gap's edge or the end of a border run.
    TSYRandom31 random(3);
    int mixedMazes = 0;
    for (int round = 0; round < 30; ++round) {
        const maze m(n, n, random);
        // One maze is drawn twice, so the widths alone account for any difference between the two
        // results.
        const MazeGeometry apart(m, 0.05f, 0.1f);
        const MazeGeometry together(m, 0.1f, 0.1f);
        EXPECT_LE(together.polylines.size(), apart.polylines.size());
        EXPECT_EQ(std::count_if(apart.polylines.begin(), apart.polylines.end(), mixed), 0);
        mixedMazes += std::count_if(together.polylines.begin(), together.polylines.end(), mixed) > 0;
    }
    // Counted over all thirty rounds, since a single maze need not have an inner wall that meets a
    // free border end.
    EXPECT_GT(mixedMazes, 0);
}

// An open polyline ends in S, which strokes it. One whose last point equals its first ends in s,
// which also closes the path, so the corner there is joined like the others; the repeated point is
// still written.
TEST(IntPLine, Write)
{
    IntPLine open(IntLine{IntPoint(0, 20), IntPoint(0, 0), 0.1f}, 0.1f);
    open.points.emplace_back(IntPoint(3, 0), 0.1f);
    EXPECT_EQ(text(open), "0 20 m 0 0 l 3 0 l S\n");
    IntPLine closed(std::vector<IntSegment>{{IntPoint(1, 1), 0.1f}, {IntPoint(2, 1), 0.1f},
                                            {IntPoint(2, 2), 0.1f}, {IntPoint(1, 1), 0.1f}},
                    0.1f);
    EXPECT_EQ(text(closed), "1 1 m 2 1 l 2 2 l 1 1 l s\n");
}

} // namespace
