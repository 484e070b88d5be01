#include "jpegbmp/bmpreader.h"

#include "foundation/exception.h"
#include "support/imagefixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace tsylib;
using namespace tsytest;

namespace {

std::string rowOf(BmpBase& bmp, int64_t r) {
    std::string row(static_cast<size_t>(bmp.rowBytes()), '\0');
    bmp.readRow(r, reinterpret_cast<uint8_t*>(row.data()));
    return row;
}

// Every pixel as red, green, blue, by the file's depth and palette.
std::string rgbOf(BmpBase& bmp) {
    std::string rgb;
    for (int64_t r = 0; r < bmp.rows(); ++r) {
        const std::string row = rowOf(bmp, r);
        for (int32_t x = 0; x < bmp.width; ++x) {
            const auto at = [&](size_t i) { return static_cast<uint8_t>(row[i]); };
            if (bmp.pixelBits() == 24) {
                for (int c = 2; c >= 0; --c)
                    rgb.push_back(static_cast<char>(at(3 * size_t(x) + size_t(c))));
                continue;
            }
            int index = bmp.pixelBits() == 8   ? at(x)
                        : bmp.pixelBits() == 4 ? (at(x / 2) >> (x % 2 ? 0 : 4)) & 15
                                               : (at(x / 8) >> (7 - x % 8)) & 1;
            for (uint16_t component : {bmp.paletteRed(index), bmp.paletteGreen(index), bmp.paletteBlue(index)})
                rgb.push_back(static_cast<char>(component >> 8));
        }
    }
    return rgb;
}

TEST(BmpReader, RowsComeTopRowFirstInTheFilesDepth) {
    uint32_t state = 3;
    for (uint32_t headerSize : {12u, 16u, 40u, 56u, 64u, 108u, 124u}) {
        for (int bits : {1, 4, 8, 24}) {
            for (bool topDown : {false, true}) {
                SCOPED_TRACE(testing::Message() << "header " << headerSize << ", " << bits << " bits"
                                                << (topDown ? ", top-down" : ""));
                const BmpSpec spec = randomBmp(headerSize, bits, topDown ? -5 : 5, state);

                std::istringstream in(bmpFile(spec));
                BmpBase bmp(&in);
                EXPECT_EQ(bmp.status, BmpBase::readOk);
                ASSERT_NO_THROW(bmp.checkImage());
                EXPECT_EQ(bmp.width, 13);
                EXPECT_EQ(bmp.rows(), 5);
                EXPECT_EQ(bmp.topDown(), topDown);
                EXPECT_EQ(bmp.pixelBits(), bits);
                EXPECT_EQ(bmp.paletteCount, static_cast<int32_t>(spec.palette.size()));
                for (int r = 0; r < 5; ++r)
                    EXPECT_TRUE(rowOf(bmp, r) == spec.rows[size_t(r)]) << "row " << r;
                for (size_t i = 0; i < spec.palette.size(); ++i) {
                    EXPECT_EQ(bmp.paletteBlue(int32_t(i)), (spec.palette[i] & 0xFF) << 8);
                    EXPECT_EQ(bmp.paletteRed(int32_t(i)), ((spec.palette[i] >> 16) & 0xFF) << 8);
                }
            }
        }
    }
}

TEST(BmpReader, FilesWrittenByImageMagickReadAsItReadsThem) {
    TempDir dir("tsybmp-");
    const int w = 37, h = 23;
    writeFile(dir / "pattern.ppm", pnm(w, h, 3, patternPixels(w, h, 3)));
    struct Case {
        const char* options;
        const char* file;
        uint32_t headerSize;
        int bits;
    } cases[] = {
        // Without dithering the colours are reduced at once; the depths and
        // palettes stay those the dithered files had (1 bit: black and white).
        {"", "BMP3:24.bmp", 40, 24},
        {"", "124.bmp", 124, 24},
        {"+dither -colors 200 -compress none", "BMP3:8.bmp", 40, 8},
        {"+dither -colors 16", "BMP3:4.bmp", 40, 4},
        {"+dither -colors 16", "4v5.bmp", 124, 4},
        {"+dither -colorspace gray -colors 2 -auto-level", "BMP3:1.bmp", 40, 1},
        {"+dither -colorspace gray -colors 2 -auto-level", "1v4.bmp", 108, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string name = c.file;
        name = name.substr(name.find(':') + 1);
        ASSERT_TRUE(runIn(dir.path(), std::string("convert pattern.ppm ") + c.options + " " + c.file));
        std::istringstream in(readFile(dir / name));
        BmpBase bmp(&in);
        EXPECT_EQ(bmp.headerSize, c.headerSize);
        EXPECT_EQ(bmp.pixelBits(), c.bits);
        if (c.bits == 1) {
            EXPECT_TRUE(bmp.blackAndWhite());
        }
        ASSERT_NO_THROW(bmp.checkImage());
        EXPECT_FLOAT_EQ(bmp.horizontalResolution(), bmp.xPixelsPerMeter * 100 / 3937);
        // 24 bits hold the pattern itself; a palette file is judged by ImageMagick's reading.
        const std::string expected = c.bits == 24 ? patternPixels(w, h, 3)
                                                  : pnmPixels(outputOf(dir.path(), "convert " + name + " -depth 8 ppm:-"));
        EXPECT_TRUE(rgbOf(bmp) == expected);
    }
    // An 8-bit file run-length encoded, as ImageMagick writes it unless told not to.
    ASSERT_TRUE(runIn(dir.path(), "convert pattern.ppm +dither -colors 200 BMP3:rle.bmp"));
    std::istringstream rle(readFile(dir / "rle.bmp"));
    BmpBase bmp(&rle);
    EXPECT_EQ(bmp.compression, 1u);
    try {
        bmp.checkImage();
        FAIL();
    } catch (const EBmpError& e) {
        EXPECT_EQ(e.message, "Unsupported BMP compression mode");
    }
}

TEST(BmpReader, ImagesThatCannotBeReadAreRefusedBeforeAnyRow) {
    auto plain = [] {
        BmpSpec s;
        s.width = 4;
        s.height = 2;
        s.rows = {std::string(12, 'a'), std::string(12, 'b')};
        return s;
    };
    const std::string good = bmpFile(plain());
    auto with = [&](auto change) {
        BmpSpec s = plain();
        change(s);
        return bmpFile(s);
    };
    auto patched = [&](size_t at, const std::string& bytes) { return good.substr(0, at) + bytes + good.substr(at + bytes.size()); };
    const std::string huge = "\xFF\xFF\xFF\x7F";
    // A palette depth with `entries` palette entries and `colours` colours used.
    auto paletted = [&](int bits, size_t entries, uint32_t colours) {
        std::string file = with([&](BmpSpec& s) {
            s.bits = bits;
            s.palette.assign(entries, 0x336699);
        });
        return file.replace(46, 4, little32(colours));
    };

    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
        int32_t status;
    } cases[] = {
        {"run-length 4", with([](BmpSpec& s) { s.compression = 2; }), "Unsupported BMP compression mode", 0},
        {"bit fields", with([](BmpSpec& s) { s.compression = 3; s.bits = 16; }), "Unsupported BMP compression mode", 0},
        {"16 bits", with([](BmpSpec& s) { s.bits = 16; }), "Unsupported BMP color mode", 0},
        {"32 bits", with([](BmpSpec& s) { s.bits = 32; }), "Unsupported BMP color mode", 0},
        {"2 bits", with([](BmpSpec& s) { s.bits = 2; }), "Unsupported BMP color mode", 0},
        {"65535 planes of 65535 bits", patched(26, little32(0xFFFFFFFFu)), "Unsupported BMP color mode", 0},
        {"OS/2 array", "BA" + good.substr(2), "Unsupported BMP color mode", BmpBase::os2Bitmap},
        {"OS/2 icon", "IC" + good.substr(2), "Unsupported BMP color mode", BmpBase::os2Bitmap},
        {"not a BMP", "GIF89a" + good.substr(6), "Unsupported BMP color mode", BmpBase::notBmp},
        {"header of 200 bytes", patched(14, little32(200)), "Unsupported BMP color mode", BmpBase::notBmp},
        {"header of 11 bytes", patched(14, little32(11)), "Unsupported BMP color mode", BmpBase::notBmp},
        {"width 0", patched(18, little32(0)), "Invalid BMP image width: 0", 0},
        {"negative width", patched(18, little32(uint32_t(-4))), "Invalid BMP image width: -4", 0},
        {"height 0", patched(22, little32(0)), "Invalid BMP image height: 0", 0},
        {"pixels cut short", good.substr(0, good.size() - 1), "BMP file is truncated", 0},
        {"header cut short", good.substr(0, 30), "BMP file is truncated", BmpBase::endOfInput},
        {"only a signature", "BM", "BMP file is truncated", BmpBase::endOfInput},
        // Sizes that overflow 32 bits are refused by the file's length, not allocated.
        {"huge width", patched(18, huge), "BMP file is truncated", 0},
        {"huge height", patched(22, huge), "BMP file is truncated", 0},
        {"most negative height", patched(22, little32(0x80000000u)), "BMP file is truncated", 0},
        {"huge width and height", patched(18, huge + huge), "BMP file is truncated", 0},
        {"pixel offset past the end", patched(10, huge), "BMP file is truncated", BmpBase::endOfInput},
        // Pixel data where the palette the file declares should be.
        {"252 colours at offset 54", paletted(8, 0, 252), "BMP pixel data offset 54 lies inside the palette of 252 colours", 0},
        {"16 of 256 colours", paletted(8, 16, 256), "BMP pixel data offset 118 lies inside the palette of 256 colours", 0},
        {"4 bits without a palette", paletted(4, 0, 0), "BMP pixel data offset 54 lies inside the palette of 16 colours", 0},
        {"1 bit, 2 colours at offset 54", paletted(1, 0, 2), "BMP pixel data offset 54 lies inside the palette of 2 colours", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(c.bytes);
        BmpBase bmp(&in);
        EXPECT_EQ(bmp.status, c.status);
        uint8_t row[64];
        try {
            bmp.readRow(0, row);
            FAIL() << "read a row";
        } catch (const EBmpError& e) {
            EXPECT_EQ(e.message, c.message);
            EXPECT_EQ(e.code, 3100);
        }
    }
}

TEST(BmpReader, PaletteFillsTheSpanUpToThePixels) {
    // The short layout: 3-byte entries; entries past the file's stay black.
    BmpSpec core;
    core.headerSize = 12;
    core.bits = 1;
    core.width = 8;
    core.height = 1;
    core.palette = {0x0000FF, 0xFFFFFF};
    core.rows = {"\x0F"};
    std::istringstream in(bmpFile(core));
    BmpBase bmp(&in);
    EXPECT_EQ(bmp.paletteCount, 2);
    EXPECT_EQ(bmp.palette[0], 255u);
    EXPECT_EQ(bmp.palette[2], 0u);
    EXPECT_EQ(rowOf(bmp, 0), "\x0F");

    // A gap of more than 256 entries' worth: 256 kept, the pixels read behind it.
    BmpSpec gap;
    gap.bits = 8;
    gap.width = 3;
    gap.height = 1;
    for (uint32_t i = 0; i < 300; ++i)
        gap.palette.push_back(i);
    gap.gap = 3;
    gap.rows = {"xyz"};
    std::istringstream gapIn(bmpFile(gap));
    BmpBase gapBmp(&gapIn);
    EXPECT_EQ(gapBmp.paletteCount, 300);
    EXPECT_EQ(gapBmp.palette[255], 255u);
    EXPECT_EQ(rowOf(gapBmp, 0), "xyz");

    // A pixel offset inside the headers: no palette, the pixels follow the header.
    BmpSpec inside;
    inside.width = 1;
    inside.height = 1;
    inside.rows = {"abc"};
    std::string bytes = bmpFile(inside);
    bytes.replace(10, 4, little32(20));
    std::istringstream insideIn(bytes);
    BmpBase insideBmp(&insideIn);
    EXPECT_EQ(insideBmp.paletteCount, 0);
    EXPECT_EQ(rowOf(insideBmp, 0), "abc");

    // A short palette without a count of colours used is taken as it is.
    BmpSpec shortPalette;
    shortPalette.bits = 8;
    shortPalette.width = 3;
    shortPalette.height = 1;
    shortPalette.palette = {0x0000FF, 0x00FF00};
    shortPalette.rows = {"\x01\x00\x01"};
    std::string shortBytes = bmpFile(shortPalette);
    shortBytes.replace(46, 4, little32(0));
    std::istringstream shortIn(shortBytes);
    BmpBase shortBmp(&shortIn);
    EXPECT_EQ(shortBmp.paletteCount, 2);
    EXPECT_NO_THROW(shortBmp.checkImage());
}

TEST(BmpReader, ResolutionIsComputedIn64Bits) {
    struct Case {
        int32_t perMetre;
        float dpi;
    } cases[] = {{2835, 72}, {3780, 96}, {11811, 300}, {0, 0}, {2000000000, 50800101.0f}, {-3937, -100}};
    for (const auto& c : cases) {
        BmpSpec s;
        s.width = 1;
        s.height = 1;
        s.rows = {"abc"};
        s.xPixelsPerMeter = c.perMetre;
        s.yPixelsPerMeter = 2835;
        std::istringstream in(bmpFile(s));
        BmpBase bmp(&in);
        EXPECT_FLOAT_EQ(bmp.horizontalResolution(), c.dpi) << c.perMetre;
        EXPECT_FLOAT_EQ(bmp.verticalResolution(), 72);
    }
}

TEST(BmpReader, OneBitPaletteTellsWhichBitIsLight) {
    struct Case {
        std::vector<uint32_t> palette;
        bool setBitIsLight;
    } cases[] = {
        {{0x000000, 0xFFFFFF}, true},
        {{0xFFFFFF, 0x000000}, false},
        {{0xFFFF00, 0x0000FF}, false}, // yellow and blue: blue is the darker
        {{}, true},                    // no palette: the usual meaning
        {{0x808080, 0x808080}, true},
    };
    for (const auto& c : cases) {
        BmpSpec s;
        s.bits = 1;
        s.width = 8;
        s.height = 1;
        s.palette = c.palette;
        s.rows = {"\x55"};
        std::istringstream in(bmpFile(s));
        BmpBase bmp(&in);
        EXPECT_EQ(bmp.setBitIsLight(), c.setBitIsLight) << c.palette.size();
    }
}

TEST(BmpReader, ABmpInsideALargerStreamIsReadFromItsPosition) {
    BmpSpec s;
    s.width = 2;
    s.height = -2;
    s.rows = {"abcdef", "ghijkl"};
    std::istringstream in("prefix" + bmpFile(s) + "suffix");
    in.seekg(6);
    BmpBase bmp(&in);
    EXPECT_EQ(rowOf(bmp, 0), "abcdef");
    EXPECT_EQ(rowOf(bmp, 1), "ghijkl");
    EXPECT_THROW(rowOf(bmp, 2), EBmpError);
    EXPECT_THROW(rowOf(bmp, -1), EBmpError);
}

TEST(BmpReader, WithoutAStreamNothingIsRead) {
    BmpBase bmp(nullptr);
    EXPECT_EQ(bmp.status, BmpBase::noStream);
    EXPECT_EQ(bmp.readStatus(), 2);
    EXPECT_FALSE(bmp.isGood());
    EXPECT_THROW(bmp.checkImage(), EBmpError);
}

} // namespace
