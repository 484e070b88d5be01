// The page decoder: a TIFF page into a canvas on the caller's block store.
//
// Every piece is a chain of stages fed in 16 KiB pieces: the stored bytes
// (bit-reversed for FillOrder 2), the decompressor, then a row sink that drops
// extra samples, brings the values to the canvas's conventions and fits the
// rows into the room the piece has in the image: a short piece is padded with
// white and a long one cut, so no piece ever moves the rows after it. Tiles of
// one row of tiles are decoded into one band stream, each cut to the part
// inside the image, and put together row by row through a bounded buffer.
// A 1-bit palette page is a bilevel canvas when its two colours are black and
// white, else an index canvas whose indices are widened to a byte each before
// the row sink. Every refusal that the tags alone decide comes before anything
// is made, so the decision can ask whether a page would decode and turn.
#include "converter/interrupt.h"
#include "pdf/filters.h"
#include "pdf/tsyfax.h"
#include "raster/canvaspage.h"
#include "tiff/tiffpage.h"
#include "tiff/tiffpdffunction.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace tsylib {

namespace {

constexpr uint32_t copyBuffer = 16384;
// The refusal of a depth no canvas holds.
constexpr const char* unsupportedDepth = "Unsupported color depth";
// Rows of tiles are put together through at most this many bytes at once.
constexpr int64_t assemblyMemory = int64_t(16) << 20;

// What a decoded page needs, read and checked from the tags alone.
struct DecodePlan : TiffSampleFormat {
    uint8_t invert = 0;    // XOR of every value: 0 or 0xFF
    int64_t keep = 1;      // bytes of a stored pixel the canvas keeps
    int64_t group = 1;     // bytes of a stored pixel
    bool widen = false;    // 1-bit palette indices, one byte each on the canvas
    int32_t canvasBits = 1;
    TiffResolution resolution;
    TiffLayout layout;
    std::vector<PaletteEntry> palette; // palette pages: 2^bits entries
};

int32_t canvasBitsOf(uint32_t photometric, uint32_t bits) {
    switch (photometric) {
    case whiteIsZero:
    case blackIsZero: return bits == 1 ? 1 : bits == 4 ? 4 : 8;
    case photometricRGB: return 24;
    case photometricPalette: return bits == 4 ? 4 : 8;
    default: return 32;
    }
}

std::unique_ptr<TSYCanvasBase> canvasFor(tmpstreambase& store, const DecodePlan& plan) {
    switch (plan.photometric) {
    case whiteIsZero:
    case blackIsZero:
        if (plan.bits == 1)
            return std::make_unique<TSYCanvasBinary>(store);
        if (plan.bits == 4)
            return std::make_unique<TSYCanvasGray4>(store);
        return std::make_unique<TSYCanvasGray8>(store);
    case photometricRGB: return std::make_unique<TSYCanvasRGB>(store);
    case photometricPalette:
        if (plan.bits == 4)
            return std::make_unique<TSYCanvasIndex4>(store);
        return std::make_unique<TSYCanvasIndex>(store);
    default: return std::make_unique<TSYCanvasCMYK>(store);
    }
}

// Refuses what the canvas formats cannot hold as the TIFF means it.
void checkMapping(const TiffPageTags& tags, const DecodePlan& plan) {
    auto refuse = [](const std::string& what) { throw ETiffError("Unsupported image layout: " + what); };
    if (plan.samples > 1 && tags.shortNumber(tagPlanarConfiguration, 1) != 1)
        refuse("samples stored in separate planes");
    switch (plan.photometric) {
    case whiteIsZero:
    case blackIsZero:
    case photometricPalette:
        if (plan.samples != 1)
            refuse(std::to_string(plan.samples) + " samples per pixel in a " +
                   (plan.photometric == photometricPalette ? "palette" : "gray") + " image");
        break;
    default: {
        const uint32_t colours = plan.photometric == photometricRGB ? 3 : 4;
        const char* space = plan.photometric == photometricRGB ? "RGB" : "CMYK";
        if (plan.bits != 8)
            refuse(std::string(space) + " image of " + std::to_string(plan.bits) + " bits per sample");
        if (plan.samples < colours)
            refuse(std::to_string(plan.samples) + " samples per pixel in a " + space + " image");
        break;
    }
    }
    if (tags.isCCITT(plan.compression) && (plan.bits != 1 || plan.photometric > blackIsZero))
        refuse("CCITT data in an image that is not black and white");
}

std::vector<PaletteEntry> paletteOf(const TiffPageTags& tags, uint32_t bits) {
    const TiffEntry* map = tags.entry(tagColorMap);
    if (!map)
        throw ETiffError("Can't find ColorMap tag");
    const uint32_t entries = uint32_t(1) << bits;
    std::vector<PaletteEntry> palette(entries);
    for (uint32_t i = 0; i < entries; ++i) {
        palette[i].red = map->value(i)->getUShort();
        palette[i].green = map->value(entries + i)->getUShort();
        palette[i].blue = map->value(2 * entries + i)->getUShort();
    }
    return palette;
}

// An entry as the page shows it: 0 black, 255 white, -1 anything else.
int grayLevel(const PaletteEntry& e) {
    const int red = e.red >> 8;
    return (red == 0 || red == 255) && e.green >> 8 == red && e.blue >> 8 == red ? red : -1;
}

// Everything the tags say of a decoded page, in the order the refusals come.
DecodePlan planOf(const TiffPageTags& tags, const TiffPdfFunction& record) {
    DecodePlan plan;
    const uint32_t subFileType = tags.number(tagNewSubFileType, 0);
    if ((subFileType & 4) != 0)
        throw ETiffError("Can not convert TIFF transparency mask");
    plan.samples = tags.number(tagSamplesPerPixel, 1);
    if (tags.has(tagPhotometric) && tags.shortNumber(tagPhotometric, 0) >= 6)
        throw ETiffError("Unsupported value for tag PHOTOMETRICINTERPRETATION");
    plan.reverseBits = tags.shortNumber(tagFillOrder, 1) == 2;
    const uint32_t width = tags.required(tagImageWidth, "Can't find ImageWidth tag");
    const uint32_t height = tags.required(tagImageLength, "Can't find ImageLength tag");
    checkImageSize(width, height);
    record.refuseThumbnailPage(tags.page);
    // Nothing is decoded before the canvas's size is known to be within the cap.
    if (width > INT32_MAX || height > INT32_MAX ||
        uint64_t{width} * height > static_cast<uint64_t>(std::max<int64_t>(record.maxPixels, 0)))
        throw ECanvasError("image exceeds the pixel limit");
    plan.predictor = tags.number(tagPredictor, 1);
    plan.bits = tags.number(tagBitsPerSample, 1);
    if (plan.bits != 1 && plan.bits != 4 && plan.bits != 8)
        throw ECanvasError(unsupportedDepth);
    plan.t4Options = tags.number(tagT4Options, 0);
    plan.resolution = TiffResolution::of(tags, record.defaultResolution);
    if (!tags.has(tagCompression))
        throw ETiffError("Can't find Compression tag");
    plan.compression = tags.shortNumber(tagCompression, 0);
    switch (plan.compression) {
    case compressionNone:
    case compressionHuffman:
    case compressionGroup3:
    case compressionGroup4:
    case compressionLZW:
    case compressionPackBits: break;
    default: throw ETiffError("Unsupported compression type (" + std::to_string(plan.compression) + ")");
    }
    plan.photometric = tags.photometric(plan.compression, plan.bits);
    if (plan.photometric == transparencyMask)
        throw ETiffError("Can not convert TIFF transparency mask");
    checkMapping(tags, plan);
    if (plan.photometric == photometricPalette) {
        plan.palette = paletteOf(tags, plan.bits);
        if (plan.bits == 1) {
            // Black and white is a bilevel page of the polarity the palette
            // gives; any other pair of colours keeps its indices, a byte each.
            const int first = grayLevel(plan.palette[0]);
            const int second = grayLevel(plan.palette[1]);
            if (first >= 0 && second >= 0 && first != second)
                plan.photometric = first == 0 ? blackIsZero : whiteIsZero;
            else
                plan.widen = true;
        }
    }
    const bool inverted = (plan.bits == 1 && plan.photometric == blackIsZero) ||
                          (plan.bits > 1 && plan.photometric == whiteIsZero);
    plan.invert = inverted ? 0xFF : 0;
    // RGB and CMYK keep their colours and drop what follows them.
    const int64_t bytesPerPixel = plan.bits == 8 ? plan.samples : 1;
    plan.group = bytesPerPixel;
    plan.keep = plan.photometric == photometricRGB ? 3 : plan.photometric == photometricCMYK ? 4 : bytesPerPixel;
    plan.canvasBits = canvasBitsOf(plan.photometric, plan.bits);

    plan.layout = TiffLayout::of(tags, width, height, false);
    if (plan.layout.tiled) {
        const uint32_t tileWidth = plan.layout.pieceWidth;
        if ((uint64_t{tileWidth} * static_cast<uint64_t>(plan.canvasBits)) % 8 != 0)
            throw ETiffError("Tiles of " + std::to_string(tileWidth) + " pixels do not end on a byte");
        if (uint64_t{tileWidth} * plan.layout.pieceLength >
            static_cast<uint64_t>(std::max<int64_t>(record.maxPixels, 0)))
            throw ECanvasError("tile exceeds the pixel limit");
        if (!plan.layout.covers())
            throw ETiffError("tile table of " + std::to_string(plan.layout.pieces) + " entries for " +
                             std::to_string(plan.layout.needed) + " tiles");
    }
    return plan;
}

// The byte that shows white: no ink, the lightest palette entry.
uint8_t lightestEntry(const std::vector<PaletteEntry>& palette) {
    uint32_t best = 0;
    uint64_t bestSum = 0;
    for (uint32_t i = 0; i < palette.size(); ++i) {
        const uint64_t sum = uint64_t{palette[i].red} + palette[i].green + palette[i].blue;
        if (sum > bestSum) {
            best = i;
            bestSum = sum;
        }
    }
    return static_cast<uint8_t>(best);
}

uint8_t whiteOf(const DecodePlan& plan) {
    switch (plan.photometric) {
    case photometricPalette: {
        const uint8_t i = lightestEntry(plan.palette);
        return plan.canvasBits == 4 ? static_cast<uint8_t>(i << 4 | i) : i;
    }
    case photometricRGB: return 0xFF;
    case photometricCMYK: return 0x00;
    default: return plan.bits == 1 ? 0x00 : 0xFF;
    }
}

// Decodes stored pieces of one page: the stored bytes go into a working
// stream of the store unless they need no decompressor.
class PieceDecoder {
public:
    PieceDecoder(const TiffPdfFunction& settings, tmpstreambase& blockStore, const DecodePlan& decodePlan,
                 unsigned pageNumber, bool tiles)
        : record(settings), store(blockStore), plan(decodePlan), page(static_cast<int>(pageNumber)),
          tiled(tiles) {}

    // The piece's values into out; rows and columns of the piece as the
    // decompressor needs them. CCITT errors of strips become EConvertError.
    void decode(uint32_t piece, std::ostream& out, uint32_t columns, uint32_t rows) {
        if (plan.compression == compressionNone) {
            readStored(piece, out);
            return;
        }
        if (!stored)
            stored = std::make_unique<tmpstream>(store, 3);
        stored->reset();
        readStored(piece, *stored);
        stored->clear();
        stored->seekg(0);
        switch (plan.compression) {
        case compressionPackBits: FilterPackBits().unencode(*stored, out, -1); break;
        case compressionLZW: decodeLZW(out, columns); break;
        default: decodeFax(out, columns, rows); break;
        }
    }

private:
    void readStored(uint32_t piece, std::ostream& out) {
        TiffFileRead& reader = *record.reader;
        auto read = [&](std::ostream& to) {
            if (tiled)
                reader.readTile(to, piece, page, copyBuffer);
            else
                reader.readStrip(to, piece, page, copyBuffer);
        };
        if (!plan.reverseBits) {
            read(out);
            return;
        }
        if (!reversal)
            reversal = std::make_unique<BitReversal>(out);
        reversal->retarget(out);
        StageStream reversed(reversal.get());
        read(reversed);
        reversed.flush();
    }

    void decodeFax(std::ostream& out, uint32_t columns, uint32_t rows) {
        FilterFax fax;
        fax.width = static_cast<int32_t>(std::min<uint32_t>(columns, INT32_MAX));
        fax.rows = static_cast<int32_t>(std::min<uint32_t>(rows, INT32_MAX));
        fax.maxPixels = record.maxPixels;
        fax.k = plan.compression == compressionGroup4                                ? -1
                : plan.compression == compressionGroup3 && (plan.t4Options & 1) != 0 ? 2
                                                                                      : 0;
        fax.encodedByteAlign = plan.compression == compressionHuffman ||
                               (plan.compression == compressionGroup3 && (plan.t4Options & 8) != 0);
        fax.eolByteAligned = (plan.t4Options & 4) != 0;
        try {
            fax.unencode(*stored, out, -1);
        } catch (const EFilterError& e) {
            if (tiled)
                throw;
            throw EConvertError("Error in FilterFax.unencode(): " + e.message);
        }
    }

    void decodeLZW(std::ostream& out, uint32_t columns) {
        FilterLZW lzw;
        if (plan.predictor != 2) {
            lzw.unencode(*stored, out, -1);
            return;
        }
        tmpstream differences(store, 3);
        lzw.unencode(*stored, differences, -1);
        differences.seekg(0);
        FilterPredictor predictor;
        predictor.colors = static_cast<int32_t>(plan.samples);
        predictor.width = static_cast<int32_t>(std::min<uint32_t>(columns, INT32_MAX));
        predictor.unencode(differences, out, -1);
    }

    const TiffPdfFunction& record;
    tmpstreambase& store;
    const DecodePlan& plan;
    const int page;
    const bool tiled;
    std::unique_ptr<tmpstream> stored;
    std::unique_ptr<BitReversal> reversal;
};

// Where a piece's decompressed bytes go: straight on, or widened first when
// 1-bit indices become a byte each.
class Widening {
public:
    Widening(std::ostream& next, bool widen, uint64_t columns)
        : direct(next), stage(widen ? std::make_unique<BitExpansion>(next, columns) : nullptr),
          widened(stage ? std::make_unique<StageStream>(stage.get()) : nullptr) {}

    std::ostream& in() { return widened ? *widened : direct; }
    // Everything handed on; the next piece starts a row.
    void restart() {
        if (stage)
            stage->restart();
    }

private:
    std::ostream& direct;
    std::unique_ptr<BitExpansion> stage;
    std::unique_ptr<StageStream> widened;
};

// Copies n bytes of `from` at `at` to `to`.
void copyRange(tmpstream& from, int64_t at, int64_t n, std::ostream& to, std::vector<char>& buffer) {
    from.clear();
    from.seekg(at);
    while (n > 0) {
        const int64_t piece = std::min<int64_t>(n, static_cast<int64_t>(buffer.size()));
        from.read(buffer.data(), piece);
        to.write(buffer.data(), piece);
        n -= piece;
    }
}

} // namespace

std::string TiffPdfFunction::whyNotTurnable(unsigned page, bool* decodes) const {
    if (decodes)
        *decodes = false;
    const TiffPageTags tags(*reader, page);
    try {
        const DecodePlan plan = planOf(tags, *this);
        if (plan.compression == compressionLZW)
            return "LZW data is not decoded";
        if (decodes)
            *decodes = true;
        if (plan.canvasBits == 4)
            return "a 4-bit page does not turn";
        return {};
    } catch (const Exception& e) {
        rethrowIfRunEnding(); // no fault of the page
        // No canvas has 2-bit samples; the writer passes such a page through.
        if (e.message == unsupportedDepth && tags.number(tagBitsPerSample, 1) == 2)
            return "a 2-bit page does not turn";
        return e.message;
    }
}

std::unique_ptr<TSYCanvasBase> TiffPdfFunction::decodePage(tmpstreambase& store, std::unique_ptr<tmpstream> rowStore,
                                                           unsigned page) {
    const TiffPageTags tags(*reader, page);
    reducedResolution = (tags.number(tagNewSubFileType, 0) & 1) != 0;
    const DecodePlan plan = planOf(tags, *this);
    const TiffLayout& layout = plan.layout;
    const uint32_t width = layout.width;
    const uint32_t height = layout.height;

    std::unique_ptr<TSYCanvasBase> canvas = canvasFor(store, plan);
    canvas->maxPixels = maxPixels;
    if (auto* index = dynamic_cast<TSYCanvasIndex*>(canvas.get()))
        std::copy(plan.palette.begin(), plan.palette.end(), index->palette.begin());
    else if (auto* index4 = dynamic_cast<TSYCanvasIndex4*>(canvas.get()))
        std::copy(plan.palette.begin(), plan.palette.end(), index4->palette.begin());
    canvas->setSize(static_cast<int32_t>(width), static_cast<int32_t>(height), std::move(rowStore));
    canvas->xResolution = plan.resolution.x;
    canvas->yResolution = plan.resolution.y;

    const int64_t rowBytes = canvas->rowBytes();
    const uint8_t white = whiteOf(plan);
    tmpstream& rows = *canvas->rowStore;
    PieceDecoder decoder(*this, store, plan, page, layout.tiled);

    if (!layout.tiled) {
        int64_t rowsWritten = 0;
        RowSink sink(rows, 0, plan.keep, plan.group, plan.invert);
        StageStream sunk(&sink);
        Widening widening(sunk, plan.widen, width);
        for (uint32_t s = 0; s < layout.used(); ++s) {
            throwIfInterrupted();
            const uint32_t stripRows = layout.rowsOf(s);
            sink.restart(stripRows * rowBytes);
            decoder.decode(s, widening.in(), width, stripRows);
            widening.restart();
            sink.finish(white, true);
            rowsWritten += stripRows;
        }
        // Rows the strip table does not reach are white.
        RowSink(rows, (height - rowsWritten) * rowBytes, 1, 1, 0).finish(white, true);
    } else {
        const uint32_t tileWidth = layout.pieceWidth;
        const int64_t tileRowBytes = canvas->bytesForWidth(tileWidth);
        tmpstream band(store, 3);
        // Values into the canvas's conventions, then each tile row cut to the image.
        RowSink cut(band, 0, tileRowBytes, tileRowBytes, 0);
        StageStream tileRows(&cut);
        RowSink values(tileRows, INT64_MAX, plan.keep, plan.group, plan.invert);
        StageStream out(&values);
        Widening widening(out, plan.widen, tileWidth);
        std::vector<char> chunk;
        std::vector<char> copying(static_cast<size_t>(std::min<int64_t>(rowBytes, 65536)));
        for (uint64_t r = 0; r < layout.down; ++r) {
            throwIfInterrupted();
            const uint32_t bandRows = static_cast<uint32_t>(std::min<uint64_t>(layout.pieceLength, height - r * layout.pieceLength));
            band.reset();
            // Each tile, cut to the columns inside the image, one after the other.
            std::vector<int64_t> clip(static_cast<size_t>(layout.across));
            for (uint64_t c = 0; c < layout.across; ++c) {
                clip[c] = std::min<int64_t>(tileRowBytes, rowBytes - static_cast<int64_t>(c) * tileRowBytes);
                cut.restart(bandRows * clip[c], clip[c]);
                values.restart(INT64_MAX);
                decoder.decode(static_cast<uint32_t>(r * layout.across + c), widening.in(), tileWidth, bandRows);
                widening.restart();
                values.finish(0, false);
                cut.finish(white, true);
            }
            // Tile c of the band starts at c whole tiles' rows; the last one may be cut.
            auto startOf = [&](uint64_t c) { return static_cast<int64_t>(c) * tileRowBytes * bandRows; };
            if (rowBytes <= assemblyMemory) {
                const uint32_t step = static_cast<uint32_t>(std::clamp<int64_t>(assemblyMemory / rowBytes, 1, bandRows));
                chunk.resize(static_cast<size_t>(step * rowBytes));
                for (uint32_t k0 = 0; k0 < bandRows; k0 += step) {
                    const uint32_t n = std::min(step, bandRows - k0);
                    for (uint64_t c = 0; c < layout.across; ++c) {
                        band.clear();
                        band.seekg(startOf(c) + k0 * clip[c]);
                        for (uint32_t k = 0; k < n; ++k)
                            band.read(chunk.data() + k * rowBytes + static_cast<int64_t>(c) * tileRowBytes, clip[c]);
                    }
                    rows.write(chunk.data(), n * rowBytes);
                }
            } else {
                // Rows wider than the buffer go straight from the band, tile by tile.
                for (uint32_t k = 0; k < bandRows; ++k)
                    for (uint64_t c = 0; c < layout.across; ++c)
                        copyRange(band, startOf(c) + k * clip[c], clip[c], rows, copying);
            }
        }
    }

    // Last, the turn the settings ask for; a page without resolution is not measured.
    if (canvas->xResolution > 0 && canvas->yResolution > 0) {
        const double across = canvas->width / static_cast<double>(canvas->xResolution);
        const double down = canvas->height / static_cast<double>(canvas->yResolution);
        if (const int32_t turn = orientationTurn(orientationMode, angle, across, down))
            canvas->rotate(turn);
    }
    return canvas;
}

} // namespace tsylib
