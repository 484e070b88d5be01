/*
 * Parses the directories of a TIFF when the reader is constructed and later copies single strips
 * or tiles to a stream. The constructors lead to parse, which follows the chain of directories
 * through readIfd, and that has readValues load the values of each entry. Values stay in the byte
 * order of the input, in one buffer per directory, and are decoded each time an entry is indexed.
 * A bad header throws, but damage further on is recorded as a fault on the chain or the directory,
 * and what was read before stays usable. Strips and tiles share locatePiece and readPiece, told
 * apart by a PieceKind.
 */
#include "tiff/tiffreader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <unordered_set>

namespace tsylib {

namespace {

// Two bytes of tag, two of type, four of count, and four that hold either the values or their
// offset.
constexpr size_t entryBytes = 12;

// Works on a copy, so the bytes may lie at any alignment and the caller's buffer stays as it was.
// On a little-endian host the big-endian bytes 00 2A are turned to 2A 00 and read as 42.
template <class T>
T readAs(uint8_t order, const uint8_t* bytes) {
    uint8_t copy[sizeof(T)];
    std::memcpy(copy, bytes, sizeof copy);
    TiffBase::swapBytes(order, copy, sizeof copy);
    T value;
    std::memcpy(&value, copy, sizeof value);
    return value;
}

// Decodes one value; raw has to point at as many bytes as the type takes. A rational is read as
// two numbers of four bytes, each swapped on its own, while a double is swapped across all eight.
// A type not listed yields an unknown value made from one byte.
TiffValue decodeValue(uint16_t type, uint8_t order, const uint8_t* raw) {
    using B = TiffBase;
    switch (type) {
    case typeByte: return TiffValue(std::in_place_type<TiffDataByte>, raw[0]);
    case typeAscii: return TiffValue(std::in_place_type<TiffDataASCII>, static_cast<int8_t>(raw[0]));
    case typeShort: return TiffValue(std::in_place_type<TiffDataShort>, B::readUShort(order, raw));
    case typeLong: return TiffValue(std::in_place_type<TiffDataLong>, B::readULong(order, raw));
    case typeRational: return TiffValue(std::in_place_type<TiffDataRational>, B::readULong(order, raw), B::readULong(order, raw + 4));
    case typeSByte: return TiffValue(std::in_place_type<TiffDataSByte>, static_cast<int8_t>(raw[0]));
    case typeUndefined: return TiffValue(std::in_place_type<TiffDataUndefined>, raw[0]);
    case typeSShort: return TiffValue(std::in_place_type<TiffDataSShort>, B::readShort(order, raw));
    case typeSLong: return TiffValue(std::in_place_type<TiffDataSLong>, B::readLong(order, raw));
    case typeSRational: return TiffValue(std::in_place_type<TiffDataSRational>, B::readLong(order, raw), B::readLong(order, raw + 4));
    case typeFloat: return TiffValue(std::in_place_type<TiffDataFloat>, B::readFloat(order, raw));
    case typeDouble: return TiffValue(std::in_place_type<TiffDataDouble>, B::readDouble(order, raw));
    default: return TiffValue(std::in_place_type<TiffDataUnknown>, raw[0]);
    }
}

// Sum of the byte counts of the pieces an offsets table lists; it never overflows,
// as there are fewer than 2^32 counts of less than 2^32 each.
uint64_t pieceBytes(const TiffIfd& ifd, uint16_t offsetsTag, uint16_t countsTag) {
    const TiffEntry* offsets = ifd.getEntry(offsetsTag);
    const TiffEntry* counts = ifd.getEntry(countsTag);
    // With a table missing the total is 0, so the size test in locatePiece stays quiet and the
    // missing table gets its own message there.
    if (!offsets || !counts)
        return 0;
    uint64_t total = 0;
    // Counts without an offset belong to no piece: 3 offsets and 5 counts add up the first 3
    // counts.
    const uint32_t n = std::min(offsets->count(), counts->count());
    for (uint32_t i = 0; i < n; ++i)
        total += (*counts)[i]->getULong();
    return total;
}

} // namespace

// ---------------------------------------------------------------------------
// Entries and directories

int TiffEntry::valueSizeOf(uint16_t type) {
    // A type that is not listed has size 0. readValues turns unknown types away before it divides
    // by the size.
    switch (type) {
    case typeByte: case typeAscii: case typeSByte: case typeUndefined: case typeUnknown: return 1;
    case typeShort: case typeSShort: return 2;
    case typeLong: case typeSLong: case typeFloat: return 4;
    case typeRational: case typeSRational: case typeDouble: return 8;
    default: return 0;
    }
}

// Finds the value by its place in the directory's shared buffer: with firstByte 20, index 3 of a
// LONG entry starts at 20 + 3 * 4 = 32. An index is kept and not a pointer, because the buffer may
// move while later entries add to it.
TiffValue TiffEntry::operator[](uint32_t index) const {
    if (index >= valueCount)
        throw ETiffError("TiffEntry [] subscript out of bounds");
    const size_t at = firstByte + size_t(index) * static_cast<size_t>(valueSize());
    return decodeValue(type, ifd->owner->byteOrder, ifd->valueBytes.data() + at);
}

// Same value as the subscript, but the error names the tag and the reason. It passes index + 1,
// the number of values the entry would need.
TiffValue TiffEntry::value(uint32_t index) const {
    if (index >= valueCount)
        throw ETiffError(unreadable(index + 1));
    return (*this)[index];
}

// The order matters: an unknown type also has no values, and a damaged entry may have lost all of
// its own, so the more telling reason is tried first. Asking for index 4 of an intact entry with 2
// values gives "it holds 2 values of 5".
std::string TiffEntry::unreadable(uint32_t needed) const {
    std::string why;
    if (!isKnownFieldType(type))
        why = "unknown field type " + std::to_string(type);
    else if (!message.empty())
        why = message;
    else if (valueCount == 0)
        why = "it holds no values";
    else
        why = "it holds " + std::to_string(valueCount) + " values of " + std::to_string(needed);
    return "Can't read " + tagName(tag) + " tag: " + why;
}

// A binary search, so it works only once readIfd has sorted the entries. Of several entries with
// the same tag it returns the one that comes first in the directory, and null when there is none.
const TiffEntry* TiffIfd::getEntry(uint16_t tag) const {
    auto it = std::lower_bound(entries.begin(), entries.end(), tag,
                               [](const TiffEntry& e, uint16_t t) { return e.tag < t; });
    return it != entries.end() && it->tag == tag ? &*it : nullptr;
}

// ---------------------------------------------------------------------------
// Byte order

uint8_t TiffBase::hostByteOrder() {
    return std::endian::native == std::endian::big ? bigEndian : littleEndian;
}

// Reverses the buffer as a whole, so it has to hold exactly one value; two SHORTs passed together
// would also change places.
void TiffBase::swapBytes(uint8_t order, void* buffer, size_t n) {
    if (order != hostByteOrder()) {
        auto* b = static_cast<uint8_t*>(buffer);
        std::reverse(b, b + n);
    }
}

uint16_t TiffBase::readUShort(uint8_t order, const uint8_t* bytes) { return readAs<uint16_t>(order, bytes); }
int16_t TiffBase::readShort(uint8_t order, const uint8_t* bytes) { return readAs<int16_t>(order, bytes); }
uint32_t TiffBase::readULong(uint8_t order, const uint8_t* bytes) { return readAs<uint32_t>(order, bytes); }
int32_t TiffBase::readLong(uint8_t order, const uint8_t* bytes) { return readAs<int32_t>(order, bytes); }
float TiffBase::readFloat(uint8_t order, const uint8_t* bytes) { return readAs<float>(order, bytes); }
double TiffBase::readDouble(uint8_t order, const uint8_t* bytes) { return readAs<double>(order, bytes); }

// ---------------------------------------------------------------------------
// Parsing

TiffFileRead::TiffFileRead(std::istream& in) : TiffFileRead(std::make_unique<TiffStreamSource>(in)) {}

TiffFileRead::TiffFileRead(const void* data, size_t size)
    : TiffFileRead(std::make_unique<TiffMemorySource>(data, size)) {}

// Parsing is part of construction, so an input with a bad header never becomes a reader. One with
// a good header does, possibly with no directories at all.
TiffFileRead::TiffFileRead(std::unique_ptr<TiffSource> input) : source(std::move(input)) {
    parse();
}

void TiffFileRead::parse() {
    uint8_t header[8];
    // Anything shorter than the eight header bytes is refused here.
    if (source->readAt(0, header, sizeof header) != sizeof header)
        throw ETiffError("not a valid TIFF file");
    // The byte order has to be settled before the first number is read, as all later reads depend
    // on it.
    if (header[0] == 'I' && header[1] == 'I')
        byteOrder = littleEndian;
    else if (header[0] == 'M' && header[1] == 'M')
        byteOrder = bigEndian;
    else
        throw ETiffError("not a valid TIFF file");
    if (readUShort(byteOrder, header + 2) != 42)
        throw ETiffError("not a valid TIFF file");

    // In a well-formed file directories and values never overlap, so neither
    // takes more bytes than the file has; overlapping ones must not multiply.
    directoryBudget = source->size();
    valueBudget = source->size();
    // Offsets already followed. A chain 8, 200, 8 stops at the second 8 with both directories
    // kept, where it would otherwise go round until the directory limit.
    std::unordered_set<uint64_t> visited;
    const uint64_t first = readULong(byteOrder, header + 4);
    uint64_t offset = first;
    // Offset 0 ends the chain. A first offset of 0 leaves no directories and sets no fault.
    while (offset != 0) {
        if (ifds.size() >= maxIfds) {
            chainFault_ = "the file has more than " + std::to_string(maxIfds) + " directories";
            break;
        }
        if (!visited.insert(offset).second) {
            chainFault_ = "the chain of directories comes back to offset " + std::to_string(offset);
            break;
        }
        uint64_t next = 0;
        // readIfd has already set the chain fault; the directories before this one stay.
        if (!readIfd(offset, next))
            break;
        offset = next;
    }
}

// Returns false, with the chain fault set, when the directory cannot be read whole; nothing has
// been added to ifds then. Values that are cut short do not fail it: the directory is kept with
// its own fault and the chain goes on.
bool TiffFileRead::readIfd(uint64_t offset, uint64_t& next) {
    const uint64_t size = source->size();
    const std::string where = "the directory at offset " + std::to_string(offset);
    uint8_t countBytes[2];
    if (offset >= size) {
        chainFault_ = where + " lies past the end of the file";
        return false;
    }
    // The subtraction cannot wrap, as offsets at or past the end were turned away just above.
    if (size - offset < 2 || source->readAt(offset, countBytes, 2) != 2) {
        chainFault_ = where + " is cut short";
        return false;
    }
    const uint16_t declared = readUShort(byteOrder, countBytes);
    // A directory is read whole (its entries and the next offset) or not at
    // all: one cut short would make a page of whatever entries it kept.
    const uint64_t tableBytes = uint64_t(declared) * entryBytes + 4;
    if (size - offset - 2 < tableBytes) {
        chainFault_ = where + " is cut short";
        return false;
    }
    // The extra 2 are the bytes of the entry count: ten entries take 10 * 12 + 4 + 2 = 126 bytes
    // of the budget.
    if (directoryBudget < tableBytes + 2) {
        chainFault_ = "the directories take more bytes than the file has";
        return false;
    }
    directoryBudget -= tableBytes + 2;
    std::vector<uint8_t> table(static_cast<size_t>(tableBytes));
    if (source->readAt(offset + 2, table.data(), table.size()) != table.size()) {
        chainFault_ = where + " is cut short";
        return false;
    }

    // Added before its entries are read because each entry keeps a pointer to it. The directory is
    // held by unique_ptr, so its address stays the same when ifds grows.
    ifds.push_back(std::make_unique<TiffIfd>(this));
    TiffIfd& ifd = *ifds.back();
    ifd.entries.reserve(declared);
    bool whole = true;
    for (size_t i = 0; i < declared; ++i) {
        const uint8_t* e = table.data() + i * entryBytes;
        TiffEntry entry;
        entry.tag = readUShort(byteOrder, e);
        entry.type = readUShort(byteOrder, e + 2);
        entry.ifd = &ifd;
        entry.valueCount = readULong(byteOrder, e + 4);
        // The call stands left of && so that it runs for each entry; the other way round, one
        // damaged entry would leave the later ones without values.
        whole = readValues(ifd, entry, e + 8) && whole;
        ifd.entries.push_back(std::move(entry));
    }
    // Values past the end are a file cut short as much as a table is, also
    // those of a tag nobody reads: what was cut off may have been anything.
    if (!whole)
        ifd.fault_ = where + " is cut short";
    // getEntry depends on this order, and the stable sort keeps entries with equal tags as the
    // directory lists them.
    std::stable_sort(ifd.entries.begin(), ifd.entries.end(),
                     [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    // Has to follow the sort, since pieceBytes looks its tables up with getEntry.
    ifd.stripBytes = pieceBytes(ifd, tagStripOffsets, tagStripByteCounts);
    ifd.tileBytes = pieceBytes(ifd, tagTileOffsets, tagTileByteCounts);
    // The offset of the next directory sits right behind the last entry, in the four bytes added
    // to tableBytes.
    next = readULong(byteOrder, table.data() + size_t(declared) * entryBytes);
    return true;
}

// Appends the entry's values to the directory's buffer and sets valueCount to the number really
// held, which may be less than declared. Returns false when values are cut off by the end of the
// input or were not delivered.
bool TiffFileRead::readValues(TiffIfd& ifd, TiffEntry& entry, const uint8_t* field) {
    const uint64_t declared = entry.valueCount;
    entry.valueCount = 0;
    entry.firstByte = ifd.valueBytes.size();
    // Values of an unknown type are never read: their size is not known.
    if (!isKnownFieldType(entry.type) || declared == 0)
        return true;
    const uint64_t unit = static_cast<uint64_t>(entry.valueSize());
    const uint64_t bytes = declared * unit;
    // Values that fit in four bytes stand in the field itself: two SHORTs do, while three take 6
    // bytes and the field holds their offset.
    if (bytes <= 4) {
        ifd.valueBytes.insert(ifd.valueBytes.end(), field, field + bytes);
        entry.valueCount = static_cast<uint32_t>(declared);
        return true;
    }
    const uint64_t at = readULong(byteOrder, field);
    const uint64_t size = source->size();
    // An offset past the end leaves 0 bytes inside, so the subtraction never wraps.
    const uint64_t inside = at < size ? size - at : 0;
    uint64_t wanted = std::min(bytes, inside);
    wanted = std::min(wanted, valueBudget);
    // Drops a value that is only partly there: ten LONGs with 10 bytes left before the end give 8
    // bytes, so two values.
    wanted -= wanted % unit;
    valueBudget -= wanted;
    ifd.valueBytes.resize(entry.firstByte + static_cast<size_t>(wanted));
    const size_t got = source->readAt(at, ifd.valueBytes.data() + entry.firstByte, static_cast<size_t>(wanted));
    const uint64_t whole = got / unit;
    ifd.valueBytes.resize(entry.firstByte + static_cast<size_t>(whole * unit));
    entry.valueCount = static_cast<uint32_t>(whole);
    // Set for any shortfall. When the budget alone cut the values the function still returns true,
    // so this message is then the one sign of it.
    if (whole != declared)
        entry.setMessage("invalid pointer to data");
    // Values past the end, or inside it but not delivered (a file that shrank).
    return bytes <= inside && got == wanted;
}

// ---------------------------------------------------------------------------
// Strips and tiles

struct TiffFileRead::PieceKind {
    uint16_t offsetsTag;
    uint16_t countsTag;
    // A pointer to member, so that locatePiece can compare stripBytes or tileBytes with the input
    // size through the same code.
    uint64_t TiffIfd::*total;
    const char* smallBuffer;
    const char* noOffsets;
    // For a piece number beyond the offsets table; badCountNumber is for one beyond the byte
    // counts.
    const char* badNumber;
    const char* noCounts;
    const char* badCountNumber;
    const char* outside;
    const char* tooLarge;
    const char* readError;
};

const TiffFileRead::PieceKind& TiffFileRead::stripKind() {
    // The initializers follow the order of the members, and several neighbours are plain strings,
    // so swapping two would compile and give the wrong message.
    static const PieceKind kind{tagStripOffsets,
                                tagStripByteCounts,
                                &TiffIfd::stripBytes,
                                "readStrip buffer must be at least 256 bytes",
                                "no StripOffsets tag found",
                                "invalid strip number specified",
                                "StripByteCounts tag not found",
                                "Invalid strip number in readStrip() function",
                                "strip data lies outside the file",
                                "strips of the page take more bytes than the file has",
                                "error reading strip data"};
    return kind;
}

const TiffFileRead::PieceKind& TiffFileRead::tileKind() {
    static const PieceKind kind{tagTileOffsets,
                                tagTileByteCounts,
                                &TiffIfd::tileBytes,
                                "readTile buffer must be at least 256 bytes",
                                "no TileOffsets tag found",
                                "invalid tile number specified",
                                "TileByteCounts tag not found",
                                "Invalid tile number",
                                "tile data lies outside the file",
                                "tiles of the page take more bytes than the file has",
                                "error reading tile data"};
    return kind;
}

void TiffFileRead::readStrip(std::ostream& out, uint32_t strip, int page, uint32_t bufferSize) {
    readPiece(stripKind(), out, strip, page, bufferSize);
}

void TiffFileRead::readTile(std::ostream& out, uint32_t tile, int page, uint32_t bufferSize) {
    readPiece(tileKind(), out, tile, page, bufferSize);
}

// Makes the same checks as readStrip, apart from the buffer size, without reading strip data, so
// callers can use it to test a strip beforehand.
uint64_t TiffFileRead::stripSize(uint32_t strip, int page) const {
    return locatePiece(stripKind(), strip, page).second;
}

uint64_t TiffFileRead::tileSize(uint32_t tile, int page) const {
    return locatePiece(tileKind(), tile, page).second;
}

// Returns the offset and length of a piece, or throws with the message of its kind. What it
// returns lies within the size of the input, and readPiece relies on that.
std::pair<uint64_t, uint64_t> TiffFileRead::locatePiece(const PieceKind& kind, uint32_t piece, int page) const {
    if (page < 0 || static_cast<size_t>(page) >= ifds.size())
        throw ETiffError("subscript out of range");
    const TiffIfd& ifd = *ifds[static_cast<size_t>(page)];
    const TiffEntry* offsets = ifd.getEntry(kind.offsetsTag);
    if (!offsets)
        throw ETiffError(kind.noOffsets);
    // Tested apart from the range so that an entry with no values reports why it has none, not a
    // bad piece number.
    if (offsets->count() == 0)
        throw ETiffError(offsets->unreadable(piece + 1));
    if (piece >= offsets->count())
        throw ETiffError(kind.badNumber);
    const uint64_t offset = (*offsets)[piece]->getULong();
    const TiffEntry* counts = ifd.getEntry(kind.countsTag);
    if (!counts)
        throw ETiffError(kind.noCounts);
    if (counts->count() == 0)
        throw ETiffError(counts->unreadable(piece + 1));
    if (piece >= counts->count())
        throw ETiffError(kind.badCountNumber);
    const uint64_t length = (*counts)[piece]->getULong();
    const uint64_t size = source->size();
    // The first test keeps the subtraction in the second from wrapping. With 1,000 bytes of input
    // and offset 900, a length of 100 passes and 101 is refused.
    if (offset > size || length > size - offset)
        throw ETiffError(kind.outside);
    // Pieces that share their bytes would let a small file copy out far more.
    if (ifd.*kind.total > size)
        throw ETiffError(kind.tooLarge);
    return {offset, length};
}

void TiffFileRead::readPiece(const PieceKind& kind, std::ostream& out, uint32_t piece, int page,
                             uint32_t bufferSize) {
    if (bufferSize < 256)
        throw ETiffError(kind.smallBuffer);
    const auto [offset, length] = locatePiece(kind, piece, page);
    // An empty piece writes nothing and is no error.
    if (length == 0)
        return;

    std::unique_ptr<char[]> buffer;
    // No larger than the piece, so a strip of 300 bytes takes a buffer of 300 even when the caller
    // allows 16,384.
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(bufferSize, length));
    try {
        buffer.reset(new char[chunk]);
    } catch (const std::bad_alloc&) {
        throw EMemoryError("Could not allocate memory for Tiff buffer");
    }
    // Also stops when the output stream fails, without throwing, so a caller that cares has to
    // check the stream.
    for (uint64_t copied = 0; copied < length && out;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk, length - copied));
        // The bytes lie inside the input: not getting them is a failure of the
        // input (a read error, a file that shrank), not of the page.
        if (source->readAt(offset + copied, buffer.get(), n) != n)
            throw EFOpenError(kind.readError);
        out.write(buffer.get(), static_cast<std::streamsize>(n));
        copied += n;
    }
}

} // namespace tsylib
