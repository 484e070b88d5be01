#include "converter/outputdocument.h"

#include <utility>

#include "pdf/pdfbase.h"

namespace tsylib {

OutputDocument::OutputDocument() noexcept = default;

OutputDocument::~OutputDocument() = default;

OutputDocument& OutputDocument::operator=(std::unique_ptr<PdfBase> owned) noexcept {
    owned_ = std::move(owned);
    current_ = owned_.get();
    return *this;
}

void OutputDocument::lend(PdfBase& lent) noexcept {
    owned_.reset();
    current_ = &lent;
}

void OutputDocument::reset() noexcept {
    current_ = nullptr;
    owned_.reset();
}

} // namespace tsylib
