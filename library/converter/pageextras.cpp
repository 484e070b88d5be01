// What every finished page goes through: annotation, text layer,
// table-of-contents line, counting, compression of its contents, parking
// of its streams and the page limit.
#include <exception>
#include <memory>

#include "converter/converter.h"
#include "foundation/tmpstream.h"
#include "foundation/tsysfunc.h"
#include "pdf/filters.h"
#include "pdf/pdfbase.h"

namespace tsylib {

namespace {

// Deflates one content stream in place, unless it already has a filter.
void compressStream(PdfBase& document, IPdfStream& stream, int32_t level) {
    if (stream.get("Filter"))
        return;
    {
        // The deflated copy lives on the document's block store, so a large
        // page never needs a second full copy in memory.
        tmpstream packed(document, 3);
        tmpstream& body = stream.body();
        body.clear();
        body.seekg(0);
        FilterFlate flate;
        flate.level = level;
        flate.encode(body, packed, -1);
        body.reset();
        packed.clear();
        packed.seekg(0);
        StreamCopier copier;
        copier.copyAll(packed, body);
    }
    auto filter = std::make_unique<PdfArray>();
    filter->add(new PdfName("FlateDecode"));
    stream.put("Filter", filter.release());
    stream.park();
}

void compressContents(PdfBase& document, IPdfDict* page, int32_t level) {
    PdfObject* contents = page ? page->get("Contents") : nullptr;
    if (auto* single = dynamic_cast<IPdfStream*>(contents)) {
        compressStream(document, *single, level);
    } else if (auto* array = dynamic_cast<PdfArray*>(contents)) {
        for (size_t i = 0; i < array->size(); ++i)
            if (auto* element = dynamic_cast<IPdfStream*>(array->at(i)))
                compressStream(document, *element, level);
    }
}

// A finished page's streams keep only where their bytes lie.
void parkContents(IPdfDict* page) {
    PdfObject* contents = page ? page->get("Contents") : nullptr;
    if (auto* single = dynamic_cast<IPdfStream*>(contents)) {
        single->park();
    } else if (auto* array = dynamic_cast<PdfArray*>(contents)) {
        for (size_t i = 0; i < array->size(); ++i)
            if (auto* element = dynamic_cast<IPdfStream*>(array->at(i)))
                element->park();
    }
}

} // namespace

void Converter::addPageExtras(IPdfDict* page) {
    // The page is in the document whatever a step says about it, so it is
    // counted, compressed and held against the limit on every path; a step's
    // error is passed on afterwards unless the limit stops the document.
    std::exception_ptr failure;
    try {
        if (!annotationText.empty())
            addPageAnnotation(page);
        if (textLayer)
            addTextLayer(page);
        addTocEntry(currentTitle);
    } catch (...) {
        failure = std::current_exception();
    }

    ++statistics->totalPages;
    ++statistics->pagesInPdf;
    ++statistics->pagesInFile;
    ++statistics->pageNumber;

    if (document) {
        try {
            if (compression)
                compressContents(*document, page, flateLevel);
            parkContents(page);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }

    if (maxPages > 0 && statistics->pagesInPdf >= maxPages)
        throw EMaxPagesExceeded("Maximum # of pages reached");
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace tsylib
