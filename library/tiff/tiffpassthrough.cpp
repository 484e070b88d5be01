// Pass-through images: one strip or tile of a TIFF page as an image XObject
// whose body is the stored bytes, streamed from the input in pieces of 16 KiB.
// The dictionary says what they mean; only FillOrder 2 bytes are reversed on
// the way, and damaged-row tolerance appends one end-of-line code.
#include "tiff/tiffpassthrough.h"

#include "pdf/pdfbase.h"
#include "tiff/tiffpdffunction.h"

#include <memory>
#include <ostream>

namespace tsylib {

namespace {

// Passed to the reader as its buffer size, which has to be at least 256 bytes there. A strip of
// 40,000 bytes goes through it as 16,384, 16,384 and 7,232 bytes.
constexpr uint32_t copyBuffer = 16384;

// The Decode array [1 0], which swaps the two ends of the sample range. The unique_ptr holds the
// array while its numbers are made, so an exception in between does not leak it; release then
// hands it to the caller.
PdfArray* inverted() {
    auto decode = std::make_unique<PdfArray>();
    decode->add(new PdfNumber(1));
    decode->add(new PdfNumber(0));
    return decode.release();
}

// Clamps instead of wrapping: 3,000,000,000 becomes 2,147,483,647, where a bare cast to a signed
// 32-bit number would come out negative.
int32_t pdfInteger(uint64_t value) { return static_cast<int32_t>(std::min<uint64_t>(value, INT32_MAX)); }

// K tells the filter the coding: -1 for Group 4, above 0 for Group 3 with bit 0 of T4Options set
// (two-dimensional rows mixed in), and 0 for one-dimensional Group 3 and for Huffman. The rows are
// those of the piece, not of the page.
PdfDict* faxParameters(const TiffPdfFunction& record, const TiffImagePlan& plan, uint32_t rows) {
    auto parameters = std::make_unique<PdfDict>();
    int32_t k = 0;
    if (plan.compression == compressionGroup4)
        k = -1;
    else if (plan.compression == compressionGroup3 && (plan.t4Options & 1) != 0)
        k = pdfInteger(rows);
    parameters->put("K", new PdfNumber(k));
    // Rows of this scheme start on byte boundaries with no end-of-line code between them, so
    // without the flag the filter would take the padding bits for code.
    if (plan.compression == compressionHuffman)
        parameters->put("EncodedByteAlign", new PdfBool(true));
    parameters->put("Columns", new PdfNumber(pdfInteger(plan.layout.pieceWidth)));
    parameters->put("Rows", new PdfNumber(pdfInteger(rows)));
    // The same condition makes writePassThroughImage append its end-of-line code, so the two tests
    // have to stay alike. The setting acts as a switch: 1 and 50 give the same entries.
    if (plan.compression == compressionGroup3 && record.damagedRows > 0) {
        parameters->put("EndOfLine", new PdfBool(true));
        parameters->put("DamagedRowsBeforeError", new PdfNumber(2));
    }
    // By default the filter puts out 0 for black runs, and DeviceGray shows 0 as black. Where the
    // TIFF means 0 as black, its white runs stand for black, so the output is flipped here; CCITT
    // images get no Decode array.
    if (plan.photometric == blackIsZero)
        parameters->put("BlackIs1", new PdfBool(true));
    return parameters.release();
}

} // namespace

// Throws at the first refusal, so on a page with several problems the order of the tests decides
// which message comes out. No document is involved yet, so there is nothing to undo.
TiffImagePlan TiffImagePlan::of(const TiffPageTags& tags, int64_t maxPixels) {
    TiffImagePlan plan;
    const bool tiled = tags.tiled();
    plan.compression = tags.shortNumber(tagCompression, 0);
    if (!tags.has(tagCompression))
        throw ETiffError("Can't find Compression tag");
    plan.predictor = tags.shortNumber(tagPredictor, 1);
    plan.bits = tags.shortNumber(tagBitsPerSample, 1);
    plan.t4Options = tags.number(tagT4Options, 0);
    const uint32_t t6Options = tags.number(tagT6Options, 0);
    // Bit 2 of NewSubFileType marks a mask page whatever its photometric tag says; a mask marked
    // by the photometric value is caught further down.
    if ((tags.number(tagNewSubFileType, 0) & 4) != 0)
        throw ETiffError("Can not convert TIFF transparency mask");
    const uint32_t width = tags.required(tagImageWidth, "Can't find ImageWidth tag");
    const uint32_t height = tags.required(tagImageLength, "Can't find ImageLength tag");
    if (tiled) {
        // The results are dropped: the calls are here for the errors they raise before the layout
        // is worked out.
        tags.required(tagTileWidth, "Can't find TileWidth tag");
        tags.required(tagTileLength, "Can't find TileLength tag");
    }
    switch (plan.compression) {
    case compressionNone:
    case compressionHuffman:
    case compressionGroup3:
    case compressionGroup4:
    case compressionLZW: break;
    case compressionPackBits: throw ETiffError("PackBits data can not be passed through");
    default: throw ETiffError("Unsupported compression type (" + std::to_string(plan.compression) + ")");
    }
    // Bit 2 has the value 4 and announces fill bits before the end-of-line codes.
    if (plan.compression == compressionGroup3 && (plan.t4Options & 4) != 0)
        throw ETiffError("T4Option tag with Bit 2 set is not supported");
    if (plan.compression == compressionGroup4 && (t6Options & 2) != 0)
        throw ETiffError("T6Options tag with bit 1 set (CCITT uncompressed mode) is not supported");
    plan.samples = tags.number(tagSamplesPerPixel, 1);
    plan.photometric = tags.photometric(plan.compression, plan.bits);
    if (plan.photometric > photometricCMYK)
        throw ETiffError("Unsupported or invalid value for tag PHOTOMETRICINTERPRETATION");
    if (plan.photometric == transparencyMask)
        throw ETiffError("Can not convert TIFF transparency mask");
    // FillOrder 2 puts the first pixel in the lowest bit of a byte, while PDF expects it in the
    // highest, so 0x01 has to become 0x80.
    plan.reverseBits = tags.shortNumber(tagFillOrder, 1) == 2;
    checkImageSize(width, height);
    const std::string problem = passThroughProblem(tags, plan.compression, plan.bits, maxPixels);
    if (!problem.empty())
        throw ETiffError("Can not pass the image through: " + problem);

    plan.layout = TiffLayout::of(tags, width, height, false);
    // Refused here, before any piece is written, because a table too short for the image would
    // leave part of it without data.
    if (!plan.layout.covers())
        throw ETiffError(std::string(tiled ? "tile" : "strip") + " table of " + std::to_string(plan.layout.pieces) +
                         " entries for " + std::to_string(plan.layout.needed) + " pieces");
    if (plan.photometric == photometricPalette)
        plan.lookup = paletteLookup(tags, plan.bits);
    return plan;
}

// The sizes are dropped; tileSize and stripSize are called because they throw for a piece that
// cannot be located. Without this pass a bad tenth strip would show up after nine images had been
// made.
void TiffImagePlan::checkPieces(const TiffPageTags& tags) const {
    const int page = static_cast<int>(tags.page);
    for (uint32_t i = 0; i < layout.used(); ++i)
        layout.tiled ? tags.reader.tileSize(i, page) : tags.reader.stripSize(i, page);
}

IPdfStream* writePassThroughImage(const TiffPdfFunction& record, PdfBase& document, const TiffImagePlan& plan,
                                  unsigned page, uint32_t piece, bool mask, IPdfStream*& lookup) {
    // A reference to the document's own counter, so numbering runs on from one call to the next.
    // With prefix "I-" and the counter at 7, the image is I-7 and the counter is left at 8.
    int32_t& counter = TiffPdfFunction::imageCounter(document);
    const std::string name = record.imageNamePrefix + std::to_string(counter);
    // Adding as unsigned avoids signed overflow, which is undefined, when the counter stands at
    // INT32_MAX.
    counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);
    const uint32_t rows = plan.layout.rowsOf(piece);

    auto* image = new IPdfStream(&document);
    image->put("Type", new PdfName("XObject"));
    image->put("Subtype", new PdfName("Image"));
    image->put("Name", new PdfName(name));
    image->put("Width", new PdfNumber(pdfInteger(plan.layout.pieceWidth)));
    image->put("Height", new PdfNumber(pdfInteger(rows)));
    image->put("BitsPerComponent", new PdfNumber(static_cast<int32_t>(plan.bits)));

    const bool gray = plan.photometric == whiteIsZero || plan.photometric == blackIsZero;
    switch (plan.photometric) {
    case whiteIsZero:
    case blackIsZero:
        // A stencil mask has one bit a pixel.
        if (plan.bits == 1 && mask)
            image->put("ImageMask", new PdfBool(true));
        else
            image->put("ColorSpace", new PdfName("DeviceGray"));
        break;
    case photometricRGB: image->put("ColorSpace", new PdfName("DeviceRGB")); break;
    case photometricPalette: {
        // The caller keeps this pointer between pieces, so the first palette image fills the
        // stream and later ones refer to the same one.
        if (!lookup) {
            lookup = new IPdfStream(&document);
            lookup->body().write(plan.lookup.data(), static_cast<std::streamsize>(plan.lookup.size()));
            lookup->park();
        }
        auto indexed = std::make_unique<PdfArray>();
        indexed->add(new PdfName("Indexed"));
        indexed->add(new PdfName("DeviceRGB"));
        // The highest valid index, not the number of colours: 15 for 4 bits, 255 for 8.
        indexed->add(new PdfNumber((1 << plan.bits) - 1));
        indexed->add(lookup);
        image->put("ColorSpace", indexed.release());
        break;
    }
    default: image->put("ColorSpace", new PdfName("DeviceCMYK")); break;
    }

    if (plan.compression == compressionLZW) {
        image->put("Filter", new PdfName("LZWDecode"));
        // The filter adds to each sample the one of the same colour to its left, so it needs the
        // row width and the samples per pixel to find it.
        if (plan.predictor == 2) {
            auto parameters = std::make_unique<PdfDict>();
            parameters->put("Predictor", new PdfNumber(2));
            parameters->put("Columns", new PdfNumber(pdfInteger(plan.layout.pieceWidth)));
            parameters->put("Colors", new PdfNumber(pdfInteger(plan.samples)));
            image->put("DecodeParms", parameters.release());
        }
    } else if (plan.compression != compressionNone) {
        image->put("Filter", new PdfName("CCITTFaxDecode"));
        image->put("DecodeParms", faxParameters(record, plan, rows));
    }
    // CCITT data is left out because BlackIs1 already settles its polarity. On a stencil mask [1
    // 0] makes the 1 bits paint, which are the black ones here.
    if (gray && plan.photometric == whiteIsZero &&
        (plan.compression == compressionNone || plan.compression == compressionLZW))
        image->put("Decode", inverted());

    std::ostream& body = image->body();
    const int tiffPage = static_cast<int>(page);
    auto copy = [&](std::ostream& out) {
        if (plan.layout.tiled)
            record.reader->readTile(out, piece, tiffPage, copyBuffer);
        else
            record.reader->readStrip(out, piece, tiffPage, copyBuffer);
    };
    // The end-of-line bytes below go straight to the body, past the reversal, as they are already
    // in PDF bit order: 00 10 is eleven zero bits, a one and four bits of padding.
    if (plan.reverseBits) {
        BitReversal reversal(body);
        StageStream reversed(&reversal);
        copy(reversed);
        // Pushes on what the stream still buffers, so that it lands ahead of anything written to
        // the body directly.
        reversed.flush();
    } else {
        copy(body);
    }
    // One end-of-line code, so a reader that tolerates damaged rows finds the last row's end.
    if (plan.compression == compressionGroup3 && record.damagedRows > 0)
        body.write("\x00\x10", 2);
    image->park();
    return image;
}

IPdfStream* TiffPdfFunction::writeImage(PdfBase& document, unsigned page, int32_t piece, bool mask) {
    const TiffPageTags tags(*reader, page);
    const TiffImagePlan plan = TiffImagePlan::of(tags, maxPixels);
    // The sign is tested before the cast, which would turn -1 into 4,294,967,295.
    if (piece < 0 || static_cast<uint32_t>(piece) >= plan.layout.used())
        throw ETiffError(plan.layout.tiled ? "invalid tile number specified" : "invalid strip number specified");
    const int tiffPage = static_cast<int>(page);
    // Called for its errors, as in checkPieces but for this one piece, so a bad piece is refused
    // before the image object and its number are taken.
    plan.layout.tiled ? reader->tileSize(static_cast<uint32_t>(piece), tiffPage)
                      : reader->stripSize(static_cast<uint32_t>(piece), tiffPage);
    // Starts null on each call, so palette images made one at a time each get a lookup stream of
    // their own.
    IPdfStream* lookup = nullptr;
    return writePassThroughImage(*this, document, plan, page, static_cast<uint32_t>(piece), mask, lookup);
}

} // namespace tsylib
