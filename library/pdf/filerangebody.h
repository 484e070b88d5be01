// A stream body that is a byte range of a file on disk, read only when the
// document is written: a converter that puts a file's bytes into the PDF
// unchanged need not copy them into the document's store first.
//
// The file must stay as it was: the range is taken from a regular file whose
// device, inode, size and modification and change times are noted, and each
// write opens the file again (O_NONBLOCK, checked with fstat on the open
// descriptor) and compares them. A file that went or changed fails the write
// (EFOpenError, EPdfError) instead of putting other bytes into the PDF.
#pragma once

#include "pdf/pdfindirect.h"

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>

namespace tsylib {

class FileRangeBody : public PdfStreamSource {
public:
    // The range of `length` bytes at `offset` of the file at `path`, when the
    // path names a regular file of exactly `fileSize` bytes that holds the
    // range; null otherwise.
    static std::unique_ptr<FileRangeBody> take(const std::string& path, int64_t fileSize, int64_t offset,
                                               int64_t length);

    std::streamoff size() const override { return length; }
    void writeTo(std::ostream& out) override;

    // Whether the file at the path is still the one the range was taken from.
    bool unchanged() const;

private:
    FileRangeBody(std::string file, const struct stat& identity, int64_t from, int64_t count)
        : path(std::move(file)), noted(identity), offset(from), length(count) {}

    std::string path;
    struct stat noted;
    int64_t offset;
    int64_t length;
};

} // namespace tsylib
