// Pass-through pages of files the standard tools made, judged by the standard
// tools: qpdf finds nothing wrong, pdfimages sees the TIFF's own encoding, and
// mutool draws at the image's resolution exactly the pixels that ImageMagick
// decodes from the TIFF.
#include "tiff/tiffpdffunction.h"

#include "pdf/pdfbase.h"
#include "support/pdfsupport.h"
#include "tiff/tiffinput.h"
#include "tiff/toolpages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <string>

using namespace tsylib;
using namespace tifftest;
using tsytest::TempDir;

namespace {

// One row for each TIFF that is passed through. The rows are made in table order and then checked
// in the same order, so a row may copy the file of an earlier row but not of a later one.
struct ToolPage {
    const char* name;
    const char* commands; // run in the fixture folder; "" for files made in code
    const char* encoding; // ccitt, lzw or image (none)
    const char* space;    // the colour space that shows every pixel
    // One image is expected for each strip or tile of the TIFF, so this follows from the rows per
    // strip or the tile size in the command. The bilevel source gives 4 strips at 16 rows and at
    // 20 rows and 7 at 10 rows, which fits only a height of 61 to 64 rows. Changing the size of a
    // source changes these counts.
    size_t images;
};

// Sources first: later commands build on them.
const ToolPage toolPages[] = {
    {"g4.tif", "pnmtotiff -g4 -xresolution 72 -yresolution 72 bw.pbm > g4.tif", "ccitt", "gray", 1},
    {"bw.tif", "pnmtotiff -none -xresolution 72 -yresolution 72 bw.pbm > bw.tif", "image", "gray", 1},
    {"g4-mm-strips.tif", "tiffcp -B -c g4 -r 16 bw.tif g4-mm-strips.tif", "ccitt", "gray", 4},
    {"g4-fill2.tif", "tiffcp -f lsb2msb -c g4 bw.tif g4-fill2.tif", "ccitt", "gray", 1},
    {"g3-1d.tif", "tiffcp -c g3:1d -r 1000 bw.tif g3-1d.tif", "ccitt", "gray", 1},
    {"g3-2d.tif", "tiffcp -c g3:2d -r 20 bw.tif g3-2d.tif", "ccitt", "gray", 4},
    {"g3-mm-2d-fill2.tif", "tiffcp -B -f lsb2msb -c g3:2d bw.tif g3-mm-2d-fill2.tif", "ccitt", "gray", 1},
    {"mh.tif", "", "ccitt", "gray", 1},
    {"fax.tif", "fax2tiff -M -X 173 -R 72 -p -5 -o fax.tif bw.g3 && tiffset -s 282 72 fax.tif", "ccitt", "gray", 1},
    {"g4-tiles.tif", "tiffcp -t -w 64 -l 32 -c g4 bw.tif g4-tiles.tif", "ccitt", "gray", 6},
    {"bw-white.tif", "pnmtotiff -none -miniswhite -xresolution 72 -yresolution 72 bw.pbm > bw-white.tif", "image",
     "gray", 1},
    {"bw-black-mm.tif",
     "pnmtotiff -none -minisblack -rowsperstrip 10 -xresolution 72 -yresolution 72 bw.pbm > bw-black.tif && "
     "tiffcp -B bw-black.tif bw-black-mm.tif",
     "image", "gray", 7},
    {"gray-white.tif",
     "pnmtotiff -none -miniswhite -rowsperstrip 7 -xresolution 72 -yresolution 72 gray.pgm > gray-white.tif",
     "image", "gray", 5},
    {"gray-black.tif", "pnmtotiff -none -minisblack -xresolution 72 -yresolution 72 gray.pgm > gray-black.tif",
     "image", "gray", 1},
    {"gray-lzw.tif", "tiffcp -c lzw gray-black.tif gray-lzw.tif", "lzw", "gray", 1},
    {"gray-white-lzw2-mm.tif", "tiffcp -B -c lzw:2 -r 5 gray-white.tif gray-white-lzw2-mm.tif", "lzw", "gray", 6},
    {"rgb.tif", "pnmtotiff -none -truecolor -xresolution 72 -yresolution 72 color.ppm > rgb.tif", "image", "rgb", 1},
    {"rgb-lzw2.tif", "tiffcp -c lzw:2 -r 8 rgb.tif rgb-lzw2.tif", "lzw", "rgb", 3},
    {"rgb-tiles.tif", "tiffcp -t -w 16 -l 16 -c lzw rgb.tif rgb-tiles.tif", "lzw", "rgb", 4},
    {"pal4.tif", "pnmtotiff -none -indexbits 4 -xresolution 72 -yresolution 72 pal16.ppm > pal4.tif", "image", "rgb",
     1},
    {"pal8-lzw.tif", "pnmtotiff -lzw -indexbits 8 -xresolution 72 -yresolution 72 pal200.ppm > pal8-lzw.tif", "lzw",
     "rgb", 1},
    {"cmyk.tif",
     "convert color.ppm -depth 8 -colorspace CMYK -density 72 -units PixelsPerInch -compress none cmyk.tif", "image",
     "cmyk", 1},
    {"cmyk-lzw-tiles.tif", "tiffcp -c lzw -t -w 16 -l 16 cmyk.tif cmyk-lzw-tiles.tif", "lzw", "cmyk", 4},
};

// The class passes itself to ToolFolder, which gives this suite a base class of its own, apart
// from that of the other suites using the template.
class PassThroughFiles : public ToolFolder<PassThroughFiles> {
protected:
    // GoogleTest runs this once before the first test of the suite, so the external tools make
    // each file a single time and the tests share the results.
    static void SetUpTestSuite() {
        makeFolder("tsypass");
        makeSources(*folder);
        // A row's command reads files by name from the folder: gray-white-lzw2-mm.tif, for one, is
        // copied from gray-white.tif, so that row has to come after it.
        for (const ToolPage& p : toolPages)
            makeToolFile(*folder, p.name, p.commands);
    }

    // The one page of a file, passed through into a PDF of its own; the PDF's name.
    static std::string passedThrough(const std::string& name) {
        // The checks in this function are EXPECT and not ASSERT, because ASSERT needs a function
        // returning void. After a failed check the function therefore still goes on to write the
        // document and return its name.
        TiffInput input(tsytest::readFile(path(name)));
        // This is what makes the test one of pass-through: a page that had to be decoded could
        // still show the right pixels, but not in the encoding of the TIFF.
        EXPECT_FALSE(input.record.mustDecode(0));
        // This is the only call of page() here, so it has to stay ahead of writing the document
        // even if the check around it changes.
        EXPECT_NE(input.page(), nullptr);
        // The suffix is added to the full name, as in g4.tif.pdf, so the PDF lies beside its TIFF
        // and two sources never share one PDF.
        const std::string pdf = path(name + ".pdf");
        tsytest::writeDocument(*input.doc, pdf);
        tsytest::expectQpdfClean(pdf);
        return pdf;
    }
};

TEST_F(PassThroughFiles, ShowTheSourcePixelsInTheirOwnEncoding) {
    for (const ToolPage& p : toolPages) {
        // The trace adds the row's file name to each failure below, including those raised inside
        // passedThrough.
        SCOPED_TRACE(p.name);
        const std::string pdf = passedThrough(p.name);
        const std::vector<tsytest::PdfImageEntry> images = tsytest::pdfImages(pdf);
        // The count needs its own check: with no images found, the loop below would run zero times
        // and report nothing.
        EXPECT_EQ(images.size(), p.images);
        for (const tsytest::PdfImageEntry& image : images) {
            // pdfimages names CCITT data; qpdf shows the filter of the others.
            EXPECT_EQ(image.encoding, std::string(p.encoding) == "ccitt" ? "ccitt" : "image");
            // For a stream object qpdf prints the dictionary without the data, so the text can be
            // searched for the filter's name. The object number comes from the pdfimages listing.
            const std::string object =
                tsytest::runProgram({"qpdf", "--show-object=" + std::to_string(image.object), pdf}).output;
            // An empty filter stands for uncompressed data, and then the dictionary must have no
            // /Filter entry at all. The other two look for the name right after the key, so the
            // filter must be written as a single name and not as an array.
            const std::string filter = std::string(p.encoding) == "ccitt" ? "/Filter /CCITTFaxDecode"
                                       : std::string(p.encoding) == "lzw" ? "/Filter /LZWDecode"
                                                                          : "";
            if (filter.empty())
                EXPECT_EQ(object.find("/Filter"), std::string::npos) << object;
            else
                EXPECT_NE(object.find(filter), std::string::npos) << object;
        }
        // A point is 1/72 inch, so at 72 dots per inch a page made from a 72 dpi TIFF is drawn
        // with one pixel for each image pixel, and no scaling blurs the comparison. This is why
        // the commands set both resolutions to 72; for fax.tif, tiffset does it for tag 282, the
        // horizontal one.
        expectSamePixels(tsytest::renderPage(pdf, 1, 72, p.space), decodedByConvert(folder->path(), p.name, p.space));
    }
}

// The page sizes of a fax at 204 x 98 dots per inch and of a small page at 300.
TEST_F(PassThroughFiles, PageSizesAsPdfinfoTellsThem) {
    // The tools run inside this folder, so the commands can use bare file names.
    const std::string& f = folder->path();
    tsytest::writeFile(*folder / "fax.pbm", bilevelPbm(1728, 553, 11));
    // With 1000 rows allowed in a strip, all 553 rows land in a single strip. The first strip then
    // holds the whole page as one run of Group 3 data, which is what fax2tiff takes as input.
    ASSERT_TRUE(tsytest::runIn(f, "{ pnmtotiff -g3 fax.pbm > fax1.tif && tiffcp -c g3:1d -r 1000 fax1.tif fax2.tif; }"));
    tsytest::TiffImage g3;
    // The assertion stops the test if the file can't be parsed, before strips.at(0) is used for
    // the raw fax data.
    ASSERT_TRUE(tsytest::parseTiff(tsytest::readFile(*folder / "fax2.tif"), g3));
    tsytest::writeFile(*folder / "fax.g3", g3.strips.at(0));
    tsytest::writeFile(*folder / "small.pbm", bilevelPbm(600, 450, 3));
    // The option -R 98 sets only the vertical resolution; the horizontal one stays at the 204 of a
    // fax. The two differ, so a page size that mixed them up would show.
    ASSERT_TRUE(tsytest::runIn(f, "{ fax2tiff -M -R 98 -p -o fax98.tif fax.g3 && "
                                  "pnmtotiff -g4 -xresolution 300 -yresolution 300 small.pbm > small.tif; }"));
    // Each size is pixels / dpi * 72: 1728 / 204 * 72 = 609.882 and 553 / 98 * 72 = 406.286 for
    // the fax, 600 / 300 * 72 = 144 and 450 / 300 * 72 = 108 for the small page.
    const struct {
        const char* name;
        const char* size;
    } cases[] = {{"fax98.tif", "609.882 x 406.286 pts"}, {"small.tif", "144 x 108 pts"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = passedThrough(c.name);
        // pdfinfo prints many lines and pads its labels with spaces, so the size is searched for
        // with any amount of white space before it.
        const tsytest::CommandResult info = tsytest::runProgram({"pdfinfo", pdf});
        EXPECT_TRUE(std::regex_search(info.output, std::regex("Page size:\\s+" + std::string(c.size))))
            << info.output;
    }
}

} // namespace
