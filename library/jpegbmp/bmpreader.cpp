/*
 * Reads a BMP from a borrowed stream in two stages. The constructor walks the headers and palette
 * once, in file order, and records problems in status instead of throwing. checkImage then judges
 * the recorded fields, and readRow finds each row by seeking, so rows can be asked for in any
 * order. Positions are counted from where the stream stood at construction, so the BMP need not
 * begin at the stream's first byte.
 */
#include "jpegbmp/bmpreader.h"

#include "foundation/exception.h"

#include <algorithm>
#include <string>

namespace tsylib {

namespace {

constexpr int64_t fileHeaderBytes = 14;
constexpr int64_t infoFieldBytes = 36; // width through important colours

uint16_t little16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Each byte is widened before its shift, since a top byte of 128 or more shifted by 24 as an int
// would run into the sign bit.
uint32_t little32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The array of 3 is two letters and the closing null. The first letter goes into the low byte, as
// little16 reads it from the file, so the two values compare directly.
constexpr uint16_t signatureOf(const char (&text)[3]) {
    return static_cast<uint16_t>(uint8_t(text[0]) | (uint8_t(text[1]) << 8));
}

// Size 12 is absent because its fields are only 16 bits wide and the constructor reads them in a
// branch of its own.
bool isInformationLayout(uint32_t size) { return (size >= 13 && size <= 64) || size == 108 || size == 124; }

[[noreturn]] void truncated() { throw EBmpError("BMP file is truncated"); }

} // namespace

BmpBase::BmpBase(std::istream* input) : stream(input) {
    if (!stream || stream->fail()) {
        status = noStream;
        return;
    }
    start = static_cast<int64_t>(stream->tellg());
    stream->seekg(0, std::ios::end);
    size = static_cast<int64_t>(stream->tellg()) - start;
    stream->seekg(start);
    // A stream that cannot seek reports -1 or a failed state, and both end here.
    if (start < 0 || size < 0 || !*stream) {
        status = noStream;
        return;
    }

    // Room for the file header and the 4-byte size that opens the next header, 18 bytes. The
    // signature is read first, so a 5-byte text file is notBmp, while "BM" with 3 bytes after it
    // is endOfInput.
    uint8_t head[fileHeaderBytes + 4];
    if (!read(head, 2)) {
        status = endOfInput;
        return;
    }
    signature = little16(head);
    if (signature != signatureOf("BM")) {
        const bool os2 = signature == signatureOf("BA") || signature == signatureOf("CI") ||
                         signature == signatureOf("CP") || signature == signatureOf("IC") ||
                         signature == signatureOf("PT");
        status = os2 ? os2Bitmap : notBmp;
        return;
    }
    if (!read(head + 2, sizeof head - 2)) {
        status = endOfInput;
        return;
    }
    fileSize = little32(head + 2);
    reserved1 = little16(head + 6);
    reserved2 = little16(head + 8);
    pixelOffset = little32(head + 10);
    headerSize = little32(head + 14);

    int64_t entryBytes = 4;
    if (headerSize == 12) {
        uint8_t core[8];
        if (!read(core, sizeof core)) {
            status = endOfInput;
            return;
        }
        width = static_cast<int16_t>(little16(core));
        height = static_cast<int16_t>(little16(core + 2));
        planes = little16(core + 4);
        bitsPerPixel = little16(core + 6);
        entryBytes = 3;
    } else if (isInformationLayout(headerSize)) {
        // Fields beyond a short header's end stay 0; a longer header's rest is passed over.
        uint8_t info[infoFieldBytes]{};
        // A 124-byte header gives 36 bytes of fields and 84 of rest, of which 24 are kept and 60
        // skipped. A 16-byte header gives only 12 bytes of fields, so compression and everything
        // after it stay 0.
        const int64_t fieldBytes = std::min<int64_t>(int64_t(headerSize) - 4, infoFieldBytes);
        const int64_t restBytes = int64_t(headerSize) - 4 - fieldBytes;
        const int64_t keptRest = std::min<int64_t>(restBytes, int64_t(headerRest.size()));
        if (!read(info, fieldBytes) || !read(headerRest.data(), keptRest) || !skip(restBytes - keptRest)) {
            status = endOfInput;
            return;
        }
        width = static_cast<int32_t>(little32(info));
        height = static_cast<int32_t>(little32(info + 4));
        planes = little16(info + 8);
        bitsPerPixel = little16(info + 10);
        compression = little32(info + 12);
        imageSize = little32(info + 16);
        xPixelsPerMeter = static_cast<int32_t>(little32(info + 20));
        yPixelsPerMeter = static_cast<int32_t>(little32(info + 24));
        colorsUsed = little32(info + 28);
        colorsImportant = little32(info + 32);
    } else {
        status = notBmp;
        return;
    }
    // The 12-byte header has no image size field, so the size is worked out from the dimensions.
    if (headerSize == 12)
        imageSize = static_cast<uint32_t>(stride() * rows());

    // The palette fills the span between the header and the pixel data.
    const int64_t headersEnd = fileHeaderBytes + int64_t(headerSize);
    const int64_t span = int64_t(pixelOffset) - headersEnd;
    // With a 40-byte header and a pixel offset of 1078, the span is 1078 - 54 = 1024 bytes, or 256
    // entries of 4 bytes. An offset inside the headers gives no entries.
    paletteCount = span > 0 ? static_cast<int32_t>(span / entryBytes) : 0;
    const int32_t kept = std::min(paletteCount, int32_t(palette.size()));
    for (int32_t i = 0; i < kept; ++i) {
        // Zeroed for each entry, so that a 3-byte entry leaves the top byte 0.
        uint8_t entry[4]{};
        if (!read(entry, entryBytes)) {
            status = endOfInput;
            return;
        }
        palette[size_t(i)] = little32(entry);
    }
    // An offset that points into the headers is not followed; the pixels are then taken to start
    // right after them.
    pixelStart = start + std::max(int64_t(pixelOffset), headersEnd);
    status = readOk;
}

bool BmpBase::read(uint8_t* into, int64_t count) {
    // An empty read counts as success; headers of up to 40 bytes have no rest to read and rely on
    // this.
    if (count <= 0)
        return true;
    stream->read(reinterpret_cast<char*>(into), count);
    return stream->gcount() == count;
}

bool BmpBase::skip(int64_t count) {
    if (count <= 0)
        return true;
    stream->ignore(count);
    return stream->gcount() == count;
}

bool BmpBase::isGood() const { return stream && !stream->eof(); }

int32_t BmpBase::readStatus() const {
    if (!stream)
        return noStream;
    return stream->eof() ? endOfInput : readOk;
}

void BmpBase::checkImage() {
    // This comes first because a cut header may have left fields unread. The other failed states
    // need no test: their planes and depth are still 0, so the colour mode check refuses them.
    if (status == endOfInput)
        truncated();
    if (compression != 0)
        throw EBmpError("Unsupported BMP compression mode");
    const int64_t bits = pixelBits();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        throw EBmpError("Unsupported BMP color mode");
    if (width <= 0)
        throw EBmpError("Invalid BMP image width: " + std::to_string(width));
    if (height == 0)
        throw EBmpError("Invalid BMP image height: 0");
    // Pixel data where the palette should be would be read as colours that are
    // not there: a declared palette cut short by the pixel offset, or none at
    // all for 4 and 8 bits (1 bit without a palette is black and white).
    if (bits <= 8) {
        // A declared count is capped at what the depth can address: 300 colours at 8 bits count as
        // 256. Where none is declared, a partial palette passes the next test and its missing
        // entries stay 0.
        const int64_t colours = colorsUsed > 0 ? std::min<int64_t>(colorsUsed, int64_t(1) << bits) : int64_t(1) << bits;
        if (paletteCount < colours && (colorsUsed > 0 || (paletteCount == 0 && bits > 1)))
            throw EBmpError("BMP pixel data offset " + std::to_string(pixelOffset) + " lies inside the palette of " +
                            std::to_string(colours) + " colours");
    }
    const int64_t available = size - (pixelStart - start);
    // Dividing avoids rows() * stride(), which can exceed 64 bits for the largest dimensions. The
    // depth and width checks above make stride() at least 4, so the divisor is never 0.
    if (available < 0 || rows() > available / stride())
        truncated();
    checked = true;
}

// Rounds the bits up to whole 32-bit units: 10 pixels of 24 bits are 240 bits, hence 8 units or 32
// bytes, of which rowBytes() counts 30.
int64_t BmpBase::stride() const { return (pixelBits() * width + 31) / 32 * 4; }

int64_t BmpBase::rowBytes() const { return (pixelBits() * width + 7) / 8; }

void BmpBase::readRow(int64_t row, uint8_t* into) {
    if (!checked)
        checkImage();
    if (row < 0 || row >= rows())
        throw EBmpError("BMP row out of range");
    // In a bottom-up file of 5 rows, the top row 0 is stored last, as row 4.
    const int64_t stored = topDown() ? row : rows() - 1 - row;
    // A failure flag left by an earlier read would make the seek and the read fail too.
    stream->clear();
    stream->seekg(pixelStart + stored * stride());
    if (!*stream || !read(into, rowBytes()))
        truncated();
}

// The product is formed in 64 bits because a large density times 100 overflows 32. 2835 pixels per
// metre gives 283500 / 3937, truncated to 72.
float BmpBase::horizontalResolution() const { return static_cast<float>(int64_t(xPixelsPerMeter) * 100 / 3937); }

float BmpBase::verticalResolution() const { return static_cast<float>(int64_t(yPixelsPerMeter) * 100 / 3937); }

uint16_t BmpBase::paletteByte(int32_t index, int shift) const {
    if (index < 0 || index > 255)
        return 0;
    return static_cast<uint16_t>(((palette[size_t(index)] >> shift) & 0xFF) << 8);
}

uint16_t BmpBase::paletteRed(int32_t index) const { return paletteByte(index, 16); }
uint16_t BmpBase::paletteGreen(int32_t index) const { return paletteByte(index, 8); }
uint16_t BmpBase::paletteBlue(int32_t index) const { return paletteByte(index, 0); }

bool BmpBase::blackAndWhite() const {
    if (paletteCount == 0)
        return true;
    // The mask drops the reserved byte, which would otherwise spoil the comparison.
    const uint32_t first = palette[0] & 0xFFFFFF;
    const uint32_t second = palette[1] & 0xFFFFFF;
    return (first == 0 && second == 0xFFFFFF) || (first == 0xFFFFFF && second == 0);
}

bool BmpBase::setBitIsLight() const {
    // Weighted brightness on a scale up to 255000: pure red is 76245 and pure blue 29070, so red
    // counts as the lighter.
    auto lightness = [this](int32_t i) {
        return 299 * int32_t(paletteRed(i) >> 8) + 587 * int32_t(paletteGreen(i) >> 8) +
               114 * int32_t(paletteBlue(i) >> 8);
    };
    // A tie counts as light, so without a palette a 0 bit is black and a 1 bit white.
    return lightness(1) >= lightness(0);
}

} // namespace tsylib
