// What the TIFF page functions read of one page, in one place: tag values with
// their defaults, the resolution rule, the meaning of a missing
// PhotometricInterpretation, the strip or tile geometry (64-bit, with every
// side checked), what a PDF reader cannot show as the TIFF means it, and the
// byte-stream stages both roads put their data through.
#pragma once

#include "foundation/stagestream.h"
#include "tiff/tiffreader.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace tsylib {

enum TiffPageTag : uint16_t {
    tagNewSubFileType = 254,
    tagImageWidth = 256,
    tagImageLength = 257,
    tagBitsPerSample = 258,
    tagCompression = 259,
    tagPhotometric = 262,
    tagFillOrder = 266,
    tagOrientation = 274,
    tagSamplesPerPixel = 277,
    tagRowsPerStrip = 278,
    tagXResolution = 282,
    tagYResolution = 283,
    tagPlanarConfiguration = 284,
    tagT4Options = 292,
    tagT6Options = 293,
    tagResolutionUnit = 296,
    tagPredictor = 317,
    tagColorMap = 320,
    tagTileWidth = 322,
    tagTileLength = 323,
};

enum TiffCompression : uint32_t {
    compressionNone = 1,
    compressionHuffman = 2,
    compressionGroup3 = 3,
    compressionGroup4 = 4,
    compressionLZW = 5,
    compressionPackBits = 32773,
};

enum TiffPhotometric : uint32_t {
    whiteIsZero = 0,
    blackIsZero = 1,
    photometricRGB = 2,
    photometricPalette = 3,
    transparencyMask = 4,
    photometricCMYK = 5,
};

// How a page's samples are stored, as both roads read it.
struct TiffSampleFormat {
    uint32_t compression = 0;
    uint32_t bits = 1;
    uint32_t samples = 1;
    uint32_t photometric = blackIsZero;
    uint32_t predictor = 1;
    uint32_t t4Options = 0;
    bool reverseBits = false; // FillOrder 2
};

// The tags of one page of a reader. Values are value 0 of the entry; an entry
// without a readable value is an ETiffError that names the tag
// (TiffEntry::unreadable).
class TiffPageTags {
public:
    // ETiffError "subscript out of range" when the reader has no such page,
    // and the refusal of checkTagRules for a tag of the wrong type or count.
    TiffPageTags(const TiffFileRead& reader, unsigned page);

    const TiffFileRead& reader;
    const unsigned page;
    const TiffIfd& ifd;

    bool has(uint16_t tag) const { return ifd.getEntry(tag) != nullptr; }
    const TiffEntry* entry(uint16_t tag) const { return ifd.getEntry(tag); }
    uint32_t number(uint16_t tag, uint32_t fallback) const;  // 32 bits, unsigned
    uint32_t shortNumber(uint16_t tag, uint32_t fallback) const; // 16 bits, unsigned
    // The number, or `missing` thrown as an ETiffError.
    uint32_t required(uint16_t tag, const char* missing) const;

    bool isCCITT(uint32_t compression) const;
    // PhotometricInterpretation, or what a page without it means: WhiteIsZero
    // for 1-bit CCITT data, BlackIsZero for anything else.
    uint32_t photometric(uint32_t compression, uint32_t bits) const;
    // Tiled when the page names a tile width or tile offsets.
    bool tiled() const { return has(tagTileWidth) || has(tagTileOffsets); }
};

// Largest resolution taken from a file, in its own unit: anything finer
// leaves pixels too small to spell in a page's content.
inline constexpr float largestResolution = 100000.0f;

// A page's resolution in dots per inch. A value below 0.01, above
// largestResolution or not a number is not given and takes the default;
// ResolutionUnit 3 converts centimetres when neither axis was defaulted. With
// a default of 0 or less an axis without its own value is 0: none.
struct TiffResolution {
    float x = 0;
    float y = 0;
    bool defaulted = false;

    static TiffResolution of(const TiffPageTags& tags, int32_t defaultResolution);
    bool usable() const { return x > 0 && y > 0; }
};

// Where the rows of a page are stored. Pieces are strips or tiles in the order
// of the offsets table; `needed` of them hold the image, the table's further
// pieces are never read.
struct TiffLayout {
    bool tiled = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pieceWidth = 0;  // tile width, or the image width
    uint32_t pieceLength = 0; // tile length, or rows per strip
    uint32_t pieces = 0;      // values of the offsets table
    uint64_t across = 1;      // tiles in a row of tiles
    uint64_t down = 0;        // rows of tiles, or strips the rows need
    uint64_t needed = 0;

    bool covers() const { return pieces >= needed; }
    // Pieces that are written: the needed ones the table has.
    uint32_t used() const { return static_cast<uint32_t>(std::min<uint64_t>(pieces, needed)); }
    // Rows of a piece's image: a tile's length, a strip's rows (the last one
    // takes the rest).
    uint32_t rowsOf(uint64_t piece) const;
    // The piece's top row in the image, and for tiles its first column.
    uint64_t topOf(uint64_t piece) const { return (piece / across) * pieceLength; }
    uint64_t leftOf(uint64_t piece) const { return (piece % across) * pieceWidth; }

    // The geometry from the tags; width and height are given by the caller.
    // A missing entry is "Can't find <tag> tag", an EFileConvertError with
    // fileConvertErrors set, else an ETiffError; zero tile sides and an offsets
    // table without values are ETiffError.
    static TiffLayout of(const TiffPageTags& tags, uint32_t width, uint32_t height, bool fileConvertErrors);
    // The pieces of an image of width x height: tiles of pieceWidth x
    // pieceLength (neither 0), or strips of pieceLength rows, where 0 and more
    // rows than the image has mean all of them. Everything but `pieces`.
    static TiffLayout grid(bool tiled, uint32_t width, uint32_t height, uint32_t pieceWidth, uint32_t pieceLength);
};

// "invalid image size W x H" for a side of 0.
void checkImageSize(uint32_t width, uint32_t height);

// What keeps a page from being passed through exactly, as a message; empty
// when nothing does. Only the layout is judged: a page that lacks entries
// passes here and is refused by the writer.
std::string passThroughProblem(const TiffPageTags& tags, uint32_t compression, uint32_t bits, int64_t maxPixels);

// The Indexed lookup of a palette page: 2^bits entries of red, green and blue,
// the high byte of each ColorMap value. ETiffError "Can't find ColorMap tag"
// without one, and one naming the ColorMap when it is short.
std::string paletteLookup(const TiffPageTags& tags, uint32_t bits);

// A stage of a byte road: bytes written to it are changed and handed on to
// `next`, buffered; flush() hands on what is pending (it does not flush `next`).
class ByteStage : public std::streambuf {
public:
    explicit ByteStage(std::ostream& next);
    ~ByteStage() override;
    ByteStage(const ByteStage&) = delete;
    ByteStage& operator=(const ByteStage&) = delete;

    // Hands on what is pending, then sends what follows to `next`.
    void retarget(std::ostream& next);

protected:
    int_type overflow(int_type c) override;
    int sync() override;
    // Hands on what the bytes [from, to) become.
    virtual void pass(const char* from, const char* to) = 0;

    std::ostream* target;

private:
    std::vector<char> buffer;
};

// Every byte with its bit order reversed (FillOrder 2).
class BitReversal : public ByteStage {
public:
    using ByteStage::ByteStage;

protected:
    void pass(const char* from, const char* to) override;
};

// 1-bit pixels widened to a byte each (0 or 1), in rows of `columns` pixels
// whose stored rows end on a byte: the padding bits are dropped.
class BitExpansion : public ByteStage {
public:
    BitExpansion(std::ostream& next, uint64_t columns);

    // Hands on what is pending; the next byte starts a row.
    void restart();

protected:
    void pass(const char* from, const char* to) override;

private:
    uint64_t columns;
    uint64_t column = 0;
    std::vector<char> out;
};

// Rows into a fixed room: of every group of `group` bytes the first `keep`
// go on (extra samples dropped), each XORed with `mask`; what goes past
// `limit` bytes is dropped, and finish() fills up to `limit` with `filler`.
class RowSink : public ByteStage {
public:
    RowSink(std::ostream& next, int64_t limit, int64_t keep, int64_t group, uint8_t mask);

    // Flushes, then pads with filler bytes to the limit (when pad is set).
    // Returns the bytes written before padding.
    int64_t finish(uint8_t filler, bool pad);
    // Ready for the next piece: a new room of `limit` bytes, from a group's
    // start; `keepBytes` of every group when it is not negative.
    void restart(int64_t limit, int64_t keepBytes = -1);

protected:
    void pass(const char* from, const char* to) override;

private:
    int64_t left;
    int64_t written = 0;
    int64_t keep;
    int64_t group;
    int64_t position = 0;
    uint8_t mask;
    std::vector<char> out;
};

} // namespace tsylib
