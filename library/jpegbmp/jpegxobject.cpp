/*
 * Builds the PDF image object for a JPEG from the reader's header fields, without decoding
 * anything. writeImage() settles the colour space first, then takes a name, fills the dictionary
 * and last attaches the body, either as a source to be read later or as a copy made now.
 */
#include "jpegbmp/jpegxobject.h"

#include "foundation/exception.h"
#include "jpegbmp/jpegreader.h"
#include "pdf/pdfbase.h"

#include <memory>

namespace tsylib {

void JPEGPdfFunction::setDefaults() { namePrefix = "I-"; }

IPdfStream* JPEGPdfFunction::writeImage(PdfBase& document, const JPEGImage& image, int32_t& imageNameCounter,
                                        std::unique_ptr<PdfStreamSource> inFile) const {
    const char* colorSpace = nullptr;
    switch (image.components) {
    case 1:
        colorSpace = "DeviceGray";
        break;
    case 3:
        colorSpace = "DeviceRGB";
        break;
    case 4:
        colorSpace = "DeviceCMYK";
        break;
    default:
        throw Exception("Unsupported JPEG color space");
    }
    const std::string name = namePrefix + std::to_string(imageNameCounter);
    // The addition is done unsigned, so a counter at its largest value wraps instead of
    // overflowing a signed integer.
    imageNameCounter = static_cast<int32_t>(static_cast<uint32_t>(imageNameCounter) + 1u);

    auto* xobject = new IPdfStream(&document);
    xobject->put("Type", new PdfName("XObject"));
    xobject->put("Subtype", new PdfName("Image"));
    xobject->put("Name", new PdfName(name));
    xobject->put("Width", new PdfNumber(image.width));
    xobject->put("Height", new PdfNumber(image.height));
    xobject->put("BitsPerComponent", new PdfNumber(8));
    xobject->put("Filter", new PdfName("DCTDecode"));
    xobject->put("ColorSpace", new PdfName(colorSpace));
    if (image.components == 4) {
        auto decode = std::make_unique<PdfArray>();
        for (int i = 0; i < 4; ++i) {
            decode->add(new PdfNumber(1));
            decode->add(new PdfNumber(0));
        }
        xobject->put("Decode", decode.release());
    }
    // With a source the image's stream is not read here. The copy has to be complete before park()
    // is called on the object.
    if (inFile) {
        xobject->setSource(std::move(inFile));
    } else {
        image.copyData(xobject->body());
        xobject->park();
    }
    return xobject;
}

} // namespace tsylib
