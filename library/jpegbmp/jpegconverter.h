// The JPEG converter: one PDF page per JPEG input, whose image is the file's
// own JPEG data under DCTDecode, drawn at the size the file's resolution
// gives (JFIF densities, else defaultdpi). The image is decoded only for a
// page thumbnail.
//
// An input that is no JPEG the reader takes (not a JPEG file, cut short,
// unsupported frame or colour space) leaves convertStream as its exception
// before the page exists, so the run reports it as a failed input and no page
// or object of it is left in the document. A thumbnail that cannot be made is
// a warning: the page stays without one.
#pragma once

#include "converter/converter.h"

#include <cstdint>
#include <istream>
#include <string>

namespace tsylib {

class IPdfDict;
class JPEGImage;

class JPEGConverter : public CLIConverter {
public:
    // Numbers the XObject names of the current document; back to 0 for every
    // new document.
    int32_t imageNameCounter = 0;

    explicit JPEGConverter(ConverterStats* stats = nullptr);

    void setParameterDefaults() override;
    void applyParameters() override;
    IPdfDict* convertStream(std::istream& input, std::string title) override;

private:
    IPdfDict* addImagePage(const JPEGImage& image, const std::string& inputName);
    void addThumbnail(const JPEGImage& image, IPdfDict& page, const std::string& inputName);
};

} // namespace tsylib
