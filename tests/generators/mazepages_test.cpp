// The pages of the mazes: the maze and solution streams of a fixed seed as
// stored, a small maze's matrix and arrows, line widths, the solution
// page drawn over the maze page's own stream, the shared ProcSet, and
// compression of both streams.
#include "vintrel/mazepages.h"

#include "generators/generatortest.h"
#include "pdf/pdfbase.h"
#include "support/pdfsupport.h"
#include "support/pdftools.h"
#include "vintrel/maze.h"
#include "vintrel/mazegeometry.h"
#include "vintrel/mazesettings.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace tsylib;
using gentest::Settings;
using gentest::linesOf;

namespace {

// Unpacks a zlib stream into a buffer of one mebibyte. Larger contents make uncompress return an
// error, which fails the expectation.
std::string inflated(const std::string& packed)
{
    std::string out(1 << 20, '\0');
    // In and out: the room available before the call, the number of bytes written after it.
    uLongf size = out.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(packed.data()),
                         packed.size()),
              Z_OK);
    out.resize(size);
    return out;
}

// Fixture whose document is new for each test, while several calls within one test add their pages
// to the same document, so page indexes run on.
class MazePages : public ::testing::Test {
protected:
    // The built-in settings with some keys changed, on this test's document.
    MazeLayout layoutWith(const Settings& changes)
    {
        // The layout carries the pointer to the document, which is where addMazePages puts its
        // pages.
        MazeLayout layout(&document);
        const gentest::Thrown thrown = gentest::applyChanged(setMazeDefaults, applyMazeSettings, changes, layout);
        EXPECT_EQ(thrown.code, 0) << thrown.message;
        return layout;
    }

    // A page's Contents is either one stream or an array of them. For a single stream the element
    // index is ignored; anything that is not a stream gives null.
    IPdfStream* streamOf(size_t page, size_t element = 0)
    {
        PdfObject* contents = document.pages.at(page)->get("Contents");
        if (auto* array = dynamic_cast<PdfArray*>(contents))
            contents = array->at(element);
        return dynamic_cast<IPdfStream*>(contents);
    }

    std::string textOf(size_t page, size_t element = 0) { return tsytest::streamBody(streamOf(page, element)); }

    PdfBase document{nullptr, 1024, 8, 20, 4};
};

// Pins the exact output for one seed, so a change in the order of random draws, the joining of
// walls or the number format shows up here.
TEST_F(MazePages, StreamsOfAFixedSeed)
{
    // The matrix follows from these settings. Arrows of 24 leave 540 by 672 points; 540 / 6.1 is
    // less than 672 / 5.1, so a cell is 88.5246. The left origin is the margin of 36 plus half a
    // border line, 0.05 cells, which makes 40.4262.
    const MazeLayout layout = layoutWith({{"width", "6"}, {"height", "5"}, {"arrow", "true"}, {"solution", "true"}});
    TSYRandom31 random(2024);
    addMazePages(layout, newMazeProcSet(layout), random);
    ASSERT_EQ(document.pages.size(), 2u);
    // The entrance gap is 0 to 1 on the top edge and the exit gap 3 to 4 on the bottom one. The
    // exit arrow is centred at 3.5 cells: 40.4262 + 3.5 * 88.5246 = 350.2623.
    EXPECT_EQ(textOf(0), "q\n"
                         "0 G\n"
                         "88.5246 0 0 88.5246 40.4262 174.6885 cm\n"
                         "0.1 w 1 5 m 6 5 l 6 0 l 4 0 l S\n"
                         "0.05 w 1 5 m 1 4 l 2 4 l S\n"
                         "4 4 m 6 4 l S\n"
                         "0 3 m 1 3 l S\n"
                         "2 3 m 3 3 l S\n"
                         "4 3 m 5 3 l 5 4 l S\n"
                         "0 2 m 1 2 l S\n"
                         "1 1 m 4 1 l S\n"
                         "5 2 m 5 1 l 6 1 l S\n"
                         "0.1 w 0 5 m 0 0 l 3 0 l S\n"
                         "0.05 w 2 2 m 2 1 l S\n"
                         "3 4 m 3 1 l S\n"
                         "4 2 m 4 0 l S\n"
                         "Q\n"
                         "q\n"
                         "0 w 0 g\n"
                         "24 0 0 24 84.6885 621.7377 cm\n"
                         "0 .1 m .2 .5 l .1 .5 l .1 .9 l -.1 .9 l -.1 .5 l -.2 .5 l h f\n"
                         "Q\n"
                         "q\n"
                         "0 w 0 g\n"
                         "24 0 0 24 350.2623 146.2623 cm\n"
                         "0 .1 m .2 .5 l .1 .5 l .1 .9 l -.1 .9 l -.1 .5 l -.2 .5 l h f\n"
                         "Q\n");
    // The solution page draws the maze page's stream, then the path.
    EXPECT_EQ(streamOf(1, 0), streamOf(0));
    // Each square has sides of 0.2 and starts 0.4 into its cell, which centres it. The first, at
    // 0.4 4.4, is row 1, column 1 of five rows, as heights count from the bottom. The matrix is
    // repeated because the maze stream restored the graphics state at its end.
    EXPECT_EQ(textOf(1, 1), "q\n"
                            "88.5246 0 0 88.5246 40.4262 174.6885 cm\n"
                            "0 w\n"
                            "0.4 4.4 .2 .2 re B\n"
                            "0.4 3.4 .2 .2 re B\n"
                            "1.4 3.4 .2 .2 re B\n"
                            "1.4 2.4 .2 .2 re B\n"
                            "1.4 1.4 .2 .2 re B\n"
                            "0.4 1.4 .2 .2 re B\n"
                            "0.4 0.4 .2 .2 re B\n"
                            "1.4 0.4 .2 .2 re B\n"
                            "2.4 0.4 .2 .2 re B\n"
                            "3.4 0.4 .2 .2 re B\n"
                            "Q\n");
}

TEST_F(MazePages, WorkedExampleAndArrows)
{
    // Letter, margins 36, 20 by 20, border 0.1: cells of 540 / 20.1 points,
    // centred; arrows of 24 leave the maze where it was.
    for (const bool arrows : {false, true}) {
        const MazeLayout layout = layoutWith({{"arrow", arrows ? "true" : "false"}});
        TSYRandom31 random(99);
        addMazePages(layout, newMazeProcSet(layout), random);
        // Both rounds add to the fixture's document, so the page just made is the last one.
        const std::vector<std::string> lines = linesOf(textOf(document.pages.size() - 1));
        ASSERT_GT(lines.size(), 3u);
        // The lower origin without arrows is 36 + (720 - 540) / 2 + 1.3433, the last term being
        // half a border line. With arrows it is 36 + 24 + (672 - 540) / 2 + 1.3433, the same
        // 127.3433.
        EXPECT_EQ(lines[2], "26.8657 0 0 26.8657 37.3433 127.3433 cm");
        std::vector<std::string> arrowMatrices;
        // The arrows are scaled by 24 and the maze by 26.8657, so this prefix separates them.
        for (const std::string& line : lines)
            if (line.starts_with("24 0 0 24 "))
                arrowMatrices.push_back(line);
        if (!arrows) {
            EXPECT_TRUE(arrowMatrices.empty());
            continue;
        }
        // The maze with its border spans 540 points in both directions, so
        // the area's 672 points leave 66 below: the exit arrow hangs from
        // the border's outer edge at 102, the entrance arrow stands on the
        // top edge at 642; each over its column's centre.
        TSYRandom31 again(99);
        // The same seed carves the same maze again, which gives the gap columns without reading
        // them from the page.
        const maze carved(20, 20, again);
        // A column's centre is half a cell back from its right edge, and the cells start 0.05 in
        // from the border's outer edge: column - 0.5 + 0.05. Column 1 gives 36 + 0.55 * 26.8657 =
        // 50.7761.
        const auto x = [](int32_t column) { return PdfFloat::toText(static_cast<float>(36 + (column - 0.45) * 540 / 20.1)); };
        // Entrance first, then exit. The border's outer edges are at 126 and 126 + 540 = 666; the
        // exit arrow's origin is one arrow size below the lower edge.
        EXPECT_EQ(arrowMatrices, (std::vector<std::string>{
                                     "24 0 0 24 " + x(carved.entrance().column) + " 666 cm",
                                     "24 0 0 24 " + x(carved.exit().column) + " 102 cm",
                                 }));
    }
}

TEST_F(MazePages, LineWidthWrittenOnlyWhereItChanges)
{
    TSYRandom31 random(5);
    // The default border width is 0.1, so this makes both widths equal and one setting serves the
    // whole drawing.
    const MazeLayout equal = layoutWith({{"linewidth", ".1"}});
    addMazePages(equal, newMazeProcSet(equal), random);
    const std::string text = textOf(0);
    size_t settings = 0;
    // Arrows are off by default, which matters: their own line width setting would be counted too.
    for (const std::string& line : linesOf(text))
        settings += line.find(" w ") != std::string::npos;
    EXPECT_EQ(settings, 1u) << text;

    // With two widths, each setting differs from the one before it.
    const MazeLayout two = layoutWith({});
    addMazePages(two, newMazeProcSet(two), random);
    std::string last;
    for (const std::string& line : linesOf(textOf(1))) {
        const auto at = line.find(" w ");
        if (at == std::string::npos)
            continue;
        // The text before the operator is the width. The first setting is compared with an empty
        // string and so passes.
        EXPECT_NE(line.substr(0, at), last) << line;
        last = line.substr(0, at);
    }
    // Without any setting found, the loop above would have checked nothing.
    EXPECT_FALSE(last.empty());
}

TEST_F(MazePages, SolutionMarksEveryCellOfThePath)
{
    // Width and height differ, so swapped rows and columns would show.
    const MazeLayout layout = layoutWith({{"width", "30"}, {"height", "17"}, {"solution", "true"}});
    TSYRandom31 random(31);
    addMazePages(layout, newMazeProcSet(layout), random);
    TSYRandom31 again(31);
    maze carved(30, 17, again);
    // The path is read after solving, on a maze carved from the same seed as the page's.
    carved.solve();
    std::vector<std::string> expected;
    for (const mazevector& step : carved.path()) {
        std::ostringstream line;
        // Columns count from 1 and rows from the top. Row 1, column 1 of 17 rows gives 0.4 16.4.
        line << step.column - 1 + 0.4 << ' ' << 17 - step.row + 0.4 << " .2 .2 re B";
        expected.push_back(line.str());
    }
    std::vector<std::string> squares;
    for (const std::string& line : linesOf(textOf(1, 1)))
        if (line.ends_with(" .2 .2 re B"))
            squares.push_back(line);
    // Compares order as well as content: the squares must follow the path step by step.
    EXPECT_EQ(squares, expected);
}

TEST_F(MazePages, SolutionPagesFollowMazePagesAndShareOneProcSet)
{
    for (const bool solution : {false, true}) {
        PdfBase doc(nullptr, 1024, 8, 20, 4);
        MazeLayout layout = layoutWith({{"solution", solution ? "yes" : "no"}, {"orientation", "landscape"}});
        // layoutWith binds the layout to the fixture's document; this redirects it to the round's
        // own before the ProcSet and pages are made.
        layout.document = &doc;
        TSYRandom31 random(3);
        IPdfArray* procSet = newMazeProcSet(layout);
        for (int i = 0; i < 3; ++i)
            addMazePages(layout, procSet, random);
        ASSERT_EQ(doc.pages.size(), solution ? 6u : 3u);
        for (size_t p = 0; p < doc.pages.size(); ++p) {
            IPdfDict* page = doc.pages[p];
            std::ostringstream box;
            box << *page->get("MediaBox");
            EXPECT_EQ(box.str(), "[ 0 0 792 612 ]");
            auto* resources = dynamic_cast<PdfDict*>(page->get("Resources"));
            ASSERT_NE(resources, nullptr);
            // Compares pointers, so an equal copy of the ProcSet would fail.
            EXPECT_EQ(resources->get("ProcSet"), procSet) << p;
            // Each call adds a maze page and then its solution, so solutions have the odd indexes.
            const bool isSolution = solution && p % 2 == 1;
            auto* array = dynamic_cast<PdfArray*>(page->get("Contents"));
            ASSERT_EQ(array != nullptr, isSolution) << p;
            if (isSolution) {
                ASSERT_EQ(array->size(), 2u);
                // The solution's first element is the very stream object of the page before it.
                EXPECT_EQ(array->at(0), doc.pages[p - 1]->get("Contents")) << p;
            }
        }
    }
}

class MazeFile : public tsytest::PdfFileTest {
protected:
    MazeFile() : PdfFileTest("mazes-") {}
};

TEST_F(MazeFile, CompressedStreamsAreTheSameDrawing)
{
    std::string plainMaze;
    std::string plainPath;
    // The plain round must come first, as it stores the drawings that the compressed round is
    // measured against.
    for (const bool compression : {false, true}) {
        PdfBase document(nullptr, 1024, 8, 20, 4);
        IniProfile profile;
        setMazeDefaults(profile);
        profile["compression"] = compression ? "true" : "false";
        profile["solution"] = "true";
        profile["arrow"] = "true";
        MazeLayout layout(&document);
        applyMazeSettings(profile, layout);
        // Seeded anew in each round, so both draw the same mazes.
        TSYRandom31 random(77);
        IPdfArray* procSet = newMazeProcSet(layout);
        addMazePages(layout, procSet, random);
        addMazePages(layout, procSet, random);
        auto* mazeStream = dynamic_cast<IPdfStream*>(document.pages[0]->get("Contents"));
        auto* pathStream = dynamic_cast<IPdfStream*>(dynamic_cast<PdfArray*>(document.pages[1]->get("Contents"))->at(1));
        ASSERT_TRUE(mazeStream && pathStream);
        if (!compression) {
            EXPECT_EQ(mazeStream->get("Filter"), nullptr);
            plainMaze = tsytest::streamBody(mazeStream);
            plainPath = tsytest::streamBody(pathStream);
            continue;
        }
        for (IPdfStream* stream : {mazeStream, pathStream}) {
            std::ostringstream filter;
            filter << *stream->get("Filter");
            EXPECT_EQ(filter.str(), "[ /FlateDecode ]");
        }
        EXPECT_EQ(inflated(tsytest::streamBody(mazeStream)), plainMaze);
        EXPECT_EQ(inflated(tsytest::streamBody(pathStream)), plainPath);
        const std::string file = path("mazes.pdf");
        tsytest::writeDocument(document, file);
        tsytest::expectQpdfClean(file);
        // Each maze stream is in the file once, though two pages draw it:
        // two mazes, two streams each.
        const std::string bytes = tsytest::readFile(file);
        size_t streams = 0;
        for (size_t at = bytes.find("endstream"); at != std::string::npos; at = bytes.find("endstream", at + 1))
            ++streams;
        // A maze stream written out again for its solution page would make this six.
        EXPECT_EQ(streams, 4u);
    }
}

} // namespace
