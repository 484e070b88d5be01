// The canvas page writer: pages of every format judged by qpdf, pdfimages
// and mutool's pixels; the strip plan and the image dictionaries; the page
// size, the fit to 14400 units, orientation and the errors that leave the
// document alone.
#include "rastermodel.h"

#include "foundation/exception.h"
#include "pdf/filters.h"
#include "pdf/pdfbase.h"
#include "raster/canvaspage.h"
#include "support/pdfsupport.h"
#include "support/pdftools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <sstream>

using namespace tsylib;
using namespace rastertest;
using namespace tsytest;

namespace {

IPdfStream* imageNamed(IPdfDict* page, const std::string& name) {
    auto* resources = dynamic_cast<PdfDict*>(page->get("Resources"));
    auto* images = resources ? dynamic_cast<PdfDict*>(resources->get("XObject")) : nullptr;
    return images ? dynamic_cast<IPdfStream*>(images->get(name)) : nullptr;
}

std::string inflate(const std::string& packed) {
    std::istringstream in(packed);
    std::ostringstream out;
    FilterFlate().unencode(in, out, -1);
    return out.str();
}

// An image body as its pixels: inflated when it carries a filter.
std::string imageBytes(IPdfStream* image) {
    const std::string body = streamBody(image);
    return image->get("Filter") ? inflate(body) : body;
}

// A canvas of the kind filled with a picture of random pixels (and a random
// palette), at `ppi` on both axes.
struct Filled {
    std::unique_ptr<TSYCanvasBase> canvas;
    Picture picture;
};

Filled filledCanvas(Kind kind, tmpstreambase& store, int32_t w, int32_t h, float ppi, std::mt19937_64& rng) {
    Filled f{makeCanvas(kind, store, w, h), {}};
    f.picture = randomPicture(w, h, f.canvas->bitsPerPixel, rng);
    setRandomPalette(*f.canvas, rng);
    writeRows(*f.canvas, f.picture);
    f.canvas->xResolution = f.canvas->yResolution = ppi;
    return f;
}

// What a viewer shows for pixel (x, y): gray, R G B or C M Y K bytes.
std::vector<uint8_t> shown(Kind kind, const Picture& p, const std::vector<PaletteEntry>& palette, int64_t x,
                           int64_t y) {
    const uint32_t v = p.pixel(x, y);
    switch (kind) {
    case Kind::Binary: return {static_cast<uint8_t>(v ? 0 : 255)};
    case Kind::Gray4: return {static_cast<uint8_t>(v * 17)};
    case Kind::Gray8: return {static_cast<uint8_t>(v)};
    case Kind::Index4:
    case Kind::Index: {
        const PaletteEntry& e = palette[v];
        return {static_cast<uint8_t>(e.red >> 8), static_cast<uint8_t>(e.green >> 8), static_cast<uint8_t>(e.blue >> 8)};
    }
    case Kind::RGB: return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    case Kind::CMYK:
        return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                static_cast<uint8_t>(v)};
    }
    return {};
}

// The colour space mutool renders a format's page in, so that every pixel
// comes back exactly.
const char* renderSpace(Kind kind) {
    switch (kind) {
    case Kind::Binary:
    case Kind::Gray4:
    case Kind::Gray8: return "gray";
    case Kind::CMYK: return "cmyk";
    default: return "rgb";
    }
}

// Page 1 drawn at `dpi` shows exactly the picture's pixels.
void expectRenderedPixels(const std::string& file, int dpi, Kind kind, const Picture& p,
                          const std::vector<PaletteEntry>& palette) {
    const RenderedPage page = renderPage(file, 1, dpi, renderSpace(kind));
    ASSERT_EQ(page.width, p.w);
    ASSERT_EQ(page.height, p.h);
    int64_t wrong = 0;
    for (int64_t y = 0; y < p.h; ++y)
        for (int64_t x = 0; x < p.w; ++x) {
            const std::vector<uint8_t> want = shown(kind, p, palette, x, y);
            ASSERT_EQ(static_cast<size_t>(page.channels), want.size());
            if (std::memcmp(page.at(static_cast<int>(x), static_cast<int>(y)), want.data(), want.size()) != 0 &&
                ++wrong <= 3)
                ADD_FAILURE() << "pixel " << x << "," << y << " differs";
        }
    EXPECT_EQ(wrong, 0);
}

class CanvasPage : public PdfFileTest {
protected:
    CanvasPage() : PdfFileTest("tsycanvaspage-") {}

    std::unique_ptr<PdfBase> doc = newDocument();
    TSYPdfCanvasSettings& settings = *doc->canvasSettings;
    std::mt19937_64 rng{23};
};

const char* const colorOfFormat[] = {"gray", "gray", "gray", "index", "index", "rgb", "cmyk"};

// Every format, compressed and plain, one strip and several: the file is
// clean, pdfimages sees the strips as they should be, and mutool draws the
// canvas's own pixels at its resolution.
TEST_F(CanvasPage, EveryFormatDrawsItsOwnPixels) {
    struct Case {
        int32_t w, h;
        float ppi;
        bool compress;
        int32_t limit;
        int strips;
    };
    const Case cases[] = {
        {37, 23, 72, true, 20971520, 1},
        {29, 17, 72, false, 20971520, 1},
        // Pixel sizes of 0.24 units, drawn at 300 dpi.
        {25, 40, 300, true, 20971520, 1},
    };
    for (const FormatInfo& f : allFormats()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(f.name) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
            auto document = newDocument();
            document->canvasSettings->compress = c.compress;
            document->canvasSettings->stripByteLimit = c.limit;
            Filled filled = filledCanvas(f.kind, *document, c.w, c.h, c.ppi, rng);
            ASSERT_NE(writeCanvasPage(*filled.canvas, *document), nullptr);
            const std::string file = path(std::string(f.name) + ".pdf");
            writeDocument(*document, file);
            expectQpdfClean(file);
            const std::vector<PdfImageEntry> images = pdfImages(file);
            ASSERT_EQ(images.size(), static_cast<size_t>(c.strips));
            for (const PdfImageEntry& e : images) {
                EXPECT_EQ(e.width, c.w);
                EXPECT_EQ(e.color, colorOfFormat[static_cast<int>(f.kind)]);
                EXPECT_EQ(e.bitsPerComponent, f.bits < 8 ? f.bits : 8);
            }
            expectRenderedPixels(file, static_cast<int>(c.ppi), f.kind, filled.picture, paletteOf(*filled.canvas));
        }
    }
}

// Strips of a few rows each, drawn where they belong: the pixels come back
// whole, with no row lost or doubled where two strips meet; a palette
// image's strips each carry their lookup.
TEST_F(CanvasPage, StripsMeetWithoutAGap) {
    struct Case {
        Kind kind;
        int32_t w, h;
        float ppi;
        int strips;
    };
    const Case cases[] = {
        {Kind::Gray8, 256, 1001, 72, 3},  // 256256 bytes: rows of 333, 333 and 335
        {Kind::RGB, 200, 180, 72, 2},     // 108000 bytes
        {Kind::Index, 700, 300, 300, 3},  // 210000 bytes at 0.24 units a row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        auto document = newDocument();
        document->canvasSettings->stripByteLimit = 102400;
        Filled filled = filledCanvas(c.kind, *document, c.w, c.h, c.ppi, rng);
        writeCanvasPage(*filled.canvas, *document);
        const std::string file = path("strips.pdf");
        writeDocument(*document, file);
        expectQpdfClean(file);
        const std::vector<PdfImageEntry> images = pdfImages(file);
        ASSERT_EQ(images.size(), static_cast<size_t>(c.strips));
        int rows = 0;
        for (const PdfImageEntry& e : images)
            rows += e.height;
        EXPECT_EQ(rows, c.h);
        expectRenderedPixels(file, static_cast<int>(c.ppi), c.kind, filled.picture, paletteOf(*filled.canvas));
    }
}

// The strip plan: typical page images, an image of more than 2^31 bytes, and
// rows larger than the limit.
TEST(CanvasStripPlan, CutsRowsIntoStripsOfBoundedSize) {
    struct Case {
        int64_t rowBytes;
        int32_t rows;
        int64_t limit;
        int32_t count, rowsEach, lastRows;
    };
    const Case cases[] = {
        {12000, 3000, 20971520, 2, 1500, 1500},  // RGB 4000 x 3000
        {1024, 100, 102400, 1, 100, 100},        // exactly the limit
        {1, 102401, 102400, 2, 51200, 51201},    // one byte more
        {1, 204800, 102400, 3, 68266, 68268},    // twice the limit
        {1000, 1000, 102399, 1, 1000, 1000},     // a limit below 102400 never splits
        {20000, 11, 102400, 3, 3, 5},            // height 11 in 3 strips
        {90000, 30000, 20971520, 129, 232, 304}, // RGB 30000 x 30000: 2.7e9 bytes
        {60000000, 2, 20971520, 2, 1, 1},        // rows larger than the limit: one row a strip
        {60000000, 1, 20971520, 1, 1, 1},
        {1, 1, 102400, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rowBytes) + " x " + std::to_string(c.rows) + " / " + std::to_string(c.limit));
        const CanvasStrips s = CanvasStrips::plan(c.rowBytes, c.rows, c.limit);
        EXPECT_EQ(s.count, c.count);
        EXPECT_EQ(s.rowsEach, c.rowsEach);
        EXPECT_EQ(s.lastRows, c.lastRows);
        // Every row once, strip 0 on top, the last at the bottom.
        int64_t covered = 0;
        for (int32_t i = 0; i < s.count; ++i) {
            ASSERT_GT(s.rowsOf(i), 0);
            EXPECT_EQ(s.rowsBelow(i, c.rows), c.rows - covered - s.rowsOf(i));
            covered += s.rowsOf(i);
        }
        EXPECT_EQ(covered, c.rows);
    }
    const CanvasStrips eleven = CanvasStrips::plan(20000, 11, 102400);
    EXPECT_EQ(eleven.rowsBelow(0, 11), 8);
    EXPECT_EQ(eleven.rowsBelow(1, 11), 5);
    EXPECT_EQ(eleven.rowsBelow(2, 11), 0);
}

// The objects of a page: the page's entries, its resources, the content's
// lines and each image dictionary in its order, for one format of each kind
// of colour space.
TEST_F(CanvasPage, ObjectsAndContentOfAPage) {
    struct Case {
        Kind kind;
        const char* procSet;
        std::vector<std::string> imageKeys;
        const char* colorSpace; // as written; "" for a lookup array
    };
    const Case cases[] = {
        {Kind::Binary, "ImageB",
         {"Type", "Subtype", "Name", "Width", "Height", "BitsPerComponent", "ColorSpace", "Decode", "Filter"},
         "/DeviceGray"},
        {Kind::Gray4, "ImageB",
         {"Type", "Subtype", "Name", "Width", "Height", "BitsPerComponent", "ColorSpace", "Filter"},
         "/DeviceGray"},
        {Kind::Index4, "ImageI",
         {"Type", "Subtype", "Name", "Width", "Height", "BitsPerComponent", "ColorSpace", "Filter"}, ""},
        {Kind::CMYK, "ImageC",
         {"Type", "Subtype", "Name", "Width", "Height", "BitsPerComponent", "ColorSpace", "Filter"},
         "/DeviceCMYK"},
    };
    for (const Case& c : cases) {
        auto document = newDocument();
        Filled filled = filledCanvas(c.kind, *document, 1000, 1500, 300, rng);
        SCOPED_TRACE(filled.canvas->colorSpaceName());
        IPdfDict* page = writeCanvasPage(*filled.canvas, *document);
        ASSERT_EQ(document->pages.size(), 1u);
        EXPECT_EQ(document->pages.back(), page);
        EXPECT_EQ(dictionaryKeys(*page), (std::vector<std::string>{"Type", "Resources", "MediaBox", "Parent", "Contents"}));
        EXPECT_EQ(objectText(page->get("MediaBox")), "[ 0 0 240 360 ]");
        auto* resources = dynamic_cast<PdfDict*>(page->get("Resources"));
        ASSERT_NE(resources, nullptr);
        EXPECT_EQ(dictionaryKeys(*resources), (std::vector<std::string>{"XObject", "ProcSet"}));
        auto* procSet = dynamic_cast<IPdfArray*>(resources->get("ProcSet"));
        ASSERT_NE(procSet, nullptr);
        EXPECT_EQ(objectText(procSet->at(0)) + " " + objectText(procSet->at(1)), std::string("/PDF /") + c.procSet);
        EXPECT_EQ(streamBody(dynamic_cast<IPdfStream*>(page->get("Contents"))), "q\n240 0 0 360 0 0 cm\n/I-0 Do\nQ\n");

        IPdfStream* image = imageNamed(page, "I-0");
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(dictionaryKeys(*image), c.imageKeys);
        EXPECT_EQ(objectText(image->get("Type")) + objectText(image->get("Subtype")) + objectText(image->get("Name")),
                  "/XObject/Image/I-0");
        EXPECT_EQ(objectText(image->get("Width")) + " " + objectText(image->get("Height")), "1000 1500");
        EXPECT_EQ(objectText(image->get("BitsPerComponent")), std::to_string(filled.canvas->bitsPerComponent()));
        EXPECT_EQ(objectText(image->get("Filter")), "/FlateDecode");
        if (*c.colorSpace) {
            EXPECT_EQ(objectText(image->get("ColorSpace")), c.colorSpace);
        }
        if (c.kind == Kind::Binary) {
            EXPECT_EQ(objectText(image->get("Decode")), "[ 1 0 ]");
        }
        EXPECT_EQ(imageBytes(image), std::string(filled.picture.bytes.begin(), filled.picture.bytes.end()));
    }
}

// A palette's lookup: the high byte of each component, 16 entries for the
// 4-bit format and 256 for the 8-bit one; each strip has its own.
TEST_F(CanvasPage, PalettesBecomeLookupsOfTheirHighBytes) {
    for (const Kind kind : {Kind::Index4, Kind::Index}) {
        auto document = newDocument();
        document->canvasSettings->stripByteLimit = 102400;
        auto canvas = makeCanvas(kind, *document, 800, 300); // 2 strips for the 8-bit format
        const int entries = kind == Kind::Index ? 256 : 16;
        std::string expected;
        auto fill = [&](auto& palette) {
            for (int i = 0; i < entries; ++i) {
                const uint16_t r = i == 0 ? 0xFFFF : i == 1 ? 0x00FF : static_cast<uint16_t>(i * 0x0101);
                palette[static_cast<size_t>(i)] = PaletteEntry{r, static_cast<uint16_t>(0x8000 + i), 0x1234};
                expected += std::string{static_cast<char>(r >> 8), static_cast<char>((0x8000 + i) >> 8), '\x12'};
            }
        };
        if (kind == Kind::Index)
            fill(dynamic_cast<TSYCanvasIndex&>(*canvas).palette);
        else
            fill(dynamic_cast<TSYCanvasIndex4&>(*canvas).palette);
        EXPECT_EQ(static_cast<uint8_t>(expected[0]), 255); // 0xFFFF
        EXPECT_EQ(static_cast<uint8_t>(expected[3]), 0);   // 0x00FF
        canvas->xResolution = canvas->yResolution = 72;
        IPdfDict* page = writeCanvasPage(*canvas, *document);
        const int strips = kind == Kind::Index ? 3 : 1;
        std::vector<const PdfObject*> tables;
        for (int i = 0; i < strips; ++i) {
            IPdfStream* image = imageNamed(page, "I-" + std::to_string(i));
            ASSERT_NE(image, nullptr);
            auto* space = dynamic_cast<PdfArray*>(image->get("ColorSpace"));
            ASSERT_NE(space, nullptr);
            ASSERT_EQ(space->size(), 4u);
            EXPECT_EQ(objectText(space->at(0)) + objectText(space->at(1)) + " " + objectText(space->at(2)),
                      "/Indexed/DeviceRGB " + std::to_string(entries - 1));
            auto* table = dynamic_cast<IPdfStream*>(space->at(3));
            ASSERT_NE(table, nullptr);
            EXPECT_EQ(table->size(), static_cast<std::streamoff>(expected.size()));
            EXPECT_EQ(streamBody(table), expected);
            EXPECT_TRUE(table->empty()); // no entries of its own
            tables.push_back(table);
        }
        EXPECT_EQ(std::set<const PdfObject*>(tables.begin(), tables.end()).size(), tables.size());
    }
}

// Page sizes: whole units, the fit to 14400 units with its note, a MediaBox
// that never cuts the image, a page of at least one unit, and the default
// resolution for one the input did not give.
TEST_F(CanvasPage, PageSizeFollowsPixelsAndResolution) {
    struct Case {
        int32_t w, h;
        float xr, yr;
        float defaultResolution;
        const char* mediaBox;
        const char* cm;
        bool note;
    };
    const Case cases[] = {
        {1000, 1500, 300, 300, 300, "[ 0 0 240 360 ]", "240 0 0 360 0 0 cm", false},
        {1001, 1500, 300, 300, 300, "[ 0 0 240.24 360 ]", "240.24 0 0 360 0 0 cm", false},
        {20000, 100, 72, 72, 300, "[ 0 0 14400 72 ]", "14400 0 0 72 0 0 cm", true},
        {100, 40000, 72, 144, 300, "[ 0 0 72 14400 ]", "72 0 0 14400 0 0 cm", true},
        {2, 2, 300, 300, 300, "[ 0 0 1 1 ]", "0.48 0 0 0.48 0 0 cm", false},
        {600, 300, 0, 150, 300, "[ 0 0 144 144 ]", "144 0 0 144 0 0 cm", false},
        {600, 300, 0, 0, 150, "[ 0 0 288 144 ]", "288 0 0 144 0 0 cm", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.xr));
        auto document = newDocument();
        document->canvasSettings->defaultResolution = c.defaultResolution;
        TSYCanvasBinary canvas(*document, c.w, c.h);
        canvas.xResolution = c.xr;
        canvas.yResolution = c.yr;
        IPdfDict* page = writeCanvasPage(canvas, *document);
        EXPECT_EQ(objectText(page->get("MediaBox")), c.mediaBox);
        EXPECT_EQ(streamBody(dynamic_cast<IPdfStream*>(page->get("Contents"))),
                  std::string("q\n") + c.cm + "\n/I-0 Do\nQ\n");
        EXPECT_EQ(canvas.text, c.note ? "Scaling down image to fit maximum PDF page size" : "");
        EXPECT_NE(canvas.xResolution, 0.0f);
        EXPECT_NE(canvas.yResolution, 0.0f);
        const std::string file = path("size.pdf");
        writeDocument(*document, file);
        expectQpdfClean(file);
    }
}

// A page image at the default limit: an RGB image of 36,000,000 bytes
// in two strips of 1500 rows, the top one drawn 1500 rows up, named I-0 and
// I-1; uncompressed, each body is its rows byte for byte.
TEST_F(CanvasPage, TheDefaultLimitSplitsALargeImageInTwo) {
    settings.compress = false;
    TSYCanvasRGB canvas(*doc, 4000, 3000);
    canvas.xResolution = canvas.yResolution = 1000;
    const std::string row(12000, 'r');
    for (int y = 0; y < 3000; ++y) {
        const char mark = static_cast<char>(y % 251);
        canvas.rowStore->write(&mark, 1);
        canvas.rowStore->write(row.data() + 1, 11999);
    }
    IPdfDict* page = writeCanvasPage(canvas, *doc);
    EXPECT_EQ(streamBody(dynamic_cast<IPdfStream*>(page->get("Contents"))),
              "q\n288 0 0 108 0 108 cm\n/I-0 Do\nQ\nq\n288 0 0 108 0 0 cm\n/I-1 Do\nQ\n");
    for (int i = 0; i < 2; ++i) {
        IPdfStream* image = imageNamed(page, "I-" + std::to_string(i));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->get("Filter"), nullptr);
        EXPECT_EQ(objectText(image->get("Height")), "1500");
        const std::string body = streamBody(image);
        ASSERT_EQ(body.size(), 18000000u);
        for (int y = 0; y < 1500; y += 149)
            EXPECT_EQ(body.substr(static_cast<size_t>(y) * 12000, 12000),
                      static_cast<char>((1500 * i + y) % 251) + row.substr(1));
    }
    EXPECT_EQ(settings.imageCounter, 2);
}

// Orientation: the automatic modes turn only the shape they name, by the
// sign they name, judged by the physical size (with the default resolution
// for one not given); any other mode turns by the fixed angle.
TEST_F(CanvasPage, OrientationTurnsTheShapeTheModeNames) {
    struct Case {
        int8_t mode;
        int32_t angle;
        int32_t w, h;
        float xr, yr;
        int turn; // the turn expected, 0 for none
    };
    const Case cases[] = {
        {0, 0, 30, 20, 72, 72, 90},    {1, 0, 30, 20, 72, 72, -90},  {0, 0, 20, 30, 72, 72, 0},
        {2, 0, 20, 30, 72, 72, 90},    {3, 0, 20, 30, 72, 72, -90},  {2, 0, 30, 20, 72, 72, 0},
        {0, 0, 20, 20, 72, 72, 0},     {2, 0, 20, 20, 72, 72, 0},    // equal sides: never
        {2, 0, 60, 30, 10, 1, 90},     {0, 0, 60, 30, 10, 1, 0},     // wide in pixels, 6 x 30 inches
        {0, 0, 20, 30, 0, 72, 0},      // a resolution of 0 counts as the default, not as infinity
        {4, 180, 20, 30, 72, 72, 180}, {4, -90, 20, 30, 72, 72, -90}, {4, 0, 30, 20, 72, 72, 0},
        {9, 90, 30, 20, 72, 72, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " angle " + std::to_string(c.angle) + " " +
                     std::to_string(c.w) + "x" + std::to_string(c.h));
        auto document = newDocument();
        document->canvasSettings->orientationMode = c.mode;
        document->canvasSettings->angle = c.angle;
        document->canvasSettings->defaultResolution = 72;
        Filled filled = filledCanvas(Kind::RGB, *document, c.w, c.h, 72, rng);
        filled.canvas->xResolution = c.xr;
        filled.canvas->yResolution = c.yr;
        writeCanvasPage(*filled.canvas, *document);
        const Picture expect = referenceTurn(filled.picture, c.turn);
        EXPECT_EQ(filled.canvas->width, expect.w);
        EXPECT_EQ(readRows(*filled.canvas).bytes, expect.bytes);
    }
}

// What is refused before the document changes: no page, no object, no name
// used, and the canvas's rows as they were.
TEST_F(CanvasPage, RefusedCanvasesLeaveTheDocumentAlone) {
    // Claims a palette without having one the writer knows.
    class OddIndexed : public TSYCanvasBase {
    public:
        explicit OddIndexed(tmpstreambase& s) : TSYCanvasBase(s, 4, 4, 8) {}
        std::unique_ptr<TSYCanvasBase> thumbnail() override { return nullptr; }
        const char* colorSpaceName() const override { return "Indexed"; }
        const char* procSetName() const override { return "ImageI"; }
    };
    struct Case {
        std::function<std::unique_ptr<TSYCanvasBase>(PdfBase&)> make;
        std::function<void(TSYPdfCanvasSettings&)> set;
        const char* message;
    };
    auto rgb = [](int32_t w, int32_t h, float xr, float yr) {
        return [=](PdfBase& d) -> std::unique_ptr<TSYCanvasBase> {
            auto c = std::make_unique<TSYCanvasRGB>(d, w, h);
            c->xResolution = xr;
            c->yResolution = yr;
            return c;
        };
    };
    auto none = [](TSYPdfCanvasSettings&) {};
    const Case cases[] = {
        {rgb(0, 0, 72, 72), none, "image of 0 x 0 pixels has no page"},
        {rgb(5, 0, 72, 72), none, "image of 5 x 0 pixels has no page"},
        {rgb(5, 5, NAN, 72), none, "invalid image resolution"},
        {rgb(5, 5, 72, -72), none, "invalid image resolution"},
        {rgb(5, 5, INFINITY, 72), none, "invalid image resolution"},
        {rgb(5, 5, 0, 72), [](auto& s) { s.defaultResolution = 0; }, "invalid image resolution"},
        {rgb(5, 5, 1e-30f, 1e30f), none, "image resolution gives a page of no size"},
        {rgb(5, 5, 72, 72), [](auto& s) { s.angle = 45; }, "invalid angle specified for rotation, must be 0 or a multiple of 90"},
        {[](PdfBase& d) -> std::unique_ptr<TSYCanvasBase> {
             auto c = std::make_unique<TSYCanvasIndex4>(d, 30, 20);
             c->xResolution = c->yResolution = 72;
             return c;
         },
         [](auto& s) { s.orientationMode = 0; }, "rotate feature not implemented for Indexed color space"},
        {[](PdfBase& d) -> std::unique_ptr<TSYCanvasBase> {
             auto c = std::make_unique<OddIndexed>(d);
             c->xResolution = c->yResolution = 72;
             return c;
         },
         none, "problem converting indexed TIFF file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto document = newDocument();
        c.set(*document->canvasSettings);
        auto canvas = c.make(*document);
        Picture p = randomPicture(canvas->width, canvas->height, canvas->bitsPerPixel, rng);
        writeRows(*canvas, p);
        const size_t objects = document->objects.size();
        try {
            writeCanvasPage(*canvas, *document);
            ADD_FAILURE() << "no error";
        } catch (const ECanvasError& e) {
            EXPECT_EQ(e.message, c.message);
            EXPECT_EQ(e.code, 1000);
        }
        EXPECT_TRUE(document->pages.empty());
        EXPECT_EQ(document->objects.size(), objects);
        EXPECT_EQ(document->canvasSettings->imageCounter, 0);
        EXPECT_EQ(readRows(*canvas).bytes, p.bytes);
    }
}

// Mode 4 with angle 0 never asks the canvas to turn, so a format that
// cannot turn still gets its page.
TEST_F(CanvasPage, NoTurnAskedOfAFormatThatCannotTurn) {
    for (const Kind kind : {Kind::Gray4, Kind::Index4}) {
        auto document = newDocument();
        Filled filled = filledCanvas(kind, *document, 30, 20, 72, rng);
        EXPECT_NE(writeCanvasPage(*filled.canvas, *document), nullptr);
    }
}

// Images are named from the prefix and the document's counter, which goes on
// over every page; an image mask paints the set bits in the fill colour and
// names no colour space, as PDF wants of a mask.
TEST_F(CanvasPage, NamesCountOnAndMasksTakeNoColourSpace) {
    Filled first = filledCanvas(Kind::Binary, *doc, 37, 23, 72, rng);
    IPdfDict* one = writeCanvasPage(*first.canvas, *doc);
    settings.imageNamePrefix = "Img";
    settings.imageMask = true;
    Filled second = filledCanvas(Kind::Binary, *doc, 37, 23, 72, rng);
    IPdfDict* two = writeCanvasPage(*second.canvas, *doc);
    ASSERT_NE(imageNamed(one, "I-0"), nullptr);
    IPdfStream* mask = imageNamed(two, "Img1");
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(dictionaryKeys(*mask), (std::vector<std::string>{"Type", "Subtype", "Name", "Width", "Height",
                                                       "BitsPerComponent", "Decode", "ImageMask", "Filter"}));
    EXPECT_EQ(objectText(mask->get("ImageMask")), "true");
    EXPECT_EQ(settings.imageCounter, 2);

    const std::string file = path("mask.pdf");
    writeDocument(*doc, file);
    expectQpdfClean(file);
    const std::vector<PdfImageEntry> images = pdfImages(file);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[1].type, "stencil");
    const RenderedPage page = renderPage(file, 2, 72);
    ASSERT_EQ(page.width, 37);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            ASSERT_EQ(*page.at(x, y), second.picture.pixel(x, y) ? 0 : 255) << x << "," << y;
}

// A row store that lacks rows reads as zeros: the image still has its
// declared size, and the file is clean.
TEST_F(CanvasPage, MissingRowsReadAsZero) {
    for (const bool compress : {true, false}) {
        auto document = newDocument();
        document->canvasSettings->compress = compress;
        TSYCanvasGray8 canvas(*document, 40, 30);
        canvas.xResolution = canvas.yResolution = 72;
        const std::string half(600, '\x7f');
        canvas.rowStore->write(half.data(), static_cast<std::streamsize>(half.size()));
        IPdfDict* page = writeCanvasPage(canvas, *document);
        EXPECT_EQ(imageBytes(imageNamed(page, "I-0")), half + std::string(600, '\0'));
        const std::string file = path("short.pdf");
        writeDocument(*document, file);
        expectQpdfClean(file);
    }
}

// With thumbnails on the page ends with its /Thumb and the Catalog shows
// thumbnails; switched off again, the next page gets none.
TEST_F(CanvasPage, ThumbnailsFollowTheSwitch) {
    settings.addThumbnail = true;
    Filled first = filledCanvas(Kind::Gray8, *doc, 510, 660, 60, rng);
    IPdfDict* one = writeCanvasPage(*first.canvas, *doc);
    EXPECT_EQ(dictionaryKeys(*one).back(), "Thumb");
    EXPECT_EQ(objectText(doc->catalog->get("PageMode")), "/UseThumbs");
    settings.addThumbnail = false;
    Filled second = filledCanvas(Kind::Gray8, *doc, 510, 660, 60, rng);
    IPdfDict* two = writeCanvasPage(*second.canvas, *doc);
    EXPECT_EQ(two->get("Thumb"), nullptr);
    const std::string file = path("thumbs.pdf");
    writeDocument(*doc, file);
    expectQpdfClean(file);
}

// A failure while the strips are written leaves the page with the strips
// drawn so far and nothing that names the failing strip.
TEST_F(CanvasPage, AFailingStripLeavesAPageThatDrawsOnlyFinishedStrips) {
    settings.flateLevel = 42; // zlib refuses it
    Filled filled = filledCanvas(Kind::Gray8, *doc, 40, 30, 72, rng);
    try {
        writeCanvasPage(*filled.canvas, *doc);
        ADD_FAILURE() << "no error";
    } catch (const EFilterError& e) {
        EXPECT_EQ(e.code, 2500);
    }
    ASSERT_EQ(doc->pages.size(), 1u);
    IPdfDict* page = doc->pages.back();
    EXPECT_EQ(streamBody(dynamic_cast<IPdfStream*>(page->get("Contents"))), "");
    EXPECT_EQ(imageNamed(page, "I-0"), nullptr);
    const std::string file = path("failed.pdf");
    writeDocument(*doc, file);
    expectQpdfClean(file);
}

} // namespace
