// A tiny concrete converter for the framework's tests: one page per input, and
// every message captured instead of printed.
#pragma once

#include <iterator>
#include <string>
#include <vector>

#include "converter/converter.h"
#include "pdf/pdfbase.h"
#include "testfiles.h"

namespace tsytest {

class PageConverter : public tsylib::CLIConverter {
public:
    std::vector<std::string> lines; // finished message lines
    std::string pending;            // text written without a line end yet
    std::vector<std::string> titles;

    using tsylib::CLIConverter::CLIConverter;

    void writeLine(std::string text) override {
        lines.push_back(pending + text);
        pending.clear();
    }
    void writeText(std::string text) override { pending += text; }

    // One Letter page per input; counts it as the page extras would.
    tsylib::IPdfDict* convertStream(std::istream& input, std::string title) override {
        titles.push_back(title);
        std::string body((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
        (void)body;
        tsylib::IPdfDict* page = document->newPage(612, 792);
        ++statistics->pagesInPdf;
        ++statistics->pagesInFile;
        ++statistics->totalPages;
        ++statistics->pageNumber;
        return page;
    }

    // Sets up the parameters as a console run would, without a profile file.
    void useDefaults() {
        setCommonParameterDefaults();
        setParameterDefaults();
        applyCommonParameters();
        applyParameters();
    }

    // createPdf, one input per name, closePdf: what a console run does for one output.
    void convertAll(const std::vector<std::string>& inputs, const std::string& title = "") {
        createPdf();
        for (const auto& in : inputs) {
            tsylib::IPdfDict* page = convertFile(in, title);
            noteConvertedFile(in);
            if (page) {
                addBookmark(page, in, title);
                setOpenAction(page);
            }
            newDocument = false;
        }
        closePdf();
    }
};

} // namespace tsytest
