#include "pdf/filters.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace tsylib {

namespace {

// A buffer size of 0 or less counts as an allocation that yields nothing.
std::unique_ptr<uint8_t[]> allocate(int32_t bytes) {
    if (bytes <= 0)
        return nullptr;
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]);
}

[[noreturn]] void zlibFailure(const char* step) {
    throw EFilterError(std::string(step) + " filter error");
}

// The filter clears the output's state flags at the end, so a failed write would be
// lost; it is reported here instead.
void writeChecked(std::ostream& output, const uint8_t* bytes, size_t count) {
    if (count == 0)
        return;
    output.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
    if (!output)
        zlibFailure("write");
}

size_t readSome(std::istream& input, uint8_t* into, int64_t count) {
    if (count <= 0)
        return 0;
    input.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(count));
    return static_cast<size_t>(input.gcount());
}

// zlib takes its working memory (about a quarter of a megabyte for deflate)
// for every stream and gives it back at the end. Given back at the heap's top
// it goes straight back to the system, and the next page's stream faults it in
// again, which cost a converter more time than the compression itself. The
// blocks of the last stream are kept, per thread, for the next one.
class ZlibBlockCache {
public:
    ~ZlibBlockCache() {
        for (std::size_t i = 0; i < count; ++i)
            std::free(blocks[i].memory);
    }
    void* take(std::size_t bytes) noexcept {
        for (std::size_t i = 0; i < count; ++i) {
            if (blocks[i].bytes == bytes) {
                void* memory = blocks[i].memory;
                blocks[i] = blocks[--count];
                return memory;
            }
        }
        return nullptr;
    }
    bool keep(void* memory, std::size_t bytes) noexcept {
        if (count == blocks.size())
            return false;
        blocks[count++] = {memory, bytes};
        return true;
    }

private:
    struct Block {
        void* memory;
        std::size_t bytes;
    };
    // Deflate takes five blocks, inflate two.
    std::array<Block, 8> blocks{};
    std::size_t count = 0;
};

thread_local ZlibBlockCache zlibBlocks;

// Each block carries its size in front, since zlib frees without one.
constexpr std::size_t zlibHeader = alignof(std::max_align_t);

voidpf zlibAllocate(voidpf, uInt items, uInt size) {
    if (size != 0 && items > (SIZE_MAX - zlibHeader) / size)
        return Z_NULL;
    const std::size_t bytes = static_cast<std::size_t>(items) * size + zlibHeader;
    void* memory = zlibBlocks.take(bytes);
    if (!memory)
        memory = std::malloc(bytes);
    if (!memory)
        return Z_NULL;
    *static_cast<std::size_t*>(memory) = bytes;
    return static_cast<char*>(memory) + zlibHeader;
}

void zlibRelease(voidpf, voidpf address) {
    if (!address)
        return;
    void* memory = static_cast<char*>(address) - zlibHeader;
    if (!zlibBlocks.keep(memory, *static_cast<std::size_t*>(memory)))
        std::free(memory);
}

// A stream that takes its memory through the block cache.
z_stream cachedZStream() {
    z_stream zs{};
    zs.zalloc = zlibAllocate;
    zs.zfree = zlibRelease;
    return zs;
}

// deflateEnd / inflateEnd also on the way out through an exception.
struct ZStreamGuard {
    z_stream* stream;
    int (*end)(z_stream*);
    bool active = true;
    ~ZStreamGuard() {
        if (active)
            end(stream);
    }
};

} // namespace

// ---------------------------------------------------------------------------------

EncodeBuffer::EncodeBuffer(int32_t bytes) {
    resize(bytes);
}

EncodeBuffer::~EncodeBuffer() {
    delete[] data;
}

void EncodeBuffer::resize(int32_t newSize) {
    if (newSize < 0)
        throw EFilterError("invalid buffer size");
    uint8_t* fresh = new uint8_t[static_cast<size_t>(newSize)];
    delete[] data;
    data = fresh;
    size = newSize;
}

// ---------------------------------------------------------------------------------

void FilterFlate::encode(std::istream& input, std::ostream& output, int32_t length) {
    auto plain = allocate(plainBufferSize);
    auto packed = allocate(packedBufferSize);
    if (!plain || !packed)
        throw EFilterError("out of memory");
    const int64_t plainSize = plainBufferSize;
    const uInt packedSize = static_cast<uInt>(packedBufferSize);

    z_stream zs = cachedZStream();
    if (deflateInit(&zs, level) != Z_OK)
        zlibFailure("deflateInit");
    ZStreamGuard guard{&zs, deflateEnd};
    zs.next_out = packed.get();
    zs.avail_out = packedSize;

    int64_t bytesRead = 0;
    bool finished = false;
    while (!finished) {
        int64_t n = plainSize;
        if (length >= 0 && bytesRead + plainSize > length)
            n = length - bytesRead;
        if (n <= 0)
            break;
        if (zs.avail_in == 0) {
            size_t got = readSome(input, plain.get(), n);
            bytesRead += static_cast<int64_t>(got);
            zs.next_in = plain.get();
            zs.avail_in = static_cast<uInt>(got);
            if (static_cast<int64_t>(got) < n || (length > 0 && bytesRead >= length))
                finished = true;
        }
        if (zs.avail_in > 0 && deflate(&zs, Z_NO_FLUSH) != Z_OK)
            zlibFailure("deflate");
        if (zs.avail_out == 0) {
            writeChecked(output, packed.get(), packedSize);
            zs.next_out = packed.get();
            zs.avail_out = packedSize;
        }
    }

    for (;;) {
        int rc = deflate(&zs, Z_FINISH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            zlibFailure("deflate z_finish");
        writeChecked(output, packed.get(), packedSize - zs.avail_out);
        zs.next_out = packed.get();
        zs.avail_out = packedSize;
        if (rc == Z_STREAM_END)
            break;
    }

    guard.active = false;
    if (deflateEnd(&zs) != Z_OK)
        zlibFailure("deflateEnd");
    output.clear();
    input.clear();
}

void FilterFlate::unencode(std::istream& input, std::ostream& output, int32_t length) {
    auto packed = allocate(packedBufferSize);
    auto plain = allocate(plainBufferSize);
    if (!packed || !plain)
        throw EFilterError("memory allocation problem");
    const int64_t packedSize = packedBufferSize;
    const uInt plainSize = static_cast<uInt>(plainBufferSize);

    z_stream zs = cachedZStream();
    if (inflateInit(&zs) != Z_OK)
        zlibFailure("inflateInit");
    ZStreamGuard guard{&zs, inflateEnd};
    zs.next_out = plain.get();
    zs.avail_out = plainSize;

    auto flushPlain = [&] {
        writeChecked(output, plain.get(), plainSize - zs.avail_out);
        zs.next_out = plain.get();
        zs.avail_out = plainSize;
    };

    int64_t bytesRead = 0;
    bool exhausted = false;
    bool streamEnded = false;
    while (!exhausted) {
        int64_t n = packedSize;
        if (length >= 0 && bytesRead + packedSize > length)
            n = std::max<int64_t>(0, length - bytesRead);
        if (zs.avail_in == 0) {
            size_t got = readSome(input, packed.get(), n);
            bytesRead += static_cast<int64_t>(got);
            zs.next_in = packed.get();
            zs.avail_in = static_cast<uInt>(got);
            if (static_cast<int64_t>(got) < n)
                exhausted = true;
        }
        int rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            streamEnded = true;
            break;
        }
        if (rc != Z_OK)
            zlibFailure("inflate");
        if (zs.avail_out == 0)
            flushPlain();
    }

    if (streamEnded) {
        flushPlain();
    } else {
        // The input is used up: drain what the stream still holds. A full output
        // buffer is not an error here; running dry before the stream's end is.
        for (;;) {
            int rc = inflate(&zs, Z_FINISH);
            bool more = rc == Z_OK || (rc == Z_BUF_ERROR && zs.avail_out == 0);
            if (rc != Z_STREAM_END && !more)
                zlibFailure("inflate z_finish");
            flushPlain();
            if (rc == Z_STREAM_END)
                break;
        }
    }

    guard.active = false;
    if (inflateEnd(&zs) != Z_OK)
        zlibFailure("inflateEnd");
    output.clear();
    input.clear();
}

// ---------------------------------------------------------------------------------

void FilterPackBits::encode(std::istream&, std::ostream&, int32_t) {}

void FilterPackBits::unencode(std::istream& input, std::ostream& output, int32_t) {
    const char mask = invert ? char(0xFF) : char(0);
    for (;;) {
        int header = input.get();
        if (header == std::istream::traits_type::eof())
            return;
        int n = static_cast<int8_t>(static_cast<uint8_t>(header));
        if (n >= 0) {
            for (int i = 0; i <= n; ++i) {
                int c = input.get();
                if (c == std::istream::traits_type::eof())
                    throw EFilterError("unexpected end of data in FilterPackBits");
                output.put(static_cast<char>(c) ^ mask);
            }
        } else if (n != -128) {
            int c = input.get();
            if (c == std::istream::traits_type::eof())
                throw EFilterError("unexpected end of data in FilterPackBits");
            char b = static_cast<char>(c) ^ mask;
            for (int i = 0; i < 1 - n; ++i)
                output.put(b);
        }
    }
}

// ---------------------------------------------------------------------------------

void FilterPredictor::unencode(std::istream& input, std::ostream& output, int32_t) {
    if (width <= 0)
        throw EFilterError("Width not set in FilterPredictor");
    if (bitsPerComponent != 8)
        throw EFilterError("BitsPerSample value not supported in FilterPredictor");
    if (colors < 1)
        throw EFilterError("Colors value not supported in FilterPredictor");
    const int64_t rowSize = int64_t(colors) * width;
    if (rowSize > INT32_MAX)
        throw EFilterError("Row size too large in FilterPredictor");

    // The row grows only as data arrives, so a large declared width costs nothing
    // unless the input really holds such rows.
    constexpr int64_t chunk = 65536;
    std::vector<uint8_t> row;
    row.reserve(static_cast<size_t>(std::min(rowSize, chunk)));
    const size_t step = static_cast<size_t>(colors);
    for (;;) {
        row.clear();
        while (static_cast<int64_t>(row.size()) < rowSize) {
            size_t have = row.size();
            int64_t want = std::min<int64_t>(rowSize - static_cast<int64_t>(have), chunk);
            row.resize(have + static_cast<size_t>(want));
            size_t got = readSome(input, row.data() + have, want);
            row.resize(have + got);
            if (static_cast<int64_t>(got) < want)
                break;
        }
        if (row.empty())
            return;
        for (size_t o = step; o < row.size(); ++o)
            row[o] = static_cast<uint8_t>(row[o] + row[o - step]);
        output.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
        if (static_cast<int64_t>(row.size()) < rowSize)
            throw EFilterError("unexpected end of data in FilterPredictor");
    }
}

// ---------------------------------------------------------------------------------

FilterLZW::LZWTable::LZWTable(int32_t bytes)
    : bufferSize(bytes), entries(static_cast<size_t>(entryCount)) {
    if (bytes < 0)
        throw EFilterError("invalid buffer size");
    buffer = new uint8_t[static_cast<size_t>(bytes)];
    reset();
}

FilterLZW::LZWTable::~LZWTable() {
    delete[] buffer;
}

void FilterLZW::LZWTable::reset() {
    nextCode = 258;
    codeWidth = 9;
    for (int i = 0; i < 256; ++i)
        entries[static_cast<size_t>(i)].bytes.assign(1, static_cast<char>(i));
}

void FilterLZW::unencode(std::istream&, std::ostream&, int32_t) {
    throw EFilterError("LZW decompression not supported due to LZW patent restrictions");
}

} // namespace tsylib
