// Box-averaged thumbnails: one pass over the source rows, each read in pieces
// of at most 64 KiB, adding samples into per-column counts and sums; a
// thumbnail row is written each time a box of rows is complete.
//
// The size rule can ask for more thumbnail rows than the image has, or for
// columns no sample falls into (images of very low resolution): the size is
// then scaled down, keeping its shape, until every box holds a sample. An image
// whose size rule gives 0 on a side has no thumbnail (null).
#include "raster/canvas.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace tsylib {

namespace {

constexpr int32_t maxThumbnailSide = 106;
constexpr int64_t pieceBytes = 64 * 1024;

// A side from the size rule, truncated and capped; 0 for anything below 1 (or NaN).
int32_t side(double v) {
    if (v >= maxThumbnailSide)
        return maxThumbnailSide;
    return v >= 1 ? static_cast<int32_t>(v) : 0;
}

// How a format feeds the columns: units of unitBytes bytes, every step-th one
// sampled, components per thumbnail pixel.
struct Sampling {
    int64_t units;     // units in a row
    int64_t unitBytes;
    int64_t step;
    int32_t components;
};

struct Box {
    std::vector<uint64_t> counts;
    std::vector<uint64_t> sums; // components per column
};

// Shrinks tw x th, keeping its shape, so th <= the image's rows and tw <= columns.
void fitSize(int32_t& tw, int32_t& th, int64_t rows, int64_t columns) {
    if (th <= rows && tw <= columns)
        return;
    if (rows * tw <= columns * th) {
        tw = static_cast<int32_t>(std::max<int64_t>(1, tw * rows / th));
        th = static_cast<int32_t>(rows);
    } else {
        th = static_cast<int32_t>(std::max<int64_t>(1, th * columns / tw));
        tw = static_cast<int32_t>(columns);
    }
}

// The reduction frame. add(unitBytes, count, sums) adds one sampled unit;
// pixel(count, sums, out) writes one thumbnail pixel. columnOf, when given,
// replaces the sampling of units by one unit per column (1-bit rows narrower
// than the thumbnail).
template <class Add, class Pixel>
std::unique_ptr<TSYCanvasBase> reduce(TSYCanvasBase& src, std::unique_ptr<TSYCanvasBase> thumb, int32_t tw,
                                      int32_t th, const Sampling& how, bool unitPerColumn, Add add, Pixel pixel) {
    const int64_t H = src.height;
    const int64_t U = how.units;
    const int64_t rb = H / th;
    const size_t comps = static_cast<size_t>(how.components);
    Box box{std::vector<uint64_t>(static_cast<size_t>(tw)), std::vector<uint64_t>(static_cast<size_t>(tw) * comps)};
    // First unit of each column: column of unit u is u * tw / U.
    std::vector<int64_t> firstUnit(static_cast<size_t>(tw) + 1);
    for (int64_t c = 0; c <= tw; ++c)
        firstUnit[static_cast<size_t>(c)] = (c * U + tw - 1) / tw;
    const int64_t pieceUnits =
        std::max<int64_t>(pieceBytes / how.unitBytes / how.step, 1) * how.step; // a multiple of the step
    std::vector<uint8_t> piece(static_cast<size_t>(std::min(pieceUnits, U) * how.unitBytes));
    std::vector<uint8_t> outRow(static_cast<size_t>(tw) * comps);
    tmpstream& out = *thumb->rowStore;
    int32_t written = 0;
    auto writeBox = [&] {
        for (size_t c = 0; c < static_cast<size_t>(tw); ++c)
            pixel(box.counts[c], &box.sums[c * comps], &outRow[c * comps]);
        out.write(reinterpret_cast<const char*>(outRow.data()), static_cast<std::streamsize>(outRow.size()));
        ++written;
    };

    src.rewind();
    for (int64_t j = 0; j < H; ++j) {
        if (j % rb == 0) {
            if (j > 0 && written < th)
                writeBox();
            std::fill(box.counts.begin(), box.counts.end(), 0);
            std::fill(box.sums.begin(), box.sums.end(), 0);
        }
        if (unitPerColumn) { // the whole row is narrower than the thumbnail
            src.readBytes(piece.data(), U * how.unitBytes);
            for (int64_t c = 0; c < tw; ++c)
                add(&piece[static_cast<size_t>(c * U / tw * how.unitBytes)], box.counts[static_cast<size_t>(c)],
                    &box.sums[static_cast<size_t>(c) * comps]);
            continue;
        }
        int64_t column = 0;
        for (int64_t u0 = 0; u0 < U; u0 += pieceUnits) {
            const int64_t n = std::min(pieceUnits, U - u0);
            src.readBytes(piece.data(), n * how.unitBytes);
            for (int64_t u = u0; u < u0 + n; u += how.step) {
                while (column + 1 < tw && u >= firstUnit[static_cast<size_t>(column + 1)])
                    ++column;
                add(&piece[static_cast<size_t>((u - u0) * how.unitBytes)], box.counts[static_cast<size_t>(column)],
                    &box.sums[static_cast<size_t>(column) * comps]);
            }
        }
    }
    while (written < th)
        writeBox();

    thumb->setSize(tw, th, std::move(thumb->rowStore));
    thumb->rewind();
    return thumb;
}

// Plain averages, one byte per component.
void averagePixel(int32_t components, uint64_t count, const uint64_t* sums, uint8_t* out) {
    for (int32_t i = 0; i < components; ++i)
        out[i] = static_cast<uint8_t>(count ? sums[i] / count : 0);
}

// The common case: every step-th unit sampled, the size fitted to the samples.
template <class Add>
std::unique_ptr<TSYCanvasBase> reduceSampled(TSYCanvasBase& src, std::unique_ptr<TSYCanvasBase> thumb,
                                             const Sampling& how, Add add) {
    int32_t tw = 0, th = 0;
    src.getThumbnailSize(tw, th);
    if (tw < 1 || th < 1 || how.units < 1)
        return nullptr;
    fitSize(tw, th, src.height, std::max<int64_t>(how.units / how.step, 1));
    return reduce(src, std::move(thumb), tw, th, how, false, add,
                  [comps = how.components](uint64_t count, const uint64_t* sums, uint8_t* out) {
                      averagePixel(comps, count, sums, out);
                  });
}

// The 8-bit palette components of the entry at index.
template <size_t N>
void addEntry(const std::array<PaletteEntry, N>& palette, size_t index, uint64_t* sums) {
    const PaletteEntry& e = palette[index % N];
    sums[0] += e.red >> 8;
    sums[1] += e.green >> 8;
    sums[2] += e.blue >> 8;
}

// A pixel of N components, each added to its own sum.
template <int N>
void addComponents(const uint8_t* pixel, uint64_t& count, uint64_t* sums) {
    count += 1;
    for (int i = 0; i < N; ++i)
        sums[i] += pixel[i];
}

} // namespace

void TSYCanvasBase::getThumbnailSize(int32_t& thumbWidth, int32_t& thumbHeight) const {
    thumbWidth = thumbHeight = 0;
    const float xr = xResolution, yr = yResolution;
    if (!(xr > 0) || !(yr > 0) || !std::isfinite(xr) || !std::isfinite(yr) || width <= 0 || height <= 0)
        return;
    const float fx = xr > yr ? xr / yr : 1.0f;
    const float fy = yr > xr ? yr / xr : 1.0f;
    const double w = width, h = height;
    if (h / yr > w / xr) {
        thumbHeight = side(h / yr * 0.125 * 72 * fx);
        thumbWidth = side(w * thumbHeight / h / fx);
    } else {
        thumbWidth = side(w / xr * 0.125 * 72 * fy);
        thumbHeight = side(h * thumbWidth / w / fy);
    }
}

std::unique_ptr<TSYCanvasBase> TSYCanvasBinary::thumbnail() {
    int32_t tw = 0, th = 0;
    getThumbnailSize(tw, th);
    const int64_t nb = rowBytes();
    if (tw < 1 || th < 1 || nb < 1)
        return nullptr;
    fitSize(tw, th, height, maxThumbnailSide);
    // A set bit is black: the more set bits, the darker.
    return reduce(
        *this, std::make_unique<TSYCanvasGray8>(store), tw, th, Sampling{nb, 1, 1, 1}, nb < tw,
        [](const uint8_t* b, uint64_t& count, uint64_t* sums) {
            count += 8;
            sums[0] += static_cast<uint64_t>(std::popcount(*b));
        },
        [](uint64_t count, const uint64_t* sums, uint8_t* out) {
            *out = static_cast<uint8_t>(count ? 255 - 255 * sums[0] / count : 255);
        });
}

std::unique_ptr<TSYCanvasBase> TSYCanvasGray4::thumbnail() {
    // A 4-bit level v counts as 16 v; both nibbles count, also the unused one of an odd row.
    return reduceSampled(*this, std::make_unique<TSYCanvasGray8>(store), Sampling{rowBytes(), 1, 1, 1},
                         [](const uint8_t* b, uint64_t& count, uint64_t* sums) {
                             count += 2;
                             sums[0] += 16u * (*b >> 4) + 16u * (*b & 15);
                         });
}

std::unique_ptr<TSYCanvasBase> TSYCanvasGray8::thumbnail() {
    return reduceSampled(*this, std::make_unique<TSYCanvasGray8>(store), Sampling{width, 1, 1, 1},
                         [](const uint8_t* b, uint64_t& count, uint64_t* sums) {
                             count += 1;
                             sums[0] += *b;
                         });
}

std::unique_ptr<TSYCanvasBase> TSYCanvasIndex4::thumbnail() {
    return reduceSampled(*this, std::make_unique<TSYCanvasRGB>(store), Sampling{rowBytes(), 1, 1, 3},
                         [this](const uint8_t* b, uint64_t& count, uint64_t* sums) {
                             count += 2;
                             addEntry(palette, *b >> 4, sums);
                             addEntry(palette, *b & 15, sums);
                         });
}

std::unique_ptr<TSYCanvasBase> TSYCanvasIndex::thumbnail() {
    return reduceSampled(*this, std::make_unique<TSYCanvasRGB>(store), Sampling{width, 1, 1, 3},
                         [this](const uint8_t* b, uint64_t& count, uint64_t* sums) {
                             count += 1;
                             addEntry(palette, *b, sums);
                         });
}

// RGB and CMYK sample every third and every fourth pixel.
std::unique_ptr<TSYCanvasBase> TSYCanvasRGB::thumbnail() {
    return reduceSampled(*this, std::make_unique<TSYCanvasRGB>(store), Sampling{width, 3, 3, 3}, addComponents<3>);
}

std::unique_ptr<TSYCanvasBase> TSYCanvasCMYK::thumbnail() {
    return reduceSampled(*this, std::make_unique<TSYCanvasCMYK>(store), Sampling{width, 4, 4, 4}, addComponents<4>);
}

} // namespace tsylib
