// Turning canvases: every turning format and shape against a reference turn
// computed pixel by pixel, with the turn memory so small that bands, strips
// and the spill stream all come into play; failures leave the canvas whole.
#include "rastermodel.h"

#include "foundation/exception.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace tsylib;
using namespace rastertest;

namespace {

// Turns canvases of each turning format and compares size, resolutions, palette and row bytes with
// referenceTurn or with values written out by hand. The usual path is to fill a fresh canvas, set
// turnMemory before rotate, and read the rows back. Tests that also count the store's streams
// expect exactly one afterwards, the canvas's own, so a leaked working stream shows up. Two tests
// provoke an exception and check that the canvas still holds what it had before.
struct Shape {
    int32_t w, h;
};

// Widths and heights around byte and strip boundaries, thin and empty ones.
const Shape shapes[] = {{1, 1}, {2, 1}, {1, 9}, {10, 3}, {8, 8}, {13, 17}, {17, 13}, {64, 9},
                        {9, 64}, {33, 70}, {70, 33}, {0, 5}, {5, 0}, {1, 1000}, {1000, 1}};
// Default (one band), small enough for several bands of whole rows, and
// smaller than one new row.
const int64_t memories[] = {TSYCanvasBase::defaultTurnMemory, 600, 64, 2};

TEST(Rotate, EveryFormatShapeAndAngleMatchesTheReferenceTurn) {
    // A fixed seed, so a failing combination fails again with the same pixels.
    std::mt19937_64 rng(11);
    // One store serves all combinations, so a stream left behind by one turn would spoil the count
    // in the same pass.
    tmpstreambase store(64, 4, 8, 0);
    for (const FormatInfo& f : allFormats()) {
        if (!f.turns)
            continue;
        for (const Shape& s : shapes)
            for (int64_t memory : memories)
                for (int angle : {90, 180, 270, 0, -90, 450}) {
                    SCOPED_TRACE(std::string(f.name) + " " + std::to_string(s.w) + "x" + std::to_string(s.h) +
                                 " memory " + std::to_string(memory) + " angle " + std::to_string(angle));
                    const Picture p = randomPicture(s.w, s.h, f.bits, rng);
                    auto c = makeCanvas(f.kind, store, s.w, s.h);
                    // Has to be set before rotate. For the 33x70 RGB shape a quarter turn makes
                    // rows of 210 bytes: 600 holds two of them, while 64 and 2 hold less than one.
                    c->turnMemory = memory;
                    writeRows(*c, p);
                    c->rotate(angle);
                    const Picture expect = referenceTurn(p, angle);
                    ASSERT_EQ(c->width, expect.w);
                    ASSERT_EQ(c->height, expect.h);
                    // readRows takes only as many bytes as the size calls for, so surplus bytes at
                    // the end would go unseen without this check.
                    ASSERT_EQ(c->rowStore->size(), static_cast<std::streamoff>(expect.bytes.size()));
                    ASSERT_EQ(readRows(*c).bytes, expect.bytes);
                    ASSERT_EQ(store.streamCount(), 1u); // the old rows and the working streams are gone
                }
    }
}

// The expected bytes are written out by hand, which fixes the direction of a quarter turn without
// relying on referenceTurn.
TEST(Rotate, TwoPixelRgbCanvas) {
    tmpstreambase store(64, 4, 8, 0);
    const std::vector<uint8_t> p0 = {1, 2, 3}, p1 = {4, 5, 6};
    struct Case {
        int angle;
        int32_t w, h;
        std::vector<uint8_t> rows;
    };
    const Case cases[] = {
        {90, 1, 2, {4, 5, 6, 1, 2, 3}},
        {270, 1, 2, {1, 2, 3, 4, 5, 6}},
        {180, 2, 1, {4, 5, 6, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        TSYCanvasRGB canvas(store, 2, 1);
        canvas.rowStore->write("\x01\x02\x03\x04\x05\x06", 6);
        // Kept for its address alone: it is compared after the turn and never read through, since
        // the turned rows live in another stream.
        const tmpstream* old = canvas.rowStore.get();
        canvas.rotate(c.angle);
        EXPECT_EQ(canvas.width, c.w) << c.angle;
        EXPECT_EQ(canvas.height, c.h) << c.angle;
        EXPECT_EQ(readRows(canvas).bytes, c.rows) << c.angle;
        EXPECT_NE(canvas.rowStore.get(), old);
    }
}

TEST(Rotate, BinaryRowsOfTenPixels) {
    tmpstreambase store(64, 4, 8, 0);
    std::mt19937_64 rng(5);
    Picture p = randomPicture(10, 3, 1, rng);
    for (int64_t y = 0; y < 3; ++y)
        p.bytes[static_cast<size_t>(y * 2 + 1)] |= 0x3F; // pixels past the last one set: they must not show
    TSYCanvasBinary canvas(store, 10, 3);
    writeRows(canvas, p);
    canvas.rotate(90);
    ASSERT_EQ(canvas.width, 3);
    ASSERT_EQ(canvas.height, 10);
    ASSERT_EQ(canvas.rowBytes(), 1);
    const Picture q = readRows(canvas);
    for (int64_t i = 0; i < 10; ++i) {
        // New row i is old column 9 - i read downwards, with old row j at bit 7 - j. Row 0 thus
        // takes column 9 from rows 0, 1 and 2 into bits 7, 6 and 5. Comparing the whole byte also
        // proves the other five bits are 0.
        uint8_t expect = 0;
        for (int64_t j = 0; j < 3; ++j)
            expect |= static_cast<uint8_t>(p.pixel(9 - i, j) << (7 - j));
        EXPECT_EQ(q.bytes[static_cast<size_t>(i)], expect) << "new row " << i;
    }

    // A second canvas, because the first one now holds the turned rows.
    TSYCanvasBinary half(store, 10, 3);
    writeRows(half, p);
    half.rotate(180);
    const Picture h = readRows(half);
    for (int64_t y = 0; y < 3; ++y) {
        for (int64_t x = 0; x < 10; ++x)
            EXPECT_EQ(h.pixel(x, y), p.pixel(9 - x, 2 - y));
        // A half turn keeps the 10-pixel width, so the same six bits are unused; a plain reversal
        // of the row's bits would bring the ones set above to the front.
        EXPECT_EQ(h.row(y)[1] & 0x3F, 0) << "row " << y;
    }
}

TEST(Rotate, QuarterTurnsBackAndForthGiveTheRowsBack) {
    tmpstreambase store(2048, 16, 48, 0);
    std::mt19937_64 rng(17);
    // 1728 pixels fill exactly 216 bytes, so no unused bits exist that the first turn would clear,
    // and the bytes can be compared whole.
    const Picture p = randomPicture(1728, 300, 1, rng);
    // A turned row of 300 pixels takes 38 bytes, so 5000 bytes hold 131 of the 1728 new rows and
    // the turn cannot be done in one go.
    for (int64_t memory : {TSYCanvasBase::defaultTurnMemory, int64_t{5000}}) {
        TSYCanvasBinary canvas(store, 1728, 300);
        canvas.turnMemory = memory;
        canvas.xResolution = 204;
        canvas.yResolution = 196;
        writeRows(canvas, p);
        canvas.rotate(90);
        // Checked between the turns: if rotate never exchanged the resolutions, the checks after
        // the second turn would still pass.
        EXPECT_EQ(canvas.xResolution, 196.0f);
        canvas.rotate(270);
        EXPECT_EQ(canvas.width, 1728);
        EXPECT_EQ(canvas.height, 300);
        EXPECT_EQ(canvas.xResolution, 204.0f);
        EXPECT_EQ(canvas.yResolution, 196.0f);
        EXPECT_EQ(readRows(canvas).bytes, p.bytes);
    }
}

TEST(Rotate, QuarterTurnsExchangeTheResolutions) {
    tmpstreambase store(64, 4, 8, 0);
    for (int angle : {90, 270, -90}) {
        // No rows are written, as only the size, the resolutions and the text matter here.
        TSYCanvasGray8 canvas(store, 300, 600);
        canvas.xResolution = 200;
        canvas.yResolution = 100;
        canvas.text = "note";
        canvas.rotate(angle);
        EXPECT_EQ(canvas.width, 600);
        EXPECT_EQ(canvas.height, 300);
        EXPECT_EQ(canvas.xResolution, 100.0f);
        EXPECT_EQ(canvas.yResolution, 200.0f);
        EXPECT_EQ(canvas.text, "note");
    }
    TSYCanvasGray8 canvas(store, 300, 600);
    canvas.xResolution = 200;
    // A half turn keeps the axes, so the horizontal resolution has to stay where it is.
    canvas.rotate(180);
    EXPECT_EQ(canvas.xResolution, 200.0f);
}

TEST(Rotate, PaletteStaysWithTheTurnedCanvas) {
    tmpstreambase store(64, 4, 8, 0);
    TSYCanvasIndex canvas(store, 3, 2);
    canvas.palette[7] = PaletteEntry{0xFF00, 0x1200, 0x3400};
    canvas.rowStore->write("\x07\x01\x02\x03\x04\x05", 6);
    canvas.rotate(90);
    EXPECT_EQ(canvas.palette[7].red, 0xFF00);
    // The rows 7 1 2 and 3 4 5 are read by columns from the right: 2 5, 1 4, 7 3. The bytes are
    // still palette indexes, so entry 7 must keep its colour for them to mean the same.
    EXPECT_EQ(readRows(canvas).bytes, std::vector<uint8_t>({2, 5, 1, 4, 7, 3}));
}

// Only multiples of 90: every turning format refuses the rest, 8-bit gray included.
TEST(Rotate, OtherAnglesAreRefusedAndChangeNothing) {
    tmpstreambase store(64, 4, 8, 0);
    std::mt19937_64 rng(2);
    for (const FormatInfo& f : allFormats()) {
        if (!f.turns)
            continue;
        // Includes neighbours of valid angles, such as 359 and 91, and both ends of the int32_t
        // range; INT32_MIN has no positive counterpart, so arithmetic that negates the angle would
        // overflow.
        for (int angle : {45, 1, -30, 359, 91, INT32_MAX, INT32_MIN}) {
            SCOPED_TRACE(std::string(f.name) + " " + std::to_string(angle));
            const Picture p = randomPicture(5, 4, f.bits, rng);
            auto c = makeCanvas(f.kind, store, 5, 4);
            writeRows(*c, p);
            c->xResolution = 300;
            const tmpstream* rows = c->rowStore.get();
            try {
                c->rotate(angle);
                // Reached only when rotate returns normally; the checks below still run and show
                // what it changed.
                ADD_FAILURE() << "accepted";
            } catch (const ECanvasError& e) {
                EXPECT_EQ(e.message, "invalid angle specified for rotation, must be 0 or a multiple of 90");
                EXPECT_EQ(e.code, 1000);
            }
            // The same stream object, not just equal bytes: the refusal must come before the rows
            // are replaced.
            EXPECT_EQ(c->rowStore.get(), rows);
            EXPECT_EQ(c->width, 5);
            EXPECT_EQ(c->xResolution, 300.0f);
            EXPECT_EQ(readRows(*c).bytes, p.bytes);
            EXPECT_EQ(store.streamCount(), 1u);
        }
    }
}

TEST(Rotate, CanvasWithoutRowsTurns) {
    tmpstreambase store(64, 4, 8, 0);
    for (int angle : {90, 270, 180, 0}) {
        TSYCanvasRGB canvas(store, 7, 0);
        canvas.rotate(angle);
        // With 7 columns and no rows, a quarter turn gives 7 rows of no pixels, so the size
        // changes while the store stays empty.
        const bool quarter = angle == 90 || angle == 270;
        EXPECT_EQ(canvas.width, quarter ? 0 : 7);
        EXPECT_EQ(canvas.height, quarter ? 7 : 0);
        EXPECT_EQ(canvas.rowStore->size(), 0);
    }
}

// The rows were written by a creator that stopped short: the missing bytes turn as 0.
TEST(Rotate, ShortRowStoreTurnsAsZeros) {
    tmpstreambase store(64, 4, 8, 0);
    for (int angle : {90, 180, 270}) {
        TSYCanvasGray8 canvas(store, 4, 3);
        canvas.rowStore->write("\x01\x02\x03\x04\x05", 5);
        // A new row has 3 bytes after a quarter turn and 4 after a half turn, so this holds just
        // one row at a time, and some rows lie wholly in the missing part.
        canvas.turnMemory = 4;
        canvas.rotate(angle);
        Picture p(4, 3, 8);
        // The 5 bytes written, filled up with zeros to the full 4 * 3 = 12.
        p.bytes = {1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(readRows(canvas).bytes, referenceTurn(p, angle).bytes) << angle;
    }
}

// A full disk during the turn: the error passes, the canvas keeps its rows and
// the working streams are gone.
TEST(Rotate, StoreFailureLeavesTheCanvasWhole) {
    std::mt19937_64 rng(8);
    for (int64_t memory : {TSYCanvasBase::defaultTurnMemory, int64_t{500}}) {
        for (int angle : {90, 180, 270, 0}) {
            SCOPED_TRACE(std::to_string(memory) + " " + std::to_string(angle));
            // A new store for each pass, so the file check below cannot be satisfied by a file
            // from an earlier one.
            tmpstreambase store(64, 4, 8, 0);
            TSYCanvasRGB canvas(store, 40, 30);
            canvas.turnMemory = memory;
            const Picture p = randomPicture(40, 30, 24, rng);
            writeRows(canvas, p);
            canvas.rowStore->flush(); // every row in the file before the disk fills
            ASSERT_TRUE(store.isFileCreated());
            {
                // Lives only in this block, so the reads and the second turn further down run
                // without the limit.
                tsytest::FileSizeLimit limit(1);
                // Without an active limit the turn would simply succeed and the failure would
                // point at rotate instead of the test's setup.
                ASSERT_TRUE(limit.active());
                try {
                    canvas.rotate(angle);
                    ADD_FAILURE() << "turned on a full disk";
                } catch (const EStoreError& e) {
                    EXPECT_NE(e.message.find("Could not write temporary file"), std::string::npos) << e.message;
                }
            }
            EXPECT_EQ(canvas.width, 40);
            EXPECT_EQ(canvas.height, 30);
            EXPECT_EQ(store.streamCount(), 1u);
            EXPECT_EQ(readRows(canvas).bytes, p.bytes);
            // Turns the same canvas once more, now with room to write, to show that the failed
            // attempt left it usable and not merely readable.
            canvas.rotate(angle);
            EXPECT_EQ(readRows(canvas).bytes, referenceTurn(p, angle).bytes);
        }
    }
}

} // namespace
