// One TIFF input as the page functions' tests hold it: the file's bytes, its
// reader, the settings record of its pages (defaults set), a block store for
// decoded pages and a document for the pages made.
#pragma once

#include "pdf/pdfbase.h"
#include "support/pdfsupport.h"
#include "tiff/tiffpdffunction.h"
#include "tiff/tiffreader.h"

#include <memory>
#include <string>
#include <utility>

namespace tifftest {

struct TiffInput {
    explicit TiffInput(std::string file) : bytes(std::move(file)), reader(bytes.data(), bytes.size()) {
        record.reader = &reader;
        record.setDefaults();
    }
    TiffInput(const TiffInput&) = delete;
    TiffInput& operator=(const TiffInput&) = delete;

    tsylib::IPdfDict* page(unsigned p = 0) { return record.writePage(*doc, p); }
    std::unique_ptr<tsylib::TSYCanvasBase> decode(unsigned p = 0) {
        return record.decodePage(store, std::make_unique<tsylib::tmpstream>(store, 3), p);
    }

    std::string bytes;
    tsylib::TiffFileRead reader;
    tsylib::TiffPdfFunction record;
    tsylib::tmpstreambase store{4096, 16, 8, 0};
    std::unique_ptr<tsylib::PdfBase> doc = tsytest::newDocument();
};

} // namespace tifftest
