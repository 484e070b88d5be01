// Copies bytes from an input stream to an output stream: everything to the end of the
// input, a counted number of bytes, or with every byte complemented or bit-reversed.
// All copies move whole chunks through one scoped buffer per call; they read from the
// input's current position, write at the output's, and neither seek nor close either
// stream. The output's state is the caller's to test.
#pragma once

#include <cstdint>
#include <iosfwd>

namespace tsylib {

// The 256 bytes with their bit order reversed: entry v is v with bit 0 as bit 7,
// bit 1 as bit 6, and so on.
const unsigned char* bitReversalTable();

class StreamCopier {
public:
    StreamCopier() = default;

    // Copies to the end of the input (or until a read leaves it failed). Sets
    // byteCount to the bytes copied.
    void copyAll(std::istream& in, std::ostream& out);
    // Copies at most count bytes (none when count <= 0); adds them to byteCount.
    void copyBytes(std::istream& in, std::ostream& out, int64_t count);
    // Copies count bytes (a negative count: to the end), each complemented.
    void copyInverted(std::istream& in, std::ostream& out, int64_t count);
    // Copies count bytes (a negative count: to the end), each with its bits reversed.
    void copyBitReversed(std::istream& in, std::ostream& out, int64_t count);

    int32_t bufferSize = 32768; // bytes per chunk; values below 1 mean the default
    int64_t byteCount = 0;

private:
    // Moves up to count bytes (a negative count: to the end) in chunks, each byte
    // through map when one is given; adds each chunk moved to counter.
    void copyChunks(std::istream& in, std::ostream& out, int64_t count, const unsigned char* map, int64_t& counter);
    int32_t chunk() const { return bufferSize < 1 ? 32768 : bufferSize; }
};

} // namespace tsylib
