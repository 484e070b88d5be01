// What the raster tests share: the seven formats by kind, a plain in-memory
// picture of packed rows that judges a canvas, and reference turns and
// thumbnails computed pixel by pixel straight from the rules, without the
// library's bands, strips or pieces.
#pragma once

#include "foundation/tmpstream.h"
#include "raster/canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace rastertest {

using namespace tsylib;

// Builds canvases and random pixel data for tests and works out the expected result of a turn or a
// thumbnail by brute force. A test picks a FormatInfo, draws a Picture with its bits per pixel,
// puts the bytes into a canvas from makeCanvas with writeRows, runs the operation, and compares
// readRows with the reference result. Picture is the common form on both sides, so its packing has
// to agree with the canvas's row store byte for byte. The random helpers advance the caller's
// generator, so the order of calls decides the data.
enum class Kind { Binary, Gray4, Gray8, Index4, Index, RGB, CMYK };

struct FormatInfo {
    Kind kind;
    const char* name;
    // Bits per pixel, not per component: RGB is 24. It goes straight into randomPicture, so it
    // must agree with the canvas's own bitsPerPixel, which readRows uses.
    int bits;
    // False for the two 4-bit formats; the rotation loops skip those.
    bool turns;
};

inline const std::vector<FormatInfo>& allFormats() {
    static const std::vector<FormatInfo> formats = {
        {Kind::Binary, "Binary", 1, true}, {Kind::Gray4, "Gray4", 4, false}, {Kind::Gray8, "Gray8", 8, true},
        {Kind::Index4, "Index4", 4, false}, {Kind::Index, "Index", 8, true}, {Kind::RGB, "RGB", 24, true},
        {Kind::CMYK, "CMYK", 32, true},
    };
    return formats;
}

inline std::unique_ptr<TSYCanvasBase> makeCanvas(Kind kind, tmpstreambase& store, int32_t w = 0, int32_t h = 0) {
    switch (kind) {
    case Kind::Binary: return std::make_unique<TSYCanvasBinary>(store, w, h);
    case Kind::Gray4: return std::make_unique<TSYCanvasGray4>(store, w, h);
    case Kind::Gray8: return std::make_unique<TSYCanvasGray8>(store, w, h);
    case Kind::Index4: return std::make_unique<TSYCanvasIndex4>(store, w, h);
    case Kind::Index: return std::make_unique<TSYCanvasIndex>(store, w, h);
    case Kind::RGB: return std::make_unique<TSYCanvasRGB>(store, w, h);
    case Kind::CMYK: return std::make_unique<TSYCanvasCMYK>(store, w, h);
    }
    // Reached only for a value outside the enum. The switch has no default label, so a compiler
    // can still warn about a new Kind without a case.
    return nullptr;
}

// The palette of a palette canvas (empty for the others).
inline std::vector<PaletteEntry> paletteOf(TSYCanvasBase& c) {
    // The two palette classes are tried separately, and each palette is copied out, so later
    // changes to the canvas do not reach the returned vector.
    if (auto* p = dynamic_cast<TSYCanvasIndex*>(&c))
        return {p->palette.begin(), p->palette.end()};
    if (auto* p = dynamic_cast<TSYCanvasIndex4*>(&c))
        return {p->palette.begin(), p->palette.end()};
    return {};
}

// Canvases without a palette are left alone and draw nothing from rng, so the call can stand in a
// loop over all formats.
inline void setRandomPalette(TSYCanvasBase& c, std::mt19937_64& rng) {
    auto fillWith = [&rng](auto& palette) {
        for (auto& e : palette)
            e = PaletteEntry{static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng())};
    };
    if (auto* p = dynamic_cast<TSYCanvasIndex*>(&c))
        fillWith(p->palette);
    if (auto* p = dynamic_cast<TSYCanvasIndex4*>(&c))
        fillWith(p->palette);
}

// Packed rows, as a canvas holds them.
struct Picture {
    int64_t w = 0, h = 0;
    int bits = 8;
    // Declared after w, h and bits because the constructor sizes it with rowBytes(), which reads
    // them; members are initialised in declaration order.
    std::vector<uint8_t> bytes;

    Picture() = default;
    Picture(int64_t width, int64_t height, int pixelBits)
        : w(width), h(height), bits(pixelBits), bytes(static_cast<size_t>(rowBytes() * height)) {}

    // Rounds up to whole bytes: 10 pixels of 1 bit give (10 + 7) / 8 = 2 bytes, so each row starts
    // on a byte.
    int64_t rowBytes() const { return (w * bits + 7) / 8; }
    const uint8_t* row(int64_t y) const { return bytes.data() + y * rowBytes(); }

    // The pixel's bits as one number, with the first byte of a 24- or 32-bit pixel highest.
    // Coordinates are not checked against w and h.
    uint32_t pixel(int64_t x, int64_t y) const {
        const uint8_t* r = row(y);
        if (bits < 8) {
            const int64_t bit = x * bits;
            // The leftmost pixel sits in the highest bits. For 1 bit and x = 9, this is byte 1
            // shifted right by 8 - 1 - 1 = 6; for 4 bits and x = 1, it is byte 0 shifted by 0, the
            // low half.
            return (r[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        }
        uint32_t v = 0;
        for (int i = 0; i < bits / 8; ++i)
            v = v << 8 | r[x * (bits / 8) + i];
        return v;
    }
    void setPixel(int64_t x, int64_t y, uint32_t v) {
        uint8_t* r = bytes.data() + y * rowBytes();
        if (bits < 8) {
            const int64_t bit = x * bits;
            const int shift = static_cast<int>(8 - bits - bit % 8);
            // Confines the change to this pixel's bits, so neighbours in the same byte, and the
            // bits past a row's end, keep their values.
            const uint32_t mask = ((1u << bits) - 1) << shift;
            r[bit / 8] = static_cast<uint8_t>((r[bit / 8] & ~mask) | ((v << shift) & mask));
            return;
        }
        // Goes from the last byte to the first, taking the low byte of v each time, which undoes
        // the order pixel() builds.
        for (int i = bits / 8 - 1; i >= 0; --i, v >>= 8)
            r[x * (bits / 8) + i] = static_cast<uint8_t>(v);
    }
};

// Fills whole bytes, so unused bits at the end of a row are random too and a test can tell whether
// they leak into a result.
inline Picture randomPicture(int64_t w, int64_t h, int bits, std::mt19937_64& rng) {
    Picture p(w, h, bits);
    for (size_t i = 0; i < p.bytes.size(); i += 8) {
        const uint64_t v = rng();
        // The last step copies only what is left: a 12-byte picture takes 8 bytes, then 4.
        std::memcpy(p.bytes.data() + i, &v, std::min<size_t>(8, p.bytes.size() - i));
    }
    return p;
}

// Writes at the stream's current position without a rewind, so it is meant for a canvas just made.
// It returns void because ASSERT_TRUE needs that; a failure leaves this function, not the calling
// test.
inline void writeRows(TSYCanvasBase& c, const Picture& p) {
    c.rowStore->write(reinterpret_cast<const char*>(p.bytes.data()), static_cast<std::streamsize>(p.bytes.size()));
    ASSERT_TRUE(c.rowStore->good());
}

// The canvas's rows, read from the start.
inline Picture readRows(TSYCanvasBase& c) {
    Picture p(c.width, c.height, c.bitsPerPixel);
    c.rewind();
    c.rowStore->read(reinterpret_cast<char*>(p.bytes.data()), static_cast<std::streamsize>(p.bytes.size()));
    EXPECT_EQ(c.rowStore->gcount(), static_cast<std::streamsize>(p.bytes.size()));
    // Comes after the gcount check: a short read sets the stream's error flags, which would block
    // later use of the canvas.
    c.rowStore->clear();
    return p;
}

// The turn by angle (a multiple of 90) by the mapping rules; bits after a
// 1-bit row's last pixel are 0, except for a turn by 0, which copies bytes.
inline Picture referenceTurn(const Picture& p, int angle) {
    // Brings negative and large angles into 0 to 359: -90 becomes 270 and 450 becomes 90.
    const int a = ((angle % 360) + 360) % 360;
    if (a == 0)
        return p;
    const bool quarter = a == 90 || a == 270;
    Picture t(quarter ? p.h : p.w, quarter ? p.w : p.h, p.bits);
    for (int64_t y = 0; y < t.h; ++y)
        for (int64_t x = 0; x < t.w; ++x) {
            uint32_t v;
            // The old right column, read downwards, becomes the new top row: pixels A B side by
            // side turn into B above A.
            if (a == 90)
                v = p.pixel(p.w - 1 - y, x);
            else if (a == 270)
                v = p.pixel(y, p.h - 1 - x);
            else
                v = p.pixel(p.w - 1 - x, p.h - 1 - y);
            t.setPixel(x, y, v);
        }
    return t;
}

// The reduction straight from the table of rules: every sampled unit of rows
// 0 to th * rb - 1 added to its box, each box averaged.
inline Picture referenceThumbnail(const Picture& p, Kind kind, const std::vector<PaletteEntry>& palette, int64_t tw,
                                  int64_t th) {
    const bool rgbOut = kind == Kind::Index4 || kind == Kind::Index || kind == Kind::RGB;
    const int comps = kind == Kind::CMYK ? 4 : rgbOut ? 3 : 1;
    Picture t(tw, th, 8 * comps);
    // Source rows per box, rounded down: 2200 rows for a height of 105 give 20, so rows 2100 to
    // 2199 are never read. th must be at least 1, and no more than p.h or the boxes stay empty.
    const int64_t rb = p.h / th;
    std::vector<uint64_t> count(static_cast<size_t>(tw * th)), sum(static_cast<size_t>(tw * th * comps));
    auto add = [&](int64_t r, int64_t c, int comp, uint64_t v) { sum[static_cast<size_t>((r * tw + c) * comps + comp)] += v; };
    // Palette components have 16 bits; only the high byte enters the average, so 0x20FF counts as
    // 0x20.
    auto hi = [](uint16_t v) { return uint64_t{v} >> 8; };
    const int64_t RB = p.rowBytes();
    for (int64_t y = 0; y < th * rb; ++y) {
        const int64_t r = y / rb;
        const uint8_t* row = p.row(y);
        auto addEntry = [&](int64_t c, unsigned index) {
            add(r, c, 0, hi(palette[index].red));
            add(r, c, 1, hi(palette[index].green));
            add(r, c, 2, hi(palette[index].blue));
        };
        switch (kind) {
        case Kind::Binary:
            // With enough bytes each byte goes to one column: of 216 bytes and 79 columns, byte
            // 100 goes to 100 * 79 / 216 = 36. With fewer bytes than columns, the other branch
            // lets neighbouring columns reuse a byte, so none stays empty.
            if (RB >= tw) {
                for (int64_t b = 0; b < RB; ++b) {
                    count[static_cast<size_t>(r * tw + b * tw / RB)] += 8;
                    add(r, b * tw / RB, 0, static_cast<uint64_t>(std::popcount(row[b])));
                }
            } else {
                for (int64_t c = 0; c < tw; ++c) {
                    count[static_cast<size_t>(r * tw + c)] += 8;
                    add(r, c, 0, static_cast<uint64_t>(std::popcount(row[c * RB / tw])));
                }
            }
            break;
        case Kind::Gray4:
        case Kind::Index4:
            for (int64_t b = 0; b < RB; ++b) {
                const int64_t c = b * tw / RB;
                count[static_cast<size_t>(r * tw + c)] += 2;
                if (kind == Kind::Gray4) {
                    // Each half byte is scaled by 16, so full white is 15 * 16 = 240, not 255.
                    // Both halves count, even the unused one at the end of an odd row.
                    add(r, c, 0, 16u * (row[b] >> 4) + 16u * (row[b] & 15));
                } else {
                    addEntry(c, row[b] >> 4);
                    addEntry(c, row[b] & 15);
                }
            }
            break;
        case Kind::Gray8:
        case Kind::Index:
            for (int64_t x = 0; x < p.w; ++x) {
                const int64_t c = x * tw / p.w;
                ++count[static_cast<size_t>(r * tw + c)];
                if (kind == Kind::Gray8)
                    add(r, c, 0, row[x]);
                else
                    addEntry(c, row[x]);
            }
            break;
        case Kind::RGB:
        case Kind::CMYK: {
            const int B = kind == Kind::RGB ? 3 : 4;
            // Steps over pixels, not bytes: only every third RGB or fourth CMYK pixel is sampled,
            // and the column comes from its place in the full row.
            for (int64_t x = 0; x < p.w; x += B) {
                const int64_t c = x * tw / p.w;
                ++count[static_cast<size_t>(r * tw + c)];
                for (int i = 0; i < B; ++i)
                    add(r, c, i, row[x * B + i]);
            }
            break;
        }
        }
    }
    for (int64_t r = 0; r < th; ++r)
        for (int64_t c = 0; c < tw; ++c) {
            const uint64_t n = count[static_cast<size_t>(r * tw + c)];
            EXPECT_GT(n, 0u) << "box " << c << "," << r << " holds no sample";
            for (int i = 0; i < comps; ++i) {
                const uint64_t s = sum[static_cast<size_t>((r * tw + c) * comps + i)];
                // A set bit is dark, hence the inversion. The division truncates before the
                // subtraction: half the bits set gives 255 - 127 = 128. An empty box gives 0
                // rather than a division by zero, after the check above has already failed the
                // test.
                const uint64_t v = n == 0 ? 0 : kind == Kind::Binary ? 255 - 255 * s / n : s / n;
                t.bytes[static_cast<size_t>(r * t.rowBytes() + c * comps + i)] = static_cast<uint8_t>(v);
            }
        }
    return t;
}

} // namespace rastertest
