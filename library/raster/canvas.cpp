#include "raster/canvas.h"

#include "foundation/exception.h"

#include <algorithm>
#include <cstring>

namespace tsylib {

namespace {

// Beyond this many pixels even a 64-bit byte count of the rows could overflow,
// whatever maxPixels says.
constexpr int64_t hardPixelLimit = int64_t(1) << 48;

void checkSize(int32_t w, int32_t h, int64_t maxPixels) {
    if (w < 0 || h < 0)
        throw ECanvasError("invalid canvas size " + std::to_string(w) + " x " + std::to_string(h));
    if (int64_t{w} * h > std::min(maxPixels, hardPixelLimit))
        throw ECanvasError("image exceeds the pixel limit");
}

} // namespace

TSYCanvasBase::TSYCanvasBase(tmpstreambase& blockStore, int32_t canvasWidth, int32_t canvasHeight,
                             int32_t pixelBits)
    : width(canvasWidth), height(canvasHeight), bitsPerPixel(pixelBits), store(blockStore) {
    checkSize(width, height, maxPixels);
    rowStore = std::make_unique<tmpstream>(store, 3);
}

TSYCanvasBase::~TSYCanvasBase() = default;

void TSYCanvasBase::setRowStore(std::unique_ptr<tmpstream> rows) {
    // The new store is in place before the old one goes, so a failure keeps the rows.
    rowStore = rows ? std::move(rows) : std::make_unique<tmpstream>(store, 3);
}

void TSYCanvasBase::reset(std::unique_ptr<tmpstream> rows) {
    xResolution = yResolution = 1.0f;
    subCanvas.reset();
    setRowStore(std::move(rows));
}

void TSYCanvasBase::setSize(int32_t newWidth, int32_t newHeight, std::unique_ptr<tmpstream> rows) {
    checkSize(newWidth, newHeight, maxPixels);
    width = newWidth;
    height = newHeight;
    reset(std::move(rows));
}

tmpstream& TSYCanvasBase::rows() const {
    if (!rowStore)
        throw ECanvasError("canvas has no row store");
    return *rowStore;
}

void TSYCanvasBase::gotoRow(int32_t row) {
    if (row < 0 || row >= height)
        throw ECanvasError("gotoRow():row out of range");
    tmpstream& s = rows();
    s.clear(); // an end of file met by an earlier read must not block this one
    s.seekg(int64_t{row} * rowBytes());
}

void TSYCanvasBase::rewind() {
    tmpstream& s = rows();
    s.clear();
    s.seekg(0);
}

void TSYCanvasBase::readBytes(uint8_t* dest, int64_t count) {
    if (count <= 0)
        return;
    tmpstream& s = rows();
    s.read(reinterpret_cast<char*>(dest), count);
    const int64_t got = s.gcount();
    if (got < count) {
        std::memset(dest + got, 0, static_cast<size_t>(count - got));
        s.clear();
    }
}

void TSYCanvasBase::rotate(int32_t) {
    throw ECanvasError(std::string("rotate feature not implemented for ") + colorSpaceName() + " color space");
}

} // namespace tsylib
