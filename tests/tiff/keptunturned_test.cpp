// Pages that `rotate` would turn, over compressions and depths: the decoder
// turns what it can; a page it cannot turn is kept unturned (passed through
// where it can be, else decoded without the turn) with a line of its own after
// the file's progress marks, and a page neither road takes is skipped without
// that line. Each page is judged by mutool's drawing against ImageMagick's
// reading of its source, turned or not.
#include "tiff/tiffconverter.h"

#include "support/capturingconverter.h"
#include "tiff/toolpages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tsylib;
using namespace tifftest;

namespace {

class TurnConverter : public tsytest::Capturing<TiffConverter> {
public:
    using Capturing::Capturing;
    void set(const std::string& key, const std::string& value) {
        parameters[key] = value;
        applyCommonParameters();
        applyParameters();
    }
};

// Landscape pages at 72 dots per inch, each with Orientation 6, in every
// compression the tools write for its depth.
class KeptUnturned : public ToolFolder<KeptUnturned> {
protected:
    static void SetUpTestSuite() {
        makeFolder("tsyunturned");
        makeSources(*folder);
        const std::string dpi = " -xresolution 72 -yresolution 72 ";
        const std::string commands[] = {
            "pnmtotiff -none" + dpi + "bw.pbm > bits1.tif",
            "pnmdepth 3 gray.pgm > gray3.pgm && pnmtotiff -none -minisblack" + dpi + "gray3.pgm > gray2.tif",
            "pnmdepth 15 gray.pgm > gray15.pgm && pnmtotiff -none -minisblack" + dpi + "gray15.pgm > gray4.tif",
            "pnmtotiff -none -minisblack" + dpi + "gray.pgm > gray8.tif",
            "pnmtotiff -none -indexbits 4" + dpi + "pal16.ppm > palette4.tif",
            "pnmtotiff -none -indexbits 8" + dpi + "pal200.ppm > palette8.tif",
            "pnmtotiff -none -truecolor" + dpi + "color.ppm > rgb.tif",
        };
        for (const std::string& command : commands)
            makeToolFile(*folder, "", command);
        for (const char* base : {"bits1", "gray2", "gray4", "gray8", "palette4", "palette8", "rgb"}) {
            const std::string b = base;
            makeToolFile(*folder, "", "tiffset -s 274 6 " + b + ".tif");
            for (const char* c : {"none", "packbits", "lzw", "zip"})
                makeToolFile(*folder, "", "tiffcp -c " + std::string(c) + " " + b + ".tif " + b + "-" + c + ".tif");
        }
        makeToolFile(*folder, "", "tiffcp -c g3 bits1.tif bits1-g3.tif && tiffcp -c g4 bits1.tif bits1-g4.tif");
    }
};

// What becomes of a page that is due to turn.
enum class Due { turned, passedUnturned, decodedUnturned, skipped };

TEST_F(KeptUnturned, PagesDueToTurnOverCompressionsAndDepths) {
    struct Row {
        const char* file;
        const char* space;
        Due due;
        const char* why; // the reason it stays unturned, or why it is skipped
    };
    const char* const lzw = "LZW data is not decoded";
    const char* const twoBits = "a 2-bit page does not turn";
    const char* const fourBits = "a 4-bit page does not turn";
    const char* const zip = "Unsupported compression type (8)";
    const Row rows[] = {
        {"bits1-none", "gray", Due::turned, ""},
        {"bits1-packbits", "gray", Due::turned, ""},
        {"bits1-lzw", "gray", Due::passedUnturned, lzw},
        {"bits1-zip", "gray", Due::skipped, zip},
        {"bits1-g3", "gray", Due::turned, ""},
        {"bits1-g4", "gray", Due::turned, ""},
        {"gray2-none", "gray", Due::passedUnturned, twoBits},
        {"gray2-packbits", "gray", Due::skipped, "Unsupported color depth"},
        {"gray2-lzw", "gray", Due::passedUnturned, twoBits},
        {"gray2-zip", "gray", Due::skipped, zip},
        {"gray4-none", "gray", Due::passedUnturned, fourBits},
        {"gray4-packbits", "gray", Due::decodedUnturned, fourBits},
        {"gray4-lzw", "gray", Due::passedUnturned, lzw},
        {"gray4-zip", "gray", Due::skipped, zip},
        {"gray8-none", "gray", Due::turned, ""},
        {"gray8-packbits", "gray", Due::turned, ""},
        {"gray8-lzw", "gray", Due::passedUnturned, lzw},
        {"gray8-zip", "gray", Due::skipped, zip},
        {"palette4-none", "rgb", Due::passedUnturned, fourBits},
        {"palette4-packbits", "rgb", Due::decodedUnturned, fourBits},
        {"palette4-lzw", "rgb", Due::passedUnturned, lzw},
        {"palette4-zip", "rgb", Due::skipped, zip},
        {"palette8-none", "rgb", Due::turned, ""},
        {"palette8-packbits", "rgb", Due::turned, ""},
        {"palette8-lzw", "rgb", Due::passedUnturned, lzw},
        {"palette8-zip", "rgb", Due::skipped, zip},
        {"rgb-none", "rgb", Due::turned, ""},
        {"rgb-packbits", "rgb", Due::turned, ""},
        {"rgb-lzw", "rgb", Due::passedUnturned, lzw},
        {"rgb-zip", "rgb", Due::skipped, zip},
    };
    // "fax" is the shipped profile: rotate +P, which turns these landscape pages.
    for (const char* rotate : {"0", "90", "fax"}) {
        SCOPED_TRACE(rotate);
        const bool turning = std::string(rotate) != "0";
        TurnConverter c;
        c.useDefaults();
        if (std::string(rotate) == "fax") {
            const tsytest::ScopedEnvVar windir("WINDIR", TSY_TEST_DATA "/../../profiles");
            c.loadProfile("fax");
        } else {
            c.set("rotate", rotate);
        }
        const std::string pdf = path(std::string("rotate-") + rotate + ".pdf");
        c.outputName = pdf;
        c.createPdf();
        std::vector<const Row*> pages;
        for (const Row& row : rows) {
            SCOPED_TRACE(row.file);
            const std::string name = std::string(row.file) + ".tif";
            c.lines.clear();
            c.pending.clear();
            const Due due = turning ? row.due : row.due == Due::skipped ? Due::skipped : Due::turned;
            if (due == Due::skipped) {
                EXPECT_THROW(c.convertFile(path(name), ""), EFileConvertError);
                // PackBits data always goes to the decoder.
                const std::string mark = name.find("-packbits") != std::string::npos ? "+" : ".";
                EXPECT_EQ(c.output(), mark + "\nSkipping page 1 in " + name + ": " + row.why);
                continue;
            }
            c.convertFile(path(name), "");
            pages.push_back(&row);
            if (due == Due::turned) {
                EXPECT_TRUE(c.lines.empty()) << c.output();
                EXPECT_EQ(c.pending.size(), 1u);
                continue;
            }
            const std::string mark = due == Due::passedUnturned ? "." : "+";
            EXPECT_EQ(c.output(), mark + "\nPage 1 of " + name + " kept unturned: " + row.why);
        }
        c.closePdf();
        tsytest::expectQpdfClean(pdf);
        for (size_t i = 0; i < pages.size(); ++i) {
            const Row& row = *pages[i];
            SCOPED_TRACE(row.file);
            const bool turned = turning && row.due == Due::turned;
            // The uncompressed source, as ImageMagick reads it (its reading
            // of 1-D Group 3 data of a BlackIsZero page is not the image); a
            // turn of +90 degrees is its clockwise 270.
            const std::string file = row.file;
            const std::string source = file.substr(0, file.find('-')) + ".tif";
            const std::string reference = std::string("ref") + netpbmExtension(row.space);
            ASSERT_TRUE(tsytest::runIn(folder->path(), "convert " + source + " -rotate " + (turned ? "270" : "0") +
                                                           " -strip -depth 8 " + reference));
            expectSamePixels(tsytest::renderPage(pdf, static_cast<int>(i) + 1, 72, row.space),
                             tsytest::readNetpbm(path(reference)));
        }
    }
}

} // namespace
