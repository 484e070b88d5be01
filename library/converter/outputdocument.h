// The document a converter writes into. Either the converter made it and owns
// it (createPdf, or a test setting one up), or an owner that outlives the use
// lends it (a library handle lends its one document to its four converters).
//
// Ending the document here (reset, a new one, the converter's end) deletes
// only a document the converter owns; a lent one is just let go, so the
// converter's paths that end a document (discardDocument, closePdf, its
// destructor) never free a document that is not theirs.
#pragma once

#include <cstddef>
#include <memory>

namespace tsylib {

class PdfBase;

class OutputDocument {
public:
    OutputDocument() noexcept;
    ~OutputDocument();
    OutputDocument(const OutputDocument&) = delete;
    OutputDocument& operator=(const OutputDocument&) = delete;

    // Owns `owned` from now on.
    OutputDocument& operator=(std::unique_ptr<PdfBase> owned) noexcept;
    // Uses `lent` without owning it; its owner keeps it alive meanwhile.
    void lend(PdfBase& lent) noexcept;
    // No document any more: an owned one is deleted, a lent one let go.
    void reset() noexcept;

    PdfBase* get() const noexcept { return current_; }
    PdfBase* operator->() const noexcept { return current_; }
    PdfBase& operator*() const noexcept { return *current_; }
    explicit operator bool() const noexcept { return current_ != nullptr; }
    bool operator==(std::nullptr_t) const noexcept { return current_ == nullptr; }

private:
    std::unique_ptr<PdfBase> owned_;
    PdfBase* current_ = nullptr;
};

} // namespace tsylib
