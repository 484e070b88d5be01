// The page decoder on pages put together byte by byte: the canvas rows of
// every road (inversion, extra samples, bit order, PackBits, tiles of every
// depth), short and long pieces kept in place, white filler, resolutions,
// reduced-resolution pages, the turn, the refusals (bombs among them) and the
// thumbnails of pass-through pages.
#include "tiff/tiffpdffunction.h"

#include "pdf/filters.h"
#include "pdf/pdfbase.h"
#include "support/pdfsupport.h"
#include "tiff/pagespec.h"
#include "tiff/tiffinput.h"
#include "tiff/tiffreader.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace tsylib;
using namespace tifftest;
using tsytest::objectText;
using tsytest::streamBody;

namespace {

using Decoding = TiffInput;

// Reads the whole canvas back as one string. The buffer starts out as 0x5A bytes, so rows that
// were not delivered show up as a mismatch and not as plausible black or white.
std::string rowsOf(TSYCanvasBase& canvas) {
    std::string all(static_cast<size_t>(canvas.imageBytes()), '\x5A');
    canvas.rewind();
    canvas.readBytes(reinterpret_cast<uint8_t*>(all.data()), canvas.imageBytes());
    // Reading alone would not notice surplus data behind the last row, so the size of the store is
    // compared as well.
    EXPECT_EQ(canvas.rowStore->size(), canvas.imageBytes()); // exactly its rows, no more
    return all;
}

// Flips every bit, as the decoder has to when the page and the canvas disagree on which end of the
// scale is black: 0x81 becomes 0x7E. The operator widens to int, hence the cast back.
std::string inverted(std::string s) {
    for (char& c : s)
        c = static_cast<char>(~c);
    return s;
}

std::string bytes(std::initializer_list<int> values) { return tsytest::bytes(values); }

// Index rows of a byte a pixel from a text of '0' and '1'.
std::string indices(const std::string& pixels) {
    // Each character becomes one whole byte, so "101" gives 01 00 01. This is the form a 1-bit
    // palette page has on the canvas once it is widened.
    std::string out;
    for (char c : pixels)
        out.push_back(c == '1' ? '\1' : '\0');
    return out;
}

// PackBits of a byte string: a repeat for every run of equal bytes, else
// literals one by one.
std::string packBits(const std::string& plain) {
    // A run of n equal bytes is written as the header 1 - n and the byte itself, a single byte as
    // the header 0 and the byte. So "aaab" becomes FE 61 00 62. Runs are found across the entire
    // string; a caller who wants them to end with the row has to pack each row by itself.
    std::string packed;
    for (size_t at = 0; at < plain.size();) {
        size_t run = 1;
        // A run stops at 128 bytes, which gives the header -127. The next value, -128, is a
        // no-operation in PackBits and would lose the data.
        while (at + run < plain.size() && run < 128 && plain[at + run] == plain[at])
            ++run;
        if (run > 1)
            packed.push_back(static_cast<char>(1 - static_cast<int>(run)));
        else
            packed.push_back('\0');
        packed.push_back(plain[at]);
        // A run is at least 1, so the loop moves on every time and an empty input gives an empty
        // output.
        at += run;
    }
    return packed;
}

// Builds an 8-bit page whose rows are shared out over the given strips, BlackIsZero unless told
// otherwise. The strip lengths are not checked against the size, which is what lets cases pass
// short and long ones.
PageSpec gray8(uint32_t width, uint32_t height, std::vector<std::string> strips, uint32_t photometric = 1) {
    PageSpec s;
    s.width = width;
    s.height = height;
    s.bits = 8;
    s.photometric = photometric;
    s.pieces = std::move(strips);
    // The rows per strip are rounded up: 6 rows in 3 strips give (6 + 2) / 3 = 2. A single strip
    // leaves the tag at the spec's default. Callers that use the pieces as tiles have to reset the
    // value afterwards.
    if (s.pieces.size() > 1)
        s.rowsPerStrip = (height + static_cast<uint32_t>(s.pieces.size()) - 1) / static_cast<uint32_t>(s.pieces.size());
    return s;
}

// Each case compares the colour space and the exact bytes on the canvas. A 1-bit gray canvas holds
// WhiteIsZero bits and a 4-bit or 8-bit one BlackIsZero values, so the depth determines which
// photometric value is complemented and which is copied as stored.
TEST(PageDecoder, RowsOfEveryRoad) {
    struct Case {
        const char* name;
        PageSpec spec;
        const char* canvas; // colour space name
        std::string rows;
    };
    // Takes the spec by value and returns the changed copy, so shared pages such as bilevel stay
    // the same for later cases.
    auto with = [](PageSpec s, const std::function<void(PageSpec&)>& change) {
        change(s);
        return s;
    };
    // Six bytes that serve two shapes: 3 x 2 pixels at 8 bits, and 4 x 3 pixels at 4 bits with 2
    // bytes a row.
    const std::string g = bytes({0x00, 0x40, 0x80, 0xFF, 0x10, 0x20});
    // Two rows of 16 pixels. The first, 0x81 0x7E, reads 1000000101111110, the text the palette
    // cases expect. It reads the same with the bits of each byte reversed, so the FillOrder case
    // shows its effect in the second row, where 0x0F and 0xF0 change places.
    const std::string bits = bytes({0x81, 0x7E, 0x0F, 0xF0});
    PageSpec bilevel;
    bilevel.width = 16;
    bilevel.height = 2;
    bilevel.pieces = {bits};
    // Palette pages of 1 bit: any two colours, and black and white both ways.
    auto palette1 = [](PageSpec s, std::vector<uint16_t> map) {
        s.photometric = 3;
        s.colorMap = std::move(map);
        return s;
    };
    // Values are grouped by component, so index 0 takes the first of each pair and is red, and
    // index 1 takes the second and is blue. Neither is black or white, so the page has to stay a
    // palette image.
    const std::vector<uint16_t> redBlue = {0xFFFF, 0, 0, 0, 0, 0xFFFF};
    // Twenty pixels take two tiles of 16 across, and only the first 4 pixels of the second tile
    // belong to the page. Its rows begin with 0x80 and 0x4F, so they add 1000 and 0100 to the ends
    // of the two page rows.
    PageSpec tiles1;
    tiles1.width = 20;
    tiles1.height = 2;
    tiles1.tileWidth = 16;
    tiles1.tileLength = 2;
    tiles1.pieces = {bytes({0xF0, 0x0F, 0x00, 0xFF}), bytes({0x80, 0x00, 0x4F, 0xFF})};
    // A two-colour palette of black and white becomes plain gray of 1 bit. The white and black
    // case uses 0xFF00 for one white component and 0x00FF for one black one, so near values count
    // too: what matters there is the high byte, 0xFF or 0x00.
    const Case cases[] = {
        {"1-bit palette widened to indices", palette1(bilevel, redBlue), "Indexed",
         indices("1000000101111110" "0000111111110000")},
        {"1-bit palette rows that end inside a byte",
         with(palette1(bilevel, redBlue), [](PageSpec& s) { s.width = 10; }), "Indexed",
         indices("1000000101" "0000111111")},
        {"1-bit palette tiles", palette1(tiles1, redBlue), "Indexed",
         indices("11110000000011111000" "00000000111111110100")},
        {"1-bit palette white and black is WhiteIsZero",
         palette1(bilevel, {0xFFFF, 0, 0xFF00, 0, 0xFFFF, 0x00FF}), "DeviceGray", bits},
        {"1-bit palette black and white is BlackIsZero", palette1(bilevel, {0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF}),
         "DeviceGray", inverted(bits)},
        {"1-bit WhiteIsZero as stored", bilevel, "DeviceGray", bits},
        {"1-bit BlackIsZero complemented", with(bilevel, [](PageSpec& s) { s.photometric = 1; }), "DeviceGray",
         inverted(bits)},
        {"1-bit without PhotometricInterpretation is BlackIsZero",
         with(bilevel, [](PageSpec& s) { s.photometric.reset(); }), "DeviceGray", inverted(bits)},
        {"FillOrder 2", with(bilevel, [](PageSpec& s) { s.fillOrder = 2; }), "DeviceGray",
         bytes({0x81, 0x7E, 0xF0, 0x0F})},
        {"8-bit BlackIsZero as stored", gray8(3, 2, {g}), "DeviceGray", g},
        {"8-bit WhiteIsZero complemented", gray8(3, 2, {g}, 0), "DeviceGray", inverted(g)},
        {"4-bit WhiteIsZero complemented", with(gray8(4, 3, {g}, 0), [](PageSpec& s) { s.bits = 4; }), "DeviceGray",
         inverted(g)},
        {"PackBits WhiteIsZero", with(gray8(3, 2, {packBits(g)}, 0), [](PageSpec& s) { s.compression = 32773; }),
         "DeviceGray", inverted(g)},
        {"PackBits 1-bit BlackIsZero",
         with(bilevel,
              [&](PageSpec& s) {
                  // The data is unpacked first and complemented afterwards. The other order would
                  // flip the PackBits headers too and ruin the runs.
                  s.compression = 32773;
                  s.photometric = 1;
                  s.pieces = {packBits(bits)};
              }),
         "DeviceGray", inverted(bits)},
        {"PackBits repeats", with(gray8(4, 2, {bytes({0xFD, 0x11, 0x01, 0x22, 0x33, 0xFF, 0x44})}),
                                  [](PageSpec& s) { s.compression = 32773; }),
         "DeviceGray", bytes({0x11, 0x11, 0x11, 0x11, 0x22, 0x33, 0x44, 0x44})},
        {"RGB with an extra sample in two strips, nothing shifted",
         with(gray8(2, 2, {bytes({1, 2, 3, 9, 4, 5, 6, 9}), bytes({7, 8, 9, 9, 10, 11, 12, 9})}),
              [](PageSpec& s) {
                  // The fourth sample of each pixel is dropped, so 8 stored bytes a row become 6.
                  // With two strips of one row each, a wrong source or target stride would push
                  // the second row out of place.
                  s.photometric = 2;
                  s.samples = 4;
              }),
         "DeviceRGB", bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
        {"CMYK with a fifth ink", with(gray8(1, 2, {bytes({1, 2, 3, 4, 9, 5, 6, 7, 8, 9})}),
                                       [](PageSpec& s) {
                                           // One pixel a row with five samples: the four process
                                           // inks are kept and the 9 at the end of each group is
                                           // left out.
                                           s.photometric = 5;
                                           s.samples = 5;
                                       }),
         "DeviceCMYK", bytes({1, 2, 3, 4, 5, 6, 7, 8})},
        {"a short strip keeps its place", gray8(2, 6, {bytes({1, 2, 3, 4}), bytes({5}), bytes({9, 10, 11, 12})}),
         "DeviceGray", bytes({1, 2, 3, 4, 5, 0xFF, 0xFF, 0xFF, 9, 10, 11, 12})},
        {"a long strip is cut", gray8(2, 4, {bytes({1, 2, 3, 4, 5, 6}), bytes({7, 8, 9, 10})}), "DeviceGray",
         bytes({1, 2, 3, 4, 7, 8, 9, 10})},
        {"8-bit tiles across the edges",
         with(gray8(3, 3,
                    {bytes({1, 2, 3, 4}), bytes({5, 6, 7, 8}), bytes({9, 10, 11, 12}), bytes({13, 14, 15, 16})}),
              [](PageSpec& s) {
                  // The helper has set rows per strip for the four pieces, which makes no sense
                  // for tiles. A 3 x 3 page takes two tiles across and two down. Its first row is
                  // 1 2 from the first tile and 5 from the second, and the last tile gives its top
                  // left pixel, 13, alone.
                  s.rowsPerStrip.reset();
                  s.tileWidth = 2;
                  s.tileLength = 2;
              }),
         "DeviceGray", bytes({1, 2, 5, 3, 4, 7, 9, 10, 13})},
        {"a short tile is white where it ends",
         with(gray8(4, 2, {bytes({1, 2, 3}), bytes({5, 6, 7, 8})}),
              [](PageSpec& s) {
                  // The first tile lacks its fourth byte, which is the second pixel of its lower
                  // row. That pixel becomes 0xFF, white on a gray canvas, and the bytes of the
                  // neighbouring tile keep their columns.
                  s.rowsPerStrip.reset();
                  s.tileWidth = 2;
                  s.tileLength = 2;
              }),
         "DeviceGray", bytes({1, 2, 5, 6, 3, 0xFF, 7, 8})},
        {"RGB tiles with an extra sample",
         with(gray8(1, 2, {bytes({1, 2, 3, 0, 4, 5, 6, 0}), bytes({7, 8, 9, 0, 10, 11, 12, 0})}),
              [](PageSpec& s) {
                  // The page is one pixel wide, so a single tile of 1 x 2 covers it. The second
                  // piece is surplus, and none of its samples may turn up in the rows.
                  s.rowsPerStrip.reset();
                  s.photometric = 2;
                  s.samples = 4;
                  s.tileWidth = 1;
                  s.tileLength = 2;
              }),
         "DeviceRGB", bytes({1, 2, 3, 4, 5, 6})},
        {"4-bit tiles",
         with(gray8(6, 1, {bytes({0x12, 0x34}), bytes({0x56, 0x78})}),
              [](PageSpec& s) {
                  // A tile row of 4 pixels is 2 bytes, while the page row of 6 pixels is 3. The
                  // second tile therefore gives 0x56 and its 0x78 lies beyond the right edge.
                  s.rowsPerStrip.reset();
                  s.bits = 4;
                  s.tileWidth = 4;
                  s.tileLength = 1;
              }),
         "DeviceGray", bytes({0x12, 0x34, 0x56})},
    };
    // Strips that are too short or too long are part of the table as well. A missing part is
    // filled with 0xFF and a surplus is cut, so the next strip starts at its own row either way.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoding d(tiffOf(c.spec));
        std::unique_ptr<TSYCanvasBase> canvas = d.decode();
        EXPECT_STREQ(canvas->colorSpaceName(), c.canvas);
        EXPECT_EQ(rowsOf(*canvas), c.rows);
    }
}

TEST(PageDecoder, OneBitTilesTwoAcrossTwoDown) {
    // 100 x 100 pixels in tiles of 64 x 64: two across, two down; rows of 13 bytes.
    PageSpec s;
    s.width = 100;
    s.height = 100;
    s.tileWidth = 64;
    s.tileLength = 64;
    // Every tile is 8 bytes wide and 64 rows high and filled with one value: 0x11, 0x22, 0x33 and
    // 0x44 in order. Any byte on the canvas thus tells which tile it came from.
    for (int t = 0; t < 4; ++t)
        s.pieces.push_back(std::string(8 * 64, static_cast<char>(0x11 * (t + 1))));
    Decoding d(tiffOf(s));
    std::unique_ptr<TSYCanvasBase> canvas = d.decode();
    // The size is asserted and not just expected, because the row offsets below would point at
    // other data, or past the end, if it were wrong.
    ASSERT_EQ(canvas->width, 100);
    ASSERT_EQ(canvas->height, 100);
    const std::string rows = rowsOf(*canvas);
    ASSERT_EQ(rows.size(), 1300u);
    // The first 64 pixels are 8 bytes of the first tile. The other 36 need 4.5 bytes of the
    // second, so the last byte has 4 padding bits, and the test expects them copied from the tile
    // and not cleared.
    EXPECT_EQ(rows.substr(0, 13), std::string(8, '\x11') + std::string(5, '\x22'));
    // Rows 63 and 64 lie on either side of the border between the tile rows, so a step of one row
    // too early or too late shows here.
    EXPECT_EQ(rows.substr(63 * 13, 13), std::string(8, '\x11') + std::string(5, '\x22'));
    EXPECT_EQ(rows.substr(64 * 13, 13), std::string(8, '\x33') + std::string(5, '\x44'));
    EXPECT_EQ(rows.substr(99 * 13, 13), std::string(8, '\x33') + std::string(5, '\x44'));
}

TEST(PageDecoder, PalettesAndResolutions) {
    PageSpec s = gray8(2, 1, {bytes({0, 255})});
    s.photometric = 3;
    // Red values run from 0, green from 1000 and blue from 2000, so the entry for index 255 has to
    // be 255, 1255, 2255. A map read colour by colour would give other numbers, and so would one
    // cut down to 8 bits, since 1255 does not fit in a byte.
    for (uint32_t component = 0; component < 3; ++component)
        for (uint32_t i = 0; i < 256; ++i)
            s.colorMap.push_back(static_cast<uint16_t>(component * 1000 + i));
    s.xres = std::make_pair(100u, 1u);
    s.yres = std::make_pair(100u, 1u);
    // Unit 3 is the centimetre, so 100 pixels a centimetre become 100 x 2.54 = 254 per inch on the
    // canvas.
    s.unit = 3;
    Decoding d(tiffOf(s));
    std::unique_ptr<TSYCanvasBase> canvas = d.decode();
    // The palette is a member of the index canvas, so the cast also proves that the decoder chose
    // that type. The assert stops the test before a null pointer is used.
    auto* index = dynamic_cast<TSYCanvasIndex*>(canvas.get());
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->palette[255].red, 255);
    EXPECT_EQ(index->palette[255].green, 1255);
    EXPECT_EQ(index->palette[255].blue, 2255);
    EXPECT_FLOAT_EQ(canvas->xResolution, 254.0f);
    EXPECT_FLOAT_EQ(canvas->yResolution, 254.0f);

    struct Case {
        const char* name;
        std::optional<std::pair<uint32_t, uint32_t>> x, y;
        std::optional<uint32_t> unit;
        int32_t defaultResolution;
        float xr, yr;
    };
    using R = std::pair<uint32_t, uint32_t>;
    // A resolution of 0 or 1/1000 is replaced by the default just like a missing one. With one of
    // the two missing, the other keeps its number even when the unit is the centimetre: 100 stays
    // 100 and does not become 254. A default of 0 leaves the missing value at 0, which stands for
    // not given.
    const Case cases[] = {
        {"missing", std::nullopt, std::nullopt, std::nullopt, 300, 300, 300},
        {"zero and a tiny one", R{0, 1}, R{1, 1000}, std::nullopt, 200, 200, 200},
        {"centimetres with one missing", R{100, 1}, std::nullopt, 3, 300, 100, 300},
        {"no default: not given", std::nullopt, R{50, 1}, std::nullopt, 0, 0, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageSpec p = gray8(1, 1, {bytes({7})});
        p.xres = c.x;
        p.yres = c.y;
        p.unit = c.unit;
        Decoding r(tiffOf(p));
        // The default has to be in the record before decoding, since the resolutions are settled
        // on the canvas that decode returns.
        r.record.defaultResolution = c.defaultResolution;
        std::unique_ptr<TSYCanvasBase> decoded = r.decode();
        EXPECT_FLOAT_EQ(decoded->xResolution, c.xr);
        EXPECT_FLOAT_EQ(decoded->yResolution, c.yr);
    }
}

TEST(PageDecoder, TurnsAsTheRecordSays) {
    struct Case {
        const char* name;
        uint32_t xres, yres;
        int8_t mode;
        int32_t angle;
        int32_t width, height;
    };
    // Every page is 200 x 100 pixels, so a turn shows as width and height exchanged. At 100 by 100
    // pixels an inch it is 2 x 1 inches and landscape; at 100 by 50 it is 2 x 2 inches, a square
    // that mode 0 has no reason to turn. In mode 4 only the angle counts.
    const Case cases[] = {
        {"mode 0 turns landscape", 100, 100, 0, 0, 100, 200},
        {"mode 0 leaves a physical square", 100, 50, 0, 0, 200, 100},
        {"mode 2 leaves landscape", 100, 100, 2, 0, 200, 100},
        {"a fixed angle", 100, 100, 4, 270, 100, 200},
        {"no turn", 100, 100, 4, 0, 200, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageSpec s;
        s.width = 200;
        s.height = 100;
        s.xres = std::make_pair(c.xres, 1u);
        s.yres = std::make_pair(c.yres, 1u);
        s.pieces = {filledRows(200, 100, '\x0F')};
        Decoding d(tiffOf(s));
        d.record.orientationMode = c.mode;
        d.record.angle = c.angle;
        std::unique_ptr<TSYCanvasBase> canvas = d.decode();
        EXPECT_EQ(canvas->width, c.width);
        EXPECT_EQ(canvas->height, c.height);
    }
    // Two pixels of 4 bits fill one byte, so the 2 x 2 page has 2 bytes. Decoding it with a turn
    // set fails with the canvas's own error. The fallback to an unturned page belongs to the
    // decision made beforehand, not to this call.
    PageSpec four = gray8(2, 2, {bytes({1, 2})});
    four.bits = 4;
    Decoding d(tiffOf(four));
    d.record.angle = 90;
    try {
        d.decode();
        ADD_FAILURE() << "no error";
    } catch (const ECanvasError& e) {
        EXPECT_EQ(e.message, "rotate feature not implemented for DeviceGray color space");
    }
    // The error comes from turning a canvas, so its row store has to be released on the way out. A
    // count above zero would mean that a stream outlived the failed page.
    EXPECT_EQ(d.store.streamCount(), 0u);
}

TEST(PageDecoder, ReducedResolutionPagesAreRefusedOneByOne) {
    PageSpec thumb = gray8(150, 100, {std::string(15000, '\1')});
    thumb.subFileType = 1;
    PageSpec full = gray8(640, 480, {std::string(640 * 480, '\2')});
    // Copies the full page with its data, so the two differ in the subfile type alone and any
    // difference in treatment comes from that tag.
    PageSpec bigThumb = full;
    bigThumb.subFileType = 1;
    // The order gives the page numbers used below: 0 is the small thumbnail, 1 the full page and 2
    // the large page marked as reduced.
    Decoding d(tiffOf(std::vector<PageSpec>{thumb, full, bigThumb}));
    try {
        d.decode(0);
        ADD_FAILURE() << "no error";
    } catch (const ETiffError& e) {
        EXPECT_EQ(e.message, "TIFF thumbnail");
    }
    // The record keeps the mark after the refusal, so a caller that catches the error can still
    // tell that the page was a reduced one.
    EXPECT_TRUE(d.record.reducedResolution);
    // The full page after it decodes: the mark does not stick.
    EXPECT_EQ(d.decode(1)->height, 480);
    EXPECT_FALSE(d.record.reducedResolution);
    // No threshold has been set so far, so the mark alone is enough to refuse even a page of 640 x
    // 480.
    EXPECT_THROW(d.decode(2), ETiffError);
    // The limit separates the two marked pages: 150 x 100 lies within 200 and is still refused,
    // while 640 x 480 lies beyond it and decodes like a full page.
    d.record.thumbnailThreshold = 200;
    EXPECT_THROW(d.decode(0), ETiffError);
    EXPECT_EQ(d.decode(2)->width, 640);
}

TEST(PageDecoder, RefusalsLeaveNothingBehind) {
    // The base is a 4 x 2 gray page whose 8 bytes fit exactly. A case changes just what its
    // refusal is about, so the expected message can be traced to that change.
    auto with = [](const std::function<void(PageSpec&)>& change) {
        PageSpec s = gray8(4, 2, {std::string(8, '\1')});
        change(s);
        return s;
    };
    struct Case {
        const char* name;
        PageSpec spec;
        // The error class is not compared, since the loop catches the common base. The number
        // tells the kinds of refusal apart: 2800 for most faults of the TIFF itself, 2500 for LZW,
        // and 1000 for the colour depth and the size limits.
        int32_t code;
        std::string message;
    };
    const Case cases[] = {
        {"transparency mask", with([](PageSpec& s) { s.subFileType = 5; }), 2800,
         "Can not convert TIFF transparency mask"},
        {"PhotometricInterpretation 4", with([](PageSpec& s) { s.photometric = 4; }), 2800,
         "Can not convert TIFF transparency mask"},
        {"PhotometricInterpretation 6", with([](PageSpec& s) { s.photometric = 6; }), 2800,
         "Unsupported value for tag PHOTOMETRICINTERPRETATION"},
        {"no ImageWidth", with([](PageSpec& s) { s.width.reset(); }), 2800, "Can't find ImageWidth tag"},
        {"no ImageLength", with([](PageSpec& s) { s.height.reset(); }), 2800, "Can't find ImageLength tag"},
        {"width 0", with([](PageSpec& s) { s.width = 0; }), 2800, "invalid image size 0 x 2"},
        {"16 bits", with([](PageSpec& s) { s.bits = 16; s.compression = 7; }), 1000, "Unsupported color depth"},
        {"no Compression", with([](PageSpec& s) { s.compression.reset(); }), 2800, "Can't find Compression tag"},
        {"JPEG", with([](PageSpec& s) { s.compression = 7; }), 2800, "Unsupported compression type (7)"},
        {"old Deflate", with([](PageSpec& s) { s.compression = 32946; }), 2800, "Unsupported compression type (32946)"},
        {"no ColorMap", with([](PageSpec& s) { s.photometric = 3; }), 2800, "Can't find ColorMap tag"},
        {"a ColorMap of 767 values", with([](PageSpec& s) {
             // A palette of 8 bits takes 3 x 256 = 768 values, so this map is one short. It is
             // refused as a whole and not filled up.
             s.photometric = 3;
             s.colorMap.assign(767, 1);
         }),
         2800,
         "Can't read ColorMap tag: it holds 767 values, where a palette of 8 bits takes 768"},
        {"no StripOffsets", with([](PageSpec& s) { s.offsets = false; }), 2800, "Can't find StripOffsets tag"},
        {"no TileLength", with([](PageSpec& s) { s.tileWidth = 4; }), 2800, "Can't find TileLength tag"},
        {"tile length 0", with([](PageSpec& s) { s.tileWidth = 4; s.tileLength = 0; }), 2800, "invalid tile size 4 x 0"},
        {"1-bit tiles that end inside a byte", with([](PageSpec& s) {
             // A tile row of 3 bits would end inside a byte, and the next tile could then not be
             // placed by copying whole bytes. The 4-pixel page needs two such tiles across, so two
             // pieces are given to keep the tile count right and let this check be the one that
             // speaks.
             s.bits = 1;
             s.tileWidth = 3;
             s.tileLength = 2;
             s.pieces = {std::string(2, '\0'), std::string(2, '\0')};
         }),
         2800, "Tiles of 3 pixels do not end on a byte"},
        {"too few strips", with([](PageSpec& s) { s.rowsPerStrip = 1; }), 2800,
         "Can't read StripOffsets tag: it holds 1 value for 2 strips"},
        {"too few tiles", with([](PageSpec& s) {
             // The 4 x 2 page needs two tiles of 2 x 2, but the base supplies one piece. The count
             // is checked before any tile is placed.
             s.tileWidth = 2;
             s.tileLength = 2;
         }),
         2800, "Can't read TileOffsets tag: it holds 1 value for 2 tiles"},
        {"gray with alpha", with([](PageSpec& s) { s.samples = 2; }), 2800,
         "Unsupported image layout: 2 samples per pixel in a gray image"},
        {"a strip table without values", with([](PageSpec& s) { s.pieces.clear(); }), 2800,
         "Can't read StripOffsets tag: it holds no values"},
        {"a tile table without values", with([](PageSpec& s) {
             // One tile covers the page, so the geometry is sound and the empty table is the
             // single fault. The message differs from the one for too few values.
             s.tileWidth = 4;
             s.tileLength = 2;
             s.pieces.clear();
         }),
         2800, "Can't read TileOffsets tag: it holds no values"},
        {"1-bit palette CCITT data", with([](PageSpec& s) {
             // The colour map is valid and not black and white, so the page gets past the palette
             // check. It is refused because CCITT codes runs of black and white, not of two
             // arbitrary colours.
             s.photometric = 3;
             s.bits = 1;
             s.compression = 4;
             s.colorMap = {0xFFFF, 0, 0, 0, 0, 0xFFFF};
         }),
         2800, "Unsupported image layout: CCITT data in an image that is not black and white"},
        {"RGB at 4 bits", with([](PageSpec& s) { s.photometric = 2; s.bits = 4; s.samples = 3; }), 2800,
         "Unsupported image layout: RGB image of 4 bits per sample"},
        {"RGB at 1 bit", with([](PageSpec& s) { s.photometric = 2; s.bits = 1; s.samples = 3; }), 2800,
         "Unsupported image layout: RGB image of 1 bits per sample"},
        {"CMYK of two samples", with([](PageSpec& s) { s.photometric = 5; s.samples = 2; }), 2800,
         "Unsupported image layout: 2 samples per pixel in a CMYK image"},
        {"planes", with([](PageSpec& s) { s.photometric = 2; s.samples = 3; s.planar = 2; }), 2800,
         "Unsupported image layout: samples stored in separate planes"},
        {"8-bit CCITT", with([](PageSpec& s) { s.compression = 4; }), 2800,
         "Unsupported image layout: CCITT data in an image that is not black and white"},
        {"LZW", with([](PageSpec& s) { s.compression = 5; }), 2500,
         "LZW decompression not supported due to LZW patent restrictions"},
        {"LZW with predictor", with([](PageSpec& s) { s.compression = 5; s.predictor = 2; }), 2500,
         "LZW decompression not supported due to LZW patent restrictions"},
        {"a strip outside the file", with([](PageSpec& s) {
             // Leaves out the regular StripOffsets and adds tag 273 by hand with one LONG value.
             // Its bytes mean 4096 or 1048576 depending on the byte order, and either lies beyond
             // this tiny file. The length 4 is passed because the text contains zero bytes, at
             // which a plain literal would end.
             s.offsets = false;
             s.extra.push_back({273, 4, 1, std::string("\x00\x00\x10\x00", 4)});
         }),
         2800, "strip data lies outside the file"},
        // Bombs: refused for their size before anything is read.
        {"a Group 4 strip of 2,000,000,000 rows", with([](PageSpec& s) {
             // 1728 x 2,000,000,000 is about 3.5 million million pixels, claimed by a strip of 8
             // bytes. The limit has to be applied to the tags, since the canvas alone would
             // exhaust the memory.
             s.bits = 1;
             s.compression = 4;
             s.photometric = 0;
             s.width = 1728;
             s.height = 2000000000;
         }),
         1000, "image exceeds the pixel limit"},
        {"a width of 2^31 - 1", with([](PageSpec& s) {
             s.bits = 1;
             // The largest width a signed 32-bit number can hold. Rounding it up to whole bytes in
             // that type would overflow, so it has to be refused first. The next case,
             // 4,000,000,000, does not even fit the type and gets the same message, not one about
             // a negative size.
             s.width = 2147483647;
             s.height = 1;
         }),
         1000, "image exceeds the pixel limit"},
        {"a width beyond 2^31", with([](PageSpec& s) { s.width = 4000000000u; s.height = 1; }), 1000,
         "image exceeds the pixel limit"},
        {"a huge tile of a small image", with([](PageSpec& s) {
             // The page itself is still 4 x 2, so the tile needs a limit of its own. 65536 x 65536
             // is 2^32, which would come out as 0 in 32-bit arithmetic and slip under any limit.
             s.tileWidth = 65536;
             s.tileLength = 65536;
         }),
         1000, "tile exceeds the pixel limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoding d(tiffOf(c.spec));
        try {
            d.decode();
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.code, c.code);
            EXPECT_EQ(e.message, c.message);
        }
        // A refused page must leave no stream in the store and must not have made it create a
        // file, whichever check stopped it.
        EXPECT_EQ(d.store.streamCount(), 0u);
        EXPECT_FALSE(d.store.isFileCreated());
    }
    // A sound page, but the file has just this one, so index 1 lies outside it and the index is
    // what gets refused.
    Decoding d(tiffOf(gray8(1, 1, {"x"})));
    EXPECT_THROW(d.decode(1), ETiffError);
}

TEST(PageDecoder, BadCCITTDataCostsThePage) {
    PageSpec s;
    s.width = 64;
    s.height = 8;
    s.compression = 4;
    // Sixteen bytes of 0x01 are no valid Group 4 data for 64 x 8 pixels. The tags are in order, so
    // the page gets as far as the filter before it fails.
    s.pieces = {std::string(16, '\x01')};
    Decoding d(tiffOf(s));
    try {
        d.decode();
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
        // A search that may match only at position 0 is a test for the start of the text. What
        // follows is the filter's own wording, which the test leaves open and prints on failure.
        EXPECT_EQ(e.message.rfind("Error in FilterFax.unencode(): ", 0), 0u) << e.message;
        EXPECT_EQ(e.code, 1000);
    }
    // In a tile the decoder's error passes as it is.
    s.tileWidth = 64;
    // One tile of 64 x 8 covers the same page with the same data, so the road through the tiles is
    // the only difference. There the filter's exception is not wrapped, and a caller has to be
    // ready for both types.
    s.tileLength = 8;
    Decoding t(tiffOf(s));
    EXPECT_THROW(t.decode(), EFilterError);
}

// Unpacks a stream body with the library's own filter, so that thumbnails can be measured by their
// plain size, which does not depend on the compression level.
std::string inflate(const std::string& packed) {
    std::istringstream in(packed);
    std::ostringstream out;
    FilterFlate().unencode(in, out, -1);
    return out.str();
}

TEST(PageThumbnail, SizesAndBodiesOfPageThumbnails) {
    struct Case {
        const char* name;
        PageSpec spec;
        const char* space;
        size_t body;
    };
    // Makes a page of 2550 x 3300 pixels at 300 an inch, which is 8.5 x 11 inches. The last
    // argument selects plain or PackBits data; any value other than 32773 stores the rows as they
    // are.
    auto letter = [](uint32_t bits, uint32_t photometric, uint32_t samples, uint32_t compression) {
        PageSpec s;
        s.width = 2550;
        s.height = 3300;
        s.xres = s.yres = std::make_pair(300u, 1u);
        s.bits = bits;
        s.photometric = photometric;
        if (samples > 1)
            s.samples = samples;
        s.compression = compression;
        // The row is rounded up to whole bytes: 2550 pixels of 1 bit take 319 bytes, and RGB at 8
        // bits takes 7650. With one repeated value PackBits shrinks the RGB row to 60 runs of 2
        // bytes, which keeps these large pages small.
        const std::string row((2550 * bits * samples + 7) / 8, '\x3C');
        std::string strip;
        // Each row is packed by itself, so no run crosses from one row into the next.
        for (int y = 0; y < 3300; ++y)
            strip += compression == 32773 ? packBits(row) : row;
        s.pieces = {strip};
        return s;
    };
    PageSpec palette = letter(8, 3, 1, 32773);
    // The 768 values rise in steps of 85 up to 767 x 85 = 65195, which still fits in 16 bits, so
    // the cast loses nothing.
    for (uint32_t i = 0; i < 768; ++i)
        palette.colorMap.push_back(static_cast<uint16_t>(i * 85));
    // Each thumbnail is 76 x 99 pixels at 8 bits a sample, so the body is 7524 bytes for gray,
    // three times that for RGB and four times for CMYK. A 1-bit page becomes 8-bit gray and a
    // palette page RGB, so the thumbnail's colour space need not be the page's.
    const Case cases[] = {
        {"1-bit", letter(1, 0, 1, 1), "/DeviceGray", 7524},
        {"8-bit gray", letter(8, 1, 1, 32773), "/DeviceGray", 7524},
        {"RGB", letter(8, 2, 3, 32773), "/DeviceRGB", 22572},
        {"palette", palette, "/DeviceRGB", 22572},
        {"CMYK", letter(8, 5, 4, 32773), "/DeviceCMYK", 30096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoding d(tiffOf(c.spec));
        PdfBase* document = d.doc.get();
        document->canvasSettings->compress = false; // the page's thumbnail is deflated all the same
        // Another page mode is set first, to show that writing a thumbnail replaces an existing
        // entry and does not just fill in a missing one.
        document->catalog->put("PageMode", new PdfName("UseOutlines"));
        // The page a pass-through page would be; PackBits pages have none of their own.
        IPdfDict* page = document->newPage(612, 792);
        // The thumbnail is made from the decoded canvas and not from the TIFF data, so the page
        // has to be decoded first even if its data would pass through unchanged.
        std::unique_ptr<TSYCanvasBase> canvas = d.decode();
        d.record.flateLevel = 0;
        d.record.writeThumbnail(*canvas, *page);
        auto* thumb = dynamic_cast<IPdfStream*>(page->get("Thumb"));
        // Covers both a missing entry and one that is no stream, and stops before the pointer is
        // used below.
        ASSERT_NE(thumb, nullptr);
        EXPECT_EQ(tsytest::dictionaryKeys(*thumb),
                  (std::vector<std::string>{"Width", "Height", "BitsPerComponent", "ColorSpace", "Filter"}));
        EXPECT_EQ(objectText(thumb->get("Width")), "76");
        EXPECT_EQ(objectText(thumb->get("Height")), "99");
        EXPECT_EQ(objectText(thumb->get("BitsPerComponent")), "8");
        EXPECT_EQ(objectText(thumb->get("ColorSpace")), c.space);
        EXPECT_EQ(objectText(thumb->get("Filter")), "/FlateDecode");
        // The body is inflated before it is measured, so its size proves that the rows are
        // complete and carry no padding beyond width x height x components.
        EXPECT_EQ(inflate(streamBody(thumb)).size(), c.body);
        EXPECT_EQ(objectText(document->catalog->get("PageMode")), "/UseThumbs");
    }
    // A page too small for a thumbnail changes nothing.
    PageSpec tiny = gray8(20, 20, {std::string(400, '\0')});
    // At 300 pixels an inch, 20 pixels are a fifteenth of an inch, far below the size of a letter
    // page that gave 76 x 99.
    tiny.xres = tiny.yres = std::make_pair(300u, 1u);
    Decoding d(tiffOf(tiny));
    PdfBase* document = d.doc.get();
    IPdfDict* page = d.record.writePage(*document, 0);
    std::unique_ptr<TSYCanvasBase> canvas = d.decode();
    // Counted after the page has been written and decoded, so any growth found below can only come
    // from the thumbnail call.
    const size_t objects = document->objects.size();
    d.record.writeThumbnail(*canvas, *page);
    // The page dictionary, the page mode and the object list all have to stay as they were. An
    // unused object left in the list would end up in the document though nothing refers to it.
    EXPECT_EQ(page->get("Thumb"), nullptr);
    EXPECT_EQ(document->catalog->get("PageMode"), nullptr);
    EXPECT_EQ(document->objects.size(), objects);
}

} // namespace
