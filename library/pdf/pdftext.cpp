#include "pdf/pdftext.h"

#include "foundation/utf8.h"
#include "pdf/pdfdocencoding.h"

#include <algorithm>

namespace tsylib {

namespace {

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

// The text-string code of a character: its PDFDocEncoding code, the line
// ends and the tab being their own; -1 when there is none, as for every
// other control character (PDF 1.2's table leaves codes 0 to 23 and 127
// undefined, and 24 to 31 are accents there, not the controls of those
// numbers), which the text then carries in UTF-16.
int textCode(char32_t c)
{
    if (c == '\t' || c == '\n' || c == '\r')
        return static_cast<int>(c);
    return pdfDocCode(c);
}

} // namespace

PdfTextBytes encodePdfText(std::string_view text)
{
    PdfTextBytes result;
    // Printable ASCII, tabs and line ends are their own codes in every form.
    const auto plain = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u >= 0x20 && u < 0x7F) || c == '\t' || c == '\n' || c == '\r';
    };
    if (std::all_of(text.begin(), text.end(), plain))
        return result;
    // PDFDocEncoding first; a character it lacks turns the text to UTF-16.
    bool complete = true;
    std::string doc;
    doc.reserve(text.size());
    utf8::forEachCharacter(text, [&](char32_t c) {
        const int code = complete ? textCode(c) : -1;
        if (code < 0)
            complete = false;
        else
            doc += static_cast<char>(code);
    });
    if (complete) {
        result.form = PdfTextBytes::pdfDoc;
        result.bytes = std::move(doc);
        return result;
    }
    result.form = PdfTextBytes::utf16;
    result.bytes = "\xFE\xFF";
    utf8::forEachCharacter(text, [&result](char32_t c) { appendUtf16(result.bytes, c); });
    return result;
}

} // namespace tsylib
