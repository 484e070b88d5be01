// A read-only, seekable input stream over bytes the caller holds: reading and
// seeking never leave [data, data + size), and the bytes are used only while
// the stream lives.
#pragma once

#include <cstddef>
#include <istream>
#include <streambuf>

namespace tsylib {

class MemoryInput : public std::istream {
public:
    MemoryInput(const char* data, std::size_t size) : std::istream(nullptr), buffer_(data, size) { rdbuf(&buffer_); }
    MemoryInput(const MemoryInput&) = delete;
    MemoryInput& operator=(const MemoryInput&) = delete;

private:
    class Buffer : public std::streambuf {
    public:
        Buffer(const char* data, std::size_t size) {
            char* begin = const_cast<char*>(data); // never written: there is no put area
            setg(begin, begin, begin + size);
        }

    protected:
        pos_type seekoff(off_type off, std::ios_base::seekdir way, std::ios_base::openmode which) override {
            if (which & std::ios_base::out)
                return pos_type(off_type(-1));
            off_type base = 0;
            if (way == std::ios_base::cur)
                base = gptr() - eback();
            else if (way == std::ios_base::end)
                base = egptr() - eback();
            const off_type size = egptr() - eback();
            // Both in range, so the sum cannot overflow.
            if (off < -size || off > size)
                return pos_type(off_type(-1));
            const off_type target = base + off;
            if (target < 0 || target > size)
                return pos_type(off_type(-1));
            setg(eback(), eback() + target, egptr());
            return pos_type(target);
        }
        pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
            return seekoff(off_type(pos), std::ios_base::beg, which);
        }
    };

    Buffer buffer_;
};

} // namespace tsylib
