// Random tables of operations on several canvases of one store, each canvas
// checked against a plain picture: turns by any angle, rows read in any order,
// thumbnails, sizes set with the rows handed back, canvases replaced.
#include "rastermodel.h"

#include "foundation/exception.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace tsylib;
using namespace rastertest;

namespace {

// Runs random operations on several canvases that share one block store and repeats their effect
// on plain in-memory pictures, comparing the two as it goes. A Geometry fixes the block layout,
// the largest side and the number of steps; runTable builds three entries with makeEntry, then
// picks an entry and an operation for each step. The random draws come from one seeded generator,
// so a seed replays the same table. At the end the canvases are destroyed and the store must have
// no block in use.
struct Geometry {
    const char* name;
    int32_t blockSize, blocksPerBuffer, growBlocks;
    int32_t maxSide;          // canvas sides from 0 to this
    std::vector<int64_t> turnMemories;
    int steps;
};

void PrintTo(const Geometry& g, std::ostream* os) {
    *os << g.name;
}

class CanvasModel : public ::testing::TestWithParam<Geometry> {};

// A canvas with what it is expected to hold: its rows in model, its resolutions in xr and yr. An
// operation that changes the canvas must change these too.
struct Entry {
    std::unique_ptr<TSYCanvasBase> canvas;
    FormatInfo format;
    Picture model;
    float xr = 1, yr = 1;
};

Entry makeEntry(tmpstreambase& store, const Geometry& g, std::mt19937_64& rng) {
    const FormatInfo f = allFormats()[rng() % allFormats().size()];
    // Sides include 0 and maxSide: with 40 the remainder of 41 runs from 0 to 40, so empty
    // canvases occur.
    const int32_t w = static_cast<int32_t>(rng() % (g.maxSide + 1));
    const int32_t h = static_cast<int32_t>(rng() % (g.maxSide + 1));
    Entry e{makeCanvas(f.kind, store, w, h), f, randomPicture(w, h, f.bits, rng)};
    setRandomPalette(*e.canvas, rng);
    e.canvas->turnMemory = g.turnMemories[rng() % g.turnMemories.size()];
    e.xr = e.canvas->xResolution = static_cast<float>(1 + rng() % 400);
    e.yr = e.canvas->yResolution = static_cast<float>(1 + rng() % 400);
    writeRows(*e.canvas, e.model);
    return e;
}

void runTable(const Geometry& g, uint64_t seed) {
    std::mt19937_64 rng(seed);
    tmpstreambase store(g.blockSize, g.blocksPerBuffer, g.growBlocks, 0);
    // Declared after the store, so the canvases are destroyed first even when an ASSERT returns
    // early.
    std::vector<Entry> entries;
    for (int i = 0; i < 3; ++i)
        entries.push_back(makeEntry(store, g, rng));
    const int angles[] = {0, 90, 180, 270, -90, -180, 360, 450, 720, 45, -1, 100};

    for (int step = 0; step < g.steps; ++step) {
        Entry& e = entries[rng() % entries.size()];
        TSYCanvasBase& c = *e.canvas;
        const int op = static_cast<int>(rng() % 100);
        const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " op " +
                                  std::to_string(op) + " " + e.format.name + " " + std::to_string(c.width) + "x" +
                                  std::to_string(c.height);
        if (op < 35) { // turn
            const int angle = angles[rng() % std::size(angles)];
            // Negative angles pass too: -90 % 90 is 0, while -1 % 90 is -1 and so not a quarter
            // turn.
            const bool valid = angle % 90 == 0;
            if (!e.format.turns || !valid) {
                EXPECT_THROW(c.rotate(angle), ECanvasError) << where;
            } else {
                c.rotate(angle);
                e.model = referenceTurn(e.model, angle);
                // Quarter turns such as 450 (450 % 180 = 90) exchange the two resolutions; 180 and
                // 360 leave them.
                if (angle % 180 != 0)
                    std::swap(e.xr, e.yr);
            }
            // These also run after a refused turn, which must leave size and resolutions alone.
            ASSERT_EQ(c.width, e.model.w) << where;
            ASSERT_EQ(c.height, e.model.h) << where;
            ASSERT_EQ(c.xResolution, e.xr) << where;
            ASSERT_EQ(c.yResolution, e.yr) << where;
        } else if (op < 65) { // rows in any order
            for (int k = 0; k < 4 && c.height > 0; ++k) {
                const int32_t row = static_cast<int32_t>(rng() % static_cast<uint64_t>(c.height));
                c.gotoRow(row);
                std::vector<uint8_t> got(static_cast<size_t>(c.rowBytes()));
                c.readBytes(got.data(), c.rowBytes());
                ASSERT_EQ(got, std::vector<uint8_t>(e.model.row(row), e.model.row(row) + c.rowBytes()))
                    << where << " row " << row;
            }
        } else if (op < 75) { // everything
            ASSERT_EQ(readRows(c).bytes, e.model.bytes) << where;
        } else if (op < 85) { // thumbnail
            auto thumb = c.thumbnail();
            int32_t tw = 0, th = 0;
            c.getThumbnailSize(tw, th);
            if (tw < 1 || th < 1) {
                ASSERT_EQ(thumb, nullptr) << where;
            } else {
                ASSERT_NE(thumb, nullptr) << where;
                ASSERT_EQ(readRows(*thumb).bytes,
                          referenceThumbnail(e.model, e.format.kind, paletteOf(c), thumb->width, thumb->height).bytes)
                    << where;
            }
        } else if (op < 90) { // same size, rows handed back
            c.setSize(c.width, c.height, std::move(c.rowStore));
            e.xr = e.yr = 1;
            ASSERT_EQ(c.xResolution, 1.0f) << where;
            ASSERT_EQ(c.yResolution, 1.0f) << where;
        } else if (op < 95) { // another canvas in its place
            // Destroyed first, or the old stream would still be registered while the new canvas is
            // built.
            e.canvas.reset();
            e = makeEntry(store, g, rng);
        } else {
            c.turnMemory = g.turnMemories[rng() % g.turnMemories.size()];
        }
        // One stream per canvas: those used for a turn or a thumbnail must be gone by now.
        ASSERT_EQ(store.streamCount(), entries.size()) << where;
        // An ASSERT in this function returns by itself; this stops after one that failed inside a
        // helper.
        if (::testing::Test::HasFatalFailure())
            return;
    }
    for (Entry& e : entries)
        ASSERT_EQ(readRows(*e.canvas).bytes, e.model.bytes) << "seed " << seed;
    entries.clear();
    const auto& fat = store.blockTable();
    for (int32_t b = 0; b < fat.length(); ++b)
        ASSERT_EQ(fat.entry(b), -2) << "block " << b << " still in use, seed " << seed;
}

TEST_P(CanvasModel, RandomTablesMatchPlainPictures) {
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        runTable(GetParam(), seed);
        // A failed ASSERT leaves only runTable, so the remaining seeds are stopped here.
        if (HasFatalFailure())
            return;
    }
}

// The first two numbers give windows of 16, 32768, 524288 and 111 bytes; the names become part of
// the test names and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Geometries, CanvasModel,
    ::testing::Values(Geometry{"TinyWindowsTinyMemory", 8, 2, 3, 40, {1, 7, 64, 1000}, 150},
                      Geometry{"DocumentStore", 2048, 16, 48, 120, {TSYCanvasBase::defaultTurnMemory, 300, 4096}, 120},
                      Geometry{"ConverterStore", 65536, 8, 8, 300, {TSYCanvasBase::defaultTurnMemory, 20000}, 60},
                      Geometry{"OddBlocks", 37, 3, 5, 90, {5, 333}, 120}),
    [](const ::testing::TestParamInfo<Geometry>& info) { return std::string(info.param.name); });

} // namespace
