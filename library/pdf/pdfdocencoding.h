// PDFDocEncoding of PDF 1.2, the one table of it: each code's character,
// which text strings are written with, and its glyph name, which the font
// registry builds its encoding of that name from. Codes 0 to 23, 127, 159,
// 160 and 173 have none.
#pragma once

#include <cstdint>
#include <span>

namespace tsylib {

struct PdfDocCode {
    uint8_t code;
    char16_t character;
    const char* glyph;
};

// Every assigned code, in ascending order.
std::span<const PdfDocCode> pdfDocEncoding();

// The code of a character; -1 when the encoding has none.
int pdfDocCode(char32_t character);

} // namespace tsylib
