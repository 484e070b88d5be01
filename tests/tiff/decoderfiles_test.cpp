// Decoded pages of files the standard tools made: every CCITT variant,
// PackBits, tiles of every depth, 1-bit palettes and all eight Orientation
// values go through the decoder and the canvas page writer, and mutool draws at the image's
// resolution exactly the pixels ImageMagick decodes from the TIFF (which, like
// the decoder, leaves the Orientation tag to the viewer). A CCITT strip that
// ends early keeps the rows of the strips after it in place.
#include "tiff/tiffpdffunction.h"

#include "pdf/pdfbase.h"
#include "raster/canvaspage.h"
#include "support/pdfsupport.h"
#include "tiff/tiffinput.h"
#include "tiff/toolpages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace tsylib;
using namespace tifftest;
using tsytest::TempDir;

namespace {

// One row of the table that drives the suite: SetUpTestSuite runs its commands and
// ShowTheSourcePixels checks the file they leave. The members are bare pointers, so the text
// behind them has to live as long as the table does.
struct ToolPage {
    const char* name;
    const char* commands; // run in the fixture folder; "" for files made in code
    const char* space;    // the colour space that shows every pixel
    // The file whose pixels the page must show, when not the TIFF itself:
    // ImageMagick takes 4-bit WhiteIsZero samples for BlackIsZero ones.
    const char* reference = nullptr;
};


// Sources first: later commands build on them.
const std::vector<ToolPage>& toolPages() {
    // Built on the first call and kept for the whole run, so the fixture and the test walk the
    // same rows in the same order.
    static const std::vector<ToolPage> pages = [] {
        std::vector<ToolPage> p = {
            {"g4.tif", "pnmtotiff -g4 -xresolution 72 -yresolution 72 bw.pbm > g4.tif", "gray"},
            {"bw.tif", "pnmtotiff -none -xresolution 72 -yresolution 72 bw.pbm > bw.tif", "gray"},
            {"g4-black.tif", "pnmtotiff -g4 -minisblack -xresolution 72 -yresolution 72 bw.pbm > g4-black.tif",
             "gray"},
            {"g4-mm-strips.tif", "tiffcp -B -c g4 -r 16 bw.tif g4-mm-strips.tif", "gray"},
            {"g4-fill2.tif", "tiffcp -f lsb2msb -c g4 bw.tif g4-fill2.tif", "gray"},
            {"g3-1d.tif", "tiffcp -c g3:1d -r 1000 bw.tif g3-1d.tif", "gray"},
            {"g3-2d.tif", "tiffcp -c g3:2d -r 20 bw.tif g3-2d.tif", "gray"},
            {"g3-2d-fill.tif", "tiffcp -c g3:2d:fill -r 20 bw.tif g3-2d-fill.tif", "gray"},
            {"g3-1d-fill-mm.tif", "tiffcp -B -c g3:1d:fill bw.tif g3-1d-fill-mm.tif", "gray"},
            {"mh.tif", "", "gray"},
            {"fax.tif", "fax2tiff -M -X 173 -R 72 -o fax.tif bw.g3 && tiffset -s 282 72 fax.tif", "gray"},
            {"g4-tiles.tif", "tiffcp -t -w 64 -l 32 -c g4 bw.tif g4-tiles.tif", "gray"},
            {"bw-black-packbits.tif",
             "pnmtotiff -packbits -minisblack -xresolution 72 -yresolution 72 bw.pbm > bw-black-packbits.tif", "gray"},
            {"gray-white-packbits.tif",
             "pnmtotiff -packbits -miniswhite -rowsperstrip 7 -xresolution 72 -yresolution 72 gray.pgm > "
             "gray-white-packbits.tif",
             "gray"},
            {"gray-black.tif", "pnmtotiff -none -minisblack -xresolution 72 -yresolution 72 gray.pgm > gray-black.tif",
             "gray"},
            {"gray-tiles-packbits-mm.tif", "tiffcp -B -c packbits -t -w 16 -l 16 gray-black.tif gray-tiles-packbits-mm.tif",
             "gray"},
            {"gray4-white-packbits.tif",
             "pnmdepth 15 gray.pgm > gray15.pgm && pnmtotiff -packbits -miniswhite -xresolution 72 -yresolution 72 "
             "gray15.pgm > gray4-white-packbits.tif",
             "gray", "gray15.pgm"},
            {"gray4-tiles.tif", "tiffcp -c packbits -t -w 16 -l 16 gray4-white-packbits.tif gray4-tiles.tif", "gray",
             "gray15.pgm"},
            {"rgb.tif", "pnmtotiff -none -truecolor -xresolution 72 -yresolution 72 color.ppm > rgb.tif", "rgb"},
            {"rgb-packbits-mm.tif", "tiffcp -B -c packbits -r 5 rgb.tif rgb-packbits-mm.tif", "rgb"},
            {"rgb-tiles-packbits.tif", "tiffcp -c packbits -t -w 16 -l 16 rgb.tif rgb-tiles-packbits.tif", "rgb"},
            {"rgba.tif", "convert color.ppm -alpha set -density 72 -units PixelsPerInch -compress none rgba.tif", "rgb"},
            {"rgba-packbits-tiles.tif", "tiffcp -c packbits -t -w 16 -l 16 rgba.tif rgba-packbits-tiles.tif", "rgb"},
            {"pal4-packbits.tif",
             "pnmtotiff -packbits -indexbits 4 -xresolution 72 -yresolution 72 pal16.ppm > pal4-packbits.tif", "rgb"},
            {"pal4-tiles.tif", "tiffcp -c packbits -t -w 16 -l 16 pal4-packbits.tif pal4-tiles.tif", "rgb"},
            {"pal8.tif", "pnmtotiff -none -indexbits 8 -xresolution 72 -yresolution 72 pal200.ppm > pal8.tif", "rgb"},
            // 1-bit palettes: two colours kept as indices, black and white as a bilevel page.
            {"pal1.tif", "pnmtotiff -none -indexbits 1 -xresolution 72 -yresolution 72 pal2.ppm > pal1.tif", "rgb"},
            {"pal1-tiles-packbits.tif", "tiffcp -c packbits -t -w 16 -l 16 pal1.tif pal1-tiles-packbits.tif", "rgb"},
            {"pal1-bw.tif", "convert bw.pbm -type Palette -depth 1 -density 72 -units PixelsPerInch pal1-bw.tif",
             "gray"},
            {"cmyk-packbits-tiles.tif",
             "convert color.ppm -depth 8 -colorspace CMYK -density 72 -units PixelsPerInch -compress none cmyk.tif && "
             "tiffcp -c packbits -t -w 16 -l 16 cmyk.tif cmyk-packbits-tiles.tif",
             "cmyk"},
        };
        // Every Orientation value on a PackBits page, and a turned one on a CCITT page.
        static std::vector<std::string> names, commands;
        // Adds one name and its command at the same index of the two vectors. The name goes in
        // first because the command reads it back through names.back(). For "g4" and 6 the name is
        // g4-orientation6.tif, and the command copies g4.tif to it and then sets tag 274,
        // Orientation, to 6 in the copy. The base file must therefore come from an earlier row.
        auto orient = [](const std::string& base, int o) {
            names.push_back(base + "-orientation" + std::to_string(o) + ".tif");
            commands.push_back("cp " + base + ".tif " + names.back() + " && tiffset -s 274 " + std::to_string(o) +
                               " " + names.back());
        };
        for (int o = 1; o <= 8; ++o)
            orient("gray-white-packbits", o);
        orient("g4", 6);
        // The c_str() pointers are taken only once both vectors are complete: another push_back
        // could reallocate and move short strings, leaving earlier pointers dangling. The vectors
        // are static for the same reason, since locals would die with the lambda while the table
        // still pointed into them.
        for (size_t i = 0; i < names.size(); ++i)
            p.push_back({names[i].c_str(), commands[i].c_str(), "gray"});
        return p;
    }();
    return pages;
}

class DecoderFiles : public ToolFolder<DecoderFiles> {
protected:
    // GoogleTest runs this once before the first test of the suite, so both tests find the files
    // ready and neither depends on the other having run. The folder comes first, then the source
    // images, then the table in order, as many commands read the output of earlier ones.
    static void SetUpTestSuite() {
        makeFolder("tsydecode");
        makeSources(*folder);
        for (const ToolPage& p : toolPages())
            makeToolFile(*folder, p.name, p.commands);
    }
};

// Takes each row from TIFF to canvas to PDF page and compares the drawn page with the reference. A
// failed ASSERT ends the loop, so the rows after it are not tried.
TEST_F(DecoderFiles, ShowTheSourcePixels) {
    for (const ToolPage& p : toolPages()) {
        SCOPED_TRACE(p.name);
        TiffInput input(tsytest::readFile(path(p.name)));
        std::unique_ptr<TSYCanvasBase> canvas = input.decode();
        ASSERT_NE(writeCanvasPage(*canvas, *input.doc), nullptr);
        // The canvas is gone before the document is written, so the page must not need it any
        // longer.
        canvas.reset();
        const std::string pdf = path(std::string(p.name) + ".pdf");
        tsytest::writeDocument(*input.doc, pdf);
        tsytest::expectQpdfClean(pdf);
        // The pages are made at 72 dots per inch, so drawing at 72 gives one drawn pixel for each
        // image pixel and the comparison needs no scaling.
        expectSamePixels(tsytest::renderPage(pdf, 1, 72, p.space),
                         decodedByConvert(folder->path(), p.reference ? p.reference : p.name, p.space));
    }
}

// Rebuilds g3-2d.tif from its own strips with the second one cut short, then compares the decoded
// rows with those of the whole file.
TEST_F(DecoderFiles, ACCITTStripThatEndsEarlyKeepsTheNextStripsInPlace) {
    tsytest::TiffImage g3;
    ASSERT_TRUE(tsytest::parseTiff(tsytest::readFile(*folder / "g3-2d.tif"), g3));
    // 61 rows at 20 to a strip make strips of 20, 20, 20 and 1.
    ASSERT_EQ(g3.strips.size(), 4u);
    PageSpec s;
    // Width, height, photometric and T4Options (tags 256, 257, 262 and 292) are taken from the
    // parsed file, because the strips are reused as they are and decode properly only under the
    // settings they were written with.
    s.width = g3.tag(256, 0);
    s.height = g3.tag(257, 0);
    s.compression = 3;
    s.photometric = g3.tag(262, 0);
    s.t4Options = g3.tag(292, 0);
    s.rowsPerStrip = 20;
    s.pieces = g3.strips;
    // Strip 1 holds rows 20 to 39; a third of its data is left, so it runs out before its last
    // row.
    s.pieces[1].resize(s.pieces[1].size() / 3);
    TiffInput input(tiffOf(s));
    std::unique_ptr<TSYCanvasBase> canvas = input.decode();
    ASSERT_EQ(canvas->height, 61);
    const tsytest::RenderedPage want = decodedByConvert(folder->path(), "g3-2d.tif", "gray");
    const int64_t rowBytes = canvas->rowBytes();
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    int whiteRows = 0;
    for (int y = 0; y < 61; ++y) {
        canvas->gotoRow(y);
        canvas->readBytes(row.data(), rowBytes);
        bool same = true, white = true;
        for (int x = 0; x < canvas->width; ++x) {
            // The leftmost pixel is the highest bit of its byte and a set bit is black: x = 10 is
            // read from byte 1, shifted right by 5.
            const bool black = (row[size_t(x / 8)] >> (7 - x % 8)) & 1;
            same = same && black == (want.at(x, y)[0] == 0);
            white = white && !black;
        }
        // Rows 0 to 19 and 40 to 60 come from whole strips and must match exactly; a shift caused
        // by the short strip would show from row 40 on. Inside the cut strip a mismatch is no
        // failure, and only the fully white rows are counted.
        if (y < 20 || y >= 40)
            EXPECT_TRUE(same) << "row " << y;
        else if (white)
            ++whiteRows;
    }
    EXPECT_GT(whiteRows, 0);
    // Row 39 is the last of the cut strip, the one furthest past the end of its data. Every byte
    // must be zero, the padding bits after the last pixel included.
    canvas->gotoRow(39);
    canvas->readBytes(row.data(), rowBytes);
    EXPECT_EQ(std::count(row.begin(), row.end(), 0), rowBytes) << "the end of the short strip is white";
}

} // namespace
