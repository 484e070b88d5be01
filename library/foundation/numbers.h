// Number readers for settings, option lists and metric files. They read the
// same in every locale and take plain decimal text: white space, a sign,
// digits with an optional decimal point and an optional exponent (which counts
// only when a digit follows its letter and sign). Hex forms are never numbers;
// the words "inf" and "nan" only where a reader says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tsylib {

// C-locale white space: blank, TAB, LF, VT, FF, CR.
constexpr bool isBlankChar(char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The whole number at the start of text as atol reads it: white space, an
// optional sign, decimal digits; 0 without digits. Saturates at the 32-bit
// range, as `long` is wider here than the settings it fills.
int32_t readWhole(std::string_view text);

// Reads a decimal integer the way a stream reads an int: white space, an
// optional sign, then digits up to the first character that cannot continue
// the number. False, leaving value alone, when no digit follows or the value
// does not fit 32 bits.
bool extractWhole(std::string_view text, int32_t& value);

// The longest decimal number at the start of text, white space before it
// skipped; 0 when the text does not start with one. A magnitude beyond the
// double range gives an infinity of that sign, one below it a zero. Words
// such as "inf" or "nan" are no numbers, so no NaN comes out.
double readDecimal(std::string_view text);

// readDecimal as a float: magnitudes beyond the float range give the largest
// float of that sign.
float readDecimalFloat(std::string_view text);

// A double narrowed to float, kept within the float range; NaN gives 0.
float narrowToFloat(double value);

// Whether the value is finite and within the float range, so a float holds it.
bool fitsFloat(double value) noexcept;

// readDecimal that also takes the words "inf", "infinity" and "nan" (any
// case, after the sign) as the C library does, giving an infinity or a NaN.
// For settings that must tell such a word from a plain zero.
double readDecimalOrSpecial(std::string_view text);

// Reads a float from text at pos the way formatted extraction does: white
// space skipped, then the longest decimal number. On success stores it, moves
// pos past it and returns true. Returns false, changing neither, when no
// number starts there or its magnitude is beyond the float range.
bool extractFloat(std::string_view text, size_t& pos, float& value);

} // namespace tsylib
