// BMP files into canvases and pages: the canvas rows and palettes of every
// depth and header layout, in either row order, the colours of 1-bit
// palettes, the page size the resolution gives, and files refused without a
// trace in the document.
#include "jpegbmp/bmpconverter.h"

#include "convertertest.h"
#include "foundation/exception.h"
#include "jpegbmp/bmpreader.h"
#include "raster/canvas.h"
#include "support/imagefixtures.h"
#include "support/pdftools.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace tsylib;
using namespace tsytest;

namespace {

using Converter = TestConverter<BmpConverter>;

// The canvas rows the BMP rows (top row first) stand for.
std::string expectedRows(const BmpSpec& spec, bool complementBits) {
    // The result carries no row padding: the rows follow each other directly, as samplesOf gives
    // them. A depth without a branch below adds nothing.
    std::string out;
    for (const std::string& row : spec.rows) {
        // One-bit rows pass through this loop without output; they are copied as whole bytes after
        // it.
        for (int32_t x = 0; x < spec.width; ++x) {
            const auto at = [&](size_t i) { return static_cast<uint8_t>(row[i]); };
            if (spec.bits == 24) {
                // BMP stores a pixel as blue, green, red and the canvas holds red first, so the
                // three bytes are taken backwards: 10 20 30 becomes 30 20 10.
                for (int c = 2; c >= 0; --c)
                    out.push_back(static_cast<char>(at(3 * size_t(x) + size_t(c))));
            } else if (spec.bits == 8) {
                out.push_back(static_cast<char>(at(size_t(x))));
            } else if (spec.bits == 4) {
                // Two pixels share a byte, the left one in the high half. Each gets a byte of its
                // own: 0xA3 gives 10 and then 3.
                out.push_back(static_cast<char>((at(size_t(x) / 2) >> (x % 2 ? 0 : 4)) & 15));
            }
        }
        // The unused bits at the end of a row are complemented with the rest, so the comparison
        // covers them too. Ten pixels in F0 40 become 0F BF, where the last six bits belong to no
        // pixel.
        if (spec.bits == 1)
            for (unsigned char b : row)
                out.push_back(static_cast<char>(complementBits ? ~b : b));
    }
    return out;
}

// The stream and the reader end with this call while the canvas lives on, so the callers check
// samples and palette that must not depend on either.
std::unique_ptr<TSYCanvasBase> canvasOf(const std::string& file, PdfBase& document) {
    std::istringstream in(file);
    BmpBase bmp(&in);
    return bmp.toCanvas(document);
}

// The images are 13 pixels wide, so rows of 2, 7, 13 and 39 bytes for 1, 4, 8 and 24 bits all need
// filling up to a multiple of four in the file. A reader that forgot the padding would shift every
// row after the first one it reads.
TEST(BmpConverter, CanvasesHoldTheRowsOfEveryDepthAndLayout) {
    auto document = newDocument();
    uint32_t state = 11;
    for (uint32_t headerSize : {12u, 40u, 108u, 124u}) {
        for (int bits : {1, 4, 8, 24}) {
            for (bool topDown : {false, true}) {
                SCOPED_TRACE(testing::Message() << "header " << headerSize << ", " << bits << " bits"
                                                << (topDown ? ", top-down" : ""));
                // A black and white 1-bit palette: set bits are complemented.
                BmpSpec spec = randomBmp(headerSize, bits, topDown ? -6 : 6, state);
                // This replaces whatever palette the random image came with: other colours would
                // give an index canvas of 8 bits a pixel and fail the depth check below.
                if (bits == 1)
                    spec.palette = {0x000000, 0xFFFFFF};
                const auto canvas = canvasOf(bmpFile(spec), *document);
                EXPECT_EQ(canvas->width, 13);
                // The sign of the BMP height only tells the row order, so -6 also gives a height
                // of 6.
                EXPECT_EQ(canvas->height, 6);
                EXPECT_EQ(canvas->bitsPerPixel, bits == 24 ? 24 : bits == 1 ? 1 : 8);
                // The expected rows are top row first for both orders. Comparing inside
                // EXPECT_TRUE keeps the raw bytes out of the failure message.
                EXPECT_TRUE(samplesOf(*canvas) == expectedRows(spec, true));
                if (auto* index = dynamic_cast<TSYCanvasIndex*>(canvas.get())) {
                    // The whole table is checked, not just the colours the file brings: entries
                    // past the end of its palette must be zero.
                    for (size_t i = 0; i < 256; ++i) {
                        const uint32_t entry = i < spec.palette.size() ? spec.palette[i] : 0;
                        // A palette entry is 0xRRGGBB, and the canvas keeps each colour in the
                        // high byte of a wider value: 0xC0 becomes 0xC000.
                        EXPECT_EQ(index->palette[i].red, ((entry >> 16) & 0xFF) << 8) << i;
                        EXPECT_EQ(index->palette[i].green, ((entry >> 8) & 0xFF) << 8) << i;
                        EXPECT_EQ(index->palette[i].blue, (entry & 0xFF) << 8) << i;
                    }
                }
                // A short header gives no resolution.
                EXPECT_EQ(canvas->xResolution, headerSize == 12 ? 0.0f : 72.0f);
            }
        }
    }
}

TEST(BmpConverter, OneBitImagesDrawTheirPaletteColours) {
    auto document = newDocument();
    BmpSpec spec;
    spec.width = 10;
    spec.height = 2;
    spec.bits = 1;
    // Ten pixels take two bytes a row. Read from the high bit, F0 40 is 1111000001 and 0F 80 is
    // 0000111110, the same pixels that the index bytes further down spell out.
    spec.rows = {bytes({0xF0, 0x40}), bytes({0x0F, 0x80})};
    // Black and white (or no palette): a binary canvas whose set bits are black.
    struct Case {
        const char* what;
        std::vector<uint32_t> palette;
        // With black first, a set bit means white and has to be turned over for a canvas where set
        // bits are black; with white first the bits already fit. The top byte of an entry takes no
        // part in this choice.
        bool complement; // set bits are the lighter colour
    } binary[] = {
        {"black, white", {0x000000, 0xFFFFFF}, true},
        {"white, black", {0xFFFFFF, 0x000000}, false},
        {"black, white, reserved bytes set", {0xFF000000, 0xFFFFFFFF}, true},
        {"no palette", {}, true},
    };
    for (const auto& tc : binary) {
        SCOPED_TRACE(tc.what);
        spec.palette = tc.palette;
        const auto canvas = canvasOf(bmpFile(spec), *document);
        EXPECT_EQ(canvas->bitsPerPixel, 1);
        EXPECT_TRUE(samplesOf(*canvas) == expectedRows(spec, tc.complement));
    }
    // Other colours: an index byte a pixel and the two palette entries.
    const std::string indexes = bytes({1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0});
    // None of these is a black and white pair. A single colour leaves index 1 to a zero entry, and
    // two equal blacks still count as other colours.
    for (const std::vector<uint32_t>& palette : std::vector<std::vector<uint32_t>>{
             {0xFF0000, 0x00FF00}, {0xC0C0FF, 0x400000}, {0xFF0000}, {0x000000, 0x000000}}) {
        SCOPED_TRACE(palette.size());
        spec.palette = palette;
        const auto canvas = canvasOf(bmpFile(spec), *document);
        auto* index = dynamic_cast<TSYCanvasIndex*>(canvas.get());
        ASSERT_NE(index, nullptr);
        EXPECT_TRUE(samplesOf(*canvas) == indexes);
        // The third entry lies beyond every palette here, so it shows that nothing but zero
        // follows the file's colours.
        for (size_t i = 0; i < 3; ++i) {
            const uint32_t entry = i < palette.size() ? palette[i] : 0;
            EXPECT_EQ(index->palette[i].red, ((entry >> 16) & 0xFF) << 8) << i;
            EXPECT_EQ(index->palette[i].green, ((entry >> 8) & 0xFF) << 8) << i;
            EXPECT_EQ(index->palette[i].blue, (entry & 0xFF) << 8) << i;
        }
    }
}

TEST(BmpConverter, PagesAreSizedByTheResolutionOrTheDefault) {
    BmpSpec spec;
    spec.width = 144;
    spec.height = 72;
    spec.rows.assign(72, std::string(144 * 3, '\x40'));
    // Resolutions are in pixels per metre. 3780 times 0.0254 is 96.012, taken as 96 dpi, and 144
    // pixels times 72 / 96 make 108 points. Without the rounding the sizes would miss the exact
    // texts below.
    struct Case {
        int32_t x, y;
        const char* media;
    } cases[] = {
        {2835, 2835, "[ 0 0 144 72 ]"},     // 72 dpi
        {3780, 3780, "[ 0 0 108 54 ]"},     // 96 dpi
        {11811, 11811, "[ 0 0 34.56 17.28 ]"}, // 300 dpi
        {5670, 2835, "[ 0 0 72 72 ]"},      // 144 by 72 dpi
        {0, 0, "[ 0 0 69.12 34.56 ]"},      // none: the default, 150 here
        {2835, 0, "[ 0 0 69.12 34.56 ]"},   // one missing: both take the default
        {1000, 1000, "[ 0 0 69.12 34.56 ]"},    // 25 dpi is below 50
        {200000, 200000, "[ 0 0 69.12 34.56 ]"}, // 5080 dpi is above 5000
        {-2835, -2835, "[ 0 0 69.12 34.56 ]"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(testing::Message() << tc.x << " x " << tc.y);
        spec.xPixelsPerMeter = tc.x;
        spec.yPixelsPerMeter = tc.y;
        // A new converter for each case, so no page or setting carries over from the one before.
        Converter c(Settings{{"defaultdpi", "150"}});
        IPdfDict* page = c.convert(bmpFile(spec), "image.bmp");
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(objectText(page->get("MediaBox")), tc.media);
    }
}

TEST(BmpConverter, RefusedFilesLeaveNoPageAndNoObject) {
    BmpSpec good;
    good.width = 8;
    good.height = 4;
    good.rows.assign(4, std::string(24, '\x11'));
    const std::string file = bmpFile(good);
    // Edits a copy, so each case differs from the good file only in what its change sets. Rows are
    // left alone unless the change touches them, which lets a header promise more than the file
    // holds.
    auto with = [&](auto change) {
        BmpSpec s = good;
        change(s);
        return bmpFile(s);
    };
    std::string os2 = file;
    os2[1] = 'A';
    std::string wide = file;
    // The width field is at offset 18, after the 14-byte file header and the 4-byte header size.
    // Three bytes for each of 0x7FFFFFFF pixels exceed 32 bits, as do 24 bytes for each of 1 << 30
    // rows, a product that would wrap to exactly 0.
    wide.replace(18, 4, little32(0x7FFFFFFF));
    std::string bigHeader = file;
    bigHeader[14] = 100; // an information header of 100 bytes
    // Where a file has two faults, the message shows which one wins: 32 bits with compression 3 is
    // refused for the compression, 32 bits alone for the depth.
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"RLE 8", with([](BmpSpec& s) { s.bits = 8; s.compression = 1; }), "Unsupported BMP compression mode"},
        {"bit fields", with([](BmpSpec& s) { s.bits = 32; s.compression = 3; }), "Unsupported BMP compression mode"},
        {"16 bits", with([](BmpSpec& s) { s.bits = 16; }), "Unsupported BMP color mode"},
        {"32 bits", with([](BmpSpec& s) { s.bits = 32; }), "Unsupported BMP color mode"},
        {"OS/2 array", os2, "Unsupported BMP color mode"},
        {"header of 100 bytes", bigHeader, "photo.jpg is not a valid BMP file"},
        {"text", "plain text, no bitmap", "photo.jpg is not a valid BMP file"},
        {"width 0", with([](BmpSpec& s) { s.width = 0; }), "Invalid BMP image width: 0"},
        {"negative width", with([](BmpSpec& s) { s.width = -8; }), "Invalid BMP image width: -8"},
        {"height 0", with([](BmpSpec& s) { s.height = 0; s.rows.clear(); }), "Invalid BMP image height: 0"},
        {"cut in the pixels", file.substr(0, file.size() - 10), "BMP file is truncated"},
        {"cut in the header", file.substr(0, 30), "BMP file is truncated"},
        {"more rows than the file holds", with([](BmpSpec& s) { s.height = 1 << 30; }), "BMP file is truncated"},
        {"wider than the file", wide, "BMP file is truncated"},
    };
    Converter c;
    // The unchanged file converts first, so the refusals below are due to the changes, and they
    // meet a document that already has a page.
    c.convert(file, "good.bmp");
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        // Only the bytes are passed on; the name photo.jpg in some messages comes from refusal
        // itself.
        const Exception e = c.refusal(tc.bytes);
        EXPECT_EQ(e.message, tc.message);
        EXPECT_EQ(e.code, 3100);
    }
    EXPECT_TRUE(c.lines.empty());
}

TEST(BmpConverter, ThumbnailsAndTheInterrupt) {
    BmpSpec spec;
    spec.width = 300;
    spec.height = 200;
    uint32_t state = 5;
    for (int r = 0; r < 200; ++r)
        spec.rows.push_back(randomBytes(900, state));
    Converter c(Settings{{"thumbnail", "true"}});
    IPdfDict* page = c.convert(bmpFile(spec), "image.bmp");
    ASSERT_NE(page, nullptr);
    EXPECT_NE(dynamic_cast<IPdfStream*>(page->get("Thumb")), nullptr);
    EXPECT_EQ(objectText(c.document->catalog->get("PageMode")), "/UseThumbs");

    // The same bytes have just been converted, so the interrupt is the one reason for this
    // refusal. It stays set until cleared, and is cleared before the check so that later
    // conversions are not cancelled as well.
    requestInterrupt();
    const Exception e = c.refusal(bmpFile(spec));
    clearInterrupt();
    EXPECT_EQ(e.message, "program cancelled by user");
}

} // namespace
