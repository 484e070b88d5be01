// The BMP converter: one image page per uncompressed Windows BMP file of 1, 4,
// 8 or 24 bits per pixel, drawn by the canvas page writer under the
// document's canvas settings, which the converter fills from its parameters
// first.
//
// A file the reader refuses (not a BMP, compressed, another depth, a size of
// no pixels, data cut short) leaves convertStream as its EBmpError before
// anything is added to the document, so the run reports it as a failed input.
// A resolution below 50 or above 5000 dots per inch, or none, gives both axes
// the converter's default resolution.
#pragma once

#include "converter/converter.h"

#include <istream>
#include <string>

namespace tsylib {

class IPdfDict;

class BmpConverter : public CLIConverter {
public:
    explicit BmpConverter(ConverterStats* stats = nullptr);

    void setParameterDefaults() override;
    // The BMP converter has no setting of its own to check.
    void applyParameters() override {}
    IPdfDict* convertStream(std::istream& input, std::string title) override;
    // A BMP file: it begins with "BM".
    bool holdsConvertibleImage(const std::string& fileName) const override;
};

} // namespace tsylib
