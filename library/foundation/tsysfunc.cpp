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

void StreamCopier::copyAll(std::istream& in, std::ostream& out) {
    const int32_t size = chunk();
    StreamBuffer buffer(new char[static_cast<size_t>(size)]);
    byteCount = 0;
    while (!in.eof()) {
        in.read(buffer.buffer, size);
        const std::streamsize n = in.gcount();
        if (n > 0) {
            out.write(buffer.buffer, n);
            byteCount += n;
        }
        if (!in)
            break; // end of input, or a read that can deliver nothing more
    }
}

void StreamCopier::copyBytes(std::istream& in, std::ostream& out, int64_t count) {
    if (count <= 0)
        return;
    const int32_t size = chunk();
    StreamBuffer buffer(new char[static_cast<size_t>(size)]);
    int64_t copied = 0;
    while (!in.eof() && copied < count) {
        in.read(buffer.buffer, std::min<int64_t>(size, count - copied));
        const std::streamsize n = in.gcount();
        if (n > 0) {
            out.write(buffer.buffer, n);
            copied += n;
            byteCount += n;
        }
        if (!in)
            break;
    }
}

void StreamCopier::copyMapped(std::istream& in, std::ostream& out, int64_t count, const unsigned char* map) {
    const int32_t size = chunk();
    StreamBuffer buffer(new char[static_cast<size_t>(size)]);
    int64_t copied = 0;
    while (count < 0 || copied < count) {
        const std::streamsize want = count < 0 ? size : std::min<int64_t>(size, count - copied);
        in.read(buffer.buffer, want);
        const std::streamsize n = in.gcount();
        for (std::streamsize i = 0; i < n; ++i)
            buffer.buffer[i] = static_cast<char>(map[static_cast<unsigned char>(buffer.buffer[i])]);
        if (n > 0)
            out.write(buffer.buffer, n);
        copied += n;
        if (n < want)
            break; // the input ended or failed
    }
}

void StreamCopier::copyInverted(std::istream& in, std::ostream& out, int64_t count) {
    copyMapped(in, out, count, byteMaps.inverted.data());
}

void StreamCopier::copyBitReversed(std::istream& in, std::ostream& out, int64_t count) {
    copyMapped(in, out, count, byteMaps.reversed.data());
}

} // namespace tsylib
