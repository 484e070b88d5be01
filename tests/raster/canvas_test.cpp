// The canvas itself: formats, sizes and the pixel cap, row stores changing
// hands, and row access.
#include "rastermodel.h"

#include "foundation/exception.h"
#include "pdf/pdfbase.h"

#include <gtest/gtest.h>

using namespace tsylib;
using namespace rastertest;

namespace {

// Every store here has 256-byte windows, so rows reach its file quickly.

TEST(Canvas, FormatsAnswerTheirNamesAndRowSizes) {
    // bytes runs parallel to the widths listed in the loop below, so both must change together.
    struct Row {
        Kind kind;
        int32_t bitsPerComponent;
        const char* colorSpace;
        const char* procSet;
        std::vector<int64_t> bytes; // for widths 0, 1, 8, 9, 17
    };
    // Rows round up to whole bytes: width 9 takes 2 bytes at 1 bit, 5 at 4 bits and 36 for the 4
    // components of CMYK.
    const Row table[] = {
        {Kind::Binary, 1, "DeviceGray", "ImageB", {0, 1, 1, 2, 3}},
        {Kind::Gray4, 4, "DeviceGray", "ImageB", {0, 1, 4, 5, 9}},
        {Kind::Gray8, 8, "DeviceGray", "ImageB", {0, 1, 8, 9, 17}},
        {Kind::Index4, 4, "Indexed", "ImageI", {0, 1, 4, 5, 9}},
        {Kind::Index, 8, "Indexed", "ImageI", {0, 1, 8, 9, 17}},
        {Kind::RGB, 8, "DeviceRGB", "ImageC", {0, 3, 24, 27, 51}},
        {Kind::CMYK, 8, "DeviceCMYK", "ImageC", {0, 4, 32, 36, 68}},
    };
    tmpstreambase store(64, 4, 8, 0);
    for (const Row& r : table) {
        auto c = makeCanvas(r.kind, store);
        SCOPED_TRACE(c->colorSpaceName());
        EXPECT_EQ(c->bitsPerComponent(), r.bitsPerComponent);
        EXPECT_STREQ(c->colorSpaceName(), r.colorSpace);
        EXPECT_STREQ(c->procSetName(), r.procSet);
        const int64_t widths[] = {0, 1, 8, 9, 17};
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(c->bytesForWidth(widths[i]), r.bytes[i]) << "width " << widths[i];
        EXPECT_EQ(c->xResolution, 1.0f);
        EXPECT_EQ(c->yResolution, 1.0f);
        EXPECT_EQ(c->rowStore->size(), 0);
        EXPECT_EQ(c->subCanvas, nullptr);
        EXPECT_TRUE(c->text.empty());
    }
}

TEST(Canvas, NewPalettesAreBlack) {
    tmpstreambase store(64, 4, 8, 0);
    TSYCanvasIndex index(store, 2, 2);
    TSYCanvasIndex4 index4(store, 2, 2);
    EXPECT_EQ(index.palette.size(), 256u);
    EXPECT_EQ(index4.palette.size(), 16u);
    for (const auto& e : index.palette)
        EXPECT_EQ(e.red | e.green | e.blue, 0);
    for (const auto& e : index4.palette)
        EXPECT_EQ(e.red | e.green | e.blue, 0);
}

// Sizes are refused before a row store exists; byte counts are 64-bit.
TEST(Canvas, SizesAreCheckedAgainstThePixelCap) {
    struct Case {
        int32_t w, h;
        const char* error; // null: accepted
    };
    // 32768 x 32768 is exactly 2^30 pixels and one more row passes the cap. INT32_MAX squared
    // would wrap to 1 in 32 bits and be accepted, so the pixel count needs 64 bits. 30000 x 30000
    // is under the cap, yet its 2700000000 bytes do not fit in an int32_t.
    const Case cases[] = {
        {-1, 10, "invalid canvas size -1 x 10"},
        {10, -5, "invalid canvas size 10 x -5"},
        {INT32_MIN, INT32_MIN, "invalid canvas size -2147483648 x -2147483648"},
        {0, 0, nullptr},
        {32768, 32768, nullptr}, // exactly 1 GiB pixels
        {32768, 32769, "image exceeds the pixel limit"},
        {INT32_MAX, INT32_MAX, "image exceeds the pixel limit"},
        {30000, 30000, nullptr},
    };
    tmpstreambase store(64, 4, 8, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        const size_t before = store.streamCount();
        if (!c.error) {
            TSYCanvasRGB canvas(store, c.w, c.h);
            EXPECT_EQ(canvas.imageBytes(), int64_t{c.w} * c.h * 3);
            EXPECT_EQ(store.streamCount(), before + 1);
            continue;
        }
        try {
            TSYCanvasRGB canvas(store, c.w, c.h);
            ADD_FAILURE() << "accepted";
        } catch (const ECanvasError& e) {
            EXPECT_EQ(e.message, c.error);
            EXPECT_EQ(e.code, 1000);
        }
        // A refused constructor must not leave a stream behind.
        EXPECT_EQ(store.streamCount(), before);

        // setSize refuses the same sizes and leaves the canvas as it was.
        TSYCanvasRGB canvas(store, 2, 1);
        canvas.rowStore->write("abcdef", 6);
        // The resolution differs from the default 1 and the store's address is noted, so a setSize
        // that reset either before throwing would show.
        canvas.xResolution = 300;
        tmpstream* rows = canvas.rowStore.get();
        EXPECT_THROW(canvas.setSize(c.w, c.h), ECanvasError);
        EXPECT_EQ(canvas.width, 2);
        EXPECT_EQ(canvas.height, 1);
        EXPECT_EQ(canvas.xResolution, 300.0f);
        EXPECT_EQ(canvas.rowStore.get(), rows);
    }
}

TEST(Canvas, PixelCapIsASetting) {
    tmpstreambase store(64, 4, 8, 0);
    TSYCanvasGray8 canvas(store);
    // The cap itself is allowed: 10 x 10 makes 100, while 10 x 11 makes 110 and throws.
    canvas.maxPixels = 100;
    EXPECT_NO_THROW(canvas.setSize(10, 10));
    EXPECT_THROW(canvas.setSize(10, 11), ECanvasError);
    canvas.maxPixels = int64_t(1) << 40;
    // 2^20 by 2^19 is 2^39 pixels, under the new cap of 2^40; at one byte a pixel the byte count
    // is the same.
    EXPECT_NO_THROW(canvas.setSize(1 << 20, 1 << 19));
    EXPECT_EQ(canvas.imageBytes(), int64_t(1) << 39);
}

TEST(Canvas, SetSizeKeepsTheRowsHandedBackAndResetsResolution) {
    tmpstreambase store(64, 4, 8, 0);
    TSYCanvasGray8 canvas(store, 4, 2);
    canvas.rowStore->write("abcdefgh", 8);
    canvas.xResolution = 300;
    canvas.yResolution = 200;
    // Moving the canvas's own store into the call hands the rows back. Both shapes hold 8 bytes,
    // so two rows of four are read again as four rows of two.
    canvas.setSize(2, 4, std::move(canvas.rowStore));
    EXPECT_EQ(canvas.xResolution, 1.0f);
    EXPECT_EQ(canvas.yResolution, 1.0f);
    EXPECT_EQ(readRows(canvas).bytes, std::vector<uint8_t>({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}));
    EXPECT_EQ(store.streamCount(), 1u);
}

// Every path that replaces a row store deletes the old one and leaves exactly one.
TEST(Canvas, RowStoresChangeHandsWithoutLeaks) {
    // Outlives the block below, so its streams and blocks can be counted after the canvas is gone.
    tmpstreambase store(64, 4, 8, 0);
    {
        TSYCanvasCMYK canvas(store, 100, 3);
        std::vector<char> rows(1200, 'x');
        canvas.rowStore->write(rows.data(), 1200); // spills to the file
        // Kept for comparing addresses only, since the next call deletes this store. The new store
        // has to be created before the old one is freed, or both could get the same address.
        const tmpstream* first = canvas.rowStore.get();

        canvas.setRowStore();
        EXPECT_NE(canvas.rowStore.get(), first);
        EXPECT_EQ(canvas.rowStore->size(), 0);
        EXPECT_EQ(store.streamCount(), 1u);

        auto given = std::make_unique<tmpstream>(store, 3);
        given->write("1234", 4);
        tmpstream* raw = given.get();
        canvas.reset(std::move(given));
        EXPECT_EQ(canvas.rowStore.get(), raw);
        // given registered a second stream; back at 1 means reset deleted the store it replaced.
        EXPECT_EQ(store.streamCount(), 1u);

        canvas.subCanvas = std::make_unique<TSYCanvasGray8>(store, 5, 5);
        EXPECT_EQ(store.streamCount(), 2u);
        // The new size drops the sub-canvas and the old rows, so the one stream left is the store
        // passed in.
        canvas.setSize(4, 4, std::make_unique<tmpstream>(store, 3));
        EXPECT_EQ(canvas.subCanvas, nullptr);
        EXPECT_EQ(canvas.rowStore->size(), 0);
        EXPECT_EQ(store.streamCount(), 1u);

        // Set again so that the destructor has a sub-canvas to release as well as the rows.
        canvas.subCanvas = std::make_unique<TSYCanvasGray8>(store, 5, 5);
    }
    EXPECT_EQ(store.streamCount(), 0u); // the canvas unregistered everything it owned
    for (int32_t b = 0; b < store.blockTable().length(); ++b)
        EXPECT_EQ(store.blockTable().entry(b), -2) << "block " << b;
}

TEST(Canvas, GotoRowPositionsReadersAndChecksTheRange) {
    tmpstreambase store(64, 4, 8, 0);
    TSYCanvasRGB empty(store, 5, 0);
    EXPECT_THROW(empty.gotoRow(0), ECanvasError);

    TSYCanvasRGB canvas(store, 30, 7); // 90-byte rows spread over several windows
    std::mt19937_64 rng(3);
    const Picture p = randomPicture(30, 7, 24, rng);
    writeRows(canvas, p);
    // -1 and 7 lie just outside the valid rows 0 to 6; the two extremes would overflow a 32-bit
    // product with the 90-byte row size.
    for (int32_t row : {-1, 7, INT32_MIN, INT32_MAX}) {
        try {
            canvas.gotoRow(row);
            ADD_FAILURE() << "row " << row;
        } catch (const ECanvasError& e) {
            EXPECT_EQ(e.message, "gotoRow():row out of range");
            EXPECT_EQ(e.code, 1000);
        }
    }
    // Read past the end first: gotoRow still gets the next read going.
    std::vector<char> sink(1000);
    // The rows hold 7 x 90 = 630 bytes, so a read of 1000 must run into the end.
    canvas.rowStore->read(sink.data(), 1000);
    EXPECT_TRUE(canvas.rowStore->eof());
    for (int32_t row : {6, 0, 3, 6, 1}) {
        canvas.gotoRow(row);
        EXPECT_EQ(canvas.rowStore->tellg(), row * 90);
        std::vector<uint8_t> got(90);
        canvas.readBytes(got.data(), 90);
        EXPECT_EQ(got, std::vector<uint8_t>(p.row(row), p.row(row) + 90)) << "row " << row;
    }
}

TEST(Canvas, ReadBytesGivesZerosWhereTheStoreEnds) {
    tmpstreambase store(64, 4, 8, 0);
    TSYCanvasGray8 canvas(store, 4, 3);
    canvas.rowStore->write("abcdef", 6); // a row and a half
    canvas.gotoRow(1);
    // Filled with 0xEE so that a zero afterwards must have been written by readBytes.
    std::vector<uint8_t> got(8, 0xEE);
    canvas.readBytes(got.data(), 8);
    EXPECT_EQ(got, std::vector<uint8_t>({'e', 'f', 0, 0, 0, 0, 0, 0}));
    // Row 2 begins at byte 8, past the 6 stored; it is still a valid row because the range comes
    // from the height.
    canvas.gotoRow(2);
    canvas.readBytes(got.data(), 4);
    EXPECT_EQ(got[0], 0);
    // After reads past the end, rewind must make the store readable again.
    canvas.rewind();
    canvas.readBytes(got.data(), 2);
    EXPECT_EQ(got[0], 'a');
}

TEST(Canvas, FourBitFormatsCannotTurn) {
    tmpstreambase store(64, 4, 8, 0);
    struct Case {
        Kind kind;
        const char* message;
    };
    for (const Case& c : {Case{Kind::Gray4, "rotate feature not implemented for DeviceGray color space"},
                          Case{Kind::Index4, "rotate feature not implemented for Indexed color space"}}) {
        auto canvas = makeCanvas(c.kind, store, 3, 2);
        // 3 pixels of 4 bits round up to 2 bytes, so two rows take 4.
        canvas->rowStore->write("\x12\x34\x56\x78", 4);
        canvas->xResolution = 200;
        const tmpstream* rows = canvas->rowStore.get();
        // Angles 0 and 45 give the same message as the rest, so the format is refused before the
        // angle is looked at.
        for (int angle : {0, 90, 180, 270, 45, -90}) {
            try {
                canvas->rotate(angle);
                ADD_FAILURE() << "angle " << angle;
            } catch (const ECanvasError& e) {
                EXPECT_EQ(e.message, c.message);
                EXPECT_EQ(e.code, 1000);
            }
        }
        EXPECT_EQ(canvas->width, 3);
        EXPECT_EQ(canvas->height, 2);
        EXPECT_EQ(canvas->xResolution, 200.0f);
        EXPECT_EQ(canvas->rowStore.get(), rows);
    }
}

// A document is a block store: canvases of the image converters live on it,
// and leave it as they found it.
TEST(Canvas, DocumentServesAsTheBlockStore) {
    PdfBase document(nullptr, 1024, 8, 20, 4);
    // The document may hold streams of its own, so counts are taken relative to this.
    const size_t before = document.streamCount();
    std::mt19937_64 rng(6);
    const Picture p = randomPicture(300, 200, 24, rng);
    {
        TSYCanvasRGB canvas(document, 300, 200);
        canvas.xResolution = canvas.yResolution = 100;
        writeRows(canvas, p);
        canvas.turnMemory = 50000;
        canvas.rotate(90);
        auto thumb = canvas.thumbnail();
        ASSERT_NE(thumb, nullptr);
        EXPECT_EQ(&thumb->store, static_cast<tmpstreambase*>(&document));
        // One stream for the canvas and one for its thumbnail; the rows from before the turn are
        // gone.
        EXPECT_EQ(document.streamCount(), before + 2);
        canvas.rotate(-90);
        EXPECT_EQ(readRows(canvas).bytes, p.bytes);
    }
    EXPECT_EQ(document.streamCount(), before);
}

TEST(Canvas, MissingRowStoreIsAnError) {
    tmpstreambase store(64, 4, 8, 0);
    TSYCanvasGray8 canvas(store, 2, 2);
    // taken keeps the rows alive while the canvas has none; the calls below must throw instead of
    // using the null pointer.
    auto taken = std::move(canvas.rowStore);
    EXPECT_THROW(canvas.rewind(), ECanvasError);
    EXPECT_THROW(canvas.gotoRow(0), ECanvasError);
    EXPECT_THROW(canvas.rotate(90), ECanvasError);
    canvas.setRowStore(std::move(taken));
    // No row was ever written, yet row 1 is within the height of 2, so positioning succeeds.
    EXPECT_NO_THROW(canvas.gotoRow(1));
}

} // namespace
