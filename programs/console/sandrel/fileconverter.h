// sandrel's converter: every input file goes to the shared library, which
// converts it with the converter its extension names in the profile's
// "_converter" section. One library handle holds each output PDF from
// createPdf to closePdf: parameters and Info go in when it is created, the
// inputs are converted inside it, closePdf writes the PDF and releases it.
// A handle is released on every path: written, dropped, refused or
// interrupted (then nothing is written).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "console/sandrel/dllclient.h"
#include "converter/converter.h"
#include "foundation/tsystring.h"

namespace tsylib {

class FileConverter : public CLIConverter {
public:
    // Extension (without its dot, letter case ignored) -> library converter name.
    std::map<TSYCIString, std::string> converterTable;
    // The handle of the current output; null when none is open.
    std::unique_ptr<tsydll::Handle> handle;

    FileConverter();
    ~FileConverter() override;

    void addBookmark(IPdfDict* page, std::string path, std::string title) override;
    void setOpenAction(IPdfDict* page) override;
    void setParameterDefaults() override {}
    void applyParameters() override;
    void closePdf() override;
    void createPdf() override;
    bool isPdfOpen() override { return handle != nullptr; }
    bool hasDocument() const override { return handle != nullptr; }
    void discardDocument() override;
    void setDocumentInfo() override;
    IPdfDict* convertStream(std::istream& input, std::string title) override;
    IPdfDict* convertFile(std::string fileName, std::string title) override;
    std::string knownRefusal(const std::string& fileName) const override {
        return converterFor(fileName).empty() ? "No converter specified" : "";
    }
    // The library's conversions make none.
    bool makesTableOfContents() const override { return false; }
    void printBanner();

    // The library converter for a file: by the text after the last '.' of its
    // file-name part (the whole file name when it has none); empty when the
    // table has no entry.
    std::string converterFor(const std::string& fileName) const;

private:
    // Writes the handle's document under outputName, a name that was free:
    // false when a stop came first (nothing is in place then).
    bool writeUnderFreeName(tsydll::Handle& current);

    // Inputs of the current output that added pages: only these are ever
    // moved or deleted after it is written.
    std::set<std::string> inputsWithPages;
};

} // namespace tsylib
