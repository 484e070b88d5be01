// A JPEG or BMP converter as the console run sets it up, converting into a
// document in memory, with every message captured instead of printed; and
// the samples of a canvas.
#pragma once

#include "converter/converter.h"
#include "converter/interrupt.h"
#include "pdf/pdfbase.h"
#include "raster/canvas.h"
#include "support/pdfsupport.h"

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tsytest {

// The samples of a canvas, rows in order.
inline std::string samplesOf(tsylib::TSYCanvasBase& canvas) {
    std::string all(static_cast<size_t>(canvas.imageBytes()), '\0');
    canvas.rewind();
    canvas.readBytes(reinterpret_cast<uint8_t*>(all.data()), canvas.imageBytes());
    return all;
}

// "key", "value" pairs of parameters.
using Settings = std::vector<std::pair<std::string, std::string>>;

template <class Base>
class TestConverter : public Base {
public:
    std::vector<std::string> lines;
    std::string pending;

    // Defaults, then `settings` ("key", "value" pairs) as -P values, then a
    // fresh document.
    explicit TestConverter(const Settings& settings = Settings()) {
        this->setCommonParameterDefaults();
        this->setParameterDefaults();
        for (const auto& [key, value] : settings)
            this->parameters[key] = value;
        this->applyCommonParameters();
        this->applyParameters();
        startDocument();
    }

    void startDocument() {
        this->document = tsytest::newDocument();
        this->newDocument = true;
    }

    // Converts bytes as the run converts a file of that name; the run clears
    // the new-document flag after each input.
    tsylib::IPdfDict* convert(const std::string& bytes, const std::string& name = "photo.jpg") {
        std::istringstream in(bytes);
        this->currentFileName = name;
        tsylib::IPdfDict* page = this->convertStream(in, name);
        this->newDocument = false;
        return page;
    }

    // The exception a conversion ends with; the document keeps no page and no
    // object of it.
    tsylib::Exception refusal(const std::string& bytes) {
        const size_t objects = this->document->objects.size();
        const size_t pages = this->document->pages.size();
        try {
            convert(bytes);
        } catch (const tsylib::Exception& e) {
            EXPECT_EQ(this->document->objects.size(), objects) << e.message;
            EXPECT_EQ(this->document->pages.size(), pages) << e.message;
            return e;
        }
        ADD_FAILURE() << "converted";
        return tsylib::Exception("");
    }

    void writeLine(std::string text) override {
        lines.push_back(pending + text);
        pending.clear();
    }
    void writeText(std::string text) override { pending += text; }
};

} // namespace tsytest
