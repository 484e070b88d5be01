// Text strings of a PDF (document information, outline titles, annotation
// contents, thread titles) as a reader shows them. The program holds such a
// text as the bytes it was given and reads them as it reads every text:
// each well-formed UTF-8 sequence as its character, every other byte as its
// Windows-1252 character. A text of printable ASCII, tabs and line ends only
// is written as it is; any other is written in PDFDocEncoding when that
// encoding has every one of its characters, and otherwise as UTF-16BE behind
// its byte-order mark (so a text with another control character is UTF-16).
#pragma once

#include <string>
#include <string_view>

namespace tsylib {

struct PdfTextBytes {
    enum Form : unsigned char { asGiven, pdfDoc, utf16 };
    Form form = asGiven;
    std::string bytes; // empty for asGiven: the given text is written
};

PdfTextBytes encodePdfText(std::string_view text);

} // namespace tsylib
