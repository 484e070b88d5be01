// A converter whose pages go through the page extras, for their tests: every
// input gives `pagesPerInput` pages of black body text in Helvetica under
// the resource name /Helv, and every message is captured.
#pragma once

#include <istream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "converter/converter.h"
#include "fonts/fontbase.h"
#include "fonts/fontresources.h"
#include "pdf/pdfbase.h"
#include "support/capturingconverter.h"
#include "support/pdfsupport.h"
#include "support/testsupport.h"

namespace tsytest {

class ExtrasConverter : public CapturingConverter {
public:
    tsylib::VFontBase fonts;
    std::vector<std::string> pageErrors;
    bool limitReached = false;
    int pagesPerInput = 1;
    float pageWidth = 612.0f;
    float pageHeight = 792.0f;
    std::string bodyText = "Body text";

    explicit ExtrasConverter(tsylib::ConverterStats* stats = nullptr) : CapturingConverter(stats) {
        fontRegistry = &fonts;
    }

    // A page with body text, not yet through the page extras.
    tsylib::IPdfDict* drawPage() {
        tsylib::IPdfDict* page = document->newPage(pageWidth, pageHeight);
        tsylib::IPdfStream* content = document->getContents(page);
        addFontToPage(*document, page, "Helvetica WinAnsiEncoding", "Helv");
        const std::string text = "BT /Helv 24 Tf 72 " + std::to_string(int(pageHeight) - 100) + " Td (" +
                                 bodyText + ") Tj ET\n";
        content->body().write(text.data(), static_cast<std::streamsize>(text.size()));
        return page;
    }

    // Pages as a converter makes them: an error of one page skips that page,
    // the page limit ends the input.
    tsylib::IPdfDict* convertStream(std::istream& input, std::string title) override {
        std::string body((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
        (void)body;
        currentTitle = title;
        tsylib::IPdfDict* first = nullptr;
        for (int i = 0; i < pagesPerInput; ++i) {
            tsylib::IPdfDict* page = drawPage();
            if (!first)
                first = page;
            try {
                addPageExtras(page);
            } catch (const tsylib::EMaxPagesExceeded&) {
                limitReached = true;
                break;
            } catch (const tsylib::Exception& e) {
                pageErrors.push_back(e.message);
            }
        }
        return first;
    }

    // Sets parameters as -P values would and applies them.
    void set(const std::vector<std::pair<std::string, std::string>>& values) {
        for (const auto& [key, value] : values)
            parameters[key] = value;
        applyCommonParameters();
        applyParameters();
    }

    // A document without an output file, for looking at objects.
    void openDocument() {
        document = std::make_unique<tsylib::PdfBase>(&fonts, 2048, 16, 48, 4);
        statistics->pagesInPdf = 0;
    }

    // What a console run does for one output: each input's counter starts at
    // 0, the table of contents is opened before each input.
    void convertAll(const std::vector<std::string>& inputs, const std::string& title = "") {
        createPdf();
        for (const auto& in : inputs) {
            statistics->pagesInFile = 0;
            openTocStream();
            tsylib::IPdfDict* page = convertFile(in, title);
            if (page) {
                addBookmark(page, in, title);
                setOpenAction(page);
            }
            newDocument = false;
            if (limitReached)
                break;
        }
        closePdf();
    }
};

// The keys of a dictionary in the order they are written.
inline std::vector<std::string> keysOf(const tsylib::PdfDict& dict) {
    std::vector<std::string> keys;
    for (const tsylib::PdfDictPair* entry : dict)
        keys.push_back(entry->key());
    return keys;
}

} // namespace tsytest
