#include "converter/extrastext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "foundation/exception.h"
#include "foundation/tsystring.h"
#include "pdf/pdfobject.h"

namespace tsylib::extras {

namespace {

bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

double readReal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isCSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const size_t start = i;
    size_t digits = 0;
    while (i < text.size() && isDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return 0.0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j]))
                ++j;
            i = j;
        }
    }
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data() + start, text.data() + i, value,
                                           std::chars_format::general);
    (void)end;
    if (ec == std::errc::result_out_of_range) {
        // Too large gives infinity and too small zero, as strtod does.
        const std::string_view number = text.substr(start, i - start);
        const auto e = number.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && number.find('-', e) != std::string_view::npos;
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc()) {
        value = 0.0;
    }
    return negative ? -value : value;
}

float toFloat(double value) {
    constexpr double largest = std::numeric_limits<float>::max();
    if (std::isnan(value))
        return 0.0f;
    return static_cast<float>(std::clamp(value, -largest, largest));
}

int32_t readWhole(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isCSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr int64_t limit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    int64_t value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i)
        value = std::min(limit, value * 10 + (text[i] - '0'));
    if (negative)
        value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

std::deque<std::string> splitPlain(const std::string& text, const std::string& delimiters) {
    std::deque<std::string> pieces;
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t end = text.find_first_of(delimiters, begin);
        if (end == std::string::npos)
            end = text.size();
        if (end > begin)
            pieces.emplace_back(text, begin, end - begin);
        begin = end + 1;
    }
    return pieces;
}

std::deque<std::string> splitList(const std::string& text, const std::string& delimiters) {
    try {
        return TSYLineParse(text, delimiters, false).tokens;
    } catch (const EStringError&) {
        return splitPlain(text, delimiters);
    }
}

std::string literalString(const std::string& text) {
    PdfWriteBuffer buffer;
    PdfString(text).format(buffer);
    return std::move(buffer.text);
}

std::string nameText(const std::string& name) {
    std::string text;
    PdfName::formatName(text, name);
    return text;
}

std::string realText(float value) { return PdfFloat::toText(value); }

void mediaBoxCorner(const PdfDict& page, float& right, float& top) {
    PdfObject* value = page.get("MediaBox");
    if (!value)
        throw Exception("Can't find MediaBox object");
    auto* box = dynamic_cast<PdfArray*>(value);
    if (!box)
        throw Exception("Expecting MediaBox object as an array");
    auto number = [&](size_t index, float& out) {
        PdfObject* element = box->size() > index ? box->at(index) : nullptr;
        if (auto* real = dynamic_cast<PdfFloat*>(element))
            out = real->value;
        else if (auto* whole = dynamic_cast<PdfNumber*>(element))
            out = static_cast<float>(whole->value);
        else
            throw Exception("Expecting MediaBox object as an array of four numbers");
    };
    number(2, right);
    number(3, top);
}

} // namespace tsylib::extras
