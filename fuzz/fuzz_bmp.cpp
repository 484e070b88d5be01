// Arbitrary bytes as a BMP file: the headers, the palette and every row.
#include "jpegbmp/bmpreader.h"

#include "foundation/exception.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace tsylib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    BmpBase bmp(&in);
    if (bmp.paletteRed(-1) != 0 || bmp.paletteBlue(256) != 0)
        std::abort();
    bmp.horizontalResolution();
    bmp.setBitIsLight();
    try {
        bmp.checkImage();
    } catch (const EBmpError&) {
        return 0;
    }
    // A checked image has rows that all lie in the file.
    if (bmp.width <= 0 || bmp.rows() <= 0 || bmp.rowBytes() > bmp.stride() || bmp.rows() > int64_t(size) / bmp.stride())
        std::abort();
    std::vector<uint8_t> row(static_cast<size_t>(bmp.rowBytes()));
    for (int64_t r = 0; r < bmp.rows(); ++r)
        bmp.readRow(r, row.data()); // never fails on an unchanged stream
    return 0;
}
