/*
 * Draws one maze into content streams and hangs them on new pages. addMazePages carves the maze,
 * builds its geometry, writes the walls, solves the maze and, when asked, writes the path. Both
 * writers compute the page fit from the same layout, which keeps the squares aligned with the
 * walls, and both end in finish. The path must be solved before writeSolution, which would
 * otherwise draw no squares.
 */
#include "vintrel/mazepages.h"

#include "pdf/contentstreams.h"
#include "pdf/pdfbase.h"
#include "pdf/pdfcontent.h"
#include "vintrel/maze.h"
#include "vintrel/mazegeometry.h"
#include "vintrel/mazesettings.h"

#include <memory>

namespace tsylib {

namespace {

// The Flate filter's own default level.
constexpr int32_t mazeFlateLevel = 6;

// Content text goes to the stream in pieces of about this size, so a large
// maze never has its whole drawing in memory twice.
constexpr size_t contentPiece = 64 * 1024;

// "cell 0 0 cell x y cm": cell units from the maze's lower left corner.
void matrixLine(PdfContent& c, float scale, float x, float y)
{
    // With a cell of 20 points and the corner at (36, 40), the maze point (2, 3) lands at (76,
    // 100).
    c.real(scale).raw("0 0 ").real(scale).real(x).real(y).op("cm");
}

void finish(PdfContent& c, IPdfStream& stream, const MazeLayout& layout)
{
    // The text still held must reach the body before the stream is compressed or parked.
    c.writeTo(stream.body());
    if (layout.compression)
        compressStream(*layout.document, stream, mazeFlateLevel);
    else
        stream.park();
}

void useProcSet(IPdfDict* page, IPdfArray* procSet)
{
    // When the page's Resources is absent or not a PdfDict the cast gives null, and the page is
    // left without the entry.
    if (auto* resources = dynamic_cast<PdfDict*>(page->get("Resources")))
        resources->put("ProcSet", procSet);
}

} // namespace

MazePageFit MazeGeometry::computeLayout(const MazeLayout& layout)
{
    return fitMazePage(layout);
}

void MazeGeometry::writeMaze(IPdfStream& stream, const MazeLayout& layout) const
{
    const MazePageFit fit = computeLayout(layout);
    PdfContent c;
    c.op("q").op("0 G");
    matrixLine(c, fit.cell, fit.originX, fit.originY);
    // Lies below the accepted widths of 0 to 1, so the first polyline always sets its width.
    float lastWidth = -1.0f;
    std::string line;
    for (const IntPLine& polyline : polylines) {
        if (polyline.strokeWidth != lastWidth) {
            // The matrix scales the width too: .05 at a cell of 20 points strokes 1 point wide.
            c.number(polyline.strokeWidth).raw("w ");
            lastWidth = polyline.strokeWidth;
        }
        line.clear();
        polyline.appendTo(line);
        c.op(line);
        if (c.text().size() >= contentPiece)
            c.writeTo(stream.body());
    }
    // Drops the cell matrix, because the arrows are placed and sized in points.
    c.op("Q");

    if (layout.arrow) {
        const double w = maze->width();
        const double h = maze->height();
        const double border = layout.borderLineWidth;
        const double cell = fit.cell;
        const double left = (fit.usableWidth - (w + border) * cell) * 0.5 + layout.leftMargin;
        const double bottom = (fit.usableHeight - (h + border) * cell) * 0.5 + layout.bottomMargin;
        const auto arrow = [&](int32_t column, double y) {
            // Half the border stroke and half a cell lead to the middle of column 1: with a border
            // of .1 and a cell of 20 points, 0.55 * 20 = 11 points from left.
            const double x = left + (column - 0.5 + border * 0.5) * cell;
            c.op("q").op("0 w 0 g");
            matrixLine(c, layout.arrowSize, static_cast<float>(x), static_cast<float>(y));
            // The tip is at the bottom, at .1, so both arrows point down: one towards the maze,
            // the other away from the entrance side.
            c.op("0 .1 m .2 .5 l .1 .5 l .1 .9 l -.1 .9 l -.1 .5 l -.2 .5 l h f").op("Q");
        };
        arrow(maze->entrance().column, bottom + (h + border) * cell + layout.arrowSize);
        arrow(maze->exit().column, bottom);
    }
    finish(c, stream, layout);
}

void MazeGeometry::writeSolution(IPdfStream& stream, const MazeLayout& layout) const
{
    const MazePageFit fit = computeLayout(layout);
    PdfContent c;
    c.op("q");
    matrixLine(c, fit.cell, fit.originX, fit.originY);
    c.op("0 w");
    const int32_t h = maze->height();
    for (const mazevector& step : maze->path()) {
        // The cell in row r spans y = h - r to h - r + 1, and an offset of .4 centres a square of
        // side .2. Row 1, column 3 at height 20 gives 2.4 and 19.4.
        c.number(step.column - 1 + 0.4).number(h - step.row + 0.4).op(".2 .2 re B");
        if (c.text().size() >= contentPiece)
            c.writeTo(stream.body());
    }
    c.op("Q");
    finish(c, stream, layout);
}

IPdfArray* newMazeProcSet(const MazeLayout& layout)
{
    // Until release, the unique_ptr frees the array if adding a name throws.
    auto procSet = std::make_unique<IPdfArray>(layout.document);
    procSet->add(new PdfName("PDF"));
    procSet->add(new PdfName("Text"));
    return procSet.release();
}

void addMazePages(const MazeLayout& layout, IPdfArray* procSet, TSYRandom31& random)
{
    PdfBase& document = *layout.document;
    IPdfDict* page = document.newPaperPage(layout.paperCode, layout.portrait);
    IPdfStream* mazeStream = new IPdfStream(&document);
    page->put("Contents", mazeStream);
    useProcSet(page, procSet);

    tsylib::maze carved(layout.width, layout.height, random);
    const MazeGeometry geometry(carved, layout);
    geometry.writeMaze(*mazeStream, layout);
    // geometry points at carved, so the path found here is what writeSolution reads. Solving draws
    // no random values, so the solution setting cannot alter later mazes.
    carved.solve();

    if (layout.solution) {
        IPdfDict* solutionPage = document.newPaperPage(layout.paperCode, layout.portrait);
        IPdfStream* pathStream = new IPdfStream(&document);
        auto contents = std::make_unique<PdfArray>();
        // A viewer paints the streams in array order, so the walls must come first for the squares
        // to lie over them.
        contents->add(mazeStream);
        contents->add(pathStream);
        solutionPage->put("Contents", contents.release());
        useProcSet(solutionPage, procSet);
        geometry.writeSolution(*pathStream, layout);
    }
}

} // namespace tsylib
