// The JPEG image XObject: the image a JPEG reader found, as a DCTDecode image
// stream whose body is the file's own bytes from SOI through EOI, unchanged
// (never decoded, never held whole): copied into the document's store, or
// read from the input file itself when the document is written.
//
// The colour space follows the component count: 1 DeviceGray, 3 DeviceRGB, 4
// DeviceCMYK with /Decode [1 0 1 0 1 0 1 0], since JPEG writers store CMYK
// inverted. Any other count is refused before anything is added to the
// document, so a refused image leaves no object and no name behind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tsylib {

class IPdfStream;
class JPEGImage;
class PdfBase;
class PdfStreamSource;

class JPEGPdfFunction {
public:
    std::string namePrefix;

    // namePrefix "I-".
    void setDefaults();

    // The image as a new stream object of the document, named namePrefix and
    // the counter, which then advances. Nothing puts it on a page. The body is
    // `inFile` (the image's bytes where they lie) when given, else a copy.
    // Throws Exception "Unsupported JPEG color space" (1000) for a component
    // count other than 1, 3 or 4, and EJPEGError when the input no longer
    // holds the image's bytes.
    IPdfStream* writeImage(PdfBase& document, const JPEGImage& image, int32_t& imageNameCounter,
                           std::unique_ptr<PdfStreamSource> inFile = nullptr) const;
};

} // namespace tsylib
