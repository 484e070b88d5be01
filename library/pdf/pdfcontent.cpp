#include "pdf/pdfcontent.h"

#include "pdf/pdfobject.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <ostream>

namespace tsylib {

namespace {

constexpr double largestOperand = std::numeric_limits<int32_t>::max();
constexpr double smallestOperand = std::numeric_limits<int32_t>::min();

// Values beyond the 32-bit range as the range's bound; true when it wrote one.
bool appendBound(std::string& out, double value)
{
    if (value > largestOperand) {
        appendInteger(out, std::numeric_limits<int32_t>::max());
        return true;
    }
    if (value < smallestOperand) {
        appendInteger(out, std::numeric_limits<int32_t>::min());
        return true;
    }
    return false;
}

} // namespace

void appendInteger(std::string& out, int64_t value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

std::string integerText(int64_t value)
{
    std::string text;
    appendInteger(text, value);
    return text;
}

void appendObjectReal(std::string& out, float value)
{
    if (std::isnan(value)) {
        out += '0';
        return;
    }
    // Whole floats from 2^31 on (infinities too) would come out as integers
    // beyond the range.
    if (appendBound(out, value))
        return;
    // Whole numbers (page sizes, most coordinates) come out as integers
    // whatever the rounding step does to them.
    if (value == std::trunc(value)) {
        appendInteger(out, static_cast<int64_t>(value));
        return;
    }
    float v = value;
    // Half away from zero at the fourth decimal; negative zero counts as zero.
    if (v >= 0)
        v = static_cast<float>(static_cast<double>(v) + 0.00005);
    else
        v = static_cast<float>(static_cast<double>(v) - 0.00005);

    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, static_cast<double>(v), std::chars_format::fixed, 6);
    std::string_view s(text, static_cast<size_t>(result.ptr - text));
    const auto point = s.find('.');
    if (point != std::string_view::npos) {
        if (s.size() > point + 5)
            s = s.substr(0, point + 5);
        while (!s.empty() && s.back() == '0')
            s.remove_suffix(1);
        if (!s.empty() && s.back() == '.')
            s.remove_suffix(1);
    }
    // A tiny negative value rounds to zero, which has no sign.
    if (s == "-0")
        s = "0";
    out += s;
}

void appendReal(std::string& out, float value)
{
    appendObjectReal(out, value);
}

bool writtenAsZero(float value)
{
    std::string text;
    appendReal(text, value);
    return text == "0";
}

void appendNumber(std::string& out, double value)
{
    if (std::isnan(value) || std::fabs(value) < 0.0001) {
        out += '0';
        return;
    }
    if (appendBound(out, value))
        return;
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    std::string_view written(text, static_cast<size_t>(result.ptr - text));
    if (written.find('e') != std::string_view::npos) {
        result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 0);
        written = std::string_view(text, static_cast<size_t>(result.ptr - text));
    }
    out += written;
}

void appendName(std::string& out, std::string_view name)
{
    PdfName::formatName(out, name);
}

void appendLiteral(std::string& out, std::string_view text)
{
    out += '(';
    PdfString::appendEscaped(out, text);
    out += ')';
}

PdfContent& PdfContent::real(float value)
{
    appendReal(text_, value);
    text_ += ' ';
    return *this;
}

PdfContent& PdfContent::number(double value)
{
    appendNumber(text_, value);
    text_ += ' ';
    return *this;
}

PdfContent& PdfContent::integer(int64_t value)
{
    if (!appendBound(text_, static_cast<double>(value)))
        appendInteger(text_, value);
    text_ += ' ';
    return *this;
}

PdfContent& PdfContent::name(std::string_view value)
{
    appendName(text_, value);
    text_ += ' ';
    return *this;
}

PdfContent& PdfContent::literal(std::string_view value)
{
    appendLiteral(text_, value);
    text_ += ' ';
    return *this;
}

PdfContent& PdfContent::op(std::string_view name)
{
    text_ += name;
    text_ += '\n';
    return *this;
}

PdfContent& PdfContent::raw(std::string_view text)
{
    text_ += text;
    return *this;
}

void PdfContent::writeTo(std::ostream& out)
{
    out.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
}

} // namespace tsylib
