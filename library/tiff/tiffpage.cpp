/*
 * Turns the tags of one TIFF page into values, geometry and a pass-through verdict, and supplies
 * stream filters for the page's bytes. A TiffPageTags is built first, and the resolution, layout,
 * pass-through and palette functions read the page through it. The filters share one mechanism:
 * written bytes collect in the ByteStage buffer, overflow() gives them to the derived pass(), and
 * that writes the result to the target. Row positions and remaining room survive from one pass()
 * to the next, so each filter must be flushed or restarted at a piece boundary, and chained
 * filters are flushed from first to last.
 */
#include "tiff/tiffpage.h"

#include "foundation/exception.h"
#include "foundation/tsysfunc.h"
#include "tiff/tagrules.h"

#include <cmath>

namespace tsylib {

namespace {

// Runs in the constructor's initializer list, so a bad page number throws before the ifd reference
// is bound.
const TiffIfd& pageOf(const TiffFileRead& reader, unsigned page) {
    if (page >= reader.ifds.size())
        throw ETiffError("subscript out of range");
    return *reader.ifds[page];
}

// Division rounded up: 1000 rows in pieces of 256 give (1000 + 255) / 256 = 4. The 64-bit operands
// keep the sum from wrapping for 32-bit sides; pieceLength must not be 0.
uint64_t piecesFor(uint64_t length, uint64_t pieceLength) { return (length + pieceLength - 1) / pieceLength; }

[[noreturn]] void missing(const char* message, bool fileConvertError) {
    if (fileConvertError)
        throw EFileConvertError(message);
    throw ETiffError(message);
}

constexpr size_t stageBuffer = 16384;

} // namespace

// ---------------------------------------------------------------------------
// Tags

TiffPageTags::TiffPageTags(const TiffFileRead& fileReader, unsigned pageNumber)
    : reader(fileReader), page(pageNumber), ifd(pageOf(fileReader, pageNumber)) {
    checkTagRules(ifd);
}

uint32_t TiffPageTags::number(uint16_t tag, uint32_t fallback) const {
    const TiffEntry* e = ifd.getEntry(tag);
    return e ? e->value(0)->getULong() : fallback;
}

uint32_t TiffPageTags::shortNumber(uint16_t tag, uint32_t fallback) const {
    const TiffEntry* e = ifd.getEntry(tag);
    return e ? e->value(0)->getUShort() : fallback;
}

uint32_t TiffPageTags::required(uint16_t tag, const char* missingMessage) const {
    const TiffEntry* e = ifd.getEntry(tag);
    if (!e)
        throw ETiffError(missingMessage);
    return e->value(0)->getULong();
}

bool TiffPageTags::isCCITT(uint32_t compression) const {
    return compression == compressionHuffman || compression == compressionGroup3 || compression == compressionGroup4;
}

// A tag that is present wins, even over CCITT data; the compression and bit depth matter only when
// it is absent.
uint32_t TiffPageTags::photometric(uint32_t compression, uint32_t bits) const {
    if (has(tagPhotometric))
        return shortNumber(tagPhotometric, blackIsZero);
    return bits == 1 && isCCITT(compression) ? whiteIsZero : blackIsZero;
}

// ---------------------------------------------------------------------------
// Resolution

TiffResolution TiffResolution::of(const TiffPageTags& tags, int32_t defaultResolution) {
    TiffResolution r;
    auto axis = [&](uint16_t tag, float& value) {
        if (const TiffEntry* e = tags.entry(tag)) {
            const float v = e->value(0)->getFloat(); // NaN when the file gives no number
            // NaN fails both comparisons, so it takes the default branch below without a test of
            // its own.
            if (v >= 0.01f && v <= largestResolution) {
                value = v;
                return;
            }
        }
        value = defaultResolution > 0 ? static_cast<float>(defaultResolution) : 0.0f;
        r.defaulted = true;
    };
    axis(tagXResolution, r.x);
    axis(tagYResolution, r.y);
    // One defaulted axis leaves both unconverted, because the default is already in dots per inch
    // and both axes share the one unit tag. With both given, 100 per centimetre becomes 254 per
    // inch.
    if (!r.defaulted && tags.number(tagResolutionUnit, 2) == 3) {
        r.x = static_cast<float>(r.x * 2.54);
        r.y = static_cast<float>(r.y * 2.54);
    }
    return r;
}

// ---------------------------------------------------------------------------
// Layout

uint32_t TiffLayout::rowsOf(uint64_t piece) const {
    if (tiled)
        return pieceLength;
    // Widened to 64 bits, as the top of a late piece can pass 32 bits. With 1000 rows in strips of
    // 300, strip 3 starts at 900 and has 100 rows; strip 4 would start at 1200 and has 0.
    const uint64_t top = piece * pieceLength;
    return top >= height ? 0 : static_cast<uint32_t>(std::min<uint64_t>(pieceLength, height - top));
}

TiffLayout TiffLayout::grid(bool tiled, uint32_t width, uint32_t height, uint32_t pieceWidth, uint32_t pieceLength) {
    TiffLayout l;
    l.tiled = tiled;
    l.width = width;
    l.height = height;
    if (tiled) {
        l.pieceWidth = pieceWidth;
        l.pieceLength = pieceLength;
        l.across = piecesFor(width, pieceWidth);
    } else {
        l.pieceWidth = width;
        // Clamping to the height lets a huge RowsPerStrip mean a single strip. The height must not
        // be 0 here, since pieceLength becomes the divisor for `down`.
        l.pieceLength = pieceLength == 0 || pieceLength > height ? height : pieceLength;
    }
    l.down = piecesFor(height, l.pieceLength);
    l.needed = l.across * l.down;
    return l;
}

TiffLayout TiffLayout::of(const TiffPageTags& tags, uint32_t width, uint32_t height, bool fileConvertErrors) {
    // Comes before grid(), which divides by a strip length that may be taken from the height.
    checkImageSize(width, height);
    const bool tiled = tags.tiled();
    const TiffEntry* offsets;
    TiffLayout l;
    if (tiled) {
        if (!tags.has(tagTileWidth))
            missing("Can't find TileWidth tag", fileConvertErrors);
        if (!tags.has(tagTileLength))
            missing("Can't find TileLength tag", fileConvertErrors);
        const uint32_t tileWidth = tags.number(tagTileWidth, 0);
        const uint32_t tileLength = tags.number(tagTileLength, 0);
        // Tile sides are divisors in grid(), so zeros are refused before it is called.
        if (tileWidth == 0 || tileLength == 0)
            throw ETiffError("invalid tile size " + std::to_string(tileWidth) + " x " + std::to_string(tileLength));
        offsets = tags.entry(tagTileOffsets);
        if (!offsets)
            missing("Can't find TileOffsets tag", fileConvertErrors);
        l = grid(true, width, height, tileWidth, tileLength);
    } else {
        offsets = tags.entry(tagStripOffsets);
        if (!offsets)
            missing("Can't find StripOffsets tag", fileConvertErrors);
        l = grid(false, width, height, width, tags.number(tagRowsPerStrip, height));
    }
    // A table without values holds no image at all.
    if (offsets->count() == 0)
        throw ETiffError(offsets->unreadable(1));
    l.pieces = offsets->count();
    return l;
}

void checkImageSize(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0)
        throw ETiffError("invalid image size " + std::to_string(width) + " x " + std::to_string(height));
}

// ---------------------------------------------------------------------------
// What a PDF reader shows as the TIFF means it

std::string passThroughProblem(const TiffPageTags& tags, uint32_t compression, uint32_t bits, int64_t maxPixels) {
    if (compression < compressionNone || compression > compressionLZW)
        return {};
    const uint32_t photometric = tags.photometric(compression, bits);
    // Besides ending the check for these values, this bounds the index into samplesOf below to 0
    // through 5.
    if (photometric == transparencyMask || photometric > photometricCMYK)
        return {};
    const uint32_t samples = tags.number(tagSamplesPerPixel, 1);
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8)
        return std::to_string(bits) + " bits per sample";
    if (samples > 1 && tags.shortNumber(tagPlanarConfiguration, 1) != 1)
        return "samples stored in separate planes";
    // Samples per pixel indexed by photometric value: 1 for grey and palette, 3 for RGB, 4 for
    // CMYK. The 0 belongs to the transparency mask, which has already returned.
    static const uint32_t samplesOf[] = {1, 1, 3, 1, 0, 4};
    if (samples != samplesOf[photometric])
        return std::to_string(samples) + " samples per pixel";
    if (photometric == photometricRGB && bits != 8)
        return "RGB at " + std::to_string(bits) + " bits per sample";
    if (tags.isCCITT(compression) && photometric > blackIsZero)
        return "CCITT data of a colour image";
    if (tags.isCCITT(compression) && bits != 1)
        return "CCITT data of " + std::to_string(bits) + " bits per sample";
    if (compression == compressionLZW) {
        const uint32_t predictor = tags.shortNumber(tagPredictor, 1);
        // Predictor 2 passes only with 8-bit samples; 1 passes at every depth that got this far.
        if (predictor != 1 && !(predictor == 2 && bits == 8))
            return "predictor " + std::to_string(predictor) + " at " + std::to_string(bits) + " bits per sample";
    }
    if (!tags.has(tagImageWidth) || !tags.has(tagImageLength))
        return {};
    const uint32_t width = tags.number(tagImageWidth, 0);
    const uint32_t height = tags.number(tagImageLength, 0);
    if (width == 0 || height == 0)
        return {};
    // The product of two 32-bit sides fits in 64 bits. A negative maxPixels counts as 0, so every
    // image then exceeds it.
    if (uint64_t{width} * height > static_cast<uint64_t>(std::max<int64_t>(maxPixels, 0)))
        return "image exceeds the pixel limit";

    TiffLayout layout;
    try {
        layout = TiffLayout::of(tags, width, height, false);
    } catch (const Exception&) {
        // Called before the exception is turned into an empty message, so whatever it rethrows
        // leaves this function.
        rethrowIfRunEnding();
        return {}; // the writer names what is wrong
    }
    // Applies to strips alone; a tile table with too few entries is not reported here.
    if (!layout.tiled && !layout.covers())
        return "strip table of " + std::to_string(layout.pieces) + " strips for " + std::to_string(height) + " rows";
    if (compression == compressionNone) {
        // Rows are padded to whole bytes: 1001 one-bit pixels take (1001 + 7) / 8 = 126 bytes. For
        // tiles the row is the full tile width, not the image width.
        const uint64_t rowBytes = (uint64_t{layout.pieceWidth} * bits * samples + 7) / 8;
        const uint32_t used = layout.used();
        for (uint32_t i = 0; i < used; ++i) {
            uint64_t size;
            try {
                size = layout.tiled ? tags.reader.tileSize(i, static_cast<int>(tags.page))
                                    : tags.reader.stripSize(i, static_cast<int>(tags.page));
            } catch (const ETiffError&) {
                return {};
            }
            // rowsOf() asks less of a short last strip, while a tile must hold its full length
            // even at the image's bottom edge.
            if (size < layout.rowsOf(i) * rowBytes)
                return std::string(layout.tiled ? "tile " : "strip ") + std::to_string(i) + " holds " +
                       std::to_string(size) + " bytes of " + std::to_string(layout.rowsOf(i) * rowBytes);
        }
    }
    return {};
}

std::string paletteLookup(const TiffPageTags& tags, uint32_t bits) {
    const TiffEntry* map = tags.entry(tagColorMap);
    if (!map)
        throw ETiffError("Can't find ColorMap tag");
    const uint32_t entries = uint32_t(1) << bits;
    std::string lookup;
    lookup.reserve(size_t(entries) * 3);
    // ColorMap stores all reds, then all greens, then all blues, and the lookup wants them
    // interleaved. At 8 bits, entry 5 comes from values 5, 261 and 517; the shift turns 0xFF00
    // into 255.
    for (uint32_t i = 0; i < entries; ++i)
        for (uint32_t component = 0; component < 3; ++component)
            lookup.push_back(static_cast<char>(map->value(component * entries + i)->getUShort() >> 8));
    return lookup;
}

// ---------------------------------------------------------------------------
// Stages

ByteStage::ByteStage(std::ostream& next) : target(&next), buffer(stageBuffer) {
    setp(buffer.data(), buffer.data() + buffer.size());
}

// Hands nothing on: the derived part that implements pass() is already gone, so pending bytes must
// be flushed before destruction.
ByteStage::~ByteStage() = default;

// Serves both a full buffer and an explicit flush. With eof it only empties the buffer; otherwise
// c becomes the first byte of the emptied one.
ByteStage::int_type ByteStage::overflow(int_type c) {
    pass(pbase(), pptr());
    setp(buffer.data(), buffer.data() + buffer.size());
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    // For eof this returns some other value, so a plain flush does not look like a failure.
    return traits_type::not_eof(c);
}

int ByteStage::sync() {
    overflow(traits_type::eof());
    return *target ? 0 : -1;
}

// The flush comes first, so bytes written before the switch still reach the old target. The new
// stream is not owned and must outlive its use here.
void ByteStage::retarget(std::ostream& next) {
    overflow(traits_type::eof());
    target = &next;
}

void BitReversal::pass(const char* from, const char* to) {
    const unsigned char* table = bitReversalTable();
    char turned[stageBuffer];
    while (from < to) {
        const size_t n = std::min<size_t>(static_cast<size_t>(to - from), sizeof turned);
        for (size_t i = 0; i < n; ++i)
            turned[i] = static_cast<char>(table[static_cast<unsigned char>(from[i])]);
        target->write(turned, static_cast<std::streamsize>(n));
        from += n;
    }
}

BitExpansion::BitExpansion(std::ostream& next, uint64_t rowColumns) : ByteStage(next), columns(rowColumns) {
    // One full buffer yields at most eight pixels per byte, so pass() does not have to reallocate.
    out.reserve(stageBuffer * 8);
}

void BitExpansion::restart() {
    // Must precede the reset, or the pending bytes would be counted as part of the new row.
    overflow(traits_type::eof());
    column = 0;
}

void BitExpansion::pass(const char* from, const char* to) {
    out.clear();
    for (; from < to; ++from) {
        const auto byte = static_cast<unsigned char>(*from);
        // The row's end also ends the byte. With 10 columns the first byte gives 8 pixels and the
        // second 2, its low six bits being skipped. `column` is a member because a row may span
        // two calls.
        for (int bit = 7; bit >= 0 && column < columns; --bit, ++column)
            out.push_back(static_cast<char>((byte >> bit) & 1));
        if (column == columns)
            column = 0;
    }
    target->write(out.data(), static_cast<std::streamsize>(out.size()));
}

RowSink::RowSink(std::ostream& next, int64_t limit, int64_t keepSamples, int64_t groupSize, uint8_t xorMask)
    : ByteStage(next), left(limit), keep(keepSamples), group(std::max<int64_t>(groupSize, 1)), mask(xorMask) {
    // Keeps keep between 0 and group, which pass() relies on for every run to be at least one byte
    // long.
    keep = std::clamp<int64_t>(keep, 0, group);
    out.reserve(stageBuffer);
}

void RowSink::pass(const char* from, const char* to) {
    out.clear();
    // Runs of kept bytes and of dropped ones, so whole rows and pixels move at once.
    while (from < to) {
        const bool kept = position < keep;
        // A run stops at the end of the kept part, of the group or of the input. With keep 3 and
        // group 4, bytes 1 to 8 go on as 1 2 3 5 6 7.
        const int64_t run = std::min<int64_t>(kept ? keep - position : group - position, to - from);
        if (kept) {
            const size_t at = out.size();
            out.insert(out.end(), from, from + run);
            if (mask != 0)
                for (size_t i = at; i < out.size(); ++i)
                    out[i] = static_cast<char>(out[i] ^ static_cast<char>(mask));
        }
        from += run;
        position += run;
        if (position == group)
            position = 0;
    }
    // Bytes beyond the room are dropped here, after `position` has moved past them, so the
    // grouping stays in step with the input.
    const int64_t n = std::min<int64_t>(left, static_cast<int64_t>(out.size()));
    if (n > 0) {
        target->write(out.data(), static_cast<std::streamsize>(n));
        left -= n;
        written += n;
    }
}

// With a limit of 100 and 60 bytes kept, this writes 40 fillers and returns 60. Padding uses up
// the room, so later bytes are dropped until restart(). The filler is written as given, without
// the mask.
int64_t RowSink::finish(uint8_t filler, bool pad) {
    overflow(traits_type::eof());
    const int64_t delivered = written;
    if (pad) {
        const std::vector<char> fill(static_cast<size_t>(std::min<int64_t>(left, int64_t(stageBuffer))),
                                     static_cast<char>(filler));
        while (left > 0) {
            const int64_t n = std::min<int64_t>(left, static_cast<int64_t>(fill.size()));
            target->write(fill.data(), static_cast<std::streamsize>(n));
            left -= n;
        }
    }
    return delivered;
}

void RowSink::restart(int64_t limit, int64_t keepBytes) {
    // Pending bytes still belong to the previous piece, so they go out under its limit and keep
    // before those change.
    overflow(traits_type::eof());
    if (keepBytes >= 0)
        keep = std::min(keepBytes, group);
    left = limit;
    written = 0;
    position = 0;
}

} // namespace tsylib
