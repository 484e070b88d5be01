/*
 * Turns the wall bits of a carved maze into a short list of strokes and writes them as PDF path
 * text. wallLines scans the grid for straight runs; the constructor then chains runs that share an
 * end point and a width, and each chain becomes one IntPLine. The position of a run in that list
 * decides which one is joined first, so changing the scan order changes the drawing's text. The
 * geometry keeps a pointer to the maze, not a copy.
 */
#include "vintrel/mazegeometry.h"

#include "pdf/pdfobject.h"
#include "vintrel/maze.h"
#include "vintrel/mazesettings.h"

#include <algorithm>
#include <charconv>
#include <ostream>
#include <string>
#include <utility>

namespace tsylib {

IntPLine::IntPLine(const IntLine& line, float width)
    : strokeWidth(width), points{IntSegment(line.start, width), IntSegment(line.end, width)}
{
}

IntPLine::IntPLine(std::vector<IntSegment> vertices, float width)
    : strokeWidth(width), points(std::move(vertices))
{
}

void IntPLine::appendTo(std::string& text) const
{
    // The longest int32_t, -2147483648, takes 11 characters, so to_chars cannot run out of room
    // and its error code needs no check.
    char number[16];
    const auto append = [&](int32_t value) {
        const auto result = std::to_chars(number, number + sizeof number, value);
        text.append(number, result.ptr);
    };
    bool first = true;
    for (const IntSegment& vertex : points) {
        append(vertex.x);
        text += ' ';
        append(vertex.y);
        text += first ? " m " : " l ";
        first = false;
    }
    // The cast compares positions only, leaving the stroke width out. Closing with s joins the
    // last corner properly, where S would leave two separate line ends meeting there.
    const bool closed = static_cast<const IntPoint&>(points.front()) == points.back();
    text += closed ? 's' : 'S';
}

std::ostream& IntPLine::write(std::ostream& out) const
{
    std::string text;
    // Twelve bytes hold a vertex with two four-digit coordinates, the space between them and the
    // three-character operator; longer text still grows as usual.
    text.reserve(points.size() * 12 + 2);
    appendTo(text);
    writeLine(out, text);
    return out;
}

std::vector<IntLine> MazeGeometry::wallLines(const tsylib::maze& source, float lineWidth,
                                             float borderLineWidth)
{
    const int32_t w = source.width();
    const int32_t h = source.height();
    std::vector<IntLine> lines;

    for (int32_t r = 0; r <= h; ++r) {
        const float stroke = r == 0 || r == h ? borderLineWidth : lineWidth;
        const int32_t y = h - r;
        // Column 0 is left out because its wallBelow bits are still set from the initial fill,
        // though they stand for no wall. The vertical scan leaves out row 0 for the same reason.
        for (int32_t c = 1; c <= w; ++c) {
            if (!(source.at(r, c) & maze::wallBelow))
                continue;
            const int32_t first = c;
            // Stops with c on the run's last column. In a maze of height 20, walls below columns 3
            // to 5 of row 2 give first = 3 and c = 5, so the line goes from (2, 18) to (5, 18).
            while (c < w && (source.at(r, c + 1) & maze::wallBelow))
                ++c;
            lines.push_back({IntPoint(first - 1, y), IntPoint(c, y), stroke});
        }
    }
    for (int32_t c = 0; c <= w; ++c) {
        const float stroke = c == 0 || c == w ? borderLineWidth : lineWidth;
        for (int32_t r = 1; r <= h; ++r) {
            if (!(source.at(r, c) & maze::wallRight))
                continue;
            const int32_t first = r;
            while (r < h && (source.at(r + 1, c) & maze::wallRight))
                ++r;
            // The start is the top edge of the first row and the end the bottom edge of the last:
            // rows 4 to 6 at height 20 run from y = 17 down to y = 14.
            lines.push_back({IntPoint(c, h - first + 1), IntPoint(c, h - r), stroke});
        }
    }
    return lines;
}

MazeGeometry::MazeGeometry(const tsylib::maze& source, const MazeLayout& layout)
    : MazeGeometry(source, layout.lineWidth, layout.borderLineWidth)
{
}

MazeGeometry::MazeGeometry(const tsylib::maze& source, float lineWidth, float borderLineWidth)
    : maze(&source)
{
    const std::vector<IntLine> lines = wallLines(source, lineWidth, borderLineWidth);
    const size_t count = lines.size();
    const size_t none = count;

    // Lines join only lines of an equal width; there are at most two widths.
    std::vector<uint8_t> widthClass(count);
    // Exact comparison of floats works here, since each width is a copy of one of the two
    // arguments. When those are equal all lines are class 0, and border and inner runs may join.
    for (size_t i = 0; i < count; ++i)
        widthClass[i] = lines[i].strokeWidth == lines[0].strokeWidth ? 0 : 1;

    // Lines by end point, each point's list in line order (a point ends at
    // most four runs).
    const int64_t rowLength = int64_t{source.width()} + 1;
    // Numbers the grid points row by row from the bottom: at width 20 a row has 21 points, so (3,
    // 2) is 2 * 21 + 3 = 45.
    const auto pointId = [rowLength](const IntPoint& p) {
        return static_cast<size_t>(int64_t{p.y} * rowLength + p.x);
    };
    const size_t pointCount = static_cast<size_t>(rowLength * (int64_t{source.height()} + 1));
    std::vector<uint32_t> offsets(pointCount + 1, 0);
    // A counting sort: each count goes one place up, so that the running sum leaves the start of
    // point p's slice in offsets[p] and its end in offsets[p + 1]. Counts of 2, 0 and 3 become 0,
    // 2, 2, 5.
    for (const IntLine& line : lines) {
        ++offsets[pointId(line.start) + 1];
        ++offsets[pointId(line.end) + 1];
    }
    for (size_t p = 0; p < pointCount; ++p)
        offsets[p + 1] += offsets[p];
    std::vector<uint32_t> byPoint(offsets[pointCount]);
    {
        // The write positions advance in a copy, because earliestAt still needs the untouched
        // slice bounds.
        std::vector<uint32_t> fill(offsets.begin(), offsets.end() - 1);
        for (size_t i = 0; i < count; ++i) {
            byPoint[fill[pointId(lines[i].start)]++] = static_cast<uint32_t>(i);
            byPoint[fill[pointId(lines[i].end)]++] = static_cast<uint32_t>(i);
        }
    }

    std::vector<uint8_t> used(count, 0);
    // The earliest unused line of the class that ends at p, or none.
    const auto earliestAt = [&](const IntPoint& p, uint8_t cls) {
        const size_t id = pointId(p);
        for (uint32_t k = offsets[id]; k < offsets[id + 1]; ++k) {
            const uint32_t i = byPoint[k];
            if (!used[i] && widthClass[i] == cls)
                return static_cast<size_t>(i);
        }
        return none;
    };

    // Moves only forward, since a used line never becomes free again; finding all the starting
    // lines therefore takes one pass in total.
    size_t next = 0;
    std::vector<IntSegment> head;  // vertices put before the first, nearest last
    std::vector<IntSegment> tail;  // the first line, then vertices appended
    for (;;) {
        while (next < count && used[next])
            ++next;
        if (next == count)
            break;
        const IntLine& start = lines[next];
        const uint8_t cls = widthClass[next];
        used[next] = 1;
        head.clear();
        tail.clear();
        tail.emplace_back(start.start, start.strokeWidth);
        tail.emplace_back(start.end, start.strokeWidth);
        for (;;) {
            const IntPoint last = tail.back();
            // The back of head is the vertex prepended most recently, hence the polyline's current
            // first; until something is prepended that is the front of tail.
            const IntPoint first = head.empty() ? IntPoint(tail.front()) : IntPoint(head.back());
            // none equals the line count and so exceeds every index, which lets min prefer a hit
            // at either end over a miss. A line touching both ends is found twice with one index,
            // and the tests below append it, closing the polyline.
            const size_t found = std::min(earliestAt(last, cls), earliestAt(first, cls));
            if (found == none)
                break;
            const IntLine& line = lines[found];
            used[found] = 1;
            if (line.start == last)
                tail.emplace_back(line.end, line.strokeWidth);
            else if (line.end == last)
                tail.emplace_back(line.start, line.strokeWidth);
            else if (line.start == first)
                head.emplace_back(line.end, line.strokeWidth);
            else
                head.emplace_back(line.start, line.strokeWidth);
        }
        std::vector<IntSegment> vertices;
        vertices.reserve(head.size() + tail.size());
        // head grew outwards, so it is reversed: a line A-B with C appended, then D and E
        // prepended, comes out as E, D, A, B, C.
        vertices.assign(head.rbegin(), head.rend());
        vertices.insert(vertices.end(), tail.begin(), tail.end());
        polylines.emplace_back(std::move(vertices), start.strokeWidth);
    }
}

} // namespace tsylib
