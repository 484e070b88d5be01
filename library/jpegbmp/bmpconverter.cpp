/*
 * Turns one BMP stream into one PDF page. toCanvas has the reader check its headers, chooses the
 * kind of canvas from the bit depth and palette, and copies the rows through two buffers of one
 * row each. convertStream then settles the resolution, fills the document's canvas settings and
 * has the canvas written as a page, in that order. The document must be set before it is called.
 */
#include "jpegbmp/bmpconverter.h"

#include "converter/interrupt.h"
#include "foundation/exception.h"
#include "foundation/inputfile.h"
#include "foundation/ostools.h"
#include "jpegbmp/bmpreader.h"
#include "pdf/pdfbase.h"
#include "raster/canvas.h"
#include "raster/canvaspage.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace tsylib {

namespace {

// Rows of the file's depth as the canvas takes them: a 1-bit image into a
// binary canvas (complemented or not) or one index byte a pixel.
void copyRows(BmpBase& bmp, TSYCanvasBase& canvas, bool complement) {
    std::vector<uint8_t> stored(static_cast<size_t>(bmp.rowBytes()));
    std::vector<uint8_t> row(static_cast<size_t>(canvas.rowBytes()));
    const int64_t bits = bmp.pixelBits();
    for (int64_t r = 0; r < bmp.rows(); ++r) {
        bmp.readRow(r, stored.data());
        // The depth of the canvas tells the two 1-bit cases apart: 8 means an index canvas, so
        // each bit becomes a byte. The highest bit is the leftmost pixel: 0xA0 gives 1, 0, 1 and
        // five zeros.
        if (bits == 1 && canvas.bitsPerPixel == 8) {
            for (size_t x = 0; x < row.size(); ++x)
                row[x] = (stored[x / 8] >> (7 - x % 8)) & 1;
        } else if (bits == 1) {
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = complement ? static_cast<uint8_t>(~stored[i]) : stored[i];
        } else if (bits == 4) {
            // Two pixels share a stored byte, the left one in the high half: 0x3A gives index 3,
            // then 10.
            for (size_t x = 0; x < row.size(); ++x)
                row[x] = x % 2 == 0 ? stored[x / 2] >> 4 : stored[x / 2] & 0x0F;
        } else if (bits == 8) {
            row.assign(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(row.size()));
        } else {
            // Stored pixels run blue, green, red, so the outer two bytes trade places.
            for (size_t x = 0; x + 2 < row.size(); x += 3) {
                row[x] = stored[x + 2];
                row[x + 1] = stored[x + 1];
                row[x + 2] = stored[x];
            }
        }
        canvas.rowStore->write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
        if (!*canvas.rowStore)
            throw ECanvasError("could not store the image rows");
    }
}

bool usableResolution(float dpi) { return dpi >= 50 && dpi <= 5000; }

} // namespace

std::unique_ptr<TSYCanvasBase> BmpBase::toCanvas(PdfBase& document) {
    checkImage();
    // A stored height of -2147483648 gives 2147483648 rows, one more than int32_t holds, so this
    // must precede the cast.
    if (rows() > std::numeric_limits<int32_t>::max())
        throw ECanvasError("image exceeds the pixel limit");
    const auto h = static_cast<int32_t>(rows());
    std::unique_ptr<TSYCanvasBase> canvas;
    switch (pixelBits()) {
    case 1:
        if (blackAndWhite()) {
            canvas = std::make_unique<TSYCanvasBinary>(document, width, h);
            break;
        }
        // Two other colours cannot be told by a binary canvas, so the image takes an index canvas
        // with a palette of two entries.
        [[fallthrough]];
    case 4:
    case 8: {
        auto index = std::make_unique<TSYCanvasIndex>(document, width, h);
        const int32_t entries = 1 << pixelBits();
        // Entries the file did not supply are 0 in the reader and so become black here.
        for (int32_t i = 0; i < entries; ++i)
            index->palette[size_t(i)] = PaletteEntry{paletteRed(i), paletteGreen(i), paletteBlue(i)};
        canvas = std::move(index);
        break;
    }
    default:
        canvas = std::make_unique<TSYCanvasRGB>(document, width, h);
        break;
    }
    // Only the copy into a binary canvas uses the last argument.
    copyRows(*this, *canvas, setBitIsLight());
    canvas->xResolution = horizontalResolution();
    canvas->yResolution = verticalResolution();
    return canvas;
}

BmpConverter::BmpConverter(ConverterStats* stats) : CLIConverter(stats) { programName = "dolvex"; }

void BmpConverter::setParameterDefaults() {
    parameters["thumbnail"] = "false";
    parameters["bookmark"] = "false";
    parameters["compression"] = "false";
    parameters["archive"] = "false";
    parameters["icompression"] = "true";
    parameters["filematch"] = "*.bmp";
    parameters["info"] = "";
    parameters["maximagesize"] = "20";
}

IPdfDict* BmpConverter::convertStream(std::istream& input, std::string title) {
    throwIfInterrupted();
    if (!document)
        throw EConvertError("no PDF document to convert into");
    // Declared outside the try block so that the handler can still ask for its status.
    BmpBase bmp(&input);
    std::unique_ptr<TSYCanvasBase> canvas;
    try {
        canvas = bmp.toCanvas(*document);
    } catch (const EBmpError&) {
        // A file that is no BMP at all is said so, by its name, as the
        // other readers do; a BMP of a mode not read keeps its reason.
        if (bmp.status != BmpBase::notBmp)
            throw;
        const std::string name = fileNamePart(title);
        throw EBmpError(name.empty() ? std::string("not a valid BMP file") : name + " is not a valid BMP file");
    }
    if (!usableResolution(canvas->xResolution) || !usableResolution(canvas->yResolution))
        canvas->xResolution = canvas->yResolution = defaultDpi;
    // The settings have to be in the document before the page writer runs.
    copyCanvasSettings(*document->canvasSettings);
    IPdfDict* page = writeCanvasPage(*canvas, *document);
    addPageExtras(page);
    return page;
}

bool BmpConverter::holdsConvertibleImage(const std::string& fileName) const { return fileBeginsWith(fileName, "BM"); }

} // namespace tsylib
