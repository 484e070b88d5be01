#include "fonts/textlines.h"

#include <limits>

namespace tsylib::fontdetail {

bool readLine(std::istream& in, std::string& line)
{
    line.clear();
    std::streambuf* buf = in.rdbuf();
    if (!buf) {
        in.setstate(std::ios::eofbit);
        return false;
    }
    using traits = std::istream::traits_type;
    for (;;) {
        const traits::int_type c = buf->sbumpc();
        if (traits::eq_int_type(c, traits::eof())) {
            in.setstate(std::ios::eofbit);
            return false;
        }
        const char ch = traits::to_char_type(c);
        if (ch == '\n')
            return true;
        if (line.size() < maxLineChars)
            line.push_back(ch);
    }
}

bool readInt(const std::string& text, int32_t& value)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    while (i < n && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= n || text[i] < '0' || text[i] > '9')
        return false;
    // The magnitude may reach 2^31 for the most negative value.
    const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                   : static_cast<int64_t>(std::numeric_limits<int32_t>::max());
    int64_t magnitude = 0;
    bool overflow = false;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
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

} // namespace tsylib::fontdetail
