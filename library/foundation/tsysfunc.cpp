#include "foundation/tsysfunc.h"

#include "foundation/streambuffer.h"

#include <algorithm>
#include <array>
#include <istream>
#include <ostream>

namespace tsylib {

namespace {

struct ByteMaps {
    std::array<unsigned char, 256> inverted{};
    std::array<unsigned char, 256> reversed{};
    constexpr ByteMaps() {
        for (int v = 0; v < 256; ++v) {
            inverted[static_cast<size_t>(v)] = static_cast<unsigned char>(255 - v);
            int r = 0;
            for (int bit = 0; bit < 8; ++bit)
                if (v & (1 << bit))
                    r |= 0x80 >> bit;
            reversed[static_cast<size_t>(v)] = static_cast<unsigned char>(r);
        }
    }
};

constexpr ByteMaps byteMaps;

} // namespace

const unsigned char* bitReversalTable() { return byteMaps.reversed.data(); }

void StreamCopier::copyAll(std::istream& in, std::ostream& out) {
    byteCount = 0;
    copyChunks(in, out, -1, nullptr, byteCount);
}

void StreamCopier::copyBytes(std::istream& in, std::ostream& out, int64_t count) {
    if (count > 0)
        copyChunks(in, out, count, nullptr, byteCount);
}

void StreamCopier::copyChunks(std::istream& in, std::ostream& out, int64_t count, const unsigned char* map,
                              int64_t& counter) {
    const int32_t size = chunk();
    StreamBuffer buffer(new char[static_cast<size_t>(size)]);
    int64_t copied = 0;
    while (!in.eof() && (count < 0 || copied < count)) {
        const std::streamsize want = count < 0 ? size : std::min<int64_t>(size, count - copied);
        in.read(buffer.buffer, want);
        const std::streamsize n = in.gcount();
        if (map)
            for (std::streamsize i = 0; i < n; ++i)
                buffer.buffer[i] = static_cast<char>(map[static_cast<unsigned char>(buffer.buffer[i])]);
        if (n > 0)
            out.write(buffer.buffer, n);
        copied += n;
        counter += n;
        if (n < want)
            break; // end of input, or a read that can deliver nothing more
    }
}

void StreamCopier::copyInverted(std::istream& in, std::ostream& out, int64_t count) {
    int64_t moved = 0;
    copyChunks(in, out, count, byteMaps.inverted.data(), moved);
}

void StreamCopier::copyBitReversed(std::istream& in, std::ostream& out, int64_t count) {
    int64_t moved = 0;
    copyChunks(in, out, count, byteMaps.reversed.data(), moved);
}

} // namespace tsylib
