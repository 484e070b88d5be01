// Raster canvases: an image of one of seven pixel formats whose rows live in a
// block stream (the row store) on a block store, never in one piece of memory.
//
// Rows are packed without gaps, row 0 the top row, each rowBytes() bytes:
// 1-bit pixels from the most significant bit (set = black), 4-bit pixels from
// the high nibble, gray 0 black, components R G B or C M Y K. A creator
// appends rows in order to rowStore; readers rewind() or gotoRow() first.
//
// Sizes are checked before any row store is made: negative sides and more
// than maxPixels pixels are ECanvasError. Byte counts and offsets are 64-bit.
// The canvas owns its row store (and hands it over only through unique_ptr);
// it does not own its block store, which must outlive it, so the canvas always
// unregisters its streams before the store goes.
#pragma once

#include "foundation/tmpstream.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace tsylib {

class TSYCanvasBase {
public:
    static constexpr int64_t defaultMaxPixels = int64_t(1) << 30;
    static constexpr int64_t defaultTurnMemory = int64_t(32) << 20;

    int32_t width = 0;
    int32_t height = 0;
    const int32_t bitsPerPixel;
    float xResolution = 1.0f; // pixels per inch; 0: not given
    float yResolution = 1.0f;
    tmpstreambase& store; // where this canvas and every canvas made from it keep their rows
    std::unique_ptr<tmpstream> rowStore;
    std::unique_ptr<TSYCanvasBase> subCanvas; // nothing attaches one; owned when present
    std::string text;                         // a note of the page writer
    // Largest width * height accepted by the constructor and setSize.
    int64_t maxPixels = defaultMaxPixels;
    // Pixel bytes a quarter turn may hold in memory at once.
    int64_t turnMemory = defaultTurnMemory;

    virtual ~TSYCanvasBase();
    TSYCanvasBase(const TSYCanvasBase&) = delete;
    TSYCanvasBase& operator=(const TSYCanvasBase&) = delete;

    // Takes rows over as the row store, or makes a fresh empty one when rows is
    // null; the current row store is deleted either way. To keep the current
    // rows, hand them back: setRowStore(std::move(canvas.rowStore)).
    void setRowStore(std::unique_ptr<tmpstream> rows = nullptr);
    // Resolutions back to 1 x 1, the sub-canvas deleted, then setRowStore(rows).
    void reset(std::unique_ptr<tmpstream> rows = nullptr);
    // New size (checked first: nothing changes when it is refused), then reset(rows).
    void setSize(int32_t newWidth, int32_t newHeight, std::unique_ptr<tmpstream> rows = nullptr);

    int64_t bytesForWidth(int64_t pixels) const { return (pixels * bitsPerPixel + 7) / 8; }
    int64_t rowBytes() const { return bytesForWidth(width); }
    int64_t imageBytes() const { return rowBytes() * height; }

    // Positions the row store for reading row `row`; ECanvasError
    // "gotoRow():row out of range" unless 0 <= row < height.
    void gotoRow(int32_t row);
    // Positions the row store for reading from its first byte.
    void rewind();
    // Reads count bytes at the row store's read position; bytes the store lacks
    // read as 0, and the stream is ready for the next read.
    void readBytes(uint8_t* dest, int64_t count);

    // Thumbnail size by the size rule: 1/8 of the image's size in points, at
    // most 106 a side; 0 x 0 for an image under a ninth of an inch a side or
    // without a usable resolution.
    void getThumbnailSize(int32_t& thumbWidth, int32_t& thumbHeight) const;

    // A box-averaged copy of at most 106 pixels a side with 8 bits a component
    // on the same store (gray, RGB or CMYK), owned by the caller. Null when the
    // image is too small for a thumbnail: callers then skip it.
    virtual std::unique_ptr<TSYCanvasBase> thumbnail() = 0;
    virtual int32_t bitsPerComponent() const { return 8; }
    virtual const char* colorSpaceName() const = 0;
    virtual const char* procSetName() const = 0;
    // Turns the image by angle degrees, counter-clockwise as the page shows it;
    // only multiples of 90. The 4-bit formats cannot turn. On failure the
    // canvas is unchanged.
    virtual void rotate(int32_t angle);

protected:
    TSYCanvasBase(tmpstreambase& blockStore, int32_t canvasWidth, int32_t canvasHeight, int32_t pixelBits);

    // The turn shared by every format that can turn.
    void turn(int32_t angle);
    tmpstream& rows() const;
};

struct PaletteEntry {
    uint16_t red = 0; // 16-bit intensities; the high byte is the 8-bit value
    uint16_t green = 0;
    uint16_t blue = 0;
};

class TSYCanvasBinary : public TSYCanvasBase {
public:
    explicit TSYCanvasBinary(tmpstreambase& blockStore, int32_t w = 0, int32_t h = 0)
        : TSYCanvasBase(blockStore, w, h, 1) {}
    std::unique_ptr<TSYCanvasBase> thumbnail() override;
    int32_t bitsPerComponent() const override { return 1; }
    const char* colorSpaceName() const override { return "DeviceGray"; }
    const char* procSetName() const override { return "ImageB"; }
    void rotate(int32_t angle) override { turn(angle); }
};

class TSYCanvasGray4 : public TSYCanvasBase {
public:
    explicit TSYCanvasGray4(tmpstreambase& blockStore, int32_t w = 0, int32_t h = 0)
        : TSYCanvasBase(blockStore, w, h, 4) {}
    std::unique_ptr<TSYCanvasBase> thumbnail() override;
    int32_t bitsPerComponent() const override { return 4; }
    const char* colorSpaceName() const override { return "DeviceGray"; }
    const char* procSetName() const override { return "ImageB"; }
};

class TSYCanvasGray8 : public TSYCanvasBase {
public:
    explicit TSYCanvasGray8(tmpstreambase& blockStore, int32_t w = 0, int32_t h = 0)
        : TSYCanvasBase(blockStore, w, h, 8) {}
    std::unique_ptr<TSYCanvasBase> thumbnail() override;
    const char* colorSpaceName() const override { return "DeviceGray"; }
    const char* procSetName() const override { return "ImageB"; }
    void rotate(int32_t angle) override { turn(angle); }
};

class TSYCanvasIndex4 : public TSYCanvasBase {
public:
    explicit TSYCanvasIndex4(tmpstreambase& blockStore, int32_t w = 0, int32_t h = 0)
        : TSYCanvasBase(blockStore, w, h, 4) {}
    std::unique_ptr<TSYCanvasBase> thumbnail() override;
    int32_t bitsPerComponent() const override { return 4; }
    const char* colorSpaceName() const override { return "Indexed"; }
    const char* procSetName() const override { return "ImageI"; }

    std::array<PaletteEntry, 16> palette{};
};

class TSYCanvasIndex : public TSYCanvasBase {
public:
    explicit TSYCanvasIndex(tmpstreambase& blockStore, int32_t w = 0, int32_t h = 0)
        : TSYCanvasBase(blockStore, w, h, 8) {}
    std::unique_ptr<TSYCanvasBase> thumbnail() override;
    const char* colorSpaceName() const override { return "Indexed"; }
    const char* procSetName() const override { return "ImageI"; }
    void rotate(int32_t angle) override { turn(angle); }

    std::array<PaletteEntry, 256> palette{};
};

class TSYCanvasRGB : public TSYCanvasBase {
public:
    explicit TSYCanvasRGB(tmpstreambase& blockStore, int32_t w = 0, int32_t h = 0)
        : TSYCanvasBase(blockStore, w, h, 24) {}
    std::unique_ptr<TSYCanvasBase> thumbnail() override;
    const char* colorSpaceName() const override { return "DeviceRGB"; }
    const char* procSetName() const override { return "ImageC"; }
    void rotate(int32_t angle) override { turn(angle); }
};

class TSYCanvasCMYK : public TSYCanvasBase {
public:
    explicit TSYCanvasCMYK(tmpstreambase& blockStore, int32_t w = 0, int32_t h = 0)
        : TSYCanvasBase(blockStore, w, h, 32) {}
    std::unique_ptr<TSYCanvasBase> thumbnail() override;
    const char* colorSpaceName() const override { return "DeviceCMYK"; }
    const char* procSetName() const override { return "ImageC"; }
    void rotate(int32_t angle) override { turn(angle); }
};

} // namespace tsylib
