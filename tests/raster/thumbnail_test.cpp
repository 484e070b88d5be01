// Thumbnails: the size rule's examples, every format's averages against a
// reference reduction, the rows a thumbnail ignores, and images too small or
// too coarse for the size rule.
#include "rastermodel.h"

#include "foundation/exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace tsylib;
using namespace rastertest;

namespace {

// A canvas's size and resolution, and its thumbnail's size.
struct SizeCase {
    int32_t w, h;
    float xr, yr;
    int32_t tw, th;
};

TEST(ThumbnailSize, ExamplesOfTheSizeRule) {
    const SizeCase cases[] = {
        {2550, 3300, 300, 300, 76, 99}, {6000, 4000, 300, 300, 106, 70}, {1728, 2200, 204, 196, 79, 105},
        {500, 2000, 100, 200, 22, 90},  {1200, 1190, 300, 300, 36, 35},  {20, 20, 300, 300, 0, 0},
        {100, 100, 1, 1, 106, 106},     {2550, 3300, 0, 300, 0, 0},      {2550, 3300, 300, -1, 0, 0},
        {2550, 3300, NAN, 300, 0, 0},   {2550, 3300, INFINITY, 300, 0, 0},
        {1, 1, 1e-30f, 1e-30f, 106, 106}, {100, 3000, 1e30f, 1e-30f, 0, 106},
    };
    tmpstreambase store(64, 4, 8, 0);
    for (const SizeCase& c : cases) {
        TSYCanvasGray8 canvas(store, c.w, c.h);
        canvas.xResolution = c.xr;
        canvas.yResolution = c.yr;
        int32_t tw = -1, th = -1;
        canvas.getThumbnailSize(tw, th);
        EXPECT_EQ(tw, c.tw) << c.w << "x" << c.h << " at " << c.xr << "x" << c.yr;
        EXPECT_EQ(th, c.th) << c.w << "x" << c.h << " at " << c.xr << "x" << c.yr;
    }
}

// Thumbnails of the size rule's examples in every format, checked against the
// reference reduction; rows past th * rb are changed and must not matter.
TEST(Thumbnail, EveryFormatAveragesItsBoxesAndIgnoresTheLeftoverRows) {
    // The first two are letter pages at a fifth and a tenth of their resolution: the
    // same thumbnail size from fewer pixels.
    const SizeCase cases[] = {
        {510, 660, 60, 60, 76, 99},   {600, 400, 30, 30, 106, 70},  {1728, 2200, 204, 196, 79, 105},
        {500, 2000, 100, 200, 22, 90}, {1200, 1190, 300, 300, 36, 35}, {2550, 3300, 300, 300, 76, 99},
        {22000, 212, 300, 300, 106, 1}, // rows of more than one 64 KiB piece in RGB and CMYK
    };
    std::mt19937_64 rng(21);
    tmpstreambase store(65536, 8, 8, 0);
    for (const FormatInfo& f : allFormats()) {
        for (const SizeCase& c : cases) {
            // The full-size pages only for the formats with few bytes a pixel: the time goes to filling.
            if ((c.w * int64_t{c.h} > 4000000 && f.bits > 4) || (c.w > 20000 && f.bits < 24))
                continue;
            SCOPED_TRACE(std::string(f.name) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
            Picture p = randomPicture(c.w, c.h, f.bits, rng);
            auto canvas = makeCanvas(f.kind, store, c.w, c.h);
            setRandomPalette(*canvas, rng);
            canvas->xResolution = c.xr;
            canvas->yResolution = c.yr;
            writeRows(*canvas, p);
            auto thumb = canvas->thumbnail();
            ASSERT_NE(thumb, nullptr);
            ASSERT_EQ(thumb->width, c.tw);
            ASSERT_EQ(thumb->height, c.th);
            EXPECT_EQ(thumb->bitsPerComponent(), 8);
            EXPECT_EQ(thumb->xResolution, 1.0f);
            EXPECT_EQ(&thumb->store, &store);
            const Picture expect = referenceThumbnail(p, f.kind, paletteOf(*canvas), c.tw, c.th);
            ASSERT_EQ(thumb->bitsPerPixel, expect.bits);
            ASSERT_EQ(readRows(*thumb).bytes, expect.bytes);

            const int64_t used = c.th * (c.h / c.th);
            if (used == c.h)
                continue;
            for (size_t i = static_cast<size_t>(used * p.rowBytes()); i < p.bytes.size(); ++i)
                p.bytes[i] = static_cast<uint8_t>(~p.bytes[i]);
            auto changed = makeCanvas(f.kind, store, c.w, c.h);
            setRandomPalette(*changed, rng);
            if (auto* pal = dynamic_cast<TSYCanvasIndex*>(changed.get()))
                pal->palette = dynamic_cast<TSYCanvasIndex&>(*canvas).palette;
            if (auto* pal = dynamic_cast<TSYCanvasIndex4*>(changed.get()))
                pal->palette = dynamic_cast<TSYCanvasIndex4&>(*canvas).palette;
            changed->xResolution = c.xr;
            changed->yResolution = c.yr;
            writeRows(*changed, p);
            auto again = changed->thumbnail();
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(readRows(*again).bytes, expect.bytes) << "rows from " << used << " on changed the thumbnail";
        }
    }
}

// One source row and one thumbnail pixel: every pixel of the thumbnail holds this value.
struct Fill {
    Kind kind;
    int32_t w;
    float resolution;
    std::vector<uint8_t> row;
    std::vector<uint8_t> pixel;
};

TEST(Thumbnail, UniformImagesGiveTheirValues) {
    const Fill fills[] = {
        {Kind::Binary, 800, 300, std::vector<uint8_t>(100, 0x00), {255}},
        {Kind::Binary, 800, 300, std::vector<uint8_t>(100, 0xFF), {0}},
        {Kind::Binary, 800, 300, std::vector<uint8_t>(100, 0xAA), {128}},
        // Fewer bytes a row than thumbnail columns.
        {Kind::Binary, 200, 20, std::vector<uint8_t>(25, 0x00), {255}},
        {Kind::Binary, 200, 20, std::vector<uint8_t>(25, 0xFF), {0}},
        {Kind::Binary, 200, 20, std::vector<uint8_t>(25, 0x55), {128}},
        {Kind::Gray4, 800, 300, std::vector<uint8_t>(400, 0xFF), {240}},
        {Kind::Gray8, 800, 300, std::vector<uint8_t>(800, 77), {77}},
    };
    tmpstreambase store(2048, 16, 48, 0);
    for (const Fill& f : fills) {
        auto canvas = makeCanvas(f.kind, store, f.w, 600);
        canvas->xResolution = canvas->yResolution = f.resolution;
        for (int y = 0; y < 600; ++y)
            canvas->rowStore->write(reinterpret_cast<const char*>(f.row.data()), static_cast<std::streamsize>(f.row.size()));
        auto thumb = canvas->thumbnail();
        ASSERT_NE(thumb, nullptr);
        const Picture got = readRows(*thumb);
        for (size_t i = 0; i < got.bytes.size(); ++i)
            ASSERT_EQ(got.bytes[i], f.pixel[i % f.pixel.size()]) << "byte " << i << " of row " << f.row[0];
    }
}

TEST(Thumbnail, PalettesAreAveragedInEightBits) {
    tmpstreambase store(2048, 16, 48, 0);
    TSYCanvasIndex4 four(store, 600, 300);
    four.palette[1] = {0x1000, 0x20FF, 0xFFFF};
    four.palette[2] = {0x3000, 0x4000, 0x0100};
    four.xResolution = four.yResolution = 300;
    const std::vector<char> row(300, 0x12);
    for (int y = 0; y < 300; ++y)
        four.rowStore->write(row.data(), 300);
    auto thumb = four.thumbnail();
    ASSERT_NE(thumb, nullptr);
    EXPECT_STREQ(thumb->colorSpaceName(), "DeviceRGB");
    const Picture got = readRows(*thumb);
    for (size_t i = 0; i < got.bytes.size(); i += 3) {
        ASSERT_EQ(got.bytes[i], (0x10 + 0x30) / 2);
        ASSERT_EQ(got.bytes[i + 1], (0x20 + 0x40) / 2);
        ASSERT_EQ(got.bytes[i + 2], (0xFF + 0x01) / 2);
    }
}

// Only every third RGB pixel and every fourth CMYK pixel is sampled.
TEST(Thumbnail, RgbAndCmykSampleEveryThirdAndFourthPixel) {
    tmpstreambase store(2048, 16, 48, 0);
    struct Case {
        Kind kind;
        int step;
        std::vector<uint8_t> sampled, other;
    };
    const Case cases[] = {{Kind::RGB, 3, {255, 0, 0}, {0, 0, 255}}, {Kind::CMYK, 4, {10, 20, 30, 40}, {200, 0, 0, 0}}};
    for (const Case& c : cases) {
        auto canvas = makeCanvas(c.kind, store, 900, 300);
        canvas->xResolution = canvas->yResolution = 300;
        std::vector<uint8_t> row;
        for (int x = 0; x < 900; ++x) {
            const auto& px = x % c.step == 0 ? c.sampled : c.other;
            row.insert(row.end(), px.begin(), px.end());
        }
        for (int y = 0; y < 300; ++y)
            canvas->rowStore->write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
        auto thumb = canvas->thumbnail();
        ASSERT_NE(thumb, nullptr);
        const Picture got = readRows(*thumb);
        for (size_t i = 0; i < got.bytes.size(); ++i)
            ASSERT_EQ(got.bytes[i], c.sampled[i % c.sampled.size()]) << "byte " << i;
    }
}

// Under a ninth of an inch a side there is no thumbnail, and nothing is left on the store.
TEST(Thumbnail, TooSmallImagesHaveNone) {
    tmpstreambase store(64, 4, 8, 0);
    for (const FormatInfo& f : allFormats()) {
        for (auto [w, h] : {std::pair{20, 20}, std::pair{2000, 20}, std::pair{0, 500}, std::pair{500, 0}}) {
            auto canvas = makeCanvas(f.kind, store, w, h);
            canvas->xResolution = canvas->yResolution = 300;
            std::vector<char> rows(static_cast<size_t>(canvas->imageBytes()), 'x');
            canvas->rowStore->write(rows.data(), static_cast<std::streamsize>(rows.size()));
            EXPECT_EQ(canvas->thumbnail(), nullptr) << f.name << " " << w << "x" << h;
            EXPECT_EQ(store.streamCount(), 1u);
        }
    }
}

// Low resolutions ask for more thumbnail pixels than the image has: the size
// shrinks, keeping its shape, until every box holds a sample.
TEST(Thumbnail, CoarseImagesGetAFittedThumbnail) {
    std::mt19937_64 rng(4);
    tmpstreambase store(64, 4, 8, 0);
    for (const FormatInfo& f : allFormats()) {
        for (int trial = 0; trial < 60; ++trial) {
            const int32_t w = 1 + static_cast<int32_t>(rng() % 150);
            const int32_t h = 1 + static_cast<int32_t>(rng() % 150);
            const float xr = 0.05f + static_cast<float>(rng() % 2000) / 100.0f;
            const float yr = trial % 3 == 0 ? xr : 0.05f + static_cast<float>(rng() % 2000) / 100.0f;
            SCOPED_TRACE(std::string(f.name) + " " + std::to_string(w) + "x" + std::to_string(h) + " at " +
                         std::to_string(xr) + "x" + std::to_string(yr));
            const Picture p = randomPicture(w, h, f.bits, rng);
            auto canvas = makeCanvas(f.kind, store, w, h);
            setRandomPalette(*canvas, rng);
            canvas->xResolution = xr;
            canvas->yResolution = yr;
            writeRows(*canvas, p);
            int32_t ruleW = 0, ruleH = 0;
            canvas->getThumbnailSize(ruleW, ruleH);
            auto thumb = canvas->thumbnail();
            if (ruleW < 1 || ruleH < 1) {
                EXPECT_EQ(thumb, nullptr);
                continue;
            }
            ASSERT_NE(thumb, nullptr);
            EXPECT_LE(thumb->width, ruleW);
            EXPECT_LE(thumb->height, std::min(ruleH, h));
            EXPECT_GE(thumb->width, 1);
            EXPECT_GE(thumb->height, 1);
            if (thumb->width == ruleW && thumb->height == ruleH)
                continue;
            // Shrunk: the shape stays, up to the truncation of one side.
            EXPECT_LE(std::abs(int64_t{thumb->width} * ruleH - int64_t{thumb->height} * ruleW), std::max(ruleW, ruleH));
            // The reference fails when a box holds no sample.
            EXPECT_EQ(readRows(*thumb).bytes,
                      referenceThumbnail(p, f.kind, paletteOf(*canvas), thumb->width, thumb->height).bytes);
        }
    }
}

TEST(Thumbnail, SourceKeepsItsRowsAndNeedsNoRewind) {
    tmpstreambase store(64, 4, 8, 0);
    std::mt19937_64 rng(9);
    const Picture p = randomPicture(400, 300, 8, rng);
    TSYCanvasGray8 canvas(store, 400, 300);
    canvas.xResolution = canvas.yResolution = 300;
    writeRows(canvas, p);
    canvas.gotoRow(299);
    auto first = canvas.thumbnail();
    auto second = canvas.thumbnail();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(readRows(*first).bytes, readRows(*second).bytes);
    EXPECT_EQ(readRows(canvas).bytes, p.bytes);
    EXPECT_EQ(store.streamCount(), 3u);
}

} // namespace
