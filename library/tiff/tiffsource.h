// Where a TIFF reader's bytes come from: an open input stream or a buffer in memory.
// Both answer the same two questions, the source's length and the bytes at an offset,
// so a reader gives the same result over either. The length is fixed when the source
// is made: a file that grows afterwards is read only up to the size it had, and one
// that shrinks simply delivers fewer bytes. A source never owns what it reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>

namespace tsylib {

class TiffSource {
public:
    virtual ~TiffSource() = default;

    uint64_t size() const { return length; }
    // Copies up to n bytes from offset on into buffer and returns how many it
    // copied: fewer than n only where the source ends or a read fails.
    virtual size_t readAt(uint64_t offset, void* buffer, size_t n) = 0;

protected:
    uint64_t length = 0;
};

// Bytes held by the caller, who keeps them alive for as long as the source is used.
class TiffMemorySource : public TiffSource {
public:
    TiffMemorySource(const void* data, size_t size);
    size_t readAt(uint64_t offset, void* buffer, size_t n) override;

private:
    const uint8_t* bytes;
};

// A seekable stream whose offset 0 is the first byte of the TIFF data. A stream that
// is already failed, or that cannot tell its length, is refused with EFOpenError.
// The source moves the stream's position; it skips the seek when the stream already
// stands at the offset asked for (as its last read left it), so pieces stored back
// to back are read in turn without a system call to find the position.
class TiffStreamSource : public TiffSource {
public:
    explicit TiffStreamSource(std::istream& in);
    size_t readAt(uint64_t offset, void* buffer, size_t n) override;

private:
    std::istream& in;
    int64_t position = -1; // where the last read left the stream; -1: not known
};

} // namespace tsylib
