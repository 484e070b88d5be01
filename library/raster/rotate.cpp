// Turning a canvas by a multiple of 90 degrees into a new row store on its own
// block store; the canvas takes the new rows over only when all are written.
//
// A quarter turn is a transpose in bounded memory. Old rows are read in strips
// and each strip is cut into tiles, one for each band of new rows, turned in
// memory. When the whole new image fits in one band the tiles go straight into
// it; otherwise they wait in a spill stream on the store and are gathered band
// by band, so every byte is read twice and written twice, never more. At most
// two working buffers are held at once, each within half of turnMemory (plus
// a few bytes of alignment), whatever the image's size or shape.
#include "raster/canvas.h"

#include "foundation/exception.h"
#include "foundation/tsysfunc.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace tsylib {

namespace {

using Buffer = std::unique_ptr<uint8_t[]>;

Buffer allocate(int64_t bytes) {
    return std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(std::max<int64_t>(bytes, 1)));
}

void seekRead(tmpstream& s, int64_t position) {
    s.clear();
    s.seekg(position);
}

uint8_t reverseBits(uint8_t b) {
    b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// Transposes an 8 x 8 bit matrix held row by row in the bytes of x, the first
// row in the high byte and the first column in each byte's top bit.
uint64_t transpose8(uint64_t x) {
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL;
    return x ^ t ^ (t << 28);
}

// Sixteen bytes as one vector; the compiler turns the shuffles below into the
// machine's own byte-interleaving instructions.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
typedef uint16_t Pairs8 __attribute__((vector_size(16)));
typedef uint32_t Quads4 __attribute__((vector_size(16)));
typedef uint64_t Octets2 __attribute__((vector_size(16)));

// Transposes 16 x 16 bytes: byte m of in[j] becomes byte j of out[m].
void transpose16(const Bytes16* in, Bytes16* out) {
    Bytes16 a[16];
    for (int i = 0; i < 16; i += 2) {
        a[i] = __builtin_shufflevector(in[i], in[i + 1], 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
        a[i + 1] =
            __builtin_shufflevector(in[i], in[i + 1], 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    }
    Pairs8 b[16];
    for (int i = 0; i < 16; i += 4)
        for (int h = 0; h < 2; ++h) {
            const Pairs8 x = reinterpret_cast<Pairs8>(a[i + h]), y = reinterpret_cast<Pairs8>(a[i + 2 + h]);
            b[i + 2 * h] = __builtin_shufflevector(x, y, 0, 8, 1, 9, 2, 10, 3, 11);
            b[i + 2 * h + 1] = __builtin_shufflevector(x, y, 4, 12, 5, 13, 6, 14, 7, 15);
        }
    Quads4 c[16];
    for (int i = 0; i < 16; i += 8)
        for (int h = 0; h < 4; ++h) {
            const Quads4 x = reinterpret_cast<Quads4>(b[i + h]), y = reinterpret_cast<Quads4>(b[i + 4 + h]);
            c[i + 2 * h] = __builtin_shufflevector(x, y, 0, 4, 1, 5);
            c[i + 2 * h + 1] = __builtin_shufflevector(x, y, 2, 6, 3, 7);
        }
    for (int h = 0; h < 8; ++h) {
        const Octets2 x = reinterpret_cast<Octets2>(c[h]), y = reinterpret_cast<Octets2>(c[8 + h]);
        out[2 * h] = reinterpret_cast<Bytes16>(__builtin_shufflevector(x, y, 0, 2));
        out[2 * h + 1] = reinterpret_cast<Bytes16>(__builtin_shufflevector(x, y, 1, 3));
    }
}

// Turns one square of n x n pixels: rows[j] + first holds n pixels of strip row
// j, the columns in memory order; memory column m becomes the row at
// dst + m * dstStride (reversed: at n - 1 - m), n pixels long.
template <int B>
struct Square;

template <>
struct Square<1> {
    static constexpr int n = 16;
    static void turn(const uint8_t* const* rows, int64_t first, uint8_t* dst, int64_t dstStride, bool reversed) {
        Bytes16 in[n], out[n];
        for (int j = 0; j < n; ++j)
            std::memcpy(&in[j], rows[j] + first, n);
        transpose16(in, out);
        for (int m = 0; m < n; ++m)
            std::memcpy(dst + (reversed ? n - 1 - m : m) * dstStride, &out[m], n);
    }
};

template <>
struct Square<3> {
    static constexpr int n = 1;
    static void turn(const uint8_t* const* rows, int64_t first, uint8_t* dst, int64_t, bool) {
        std::memcpy(dst, rows[0] + first, 3);
    }
};

template <>
struct Square<4> {
    static constexpr int n = 4;
    static void turn(const uint8_t* const* rows, int64_t first, uint8_t* dst, int64_t dstStride, bool reversed) {
        Quads4 v[n];
        for (int j = 0; j < n; ++j)
            std::memcpy(&v[j], rows[j] + first, 16);
        const Quads4 a0 = __builtin_shufflevector(v[0], v[1], 0, 4, 1, 5);
        const Quads4 a1 = __builtin_shufflevector(v[0], v[1], 2, 6, 3, 7);
        const Quads4 a2 = __builtin_shufflevector(v[2], v[3], 0, 4, 1, 5);
        const Quads4 a3 = __builtin_shufflevector(v[2], v[3], 2, 6, 3, 7);
        const Octets2 out[n] = {
            __builtin_shufflevector(reinterpret_cast<Octets2>(a0), reinterpret_cast<Octets2>(a2), 0, 2),
            __builtin_shufflevector(reinterpret_cast<Octets2>(a0), reinterpret_cast<Octets2>(a2), 1, 3),
            __builtin_shufflevector(reinterpret_cast<Octets2>(a1), reinterpret_cast<Octets2>(a3), 0, 2),
            __builtin_shufflevector(reinterpret_cast<Octets2>(a1), reinterpret_cast<Octets2>(a3), 1, 3),
        };
        for (int m = 0; m < n; ++m)
            std::memcpy(dst + (reversed ? n - 1 - m : m) * dstStride, &out[m], 16);
    }
};

// Tile of a byte format: new row r takes the strip's column at colByte + r *
// colStep, its pixel q from strip row q (flip: s - 1 - q). Squares of n
// strip rows at a time, across the whole band, so each strip row is read
// along; the edges one pixel at a time.
template <int B>
void turnTileBytes(const uint8_t* strip, int64_t stride, int64_t s, bool flip, int64_t colByte, int64_t colStep,
                   uint8_t* dst, int64_t dstStride, int64_t kb) {
    constexpr int n = Square<B>::n;
    const int64_t kbn = kb / n * n, sn = s / n * n;
    const bool reversed = colStep < 0;
    const uint8_t* rows[n];
    for (int64_t q = 0; q < sn; q += n) {
        for (int j = 0; j < n; ++j)
            rows[j] = strip + (flip ? s - 1 - (q + j) : q + j) * stride;
        for (int64_t r = 0; r < kbn; r += n)
            Square<B>::turn(rows, reversed ? colByte - (r + n - 1) * B : colByte + r * B,
                            dst + r * dstStride + q * B, dstStride, reversed);
    }
    for (int64_t r = 0; r < kb; ++r)
        for (int64_t q = r < kbn ? sn : 0; q < s; ++q)
            std::memcpy(dst + r * dstStride + q * B, strip + (flip ? s - 1 - q : q) * stride + colByte + r * colStep,
                        B);
}

class QuarterTurn {
public:
    QuarterTurn(TSYCanvasBase& c, tmpstream& source, tmpstream& target, bool turnClockwise)
        : canvas(c), in(source), out(target), clockwise(turnClockwise), bitwise(c.bitsPerPixel == 1),
          W(c.width), H(c.height), R(c.rowBytes()), B(c.bitsPerPixel / 8) {}

    void run();

private:
    int64_t segmentBytes(int64_t pixels) const { return bitwise ? (pixels + 7) / 8 : pixels * B; }
    // Old columns of new rows [i0, i1).
    int64_t lowColumn(int64_t i0, int64_t i1) const { return clockwise ? i0 : W - i1; }
    int64_t highColumn(int64_t i0, int64_t i1) const { return clockwise ? i1 - 1 : W - 1 - i0; }
    int64_t columnByte(int64_t c) const { return bitwise ? c / 8 : c * B; }
    int64_t columnEnd(int64_t c) const { return bitwise ? c / 8 + 1 : (c + 1) * B; }

    void readStrip(int64_t y0, int64_t s, int64_t sliceStart, int64_t sliceBytes);
    void cutTile(int64_t s, int64_t sliceStart, int64_t sliceBytes, int64_t i0, int64_t kb, uint8_t* dst,
                 int64_t dstStride);
    void cutTileBits(int64_t s, int64_t sliceStart, int64_t sliceBytes, int64_t i0, int64_t kb, uint8_t* dst,
                     int64_t dstStride);

    TSYCanvasBase& canvas;
    tmpstream& in;
    tmpstream& out;
    const bool clockwise; // 270: the old top row becomes the right column
    const bool bitwise;
    const int64_t W, H, R, B;
    Buffer strip;
};

void QuarterTurn::run() {
    if (W == 0 || H == 0)
        return; // no new row holds a byte
    const int64_t half = std::max<int64_t>(canvas.turnMemory / 2, 1);
    const int64_t newRow = segmentBytes(H);
    // Bands of k new rows; a band holds whole new rows unless one alone is too big.
    const bool wholeRows = newRow <= half;
    const int64_t k = std::clamp<int64_t>(half / newRow, 1, W);
    const int64_t bands = (W + k - 1) / k;
    // Strips of S old rows; for bits a multiple of 8, so every segment starts on a byte.
    const int64_t unit = bitwise ? 8 : 1;
    int64_t S = std::max(half / R / unit * unit, unit);
    if (S >= H)
        S = H;
    const int64_t strips = (H + S - 1) / S;
    // Bands whose old columns a strip reads together.
    const int64_t bandSlice = bitwise ? k / 8 + 2 : k * B;
    const int64_t bandsPerGroup = S * R <= half ? bands : std::clamp<int64_t>(half / S / bandSlice, 1, bands);
    const int64_t groupColumns = std::min(W, bandsPerGroup * k);
    const int64_t stripBytes = S * std::min(R, bitwise ? groupColumns / 8 + 2 : groupColumns * B);

    // With one band of whole rows the tiles go straight into it. Otherwise the
    // strip's buffer serves as the band once the strips are done.
    const bool direct = bands == 1 && wholeRows;
    const int64_t bandBytes = wholeRows ? k * newRow : segmentBytes(S);
    strip = allocate(direct ? stripBytes : std::max(stripBytes, bandBytes));
    Buffer band = allocate(direct ? bandBytes : 0);
    Buffer tile = allocate(direct ? 0 : k * segmentBytes(S));
    std::unique_ptr<tmpstream> spill;
    if (!direct)
        spill = std::make_unique<tmpstream>(canvas.store, 3);

    for (int64_t t = 0; t < strips; ++t) {
        const int64_t p0 = t * S;
        const int64_t s = std::min(S, H - p0);
        const int64_t y0 = clockwise ? H - p0 - s : p0;
        for (int64_t g0 = 0; g0 < bands; g0 += bandsPerGroup) {
            const int64_t g1 = std::min(bands, g0 + bandsPerGroup);
            const int64_t sliceStart = columnByte(lowColumn(g0 * k, std::min(W, g1 * k)));
            const int64_t sliceBytes = columnEnd(highColumn(g0 * k, std::min(W, g1 * k))) - sliceStart;
            readStrip(y0, s, sliceStart, sliceBytes);
            for (int64_t b = g0; b < g1; ++b) {
                const int64_t i0 = b * k;
                const int64_t kb = std::min(k, W - i0);
                if (direct) {
                    cutTile(s, sliceStart, sliceBytes, i0, kb, band.get() + segmentBytes(p0), newRow);
                } else {
                    cutTile(s, sliceStart, sliceBytes, i0, kb, tile.get(), segmentBytes(s));
                    spill->write(reinterpret_cast<const char*>(tile.get()), kb * segmentBytes(s));
                }
            }
        }
    }
    if (direct) {
        out.write(reinterpret_cast<const char*>(band.get()), W * newRow);
        return;
    }
    tile.reset();

    // Tiles lie strip by strip, each strip's tiles band by band; a tile's rows
    // are read straight into their places in the band.
    uint8_t* gathered = strip.get();
    const int64_t stripSpan = W * segmentBytes(S);
    for (int64_t b = 0; b < bands; ++b) {
        const int64_t i0 = b * k;
        const int64_t kb = std::min(k, W - i0);
        for (int64_t t = 0; t < strips; ++t) {
            const int64_t p0 = t * S;
            const int64_t seg = segmentBytes(std::min(S, H - p0));
            seekRead(*spill, t * stripSpan + i0 * seg);
            for (int64_t r = 0; r < kb; ++r) {
                // Without whole rows kb is 1 and the new row goes out piece by piece.
                uint8_t* place = wholeRows ? gathered + r * newRow + segmentBytes(p0) : gathered;
                spill->read(reinterpret_cast<char*>(place), seg);
                if (spill->gcount() != seg)
                    throw ECanvasError("rotation lost its working data");
            }
            if (!wholeRows)
                out.write(reinterpret_cast<const char*>(gathered), seg);
        }
        if (wholeRows)
            out.write(reinterpret_cast<const char*>(gathered), kb * newRow);
    }
}

// Reads the slice of s old rows from y0 on into the strip buffer, row after row.
void QuarterTurn::readStrip(int64_t y0, int64_t s, int64_t sliceStart, int64_t sliceBytes) {
    if (sliceBytes == R) {
        seekRead(in, y0 * R);
        canvas.readBytes(strip.get(), s * R);
        return;
    }
    for (int64_t j = 0; j < s; ++j) {
        seekRead(in, (y0 + j) * R + sliceStart);
        canvas.readBytes(strip.get() + j * sliceBytes, sliceBytes);
    }
}

void QuarterTurn::cutTile(int64_t s, int64_t sliceStart, int64_t sliceBytes, int64_t i0, int64_t kb,
                          uint8_t* dst, int64_t dstStride) {
    if (bitwise) {
        cutTileBits(s, sliceStart, sliceBytes, i0, kb, dst, dstStride);
        return;
    }
    const int64_t first = clockwise ? i0 : W - 1 - i0; // old column of new row i0
    const int64_t colByte = first * B - sliceStart;
    const int64_t colStep = clockwise ? B : -B;
    switch (B) {
    case 1:
        turnTileBytes<1>(strip.get(), sliceBytes, s, clockwise, colByte, colStep, dst, dstStride, kb);
        break;
    case 3:
        turnTileBytes<3>(strip.get(), sliceBytes, s, clockwise, colByte, colStep, dst, dstStride, kb);
        break;
    default:
        turnTileBytes<4>(strip.get(), sliceBytes, s, clockwise, colByte, colStep, dst, dstStride, kb);
        break;
    }
}

// Eight old rows at a time: each old byte column becomes, transposed, one byte
// in each of eight new rows.
void QuarterTurn::cutTileBits(int64_t s, int64_t sliceStart, int64_t sliceBytes, int64_t i0, int64_t kb,
                              uint8_t* dst, int64_t dstStride) {
    const int64_t cLo = lowColumn(i0, i0 + kb);
    const int64_t cHi = highColumn(i0, i0 + kb);
    for (int64_t q0 = 0; q0 < s; q0 += 8) {
        const int64_t rowsHere = std::min<int64_t>(8, s - q0);
        for (int64_t cb = cLo / 8; cb <= cHi / 8; ++cb) {
            uint64_t x = 0;
            for (int64_t j = 0; j < rowsHere; ++j) {
                const int64_t row = clockwise ? s - 1 - (q0 + j) : q0 + j;
                x |= uint64_t{strip[static_cast<size_t>(row * sliceBytes + cb - sliceStart)]} << (56 - 8 * j);
            }
            x = transpose8(x);
            for (int64_t m = 0; m < 8; ++m) {
                const int64_t c = cb * 8 + m;
                if (c < cLo || c > cHi)
                    continue;
                const int64_t r = (clockwise ? c : W - 1 - c) - i0;
                dst[r * dstStride + q0 / 8] = static_cast<uint8_t>(x >> (56 - 8 * m));
            }
        }
    }
}

// New row H - 1 - y is old row y mirrored, built in pieces of at most half the
// turn memory.
void halfTurn(TSYCanvasBase& canvas, tmpstream& in, tmpstream& out) {
    const int64_t W = canvas.width, H = canvas.height, R = canvas.rowBytes();
    if (R == 0)
        return;
    const bool bitwise = canvas.bitsPerPixel == 1;
    const int64_t B = bitwise ? 1 : canvas.bitsPerPixel / 8;
    const int64_t chunk = std::max<int64_t>(canvas.turnMemory / 2 / B * B, B);
    const int pad = bitwise ? static_cast<int>(8 * R - W) : 0; // bits after a 1-bit row's last pixel
    Buffer from = allocate(chunk + 1);
    Buffer to = allocate(chunk);
    for (int64_t y = H - 1; y >= 0; --y) {
        for (int64_t j0 = 0; j0 < R; j0 += chunk) {
            const int64_t j1 = std::min(R, j0 + chunk);
            if (!bitwise) { // new bytes [j0, j1) are old bytes [R - j1, R - j0), pixels reversed
                seekRead(in, y * R + R - j1);
                canvas.readBytes(from.get(), j1 - j0);
                const int64_t n = (j1 - j0) / B;
                for (int64_t p = 0; p < n; ++p)
                    std::memcpy(to.get() + p * B, from.get() + (n - 1 - p) * B, static_cast<size_t>(B));
            } else { // new byte j: old bytes R - 1 - j and R - 2 - j, reversed and shifted by pad
                const int64_t lo = std::max<int64_t>(R - 1 - j1, 0);
                seekRead(in, y * R + lo);
                canvas.readBytes(from.get(), R - j0 - lo);
                for (int64_t j = j0; j < j1; ++j) {
                    const int64_t a = R - 1 - j - lo;
                    unsigned v = unsigned{reverseBits(from[static_cast<size_t>(a)])} << pad;
                    if (pad > 0 && a > 0)
                        v |= unsigned{reverseBits(from[static_cast<size_t>(a - 1)])} >> (8 - pad);
                    to[static_cast<size_t>(j - j0)] = static_cast<uint8_t>(v);
                }
            }
            out.write(reinterpret_cast<const char*>(to.get()), j1 - j0);
        }
    }
}

} // namespace

void TSYCanvasBase::turn(int32_t angle) {
    const int32_t a = ((angle % 360) + 360) % 360;
    if (a % 90 != 0)
        throw ECanvasError("invalid angle specified for rotation, must be 0 or a multiple of 90");
    tmpstream& in = rows();
    auto turned = std::make_unique<tmpstream>(store, 3);
    const bool quarter = a == 90 || a == 270;
    if (quarter) {
        QuarterTurn(*this, in, *turned, a == 270).run();
    } else if (a == 180) {
        halfTurn(*this, in, *turned);
    } else {
        rewind();
        StreamCopier().copyAll(in, *turned);
    }
    // Nothing below can fail: the canvas changes all at once.
    if (quarter) {
        std::swap(width, height);
        std::swap(xResolution, yResolution);
    }
    rowStore = std::move(turned);
}

} // namespace tsylib
