// The TIFF reader: a TIFF input of either byte order read once, at construction, into
// its image file directories (one per page, in chain order), their entries (looked up
// by tag) and the entries' values. Image data stays in the input; readStrip and
// readTile copy one stored piece out on request.
//
// The input is hostile until proven otherwise. Every count and offset is checked
// against the source's length before anything is read or allocated; values are kept
// as the bytes the file stores and decoded only when asked for; what the directories
// may hold is bounded by the input's size, whatever their counts claim:
// - a directory table is read whole or not at all; the chain of directories ends
//   at an offset already visited, at one that lies outside the input, at a table
//   cut short (its entries or its next offset past the end), after maxIfds
//   directories, or once the directories read would take more bytes than the input
//   has; what was read before stays, and chainFault() says why the chain ended
//   early (a file cut short loses pages there, which its reader must not take for
//   a whole file), also when not even the first directory could be read;
// - an entry whose values run past the end (or past a value budget of the input's
//   size) keeps the whole values that lie inside and carries the message
//   "invalid pointer to data"; an entry of an unknown field type holds no value.
//   A directory with values past the end is cut short like one whose table is:
//   its fault() says so, whether or not anyone reads those values.
// A constructor that throws leaves nothing behind; a stream handed in stays the
// caller's and must outlive the reader.
#pragma once

#include "foundation/exception.h"
#include "tiff/tiffdata.h"
#include "tiff/tiffsource.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tsylib {

class TiffBase;
class TiffIfd;

// Tag numbers the reader itself interprets.
enum TiffTag : uint16_t {
    tagStripOffsets = 273,
    tagStripByteCounts = 279,
    tagTileOffsets = 324,
    tagTileByteCounts = 325,
};

class TiffEntry : public Tiff {
public:
    uint16_t tag = 0;
    uint16_t type = 0;     // exactly as stored, also a code outside 1 to 12
    TiffIfd* ifd = nullptr; // the directory that holds the entry
    std::string message;   // empty, or "invalid pointer to data"

    // Value number index; ETiffError "TiffEntry [] subscript out of bounds" when
    // index is not below count().
    TiffValue operator[](uint32_t index) const;
    // The same for readers of a page: the error names the tag and says why the
    // value is not there (unreadable()).
    TiffValue value(uint32_t index) const;
    // "Can't read <name> tag: " and why the entry holds fewer than `needed`
    // values: its field type is unknown, its values lie outside the input, it
    // holds none, or too few.
    std::string unreadable(uint32_t needed) const;
    // The number of values held: the file's count, or fewer where the values did
    // not all lie inside the input.
    uint32_t count() const { return valueCount; }
    // Bytes per value of the entry's field type; 0 for a type the reader does not know.
    int valueSize() const { return valueSizeOf(type); }
    void setMessage(std::string text) { message = std::move(text); }

    static int valueSizeOf(uint16_t type);

private:
    friend class TiffFileRead;
    uint32_t valueCount = 0;
    size_t firstByte = 0; // where the values start in the directory's value bytes
};

class TiffIfd : public Tiff {
public:
    explicit TiffIfd(TiffBase* base) : owner(base) {}
    TiffIfd(const TiffIfd&) = delete;
    TiffIfd& operator=(const TiffIfd&) = delete;

    // The first entry in file order with that tag, or null.
    const TiffEntry* getEntry(uint16_t tag) const;
    // Why the directory was not read whole ("the directory at offset N is cut
    // short": values of an entry lie past the end of the input); empty when it was.
    const std::string& fault() const { return fault_; }

    std::vector<TiffEntry> entries; // ascending by tag; entries that share a tag in file order
    TiffBase* owner;

private:
    friend class TiffEntry;
    friend class TiffFileRead;
    std::vector<uint8_t> valueBytes; // every entry's values, as the file stores them
    std::string fault_;
    // Sums of the byte counts of the pieces the offset tables list.
    uint64_t stripBytes = 0;
    uint64_t tileBytes = 0;
};

class TiffBase : public Tiff {
public:
    static constexpr uint8_t bigEndian = 1;    // "MM"
    static constexpr uint8_t littleEndian = 2; // "II"

    TiffBase() = default;
    TiffBase(const TiffBase&) = delete;
    TiffBase& operator=(const TiffBase&) = delete;

    std::vector<std::unique_ptr<TiffIfd>> ifds; // page p is ifds[p]; never null
    uint8_t byteOrder = 0;

    static uint8_t hostByteOrder();
    // Reverses the n bytes when order is not this machine's.
    static void swapBytes(uint8_t order, void* buffer, size_t n);
    // Numbers stored at bytes in the given order.
    static uint16_t readUShort(uint8_t order, const uint8_t* bytes);
    static int16_t readShort(uint8_t order, const uint8_t* bytes);
    static uint32_t readULong(uint8_t order, const uint8_t* bytes);
    static int32_t readLong(uint8_t order, const uint8_t* bytes);
    static float readFloat(uint8_t order, const uint8_t* bytes);
    static double readDouble(uint8_t order, const uint8_t* bytes);
};

class TiffFileRead : public TiffBase {
public:
    // Directories read beyond this many are left out.
    static constexpr size_t maxIfds = 65536;

    // Reads the TIFF data of a stream, from its offset 0; EFOpenError "Can not open
    // file " for a stream already failed or one that cannot seek; ETiffError "not a
    // valid TIFF file" for a wrong header or one cut short.
    explicit TiffFileRead(std::istream& in);
    // Reads the TIFF data of a buffer that outlives the reader.
    TiffFileRead(const void* data, size_t size);
    explicit TiffFileRead(std::unique_ptr<TiffSource> input);

    // Appends the stored bytes of strip number strip of page page to out, in chunks of
    // at most bufferSize bytes (at least 256). ETiffError when the page has no such
    // strip or its data does not lie inside the input; nothing is written then.
    // EFOpenError when the input cannot deliver bytes that lie inside it.
    void readStrip(std::ostream& out, uint32_t strip, int page, uint32_t bufferSize);
    // The same for a tile.
    void readTile(std::ostream& out, uint32_t tile, int page, uint32_t bufferSize);
    // The byte count of a strip or tile after every check readStrip or readTile
    // makes (with the same errors), without copying anything: callers check a
    // whole page before they make anything from it.
    uint64_t stripSize(uint32_t strip, int page) const;
    uint64_t tileSize(uint32_t tile, int page) const;

    uint64_t sourceSize() const { return source->size(); }
    // Why the chain of directories ended before a next offset of 0: the page after
    // the last one read (page 1 when none was) is missing. Empty when the chain
    // ended as it should.
    const std::string& chainFault() const { return chainFault_; }

private:
    struct PieceKind;
    static const PieceKind& stripKind();
    static const PieceKind& tileKind();

    void parse();
    // Reads the directory at offset; false when the chain ends with it.
    bool readIfd(uint64_t offset, uint64_t& next);
    // False when the values run past the end of the input or the input does not
    // deliver them: the directory is cut short.
    bool readValues(TiffIfd& ifd, TiffEntry& entry, const uint8_t* field);
    void readPiece(const PieceKind& kind, std::ostream& out, uint32_t piece, int page, uint32_t bufferSize);
    // Offset and length of a piece, checked against the input.
    std::pair<uint64_t, uint64_t> locatePiece(const PieceKind& kind, uint32_t piece, int page) const;

    std::unique_ptr<TiffSource> source;
    uint64_t directoryBudget = 0; // bytes of directory tables still allowed
    uint64_t valueBudget = 0;     // bytes of values kept outside the entries still allowed
    std::string chainFault_;
};

// A tag's name for messages: "StripOffsets" for 273, "Private" for an unnamed tag
// from 32768 on, "Unknown" for any other.
std::string tagName(uint16_t tag);

} // namespace tsylib
