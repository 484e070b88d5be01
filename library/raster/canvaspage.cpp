// The canvas page writer: turn, size, strips of image XObjects drawn through
// the content writer, then the thumbnail. Each strip streams from the row
// store into its image body in pieces; nothing holds a whole strip.
#include "raster/canvaspage.h"

#include "foundation/exception.h"
#include "foundation/stagestream.h"
#include "foundation/tsysfunc.h"
#include "pdf/canvassettings.h"
#include "pdf/filters.h"
#include "pdf/pdfbase.h"
#include "pdf/pdfcontent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

namespace tsylib {

namespace {

constexpr int32_t imageFlateOutput = 131072;
constexpr int64_t sourcePiece = 65536;

TSYPdfCanvasSettings& settingsOf(PdfBase& document) {
    if (!document.canvasSettings)
        throw EPdfError("document has no canvas settings");
    return *document.canvasSettings;
}

// Exactly `count` bytes of a canvas's rows from the row store's read
// position: bytes the store lacks read as 0 (TSYCanvasBase::readBytes), so an
// image body always has the size its dictionary declares. Large reads go
// straight into the reader's buffer.
class RowSource : public std::streambuf {
public:
    RowSource(TSYCanvasBase& source, int64_t count)
        : canvas(source), left(count), piece(static_cast<size_t>(std::clamp<int64_t>(count, 1, sourcePiece))) {}

protected:
    int_type underflow() override {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (left <= 0)
            return traits_type::eof();
        const int64_t n = std::min<int64_t>(left, static_cast<int64_t>(piece.size()));
        canvas.readBytes(reinterpret_cast<uint8_t*>(piece.data()), n);
        left -= n;
        setg(piece.data(), piece.data(), piece.data() + n);
        return traits_type::to_int_type(*gptr());
    }

    std::streamsize xsgetn(char* s, std::streamsize n) override {
        std::streamsize done = std::min<std::streamsize>(n, egptr() - gptr());
        if (done > 0) {
            std::memcpy(s, gptr(), static_cast<size_t>(done));
            gbump(static_cast<int>(done));
        }
        const int64_t direct = std::min<int64_t>(n - done, left);
        if (direct > 0) {
            canvas.readBytes(reinterpret_cast<uint8_t*>(s + done), direct);
            left -= direct;
            done += direct;
        }
        return done;
    }

private:
    TSYCanvasBase& canvas;
    int64_t left;
    std::vector<char> piece;
};

// Where the image goes on the page, in units: the size of a pixel on either
// axis (scaled down when the page would pass 14400 units), and the MediaBox.
struct PageGeometry {
    double unitsPerColumn = 0;
    double unitsPerRow = 0;
    float pageWidth = 0;
    float pageHeight = 0;
    bool scaled = false;
};

bool usableResolution(float r) {
    return r > 0 && std::isfinite(r);
}

// Checks everything the page needs of the canvas; throws before anything changes.
PageGeometry geometryOf(const TSYCanvasBase& canvas) {
    if (canvas.width < 1 || canvas.height < 1)
        throw ECanvasError("image of " + std::to_string(canvas.width) + " x " + std::to_string(canvas.height) +
                           " pixels has no page");
    if (!usableResolution(canvas.xResolution) || !usableResolution(canvas.yResolution))
        throw ECanvasError("invalid image resolution");
    // In doubles: a positive float resolution keeps these finite.
    const double width = canvas.width / static_cast<double>(canvas.xResolution) * 72;
    const double height = canvas.height / static_cast<double>(canvas.yResolution) * 72;
    const double scale = pageFitScale(width, height);
    PageGeometry g;
    g.scaled = scale < 1;
    g.unitsPerColumn = scale * 72 / canvas.xResolution;
    g.unitsPerRow = scale * 72 / canvas.yResolution;
    g.pageWidth = mediaBoxSide(canvas.width * g.unitsPerColumn);
    g.pageHeight = mediaBoxSide(canvas.height * g.unitsPerRow);
    if (g.pageWidth == 0 || g.pageHeight == 0)
        throw ECanvasError("image resolution gives a page of no size");
    return g;
}

// The Indexed lookup: the high byte of red, green and blue of every entry.
template <size_t N>
std::string lookupOf(const std::array<PaletteEntry, N>& palette) {
    std::string bytes;
    bytes.reserve(N * 3);
    for (const PaletteEntry& e : palette) {
        bytes.push_back(static_cast<char>(e.red >> 8));
        bytes.push_back(static_cast<char>(e.green >> 8));
        bytes.push_back(static_cast<char>(e.blue >> 8));
    }
    return bytes;
}

// The palette of an Indexed canvas as a lookup; empty for the other colour
// spaces. An Indexed canvas of a class without a known palette is refused.
std::string paletteLookup(const TSYCanvasBase& canvas) {
    if (std::strcmp(canvas.colorSpaceName(), "Indexed") != 0)
        return std::string();
    if (auto* index = dynamic_cast<const TSYCanvasIndex*>(&canvas))
        return lookupOf(index->palette);
    if (auto* index4 = dynamic_cast<const TSYCanvasIndex4*>(&canvas))
        return lookupOf(index4->palette);
    throw ECanvasError("problem converting indexed TIFF file");
}

// Turns the canvas as the orientation mode asks.
void orient(TSYCanvasBase& canvas, const TSYPdfCanvasSettings& settings) {
    const double across = canvas.width / static_cast<double>(canvas.xResolution);
    const double down = canvas.height / static_cast<double>(canvas.yResolution);
    if (const int32_t turn = orientationTurn(settings.orientationMode, settings.angle, across, down))
        canvas.rotate(turn);
}

PdfArray* decodeInverted() {
    auto decode = std::make_unique<PdfArray>();
    decode->add(new PdfNumber(1));
    decode->add(new PdfNumber(0));
    return decode.release();
}

// The strip's colour space: a lookup array of its own for a palette image.
PdfObject* colorSpaceOf(const TSYCanvasBase& canvas, PdfBase& document, const std::string& lookup) {
    if (canvas.bitsPerComponent() == 1)
        return new PdfName("DeviceGray");
    if (lookup.empty())
        return new PdfName(canvas.colorSpaceName());
    auto* table = new IPdfStream(&document);
    table->body().write(lookup.data(), static_cast<std::streamsize>(lookup.size()));
    table->park();
    auto indexed = std::make_unique<PdfArray>();
    indexed->add(new PdfName("Indexed"));
    indexed->add(new PdfName("DeviceRGB"));
    indexed->add(new PdfNumber(static_cast<int32_t>(lookup.size() / 3 - 1)));
    indexed->add(table);
    return indexed.release();
}

// Streams the next `bytes` bytes of rows into the image's body.
void writeStripData(TSYCanvasBase& canvas, IPdfStream& image, int64_t bytes, const TSYPdfCanvasSettings& settings) {
    RowSource rows(canvas, bytes);
    // A failed read of the row store (the temporary file) passes on as it is.
    StageStream in(&rows);
    std::ostream& body = image.body();
    if (settings.compress) {
        FilterFlate flate;
        flate.level = settings.flateLevel;
        flate.packedBufferSize = imageFlateOutput;
        flate.encode(in, body, -1);
    } else {
        StreamCopier().copyBytes(in, body, bytes);
    }
    image.park();
}

} // namespace

ImagePage ImagePage::add(PdfBase& document, float width, float height, const char* procSet) {
    ImagePage made;
    made.page = document.newPage(width, height);
    made.contents = new IPdfStream(&document);
    made.page->put("Contents", made.contents);
    auto* resources = dynamic_cast<PdfDict*>(made.page->get("Resources"));
    if (!resources) {
        resources = new PdfDict;
        made.page->put("Resources", resources);
    }
    made.images = new PdfDict;
    resources->put("XObject", made.images);
    auto* procSets = new IPdfArray(&document);
    resources->put("ProcSet", procSets);
    procSets->add(new PdfName("PDF"));
    procSets->add(new PdfName(procSet));
    return made;
}

int32_t orientationTurn(int32_t mode, int32_t angle, double across, double down) {
    switch (mode) {
    case 0:
    case 1: return down < across ? (mode == 0 ? 90 : -90) : 0;
    case 2:
    case 3: return across < down ? (mode == 2 ? 90 : -90) : 0;
    default: return angle;
    }
}

double pageFitScale(double width, double height) {
    const double fit = std::min(largestPageSide / width, largestPageSide / height);
    return fit < 1 ? fit : 1;
}

float mediaBoxSide(double drawn) {
    const float side = static_cast<float>(drawn);
    if (!(side >= 0.00005f))
        return 0;
    return std::max(side, 1.0f);
}

CanvasStrips CanvasStrips::plan(int64_t rowBytes, int32_t rows, int64_t limit) {
    CanvasStrips strips;
    const int64_t total = rowBytes * rows;
    int64_t count = 1;
    if (limit >= smallestLimit && limit < total)
        count = std::min<int64_t>(total / limit + 1, rows);
    strips.count = static_cast<int32_t>(std::max<int64_t>(count, 1));
    strips.rowsEach = rows / strips.count;
    strips.lastRows = rows - (strips.count - 1) * strips.rowsEach;
    return strips;
}

IPdfDict* writeCanvasPage(TSYCanvasBase& canvas, PdfBase& document) {
    TSYPdfCanvasSettings& settings = settingsOf(document);

    // A resolution the input did not give takes the default, also for the
    // orientation test.
    if (canvas.xResolution == 0.0f)
        canvas.xResolution = settings.defaultResolution;
    if (canvas.yResolution == 0.0f)
        canvas.yResolution = settings.defaultResolution;
    geometryOf(canvas);
    const std::string lookup = paletteLookup(canvas);
    orient(canvas, settings);
    const PageGeometry g = geometryOf(canvas);
    if (g.scaled)
        canvas.text = "Scaling down image to fit maximum PDF page size";

    const CanvasStrips strips = CanvasStrips::plan(canvas.rowBytes(), canvas.height, settings.stripByteLimit);
    canvas.rewind();

    const ImagePage made = ImagePage::add(document, g.pageWidth, g.pageHeight, canvas.procSetName());

    const bool oneBit = canvas.bitsPerComponent() == 1;
    const bool mask = oneBit && settings.imageMask && canvas.bitsPerPixel == 1;
    PdfContent drawing;
    for (int32_t i = 0; i < strips.count; ++i) {
        const int32_t rows = strips.rowsOf(i);
        const std::string name = settings.imageNamePrefix + std::to_string(settings.imageCounter);
        settings.imageCounter = static_cast<int32_t>(static_cast<uint32_t>(settings.imageCounter) + 1u);

        auto* image = new IPdfStream(&document);
        image->put("Type", new PdfName("XObject"));
        image->put("Subtype", new PdfName("Image"));
        image->put("Name", new PdfName(name));
        image->put("Width", new PdfNumber(canvas.width));
        image->put("Height", new PdfNumber(rows));
        image->put("BitsPerComponent", new PdfNumber(canvas.bitsPerComponent()));
        // An image mask paints with the fill colour and takes no colour space.
        if (!mask)
            image->put("ColorSpace", colorSpaceOf(canvas, document, lookup));
        if (oneBit)
            image->put("Decode", decodeInverted()); // a set bit is black
        if (mask)
            image->put("ImageMask", new PdfBool(true));
        if (settings.compress)
            image->put("Filter", new PdfName("FlateDecode"));

        writeStripData(canvas, *image, canvas.rowBytes() * rows, settings);

        drawing.op("q");
        drawing.real(static_cast<float>(canvas.width * g.unitsPerColumn)).integer(0).integer(0);
        drawing.real(static_cast<float>(rows * g.unitsPerRow)).integer(0);
        drawing.real(static_cast<float>(strips.rowsBelow(i, canvas.height) * g.unitsPerRow)).op("cm");
        drawing.name(name).op("Do");
        drawing.op("Q");
        drawing.writeTo(made.contents->body());
        made.images->put(name, image);
    }
    made.contents->park();

    if (settings.addThumbnail)
        writeCanvasThumbnail(canvas, *made.page);
    return made.page;
}

} // namespace tsylib
