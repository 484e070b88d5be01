// Text strings of a PDF (document information, outline titles, annotation
// contents, thread titles) as a reader shows them. The program holds such a
// text as the bytes it was given; on Linux those are UTF-8, which a reader
// would take byte by byte as PDFDocEncoding and show as two or three wrong
// characters each. So a text that is well-formed UTF-8 with characters
// beyond ASCII is written in PDFDocEncoding when that encoding has every one
// of its characters, and otherwise as UTF-16BE behind its byte-order mark.
// Anything else is written as it is: ASCII, and bytes that are not UTF-8
// (a profile written as Windows-1252), exactly as before.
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
