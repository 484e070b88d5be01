// The walls of one maze as straight runs joined into polylines, so a page is
// drawn with few path operators. Coordinates are whole cell units with the
// origin at the maze's lower left corner, x to the right (0..width), y upwards
// (0..height): grid row r lies at y = height - r, the wall right of column c
// at x = c. The page drawing maps cells to points with its own matrix.
//
// The runs are listed horizontal first (rows top to bottom, each left to
// right), then vertical (columns left to right, each top to bottom); border
// runs take the border width, inner runs the line width. The join is greedy in
// that order: a polyline starts with the first line left, then repeatedly takes
// the earliest remaining line of the same width that touches its last vertex
// (appending) or its first (prepending), tests in that order. An index of the
// lines by end point finds that line directly, so joining costs about one step
// a line instead of a scan of all lines per join.
#pragma once

#include "vintrel/pagefit.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace tsylib {

class IPdfStream;
class MazeLayout;
class maze;

struct IntPoint {
    IntPoint() = default;
    IntPoint(int32_t px, int32_t py) : x(px), y(py) {}

    int32_t x = 0;
    int32_t y = 0;

    friend bool operator==(const IntPoint&, const IntPoint&) = default;
};

struct IntLine {
    IntPoint start;
    IntPoint end;
    float strokeWidth = 0.0f;  // cells
};

// One vertex, with the width of the line that brought it.
struct IntSegment : IntPoint {
    IntSegment() = default;
    IntSegment(const IntPoint& p, float width) : IntPoint(p), strokeWidth(width) {}

    float strokeWidth = 0.0f;
};

class IntPLine {
public:
    // The line's start and end, both carrying the width.
    IntPLine(const IntLine& line, float width);
    IntPLine(std::vector<IntSegment> vertices, float width);

    // "x y m" for the first vertex, "x y l" for each other, then "s" when the
    // last vertex is the first, else "S", and the PDF line end.
    std::ostream& write(std::ostream& out) const;
    // The same text without the line end, appended to text.
    void appendTo(std::string& text) const;

    float strokeWidth;
    std::vector<IntSegment> points;  // at least two
};

class MazeGeometry {
public:
    // Reads the layout's lineWidth and borderLineWidth only.
    MazeGeometry(const tsylib::maze& source, const MazeLayout& layout);
    MazeGeometry(const tsylib::maze& source, float lineWidth, float borderLineWidth);

    // Where the maze stands on the layout's page (fitMazePage).
    static MazePageFit computeLayout(const MazeLayout& layout);

    // Appends the maze page's content to the stream: the walls as polylines
    // in cell units under one matrix, the line width set before the first
    // polyline and wherever it changes, then the entrance and exit arrows
    // when the layout has them. Compressed when the layout says so.
    void writeMaze(IPdfStream& stream, const MazeLayout& layout) const;
    // Appends the solution's content: a small filled square in each cell of
    // the solved maze's path, under the maze page's matrix; drawn over the
    // maze page's own stream. Compressed when the layout says so.
    void writeSolution(IPdfStream& stream, const MazeLayout& layout) const;

    // The straight wall runs in the order described above.
    static std::vector<IntLine> wallLines(const tsylib::maze& source, float lineWidth,
                                          float borderLineWidth);

    const tsylib::maze* maze;        // must outlive the geometry
    std::vector<IntPLine> polylines; // every wall exactly once, in creation order
};

} // namespace tsylib
