// The BMP file reader: the file header, the information header and the palette of
// one Windows BMP file, and its pixel rows one at a time.
//
// The constructor reads the headers and the palette only; a file that is not a BMP
// it reads is no error there but keeps its fields at 0 (status 4 or 5). checkImage()
// then decides whether the rows can be read: uncompressed, 1, 4, 8 or 24 bits per
// pixel, a width above 0, a height other than 0 and every row inside the file, all
// checked before anything is allocated (EBmpError, 3100). Rows are read from the
// stream on demand, top row first whatever the file's order (bottom-up, or top-down
// for a negative height), so no image is ever held whole. Sizes and offsets are
// 64-bit. The stream is borrowed, positioned at the BMP's first byte, and must stay
// open while the reader lives.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <memory>

namespace tsylib {

class PdfBase;
class TSYCanvasBase;

class BmpBase {
public:
    // What the constructor found.
    enum Status : int32_t {
        readOk = 0,
        endOfInput = 1, // the headers or the palette are cut short
        noStream = 2,
        notBmp = 4,     // another signature or an information header of a size not read
        os2Bitmap = 5,  // "BA", "CI", "CP", "IC" or "PT"
    };

    explicit BmpBase(std::istream* input);

    // true while the stream exists and has not reached its end.
    bool isGood() const;
    // 2 without a stream, 1 when it reached its end, else 0.
    int32_t readStatus() const;

    // Throws EBmpError unless the rows can be read: "Unsupported BMP compression
    // mode", "Unsupported BMP color mode", an invalid width or height, a pixel
    // offset inside the palette the file declares (its colours used, else the
    // full palette of its depth; a 1-bit file may have none), or a file too
    // short for its pixel data.
    void checkImage();

    // Bits per pixel (planes × bits per pixel of the header).
    int64_t pixelBits() const { return int64_t(planes) * int64_t(bitsPerPixel); }
    // Rows of the image (the height without its sign).
    int64_t rows() const { return height < 0 ? -int64_t(height) : int64_t(height); }
    bool topDown() const { return height < 0; }
    // Bytes of one stored row, padded to a multiple of 4.
    int64_t stride() const;
    // Bytes of one row's pixels, without the padding.
    int64_t rowBytes() const;
    // Reads row `row` (0 is the top row) as stored: rowBytes() bytes into `into`.
    // Only after checkImage(); a file cut short since then is an EBmpError.
    void readRow(int64_t row, uint8_t* into);

    // The image as a new canvas on the document's block store, owned by the
    // caller: checkImage() first, then every row top row first. 1 bit gives a
    // binary canvas whose set bits are the darker palette colour when the
    // palette is black and white (or missing), else an index canvas of its two
    // colours; 4 and 8 bits an index canvas with the file's palette, 24 bits an
    // RGB canvas; the resolution is the file's (0 where it gives none). Throws
    // checkImage()'s errors and ECanvasError for an image above the canvas pixel
    // cap.
    std::unique_ptr<TSYCanvasBase> toCanvas(PdfBase& document);

    // Pixels per inch from the pixels per metre (× 100 / 3937, truncated); 0 when
    // the file gives none.
    float horizontalResolution() const;
    float verticalResolution() const;

    // A palette component shifted into the high byte (0 to 65280); 0 outside 0..255.
    uint16_t paletteRed(int32_t index) const;
    uint16_t paletteGreen(int32_t index) const;
    uint16_t paletteBlue(int32_t index) const;
    // In a 1-bit image: a set bit shows the lighter of the two palette colours (also
    // when both are the same, as in a file without a palette), so a canvas whose set
    // bits are black takes the bits complemented.
    bool setBitIsLight() const;
    // In a 1-bit image: the palette is black and white, in either order, or
    // the file has none.
    bool blackAndWhite() const;

    std::istream* stream;
    int32_t paletteCount = 0; // entries the file holds, also those beyond the 256 kept
    int32_t status = readOk;

    // File header.
    uint16_t signature = 0;
    uint32_t fileSize = 0;
    uint16_t reserved1 = 0;
    uint16_t reserved2 = 0;
    uint32_t pixelOffset = 0;
    uint32_t headerSize = 0;
    // Information header.
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 0;
    uint16_t bitsPerPixel = 0;
    uint32_t compression = 0;
    uint32_t imageSize = 0;
    int32_t xPixelsPerMeter = 0;
    int32_t yPixelsPerMeter = 0;
    uint32_t colorsUsed = 0;
    uint32_t colorsImportant = 0;
    std::array<uint8_t, 24> headerRest{}; // the start of a longer header, stored only
    // Entries as blue | green << 8 | red << 16 | reserved << 24.
    std::array<uint32_t, 256> palette{};

private:
    uint16_t paletteByte(int32_t index, int shift) const;
    bool read(uint8_t* into, int64_t count);
    bool skip(int64_t count);

    int64_t start = 0;      // stream position of the BMP's first byte
    int64_t size = 0;       // bytes from there to the stream's end
    int64_t pixelStart = 0; // stream position of the first stored row
    bool checked = false;
};

} // namespace tsylib
