// Arbitrary bytes with arbitrary width, rows and coding into the fax decoder.
#include "pdf/tsyfax.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6)
        return 0;
    tsylib::FilterFax f;
    // Widths past a few thousand only cost time per row, not new paths.
    f.width = static_cast<int32_t>((data[0] | (data[1] << 8)) % 5000) - 1;
    f.rows = static_cast<int32_t>(data[2] | ((data[3] & 0x3) << 8)) - 1;
    f.k = static_cast<int8_t>(data[4]) % 4;
    const uint8_t flags = data[5];
    f.encodedByteAlign = flags & 1;
    f.blackIsZero = flags & 2;
    f.eolByteAligned = flags & 4;
    f.endOfBlock = flags & 8;
    f.bufferSize = (flags & 16) ? 16 + (flags >> 5) : 8192;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data + 6), size - 6));
    std::ostringstream out;
    try {
        f.unencode(in, out, -1);
    } catch (const tsylib::Exception&) {
    }
    if (f.rowCount < 0 || (f.width > 0 && out.str().size() != size_t(f.rowCount) * size_t((f.width + 7) / 8)))
        __builtin_trap();
    return 0;
}
