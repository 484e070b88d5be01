// A converter of the fuzz targets: its messages go nowhere, and it converts
// into a document in memory as a console run sets it up. convert() checks
// what every converter promises: an input becomes a page, or it is refused
// with a library exception before anything of it reaches the document; the
// document then writes.
#pragma once

#include "converter/converter.h"
#include "foundation/exception.h"
#include "pdf/pdfbase.h"

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

template <class Base>
class FuzzConverter : public Base {
public:
    explicit FuzzConverter(bool thumbnails) {
        this->setCommonParameterDefaults();
        this->setParameterDefaults();
        this->parameters["thumbnail"] = thumbnails ? "true" : "false";
        this->applyCommonParameters();
        this->applyParameters();
        this->document = std::make_unique<tsylib::PdfBase>(nullptr, 1024, 8, 20, 4);
        this->newDocument = true;
    }

    void writeLine(std::string) override {}
    void writeText(std::string) override {}

    // The page of the input, or null when it was refused.
    tsylib::IPdfDict* convert(const std::string& bytes) {
        tsylib::PdfBase& doc = *this->document;
        const size_t objects = doc.objects.size();
        tsylib::IPdfDict* page = nullptr;
        std::istringstream in(bytes);
        try {
            page = this->convertStream(in, "fuzz");
            if (!page || doc.pages.size() != 1 || doc.pages.front() != page)
                std::abort(); // a conversion that returns has made its one page
        } catch (const tsylib::Exception&) {
            if (!doc.pages.empty() || doc.objects.size() != objects)
                std::abort(); // refused without a trace
        }
        std::ostringstream out;
        doc.write(out);
        return page;
    }
};
