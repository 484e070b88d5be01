// The JPEG file reader: finds the one image of a JPEG input without decoding it.
//
// The marker walk starts at the stream's position 0 and takes the image from the
// SOI there through the first EOI; whatever follows is never looked at. It keeps
// the size and component count of the frame header, the JFIF resolution and where
// the image's bytes lie, so they can be copied unchanged into a PDF later.
//
// Every failure is an exception: EFOpenError for a missing or failed stream,
// EJPEGError (2900) for everything the file does wrong. A file that ends inside a
// segment or before the EOI, a segment too short for its own fields, a sample
// precision other than 8 bits and a file without a scan are refused, so a reader
// that was built always holds a complete image. The stream is borrowed: it must
// stay open and unchanged while the reader lives, and it is never closed here.
#pragma once

#include <cstdint>
#include <deque>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

namespace tsylib {

class JPEGImage;
class PdfBase;
class TSYCanvasBase;

// Common base of the reader's classes.
class JPEG {};

// One JPEG input.
class JPEGBase : public JPEG {
public:
    // Reads the input at once. defaultDensity is the resolution in dots per inch of
    // an image that states none; values below 1 count as 1 and values above 65535
    // as 65535, so no page size is ever divided by zero. inputName names the
    // input in messages ("photo.jpg is not a valid JPEG file"); without one
    // they read "not a valid JPEG file".
    JPEGBase(std::istream* input, int32_t defaultDensity, std::string inputName = std::string());
    ~JPEGBase();
    JPEGBase(const JPEGBase&) = delete;
    JPEGBase& operator=(const JPEGBase&) = delete;

    // Fills images from the stream (called by the constructor).
    void readImages();

    std::string name; // names the input in messages; may be empty
    std::istream* stream;
    int32_t defaultDensity;
    std::deque<std::unique_ptr<JPEGImage>> images; // zero or one image
    int64_t streamSize = 0;                        // bytes in the stream when it was read
};

// Dots per inch of the two axes of an image's page.
struct JPEGResolution {
    float x;
    float y;
};

// The image of a JPEG input.
class JPEGImage : public JPEG {
public:
    // Scans the image from the owner's stream (the marker walk).
    explicit JPEGImage(JPEGBase& reader);

    // Copies the image's bytes, SOI through EOI, unchanged into out. An input that
    // no longer holds them all is an EJPEGError.
    void copyData(std::ostream& out) const;

    // The resolution of the image's page: the JFIF densities in dots per inch
    // (units 2 are dots per centimetre; units 0 only give the aspect ratio, which is
    // kept with the default density across); a density of 0 or one not given is the
    // owner's default density.
    JPEGResolution resolution() const;

    // The image's headers checked as libjpeg takes them, so data that no
    // decoder takes is refused before it becomes a page: EJPEGError with
    // libjpeg's message. libjpeg reads the headers up to the first scan
    // (FilterJPEG::checkHeaders); for an image of several scans, which libjpeg
    // would read whole before it sets up, the headers of every scan are those
    // the marker walk checked (headerFault). No pixel is decoded.
    void checkHeaders() const;

    // The image decoded into a new gray, RGB or CMYK canvas on the document's
    // block store, for a page thumbnail: reduced by DCT scaling to no less than
    // 424 pixels a side (or whole, when smaller), resolution 1 x 1. CMYK
    // samples are complemented, as the page's /Decode array shows them.
    // EBmpError "Unsupported JPEG color mode" for another component count
    // (before anything is read), EFilterError for what libjpeg refuses.
    std::unique_ptr<TSYCanvasBase> decodeToCanvas(PdfBase& document) const;

    JPEGBase* owner;
    uint16_t width = 0;      // samples per line, from the frame header
    uint16_t height = 0;     // lines, from the frame header
    uint16_t components = 0; // from the frame header; the first scan's count only when the frame gives none
    int32_t markerCount = 0; // markers after the SOI, the EOI not counted
    int64_t offset = 0;      // stream position of the SOI
    int64_t length = 0;      // bytes from the SOI through the EOI
    int32_t jfifMajorVersion = 0;
    int32_t jfifMinorVersion = 0;
    bool hasJfif = false;
    int32_t densityUnits = 1; // JFIF units: 0 aspect ratio only, 1 per inch, 2 per centimetre
    uint16_t xDensity;
    uint16_t yDensity;
    // libjpeg's message for the first marker, table or scan header of the image
    // that libjpeg refuses when it reads the image whole (a scan naming a
    // component not in the frame, a table that makes no code, a second frame,
    // ...), found by the marker walk from the headers alone (ScanHeaderCheck);
    // empty when none.
    std::string headerFault;
};

} // namespace tsylib
