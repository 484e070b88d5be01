// The completion sound's file check on arbitrary bytes: it answers for any
// start of a file, and whatever it accepts holds a whole data chunk.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "gui/core/soundfile.h"

using namespace tsylib::gui;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const bool whole = isPlayableWave(bytes, size);
    // The same start of a longer file may only gain; a shorter file never holds its head.
    if (whole && !isPlayableWave(bytes, uint64_t{size} + 1000))
        std::abort();
    if (size > 0 && isPlayableWave(bytes, size - 1))
        std::abort();
    if (whole && (size < 44 || bytes.find("data") == std::string_view::npos))
        std::abort();
    return 0;
}
