#include "jpegbmp/jpegconverter.h"

#include "converter/interrupt.h"
#include "foundation/inputfile.h"
#include "foundation/numbers.h"
#include "foundation/ostools.h"
#include "jpegbmp/jpegreader.h"
#include "jpegbmp/jpegxobject.h"
#include "pdf/filerangebody.h"
#include "pdf/pdfbase.h"
#include "pdf/pdfcontent.h"
#include "raster/canvas.h"
#include "raster/canvaspage.h"

#include <algorithm>
#include <memory>

namespace tsylib {

JPEGConverter::JPEGConverter(ConverterStats* stats) : CLIConverter(stats) {
    programName = "ombrix";
    defaultDpi = 150.0f;
}

void JPEGConverter::setParameterDefaults() {
    parameters["thumbnail"] = "false";
    parameters["bookmark"] = "false";
    parameters["compression"] = "false";
    parameters["defaultdpi"] = "150";
    parameters["filematch"] = "*.jpg,*.jpeg";
}

// The common settings have read thumbnail, bookmark and filematch already;
// only the resolution has a message of this converter's own.
void JPEGConverter::applyParameters() {
    const double dpi = readDecimalOrSpecial(parameters["defaultdpi"]);
    if (!fitsFloat(dpi) || !(dpi > 0.0001))
        throw Exception("The DefaultDPI value in ombrix.ini must be greater than zero");
    defaultDpi = static_cast<float>(dpi);
}

IPdfDict* JPEGConverter::convertStream(std::istream& input, std::string title) {
    throwIfInterrupted();
    if (!document)
        throw EConvertError("no PDF document to convert into");
    // Whole dots per inch; the reader takes anything below 1 as 1.
    const auto density = static_cast<int32_t>(std::clamp(defaultDpi, 0.0f, 65535.0f));
    // Messages name the file opened, else the caller's title (a buffer's).
    JPEGBase reader(&input, density, fileNamePart(openedFile.empty() ? title : openedFile));
    if (newDocument)
        imageNameCounter = 0;
    const std::string inputName = fileNamePart(title);
    IPdfDict* first = nullptr;
    for (const auto& image : reader.images) {
        writeText(".");
        checkImage(*image);
        IPdfDict* page = addImagePage(*image, inputName);
        if (!first)
            first = page;
    }
    return first;
}

IPdfDict* JPEGConverter::convertFile(std::string fileName, std::string title) {
    struct Forget {
        std::string& name;
        ~Forget() { name.clear(); }
    } forget{openedFile};
    openedFile = fileName;
    return CLIConverter::convertFile(std::move(fileName), std::move(title));
}

bool JPEGConverter::reportsFailureAlways(const Exception& failure) const {
    return failure.code == jpegErrorCode;
}

// What every reader of the page would fail on is refused before the page
// exists: a frame beyond the pixel cap, and headers libjpeg does not take.
void JPEGConverter::checkImage(const JPEGImage& image) const {
    if (int64_t{image.width} * image.height > maxPixels)
        throw EJPEGError("image exceeds the pixel limit");
    // Other component counts are refused by the image writer.
    if (image.components == 1 || image.components == 3 || image.components == 4)
        image.checkHeaders();
}

IPdfDict* JPEGConverter::addImagePage(const JPEGImage& image, const std::string& inputName) {
    const JPEGResolution resolution = image.resolution();
    float width = static_cast<float>(image.width) * 72.0f / resolution.x;
    float height = static_cast<float>(image.height) * 72.0f / resolution.y;
    // A page beyond the largest side a reader takes is scaled down to fit, as
    // canvas and TIFF pages are.
    if (const double scale = pageFitScale(width, height); scale < 1) {
        width = static_cast<float>(image.width * 72.0 / resolution.x * scale);
        height = static_cast<float>(image.height * 72.0 / resolution.y * scale);
    }

    // The image object first: a refused colour space leaves no page behind.
    JPEGPdfFunction writer;
    writer.setDefaults();
    IPdfStream* xobject = writer.writeImage(*document, image, imageNameCounter, imageInFile(image));
    const std::string name = *dynamic_cast<PdfName*>(xobject->get("Name"));

    // A page of less than a unit a side still gets a MediaBox of one unit.
    IPdfDict* page = document->newPage(std::max(width, 1.0f), std::max(height, 1.0f));
    auto* contents = new IPdfStream(document.get());
    page->put("Contents", contents);
    PdfContent drawing;
    drawing.op("q");
    drawing.real(width).integer(0).integer(0).real(height).integer(0).integer(0).op("cm");
    drawing.name(name).op("Do");
    drawing.op("Q");
    drawing.writeTo(contents->body());

    // A new page holds an empty /Resources dictionary.
    auto& resources = dynamic_cast<PdfDict&>(*page->get("Resources"));
    auto* images = new PdfDict;
    resources.put("XObject", images);
    auto procSet = std::make_unique<PdfArray>();
    procSet->add(new PdfName("PDF"));
    procSet->add(new PdfName("ImageC"));
    resources.put("ProcSet", procSet.release());
    images->put(name, xobject);

    if (thumbnail)
        addThumbnail(image, *page, inputName);
    addPageExtras(page);
    return page;
}

// The image where it lies in the input file, when the converter reads images
// from their files and the input is the file convertFile opened (a file of
// the size of the stream the reader walked).
std::unique_ptr<PdfStreamSource> JPEGConverter::imageInFile(const JPEGImage& image) const {
    if (!imagesFromInputFiles || openedFile.empty())
        return nullptr;
    return FileRangeBody::take(openedFile, image.owner->streamSize, image.offset, image.length);
}

void JPEGConverter::addThumbnail(const JPEGImage& image, IPdfDict& page, const std::string& inputName) {
    try {
        copyCanvasSettings(*document->canvasSettings);
        const std::unique_ptr<TSYCanvasBase> canvas = image.decodeToCanvas(*document);
        writeCanvasThumbnail(*canvas, page);
    } catch (const Exception& e) {
        rethrowIfRunEnding();
        // The line after the progress dot; the end of the input's line ends it.
        writeLine("");
        writeText("**** Warning: no thumbnail for " + inputName + ": " + e.message);
    }
}

bool JPEGConverter::holdsConvertibleImage(const std::string& fileName) const {
    return fileBeginsWith(fileName, std::string("\xFF\xD8", 2));
}

} // namespace tsylib
