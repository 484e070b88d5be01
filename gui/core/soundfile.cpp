/*
 * Decides from a file's first bytes and its size whether it can go to the player. isPlayableWave
 * steps from chunk to chunk by the stated sizes, has playableFormat judge the format, and gives
 * its answer at the sound data.
 */
#include "gui/core/soundfile.h"

namespace tsylib::gui {

namespace {

// Reads the highest byte first, from the end backwards; the caller must ensure that four bytes are
// there.
uint32_t little32(std::string_view bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 4; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

uint32_t little16(std::string_view bytes, size_t at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1]))
                                                       << 8;
}

bool playableFormat(std::string_view format) {
    const uint32_t tag = little16(format, 0);
    const uint32_t channels = little16(format, 2);
    const uint32_t rate = little32(format, 4);
    const uint32_t blockAlign = little16(format, 12);
    const uint32_t bits = little16(format, 14);
    const bool knownBits = bits == 8 || bits == 16 || bits == 24 || bits == 32;
    // The block size must match exactly: 2 channels of 16 bits need 4 bytes.
    return tag == 1 && channels >= 1 && channels <= 16 && rate > 0 && knownBits && blockAlign == channels * bits / 8;
}

} // namespace

bool isPlayableWave(std::string_view head, uint64_t fileSize) {
    if (head.size() > fileSize || head.size() < 12 || head.substr(0, 4) != "RIFF" || head.substr(8, 4) != "WAVE")
        return false;
    bool format = false;
    // Held in 64 bits so that adding a 32-bit chunk size cannot wrap round and send the walk
    // backwards.
    uint64_t at = 12;
    while (at + 8 <= head.size()) {
        const std::string_view id = head.substr(static_cast<size_t>(at), 4);
        const uint64_t size = little32(head, static_cast<size_t>(at) + 4);
        const uint64_t body = at + 8;
        if (id == "data")
            return format && body + size <= fileSize;
        if (size % 2 != 0)
            return false;
        if (id == "fmt ") {
            if (format || size < 16 || body + 16 > head.size() ||
                !playableFormat(head.substr(static_cast<size_t>(body), 16)))
                return false;
            format = true;
        }
        at = body + size;
    }
    return false;
}

} // namespace tsylib::gui
