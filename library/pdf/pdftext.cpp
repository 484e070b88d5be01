#include "pdf/pdftext.h"

#include "foundation/utf8.h"

#include <array>

namespace tsylib {

namespace {

// PDFDocEncoding of PDF 1.2 where it leaves Latin-1: the accents at 24 to
// 31 and the signs at 128 to 158. 127, 159, 160 and 173 have no character.
constexpr std::array<char16_t, 8> accents = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr std::array<char16_t, 31> signs = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E};

void appendUtf16(std::string& out, char32_t c)
{
    const auto unit = [&out](char32_t u) {
        out += static_cast<char>(u >> 8);
        out += static_cast<char>(u & 0xFF);
    };
    if (c < 0x10000) {
        unit(c);
    } else {
        c -= 0x10000;
        unit(0xD800 + (c >> 10));
        unit(0xDC00 + (c & 0x3FF));
    }
}

// The PDFDocEncoding code of a character; -1 when the encoding has none.
int pdfDocCode(char32_t c)
{
    if ((c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n' || c == '\r')
        return static_cast<int>(c);
    if (c >= 0xA1 && c <= 0xFF && c != 0xAD)
        return static_cast<int>(c);
    for (size_t i = 0; i < accents.size(); ++i)
        if (accents[i] == c)
            return static_cast<int>(24 + i);
    for (size_t i = 0; i < signs.size(); ++i)
        if (signs[i] == c)
            return static_cast<int>(128 + i);
    return -1;
}

} // namespace

PdfTextBytes encodePdfText(std::string_view text)
{
    PdfTextBytes result;
    if (!utf8::beyondAscii(text))
        return result;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // PDFDocEncoding first; the first character it lacks turns the text to UTF-16.
    std::string doc;
    doc.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const utf8::Step s = utf8::step(bytes + i, text.size() - i);
        const int code = pdfDocCode(s.value);
        if (code < 0) {
            doc.clear();
            break;
        }
        doc += static_cast<char>(code);
        i += s.length;
    }
    if (!doc.empty()) {
        result.form = PdfTextBytes::pdfDoc;
        result.bytes = std::move(doc);
        return result;
    }
    result.form = PdfTextBytes::utf16;
    result.bytes = "\xFE\xFF";
    for (size_t i = 0; i < text.size();) {
        const utf8::Step s = utf8::step(bytes + i, text.size() - i);
        appendUtf16(result.bytes, s.value);
        i += s.length;
    }
    return result;
}

} // namespace tsylib
