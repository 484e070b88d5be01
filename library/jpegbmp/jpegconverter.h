// The JPEG converter: one PDF page per JPEG input, whose image is the file's
// own JPEG data under DCTDecode, drawn at the size the file's resolution
// gives (JFIF densities, else defaultdpi). The image is decoded only for a
// page thumbnail.
//
// With imagesFromInputFiles set, the image of a file converted through
// convertFile is not copied into the document: the PDF takes it from the file
// when it is written, and a file that changed by then fails that write.
//
// An input that is no JPEG the reader takes (not a JPEG file, cut short,
// unsupported frame or colour space, a frame beyond the pixel cap, headers
// libjpeg refuses up to the first scan) leaves convertStream as its exception
// before the page exists, so the run reports it as a failed input and no page
// or object of it is left in the document. A page beyond 14400 units a side is
// scaled down to fit. A thumbnail that cannot be made is a warning: the page
// stays without one (unless the error ends the run: a failure of the
// temporary store, a stop).
#pragma once

#include "converter/converter.h"
#include "raster/canvas.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

namespace tsylib {

class IPdfDict;
class JPEGImage;
class PdfStreamSource;

class JPEGConverter : public CLIConverter {
public:
    // Numbers the XObject names of the current document; back to 0 for every
    // new document.
    int32_t imageNameCounter = 0;
    // Images of input files are read from the files when the document is
    // written, so the files must stay as they are until then. Off for
    // callers that may remove or change a file once it is converted.
    bool imagesFromInputFiles = false;
    // Frames of more pixels are refused, as TIFF pages are.
    int64_t maxPixels = TSYCanvasBase::defaultMaxPixels;

    explicit JPEGConverter(ConverterStats* stats = nullptr);

    void setParameterDefaults() override;
    void applyParameters() override;
    IPdfDict* convertStream(std::istream& input, std::string title) override;
    // Notes which file the stream of this conversion is.
    IPdfDict* convertFile(std::string fileName, std::string title) override;
    // A file refused as JPEG data (EJPEGError) is reported whatever the verbose level.
    bool reportsFailureAlways(const Exception& failure) const override;
    // A JPEG file: it begins with a start-of-image marker.
    bool holdsConvertibleImage(const std::string& fileName) const override;

private:
    std::string openedFile; // the file convertFile is converting; empty otherwise

    void checkImage(const JPEGImage& image) const;
    IPdfDict* addImagePage(const JPEGImage& image, const std::string& inputName);
    std::unique_ptr<PdfStreamSource> imageInFile(const JPEGImage& image) const;
    void addThumbnail(const JPEGImage& image, IPdfDict& page, const std::string& inputName);
};

} // namespace tsylib
