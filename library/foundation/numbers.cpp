#include "foundation/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace tsylib {

namespace {

constexpr bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// The position of the first character at or after i that is no white space.
size_t skipBlanks(std::string_view text, size_t i) noexcept
{
    while (i < text.size() && isBlankChar(text[i]))
        ++i;
    return i;
}

// Moves i past a sign there, telling whether it was '-'.
size_t skipSign(std::string_view text, size_t i, bool& negative) noexcept
{
    negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    return i;
}

enum class Scan { none, value, overflow };

// Reads the decimal number that starts at pos after white space. On success pos
// is moved past it. The span is converted by from_chars, which takes neither a
// leading '+' nor white space, so both are dealt with here.
Scan scanNumber(std::string_view text, size_t& pos, double& value)
{
    const size_t start = skipBlanks(text, pos);
    bool negative = false;
    size_t i = skipSign(text, start, negative);
    const size_t mantissaStart = i;
    size_t intDigits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++intDigits;
    }
    size_t fracDigits = 0;
    size_t pointAt = std::string_view::npos;
    if (i < text.size() && text[i] == '.') {
        pointAt = i;
        size_t j = i + 1;
        while (j < text.size() && isDigit(text[j])) {
            ++j;
            ++fracDigits;
        }
        if (intDigits + fracDigits > 0)
            i = j;
    }
    if (intDigits + fracDigits == 0)
        return Scan::none;
    const size_t mantissaEnd = i;

    // An exponent counts only when a digit follows its letter and sign.
    int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        bool expNegative = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            expNegative = text[j] == '-';
            ++j;
        }
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j])) {
                if (exponent < 1000000000)
                    exponent = exponent * 10 + (text[j] - '0');
                ++j;
            }
            if (expNegative)
                exponent = -exponent;
            i = j;
        }
    }
    const size_t end = i;

    const char* first = text.data() + (negative ? start : mantissaStart);
    const char* last = text.data() + end;
    double parsed = 0;
    const auto result = std::from_chars(first, last, parsed, std::chars_format::general);
    pos = end;
    if (result.ec == std::errc()) {
        value = parsed;
        return Scan::value;
    }
    // Out of the double range: the decimal exponent of the leading non-zero
    // digit tells an overflow from an underflow (which reads as zero).
    int64_t leading = 0;
    bool nonZero = false;
    for (size_t k = mantissaStart; k < mantissaEnd; ++k) {
        if (k == pointAt)
            continue;
        if (text[k] != '0') {
            const int64_t intPart = static_cast<int64_t>(intDigits);
            const int64_t index = static_cast<int64_t>(k - mantissaStart) - (pointAt < k ? 1 : 0);
            leading = intPart - 1 - index;
            nonZero = true;
            break;
        }
    }
    if (nonZero && leading + exponent > 0) {
        value = negative ? -std::numeric_limits<double>::infinity()
                         : std::numeric_limits<double>::infinity();
        return Scan::overflow;
    }
    value = negative ? -0.0 : 0.0;
    return Scan::value;
}

} // namespace

bool fitsFloat(double value) noexcept
{
    // NaN and the infinities fail the comparison.
    return std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max());
}

int32_t readWhole(std::string_view text)
{
    bool negative = false;
    size_t i = skipSign(text, skipBlanks(text, 0), negative);
    // Past 2^31 the value only saturates, so stop growing there.
    constexpr int64_t limit = int64_t{1} << 32;
    int64_t magnitude = 0;
    while (i < text.size() && isDigit(text[i])) {
        if (magnitude < limit)
            magnitude = magnitude * 10 + (text[i] - '0');
        ++i;
    }
    const int64_t v = negative ? -magnitude : magnitude;
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

bool extractWhole(std::string_view text, int32_t& value)
{
    const size_t n = text.size();
    bool negative = false;
    size_t i = skipSign(text, skipBlanks(text, 0), negative);
    if (i >= n || !isDigit(text[i]))
        return false;
    // The magnitude may reach 2^31 for the most negative value.
    const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                   : static_cast<int64_t>(std::numeric_limits<int32_t>::max());
    int64_t magnitude = 0;
    bool overflow = false;
    for (; i < n && isDigit(text[i]); ++i) {
        if (!overflow) {
            magnitude = magnitude * 10 + (text[i] - '0');
            if (magnitude > limit)
                overflow = true;
        }
    }
    if (overflow)
        return false;
    value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return true;
}

double readDecimal(std::string_view text)
{
    size_t pos = 0;
    double value = 0;
    return scanNumber(text, pos, value) == Scan::none ? 0.0 : value;
}

float narrowToFloat(double value)
{
    constexpr double largest = std::numeric_limits<float>::max();
    if (std::isnan(value))
        return 0.0f;
    return static_cast<float>(std::clamp(value, -largest, largest));
}

float readDecimalFloat(std::string_view text) { return narrowToFloat(readDecimal(text)); }

double readDecimalOrSpecial(std::string_view text)
{
    size_t pos = 0;
    double value = 0;
    if (scanNumber(text, pos, value) != Scan::none)
        return value;
    // No digits: only a word after white space and one sign can be a number.
    bool negative = false;
    const size_t i = skipSign(text, skipBlanks(text, 0), negative);
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        return 0.0;
    double word = 0;
    const auto result = std::from_chars(text.data() + i, text.data() + text.size(), word,
                                        std::chars_format::general);
    if (result.ec != std::errc())
        word = 0.0;
    return negative ? -word : word;
}

bool extractFloat(std::string_view text, size_t& pos, float& value)
{
    size_t at = pos;
    double d = 0;
    if (scanNumber(text, at, d) != Scan::value || !fitsFloat(d))
        return false;
    value = static_cast<float>(d);
    pos = at;
    return true;
}

} // namespace tsylib
