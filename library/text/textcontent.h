// Text of numbers and strings as the text layout writes them into page
// content streams. Neither form ever uses exponent notation, NaN or
// infinity: a PDF reader would take "1e-05" for garbage.
#pragma once

#include "pdf/pdfobject.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace tsylib {

// A real: at most four decimals, rounded half away from zero, trailing
// zeros dropped; a value that rounds to zero is "0", never "-0".
inline void appendReal(std::string& out, float value)
{
    if (!(std::fabs(value) >= 0.00005f)) {
        out += '0';
        return;
    }
    out += PdfFloat::toText(value);
}

// A number with six significant digits, the way a stream prints one by
// default, except that magnitudes below 0.0001 print as 0 and magnitudes of
// a million and more print in full instead of in exponent form.
inline void appendNumber(std::string& out, double value)
{
    if (!std::isfinite(value) || std::fabs(value) < 0.0001) {
        out += '0';
        return;
    }
    char text[400];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    std::string_view written(text, static_cast<size_t>(result.ptr - text));
    if (written.find('e') != std::string_view::npos) {
        result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 0);
        written = std::string_view(text, static_cast<size_t>(result.ptr - text));
    }
    out += written;
}

// A literal string: "(", the escaped bytes, ")".
inline void appendLiteral(std::string& out, std::string_view text)
{
    out += '(';
    PdfString::appendEscaped(out, text);
    out += ')';
}

} // namespace tsylib
