// A tiny concrete converter for the framework's tests: one page per input.
#pragma once

#include <iterator>
#include <string>
#include <vector>

#include "converter/converter.h"
#include "pdf/pdfbase.h"
#include "support/capturingconverter.h"
#include "support/testsupport.h"

namespace tsytest {

class PageConverter : public CapturingConverter {
public:
    std::vector<std::string> titles;

    using CapturingConverter::CapturingConverter;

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

    // One input converted and noted for its move or deletion with its state
    // taken before it was read, as the console run notes it: a change made
    // while it was read keeps it in place.
    tsylib::IPdfDict* convertNoted(const std::string& in, const std::string& title = "") {
        const tsylib::FileState asRead = tsylib::FileState::of(in);
        tsylib::IPdfDict* page = convertFile(in, title);
        noteConvertedFile(in, asRead);
        return page;
    }

    // createPdf, one input per name, closePdf: what a console run does for one output.
    void convertAll(const std::vector<std::string>& inputs, const std::string& title = "") {
        createPdf();
        for (const auto& in : inputs) {
            tsylib::IPdfDict* page = convertNoted(in, title);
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
