// What every finished page goes through: annotation, text layer,
// table-of-contents line, counting, compression of its contents, parking
// of its streams and the page limit.
#include <exception>

#include "converter/converter.h"
#include "pdf/contentstreams.h"
#include "pdf/pdfbase.h"

namespace tsylib {

void Converter::addPageExtras(IPdfDict* page) {
    // The page is in the document whatever a step says about it, so it is
    // counted, compressed and held against the limit on every path; a step's
    // error is passed on afterwards unless the limit stops the document. An
    // error that ends the run (exception.h) outranks both.
    std::exception_ptr failure;
    const auto keep = [&failure] {
        if (!failure || (!endsRun(failure) && endsRun(std::current_exception())))
            failure = std::current_exception();
    };
    try {
        if (!annotationText.empty())
            addPageAnnotation(page);
        if (textLayer)
            addTextLayer(page);
        addTocEntry(currentTitle);
    } catch (...) {
        keep();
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
            keep();
        }
    }

    if (endsRun(failure))
        std::rethrow_exception(failure);
    if (maxPages > 0 && statistics->pagesInPdf >= maxPages)
        throw EMaxPagesExceeded("Maximum # of pages reached");
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace tsylib
