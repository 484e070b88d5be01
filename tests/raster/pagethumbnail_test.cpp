// Page thumbnails: the stream's dictionary and body, plain and deflated, the
// colour space of each format's thumbnail, the Catalog's page mode, and what
// is left when there is no thumbnail or the compressor fails.
#include "rastermodel.h"

#include "foundation/exception.h"
#include "pdf/filters.h"
#include "pdf/pdfbase.h"
#include "raster/canvaspage.h"
#include "support/pdfsupport.h"
#include "support/pdftools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using namespace tsylib;
using namespace rastertest;
using namespace tsytest;

namespace {

class PageThumbnail : public PdfFileTest {
protected:
    PageThumbnail() : PdfFileTest("tsythumb-") {}

    // A canvas of random pixels whose size rule gives 76 x 99.
    std::unique_ptr<TSYCanvasBase> canvasOf(Kind kind) {
        auto c = makeCanvas(kind, *doc, 510, 660);
        setRandomPalette(*c, rng);
        writeRows(*c, randomPicture(510, 660, c->bitsPerPixel, rng));
        c->xResolution = c->yResolution = 60;
        return c;
    }

    IPdfStream* thumbOf(IPdfDict* page) { return dynamic_cast<IPdfStream*>(page->get("Thumb")); }

    std::unique_ptr<PdfBase> doc = newDocument();
    TSYPdfCanvasSettings& settings = *doc->canvasSettings;
    std::mt19937_64 rng{105};
};

// The body is the thumbnail's rows, 76 x 99 pixels of 1, 3 or 4 components:
// as they are (7524, 22572 or 30096 bytes) or deflated at the settings'
// level with /Filter after /ColorSpace. Every format gives a gray, RGB or
// CMYK thumbnail of 8 bits a component. The file is clean and opens with its
// thumbnails shown.
TEST_F(PageThumbnail, BodiesHoldTheRowsPlainOrDeflated) {
    struct Format {
        const char* colorSpace;
        size_t components;
    };
    const Format formats[] = {{"/DeviceGray", 1}, {"/DeviceGray", 1}, {"/DeviceGray", 1}, {"/DeviceRGB", 3},
                              {"/DeviceRGB", 3},  {"/DeviceRGB", 3},  {"/DeviceCMYK", 4}};
    for (const bool compress : {false, true}) {
        settings.compress = compress;
        for (const FormatInfo& f : allFormats()) {
            SCOPED_TRACE(std::string(f.name) + (compress ? " deflated" : " plain"));
            const Format& expect = formats[static_cast<int>(f.kind)];
            auto canvas = canvasOf(f.kind);
            const Picture rows = readRows(*canvas->thumbnail());
            IPdfDict* page = doc->newPage(612, 792);
            writeCanvasThumbnail(*canvas, *page);
            IPdfStream* thumb = thumbOf(page);
            ASSERT_NE(thumb, nullptr);
            std::vector<std::string> keys{"Width", "Height", "BitsPerComponent", "ColorSpace"};
            if (compress)
                keys.push_back("Filter");
            EXPECT_EQ(dictionaryKeys(*thumb), keys);
            EXPECT_EQ(objectText(thumb->get("Width")) + " " + objectText(thumb->get("Height")), "76 99");
            EXPECT_EQ(objectText(thumb->get("BitsPerComponent")), "8");
            EXPECT_EQ(objectText(thumb->get("ColorSpace")), expect.colorSpace);
            std::string body = streamBody(thumb);
            if (compress) {
                EXPECT_EQ(objectText(thumb->get("Filter")), "/FlateDecode");
                std::istringstream packed(body);
                std::ostringstream plain;
                FilterFlate().unencode(packed, plain, -1);
                body = plain.str();
            }
            EXPECT_EQ(body.size(), 7524 * expect.components);
            EXPECT_EQ(body, std::string(rows.bytes.begin(), rows.bytes.end()));
        }
    }
    EXPECT_EQ(objectText(doc->catalog->get("PageMode")), "/UseThumbs");
    const std::string file = path("thumbs.pdf");
    writeDocument(*doc, file);
    expectQpdfClean(file);
}

// The level is the settings' (or the caller's): level 0 stores the rows in
// zlib's stored blocks, so the body is the rows plus a few bytes.
TEST_F(PageThumbnail, TheLevelIsTheCallers) {
    auto canvas = canvasOf(Kind::Gray8);
    IPdfDict* page = doc->newPage(612, 792);
    addPageThumbnail(*canvas, *page, true, 0);
    const std::string body = streamBody(thumbOf(page));
    EXPECT_GT(body.size(), 7524u);
    EXPECT_LT(body.size(), 7524u + 32);
}

// A second thumbnail for the page replaces the first: one /Thumb, the new
// stream; the old one is referenced by nothing.
TEST_F(PageThumbnail, ASecondThumbnailReplacesTheFirst) {
    auto canvas = canvasOf(Kind::RGB);
    IPdfDict* page = doc->newPage(612, 792);
    writeCanvasThumbnail(*canvas, *page);
    IPdfStream* first = thumbOf(page);
    writeCanvasThumbnail(*canvas, *page);
    IPdfStream* second = thumbOf(page);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->refCount, 0);
    const std::vector<std::string> keys = dictionaryKeys(*page);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "Thumb"), 1);
}

// No thumbnail: a canvas too small for one, or a compressor that fails; the
// page gets no /Thumb and the Catalog no page mode.
TEST_F(PageThumbnail, NoThumbnailLeavesPageAndCatalogAlone) {
    {
        TSYCanvasGray8 tiny(*doc, 20, 20);
        tiny.xResolution = tiny.yResolution = 300;
        IPdfDict* page = doc->newPage(612, 792);
        const size_t objects = doc->objects.size();
        writeCanvasThumbnail(tiny, *page);
        EXPECT_EQ(page->get("Thumb"), nullptr);
        EXPECT_EQ(doc->objects.size(), objects);
    }
    {
        auto canvas = canvasOf(Kind::Gray8);
        IPdfDict* page = doc->newPage(612, 792);
        settings.flateLevel = 42; // zlib refuses it
        EXPECT_THROW(writeCanvasThumbnail(*canvas, *page), EFilterError);
        EXPECT_EQ(page->get("Thumb"), nullptr);
    }
    EXPECT_EQ(doc->catalog->get("PageMode"), nullptr);
    const std::string file = path("none.pdf");
    writeDocument(*doc, file);
    expectQpdfClean(file);
}

} // namespace
