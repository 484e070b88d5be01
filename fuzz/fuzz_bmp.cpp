// Arbitrary bytes as a BMP file: the headers, the palette and every row, and
// the converter's page of the file (with a thumbnail for odd sizes) in a
// document in memory.
#include "fuzzconverter.h"
#include "jpegbmp/bmpconverter.h"
#include "jpegbmp/bmpreader.h"
#include "pdf/pdfbase.h"

#include "foundation/exception.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace tsylib;

namespace {

// The rows the page's images hold, or -1 when the page has none.
int64_t pageRows(IPdfDict* page) {
    auto* resources = dynamic_cast<PdfDict*>(page->get("Resources"));
    auto* images = resources ? dynamic_cast<PdfDict*>(resources->get("XObject")) : nullptr;
    if (!images || images->empty())
        return -1;
    int64_t rows = 0;
    for (const PdfDictPair* pair : *images) {
        auto* image = dynamic_cast<PdfDict*>(pair->value());
        auto* height = image ? dynamic_cast<PdfNumber*>(image->get("Height")) : nullptr;
        if (!height)
            return -1;
        rows += height->value;
    }
    return rows;
}

int64_t checkedRows(const std::string& bytes) {
    std::istringstream in(bytes);
    BmpBase bmp(&in);
    if (bmp.paletteRed(-1) != 0 || bmp.paletteBlue(256) != 0)
        std::abort();
    bmp.horizontalResolution();
    bmp.setBitIsLight();
    try {
        bmp.checkImage();
    } catch (const EBmpError&) {
        return -1;
    }
    // A checked image has rows that all lie in the file.
    if (bmp.width <= 0 || bmp.rows() <= 0 || bmp.rowBytes() > bmp.stride() || bmp.rows() > int64_t(bytes.size()) / bmp.stride())
        std::abort();
    std::vector<uint8_t> row(static_cast<size_t>(bmp.rowBytes()));
    for (int64_t r = 0; r < bmp.rows(); ++r)
        bmp.readRow(r, row.data()); // never fails on an unchanged stream
    return bmp.rows();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const int64_t rows = checkedRows(bytes);
    FuzzConverter<BmpConverter> converter(size % 2 == 1);
    IPdfDict* page = converter.convert(bytes);
    if ((page != nullptr) != (rows > 0) || (page && pageRows(page) != rows))
        std::abort(); // a file the reader takes becomes a page of all its rows, any other none
    return 0;
}
