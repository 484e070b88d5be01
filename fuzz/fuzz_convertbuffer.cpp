// Arbitrary bytes through the shared library's C interface: the first byte
// names the converter (TIFF, JPEG, text or BMP), the rest is the buffer.
// Every call ends in a status of the interface's table; a refused input adds
// no page and leaves its message; the document then writes to memory.
#include "tsylib.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool knownStatus(int32_t status) {
    switch (status) {
    case 0: case 1000: case 2001: case 2002: case 2100: case 2101: case 2200: case 2300:
    case 2400: case 2500: case 2600: case 2800: case 2900: case 3000: case 3100:
        return true;
    default:
        return false;
    }
}

int32_t pages(int32_t handle) {
    int32_t count = -1;
    if (getPageCount(handle, &count) != 0 || count < 0)
        std::abort();
    return count;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The converters report progress on standard output, as in the programs.
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20))
        return 0;
    static const char* const names[] = {"tiff", "jpeg", "text", "bmp"};
    const char* name = names[data[0] % 4];
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const int32_t length = static_cast<int32_t>(size - 1);

    const int32_t handle = createHandle();
    if (handle < 1)
        std::abort();
    setParameter(handle, "thumbnail", (data[0] & 4) ? "true" : "false");
    const int32_t before = pages(handle);
    const int32_t status = convertBuffer(handle, name, "fuzz", bytes, length);
    if (!knownStatus(status))
        std::abort();
    char message[256];
    if (getInfoText(handle, "ERROR", message, sizeof message) != 0)
        std::abort();
    const int32_t after = pages(handle);
    if (status != 0 && (after != before || message[0] == '\0'))
        std::abort(); // a refused input leaves nothing behind but its message

    int32_t prepared = 0;
    if (preparePdfBuffer(handle, &prepared) != 0 || prepared < 100)
        std::abort();
    std::vector<unsigned char> head(8);
    if (getPdfBuffer(handle, head.data(), 8) != 0 || std::memcmp(head.data(), "%PDF-1.2", 8) != 0)
        std::abort();
    if (releaseHandle(handle) != 0)
        std::abort();
    return 0;
}
