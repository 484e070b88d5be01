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

std::vector<std::string> keysOf(const PdfDict& dict) {
    std::vector<std::string> keys;
    for (const PdfDictPair* pair : dict)
        keys.push_back(pair->key());
    return keys;
}

std::string textOf(const PdfObject* object) {
    std::ostringstream out;
    out << *object;
    return out.str();
}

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

// Uncompressed, the body is the thumbnail's rows: 7524 bytes gray, 22572 RGB,
// 30096 CMYK for 76 x 99 pixels.
TEST_F(PageThumbnail, PlainBodiesHoldTheRows) {
    struct Case {
        Kind kind;
        const char* colorSpace;
        size_t bytes;
    };
    const Case cases[] = {
        {Kind::Gray8, "/DeviceGray", 7524},
        {Kind::RGB, "/DeviceRGB", 22572},
        {Kind::CMYK, "/DeviceCMYK", 30096},
    };
    settings.compress = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colorSpace);
        auto canvas = canvasOf(c.kind);
        const Picture expected = readRows(*canvas->thumbnail());
        IPdfDict* page = doc->newPage(612, 792);
        writeCanvasThumbnail(*canvas, *page);
        IPdfStream* thumb = thumbOf(page);
        ASSERT_NE(thumb, nullptr);
        EXPECT_EQ(keysOf(*thumb), (std::vector<std::string>{"Width", "Height", "BitsPerComponent", "ColorSpace"}));
        EXPECT_EQ(textOf(thumb->get("Width")) + " " + textOf(thumb->get("Height")), "76 99");
        EXPECT_EQ(textOf(thumb->get("BitsPerComponent")), "8");
        EXPECT_EQ(textOf(thumb->get("ColorSpace")), c.colorSpace);
        const std::string body = streamBody(thumb);
        EXPECT_EQ(body.size(), c.bytes);
        EXPECT_EQ(body, std::string(expected.bytes.begin(), expected.bytes.end()));
    }
}

// Deflated at the settings' level, /Filter after /ColorSpace; every format
// gives a gray, RGB or CMYK thumbnail of 8 bits a component. The file is
// clean and opens with its thumbnails shown.
TEST_F(PageThumbnail, DeflatedBodiesInflateToTheRowsInEveryFormat) {
    const char* const spaces[] = {"/DeviceGray", "/DeviceGray", "/DeviceGray", "/DeviceRGB",
                                  "/DeviceRGB",  "/DeviceRGB",  "/DeviceCMYK"};
    for (const FormatInfo& f : allFormats()) {
        SCOPED_TRACE(f.name);
        auto canvas = canvasOf(f.kind);
        const Picture expected = readRows(*canvas->thumbnail());
        IPdfDict* page = doc->newPage(612, 792);
        writeCanvasThumbnail(*canvas, *page);
        IPdfStream* thumb = thumbOf(page);
        ASSERT_NE(thumb, nullptr);
        EXPECT_EQ(keysOf(*thumb),
                  (std::vector<std::string>{"Width", "Height", "BitsPerComponent", "ColorSpace", "Filter"}));
        EXPECT_EQ(textOf(thumb->get("ColorSpace")), spaces[static_cast<int>(f.kind)]);
        EXPECT_EQ(textOf(thumb->get("BitsPerComponent")), "8");
        EXPECT_EQ(textOf(thumb->get("Filter")), "/FlateDecode");
        std::istringstream packed(streamBody(thumb));
        std::ostringstream plain;
        FilterFlate().unencode(packed, plain, -1);
        EXPECT_EQ(plain.str(), std::string(expected.bytes.begin(), expected.bytes.end()));
    }
    EXPECT_EQ(textOf(doc->catalog->get("PageMode")), "/UseThumbs");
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
    const std::vector<std::string> keys = keysOf(*page);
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
