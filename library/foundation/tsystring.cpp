#include "foundation/tsystring.h"

#include <array>

namespace tsylib {

namespace {

inline unsigned char asciiUpper(unsigned char c) noexcept {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

inline unsigned char asciiLower(unsigned char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Byte-wise comparison of the upper-cased forms, without building them.
bool ciLess(const std::string& a, const std::string& b) noexcept {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = asciiUpper(static_cast<unsigned char>(a[i]));
        const unsigned char y = asciiUpper(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

} // namespace

std::string TSYString::toUpper() const {
    std::string r(*this);
    for (char& c : r)
        c = static_cast<char>(asciiUpper(static_cast<unsigned char>(c)));
    return r;
}

std::string TSYString::toLower() const {
    std::string r(*this);
    for (char& c : r)
        c = static_cast<char>(asciiLower(static_cast<unsigned char>(c)));
    return r;
}

TSYString TSYString::stripLeading(char c) const {
    size_type i = 0;
    while (i < size() && (*this)[i] == c)
        ++i;
    return TSYString(substr(i));
}

TSYString TSYString::stripTrailing(char c) const {
    size_type n = size();
    while (n > 0 && (*this)[n - 1] == c)
        --n;
    return TSYString(substr(0, n));
}

TSYString TSYString::strip(char c) const {
    return stripLeading(c).stripTrailing(c);
}

bool operator<(const TSYCIString& a, const TSYCIString& b) noexcept {
    return ciLess(a, b);
}

bool TSYStringCILess::operator()(const std::string& a, const std::string& b) const noexcept {
    return ciLess(a, b);
}

namespace {

// First position at or after `from` holding `ch`. Calls must come with `from`
// never decreasing; the last answer is reused while it still lies ahead, so a
// long line with many tokens is scanned once.
class NextOf {
public:
    NextOf(const std::string& line, char ch) : line_(line), ch_(ch) {}

    size_t at(size_t from) {
        if (!valid_ || (pos_ != std::string::npos && pos_ < from)) {
            pos_ = line_.find(ch_, from);
            valid_ = true;
        }
        return pos_;
    }

private:
    const std::string& line_;
    char ch_;
    size_t pos_ = std::string::npos;
    bool valid_ = false;
};

} // namespace

TSYLineParse::TSYLineParse(std::string line, std::string delimiters, bool keepEmpty) {
    constexpr size_t npos = std::string::npos;
    std::array<bool, 256> isDelim{};
    for (char c : delimiters)
        isDelim[static_cast<unsigned char>(c)] = true;

    const size_t n = line.size();
    auto delimAt = [&](size_t i) { return isDelim[static_cast<unsigned char>(line[i])]; };
    auto firstDelim = [&](size_t from) {
        for (size_t i = from; i < n; ++i)
            if (delimAt(i))
                return i;
        return npos;
    };
    auto firstNonDelim = [&](size_t from) {
        for (size_t i = from; i < n; ++i)
            if (!delimAt(i))
                return i;
        return npos;
    };

    NextOf nextDouble(line, '"');
    NextOf nextSingle(line, '\'');

    size_t p = keepEmpty ? 0 : firstNonDelim(0);
    while (p != npos && p < n) {
        size_t d = firstDelim(p);

        const size_t dq = nextDouble.at(p);
        const size_t sq = nextSingle.at(p);
        char quote = '"';
        size_t q = dq;
        if (sq != npos && (dq == npos || sq < dq)) {
            quote = '\'';
            q = sq;
        }

        const bool quoted = q != npos && (d == npos || d > q);
        if (quoted) {
            size_t c = line.find(quote, q + 1);
            while (c != npos && line[c - 1] == '\\')
                c = line.find(quote, c + 1);
            if (c == npos)
                throw EStringError("unterminated string found in \"" + line + "\"");
            d = firstDelim(c);
        }
        if (d == npos)
            d = n;

        std::string token;
        if (!quoted) {
            token.assign(line, p, d - p);
        } else {
            token.reserve(d - p);
            for (size_t i = p; i < d; ++i) {
                const char ch = line[i];
                if (ch == '\\' && i + 1 < n && line[i + 1] == quote)
                    continue;
                // A backslash escapes only inside the token: the delimiter
                // in front of it (a backslash, say) is none of its text.
                if (ch == quote && (i == p || line[i - 1] != '\\'))
                    continue;
                token.push_back(ch);
            }
        }
        tokens.push_back(std::move(token));

        if (keepEmpty)
            p = d < n ? d + 1 : npos;
        else
            p = d < n ? firstNonDelim(d + 1) : npos;
    }
}

} // namespace tsylib
