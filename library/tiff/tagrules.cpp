#include "tiff/tagrules.h"

#include "foundation/exception.h"
#include "tiff/tiffpage.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace tsylib {

namespace {

// What the values of an entry must be.
enum class Values {
    short16, // unsigned integers of at most 16 bits: SHORT
    long32,  // unsigned integers of at most 32 bits: SHORT or LONG
    number,  // any number: RATIONAL
};

// How many values an entry must hold.
enum class Count {
    one,
    perSample, // one, or one for each sample, all the same
    strips,    // one for each strip the page needs; pages in tiles do not read them
    tiles,     // one for each tile the page needs; pages in strips do not read them
    palette,   // 3 x 2^BitsPerSample; only palette pages read it
};

struct TagRule {
    uint16_t tag;
    Values values;
    Count count;
};

// Checked in this order: the counts that depend on other tags come after them.
constexpr TagRule tagRules[] = {
    {tagSamplesPerPixel, Values::short16, Count::one},
    {tagBitsPerSample, Values::short16, Count::perSample},
    {tagCompression, Values::short16, Count::perSample},
    {tagPhotometric, Values::short16, Count::one},
    {tagNewSubFileType, Values::long32, Count::one},
    {tagPlanarConfiguration, Values::short16, Count::one},
    {tagImageWidth, Values::long32, Count::one},
    {tagImageLength, Values::long32, Count::one},
    {tagRowsPerStrip, Values::long32, Count::one},
    {tagTileWidth, Values::long32, Count::one},
    {tagTileLength, Values::long32, Count::one},
    {tagFillOrder, Values::short16, Count::one},
    {tagOrientation, Values::short16, Count::one},
    {tagPredictor, Values::short16, Count::one},
    {tagT4Options, Values::long32, Count::one},
    {tagT6Options, Values::long32, Count::one},
    {tagXResolution, Values::number, Count::one},
    {tagYResolution, Values::number, Count::one},
    {tagResolutionUnit, Values::short16, Count::one},
    {tagStripOffsets, Values::long32, Count::strips},
    {tagStripByteCounts, Values::long32, Count::strips},
    {tagTileOffsets, Values::long32, Count::tiles},
    {tagTileByteCounts, Values::long32, Count::tiles},
    {tagColorMap, Values::short16, Count::palette},
};

bool isInteger(uint16_t type) {
    return type == typeByte || type == typeShort || type == typeLong || type == typeSByte || type == typeSShort ||
           type == typeSLong;
}

bool isSigned(uint16_t type) { return type == typeSByte || type == typeSShort || type == typeSLong; }

bool allowed(Values values, uint16_t type) {
    if (values != Values::number)
        return isInteger(type);
    return type != typeAscii && type != typeUndefined;
}

const char* typeName(uint16_t type) {
    static const char* const names[] = {"",          "BYTE",  "ASCII",     "SHORT", "LONG",
                                        "RATIONAL",  "SBYTE", "UNDEFINED", "SSHORT", "SLONG",
                                        "SRATIONAL", "FLOAT", "DOUBLE"};
    return names[type];
}

const char* expectedTypes(Values values) {
    switch (values) {
    case Values::short16: return "SHORT";
    case Values::long32: return "SHORT or LONG";
    default: return "RATIONAL";
    }
}

[[noreturn]] void refuse(const TiffEntry& entry, const std::string& why) {
    throw ETiffError("Can't read " + tagName(entry.tag) + " tag: " + why);
}

std::string valuesText(uint64_t n) { return n == 1 ? "1 value" : std::to_string(n) + " values"; }

// A value read as the page reads it would change: negative, or beyond 16 bits.
void checkRange(const TiffEntry& entry, Values values) {
    const uint16_t type = entry.type;
    if (values == Values::number || type == typeByte || type == typeShort ||
        (type == typeLong && values == Values::long32))
        return;
    for (uint32_t i = 0; i < entry.count(); ++i) {
        const int64_t v = isSigned(type) ? int64_t{entry[i]->getLong()} : int64_t{entry[i]->getULong()};
        if (v < 0 || (values == Values::short16 && v > UINT16_MAX))
            refuse(entry, "its value " + std::to_string(v) + " is out of range");
    }
}

// The pieces the page needs, as its layout counts them; 0 when its sizes do
// not say (a side of 0 or a missing tile side, refused where it is read).
uint64_t piecesNeeded(const TiffIfd& ifd, Count count) {
    auto number = [&](uint16_t tag, uint32_t fallback) {
        const TiffEntry* e = ifd.getEntry(tag);
        return e ? e->value(0)->getULong() : fallback;
    };
    const bool tiled = ifd.getEntry(tagTileWidth) || ifd.getEntry(tagTileOffsets);
    if (tiled != (count == Count::tiles))
        return 0;
    const uint32_t width = number(tagImageWidth, 0);
    const uint32_t height = number(tagImageLength, 0);
    if (width == 0 || height == 0)
        return 0;
    if (!tiled)
        return TiffLayout::grid(false, width, height, width, number(tagRowsPerStrip, 0)).needed;
    const uint32_t tileWidth = number(tagTileWidth, 0);
    const uint32_t tileLength = number(tagTileLength, 0);
    if (tileWidth == 0 || tileLength == 0)
        return 0;
    return TiffLayout::grid(true, width, height, tileWidth, tileLength).needed;
}

void checkCount(const TiffIfd& ifd, const TiffEntry& entry, Count count) {
    const uint32_t held = entry.count();
    switch (count) {
    case Count::one:
        if (held != 1)
            refuse(entry, "it holds " + valuesText(held) + ", where it takes 1");
        break;
    case Count::perSample: {
        const TiffEntry* s = ifd.getEntry(tagSamplesPerPixel);
        const uint32_t samples = std::max<uint32_t>(s ? s->value(0)->getULong() : 1, 1);
        if (held == 1)
            break;
        if (held < samples)
            refuse(entry, "it holds " + valuesText(held) + ", where it takes 1 or " + std::to_string(samples));
        const uint32_t first = entry[0]->getULong();
        for (uint32_t i = 1; i < samples; ++i)
            if (entry[i]->getULong() != first)
                refuse(entry, "its samples differ: " + std::to_string(first) + " and " +
                                  std::to_string(entry[i]->getULong()));
        break;
    }
    case Count::strips:
    case Count::tiles: {
        const uint64_t needed = piecesNeeded(ifd, count);
        if (held < needed)
            refuse(entry, "it holds " + valuesText(held) + " for " + std::to_string(needed) +
                              (count == Count::tiles ? " tiles" : " strips"));
        break;
    }
    case Count::palette: {
        const TiffEntry* p = ifd.getEntry(tagPhotometric);
        if (!p || p->value(0)->getULong() != photometricPalette)
            break;
        const TiffEntry* b = ifd.getEntry(tagBitsPerSample);
        const uint32_t bits = b ? b->value(0)->getULong() : 1;
        if (bits > 16)
            break; // no such palette: the depth is refused where it is read
        const uint64_t needed = uint64_t{3} << bits;
        if (held != needed)
            refuse(entry, "it holds " + valuesText(held) + ", where a palette of " + std::to_string(bits) +
                              (bits == 1 ? " bit takes " : " bits takes ") + std::to_string(needed));
        break;
    }
    }
}

} // namespace

void checkTagRules(const TiffIfd& ifd) {
    for (const TagRule& rule : tagRules) {
        const TiffEntry* entry = ifd.getEntry(rule.tag);
        if (!entry)
            continue;
        // An unknown field type, or values outside the input.
        if (!isKnownFieldType(entry->type) || !entry->message.empty() || entry->count() == 0)
            throw ETiffError(entry->unreadable(1));
        if (!allowed(rule.values, entry->type))
            refuse(*entry, std::string("its type is ") + typeName(entry->type) + ", where it takes " +
                               expectedTypes(rule.values));
        checkCount(ifd, *entry, rule.count);
        checkRange(*entry, rule.values);
    }
}

} // namespace tsylib
