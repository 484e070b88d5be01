// Encoding-definition reader: any bytes must end in an encoding or a library exception.
#include "fonts/fontencoding.h"
#include "foundation/exception.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    tsylib::VFontEncoding enc;
    try {
        enc.parse(in, "fuzz");
    } catch (const tsylib::Exception&) {
    }
    return 0;
}
