// Arbitrary bytes into the decoding filters: inflate, PackBits and the predictor.
#include "pdf/filters.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    const uint8_t which = data[0] % 3;
    const std::string body(reinterpret_cast<const char*>(data + 4), size - 4);
    std::istringstream in(body);
    std::ostringstream out;
    try {
        if (which == 0) {
            tsylib::FilterFlate f;
            f.packedBufferSize = 1 + data[1] * 64;
            f.plainBufferSize = 1 + data[2] * 64;
            f.unencode(in, out, (data[3] & 1) ? -1 : static_cast<int32_t>(data[3]) * 4);
            // Whatever inflates must deflate and inflate back to itself.
            const std::string plain = out.str();
            std::istringstream plainIn(plain);
            std::ostringstream packed;
            f.encode(plainIn, packed, -1);
            std::istringstream packedIn(packed.str());
            std::ostringstream again;
            f.unencode(packedIn, again, -1);
            if (again.str() != plain)
                __builtin_trap();
        } else if (which == 1) {
            tsylib::FilterPackBits f;
            f.invert = data[1] & 1;
            f.unencode(in, out, -1);
        } else {
            tsylib::FilterPredictor f;
            f.colors = static_cast<int8_t>(data[1]) % 8;
            f.width = static_cast<int8_t>(data[2]);
            f.bitsPerComponent = (data[3] & 1) ? 8 : data[3];
            f.unencode(in, out, -1);
        }
    } catch (const tsylib::Exception&) {
    }
    return 0;
}
