/*
 * Serves bounded reads at an offset, from memory or from a stream; both clamp a request to the
 * length fixed at construction, and an offset at or past that length yields 0 bytes.
 */
#include "tiff/tiffsource.h"

#include "foundation/exception.h"

#include <algorithm>
#include <cstring>

namespace tsylib {

TiffMemorySource::TiffMemorySource(const void* data, size_t size) : bytes(static_cast<const uint8_t*>(data)) {
    // A null pointer counts as an empty source, so readAt returns before it touches the pointer.
    length = data ? size : 0;
}

size_t TiffMemorySource::readAt(uint64_t offset, void* buffer, size_t n) {
    if (offset >= length || n == 0)
        return 0;
    // The subtraction cannot wrap, as offset is below length here: length 10, offset 8 and n 4
    // copy 2 bytes.
    const size_t count = static_cast<size_t>(std::min<uint64_t>(n, length - offset));
    std::memcpy(buffer, bytes + offset, count);
    return count;
}

TiffStreamSource::TiffStreamSource(std::istream& input) : in(input) {
    if (!in)
        throw EFOpenError("Can not open file ");
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    // A failed tellg gives -1, which would become a huge unsigned length.
    if (!in || end < 0)
        throw EFOpenError("Can not open file ");
    length = static_cast<uint64_t>(end);
    in.seekg(0);
}

size_t TiffStreamSource::readAt(uint64_t offset, void* buffer, size_t n) {
    if (offset >= length || n == 0)
        return 0;
    n = static_cast<size_t>(std::min<uint64_t>(n, length - offset));
    // A read that ran into the end earlier leaves the stream failed.
    in.clear();
    const auto target = static_cast<std::streamoff>(offset);
    if (position != target) {
        position = -1;
        if (!in.seekg(target))
            return 0;
    }
    in.read(static_cast<char*>(buffer), static_cast<std::streamsize>(n));
    const auto got = static_cast<size_t>(in.gcount());
    if (got < n) {
        in.clear();
        return got;
    }
    position = target + static_cast<std::streamoff>(got);
    return got;
}

} // namespace tsylib
