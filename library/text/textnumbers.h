// Number readers of the text converter's settings. They read the same in every
// locale and accept only plain decimal text: a sign, digits with an optional
// decimal point and an optional exponent. Words such as "inf" or "nan" and hex
// forms are not numbers, so no NaN or infinity can come out of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tsylib {

// The longest decimal number at the start of text, white space before it
// skipped, as a 32-bit float; 0 when the text does not start with a number.
// Magnitudes beyond the float range give the largest float of that sign.
float readDecimal(std::string_view text);

// The whole number at the start of text: white space, an optional sign, decimal
// digits; 0 without digits. Saturates at the 32-bit range.
int32_t readWhole(std::string_view text);

// Reads a float from text at pos the way formatted extraction does: white space
// skipped, then the longest decimal number. On success stores it, moves pos
// past it and returns true. Returns false, changing neither, when no number
// starts there or its magnitude is beyond the float range.
bool extractFloat(std::string_view text, size_t& pos, float& value);

// C-locale white space: blank, TAB, LF, VT, FF, CR.
constexpr bool isBlankChar(char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace tsylib
