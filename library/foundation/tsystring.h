// Byte strings with copy-returning helpers, the case-insensitive key string used by
// every settings map, and the line tokenizer.
#pragma once

#include "foundation/exception.h"

#include <deque>
#include <string>

namespace tsylib {

// A std::string with helpers that return changed copies. Comparison stays the
// standard, case-sensitive one. Text is 8-bit bytes; only a-z/A-Z count as letters.
class TSYString : public virtual std::string {
public:
    TSYString() = default;
    TSYString(const std::string& s) : std::string(s) {}
    TSYString(std::string&& s) noexcept : std::string(std::move(s)) {}
    TSYString(const char* s) : std::string(s) {}
    TSYString(const char* s, size_type n) : std::string(s, n) {}
    TSYString(const TSYString&) = default;
    TSYString(TSYString&&) = default;
    TSYString& operator=(const TSYString&) = default;
    // Written out: a defaulted move through the virtual base may move it twice.
    TSYString& operator=(TSYString&& o) noexcept {
        std::string::operator=(std::move(static_cast<std::string&>(o)));
        return *this;
    }
    ~TSYString() = default;

    // Copies with every a-z mapped to A-Z (or the reverse); other bytes unchanged.
    std::string toUpper() const;
    std::string toLower() const;
    // Copies without the run of bytes equal to c at the start, the end, or both.
    TSYString stripLeading(char c) const;
    TSYString stripTrailing(char c) const;
    TSYString strip(char c) const;
};

// A TSYString ordered by its ASCII upper-cased bytes: keys differing only in the
// case of a-z are one key. The key keeps the spelling it was built with.
class TSYCIString : public TSYString {
public:
    TSYCIString() = default;
    TSYCIString(const std::string& s) : std::string(s) {}
    TSYCIString(std::string&& s) noexcept : std::string(std::move(s)) {}
    TSYCIString(const char* s) : std::string(s) {}
    TSYCIString(const char* s, size_type n) : std::string(s, n) {}
    TSYCIString(const TSYCIString&) = default;
    TSYCIString(TSYCIString&&) = default;
    TSYCIString& operator=(const TSYCIString&) = default;
    TSYCIString& operator=(TSYCIString&& o) noexcept {
        std::string::operator=(std::move(static_cast<std::string&>(o)));
        return *this;
    }
    ~TSYCIString() = default;

    friend bool operator<(const TSYCIString& a, const TSYCIString& b) noexcept;
    friend bool operator>(const TSYCIString& a, const TSYCIString& b) noexcept { return b < a; }
    friend bool operator<=(const TSYCIString& a, const TSYCIString& b) noexcept { return !(b < a); }
    friend bool operator>=(const TSYCIString& a, const TSYCIString& b) noexcept { return !(a < b); }
};

// The same case-insensitive order for plain std::string keys.
struct TSYStringCILess {
    bool operator()(const std::string& a, const std::string& b) const noexcept;
};

// Splits one line into tokens at any character of `delimiters`. A token whose first
// quote (double or single, whichever comes first) stands before its first delimiter
// is quoted: delimiters up to the matching closing quote do not end it, unescaped
// quotes of that kind vanish, and a backslash before that quote makes it literal.
// A quote that never closes throws EStringError.
class TSYLineParse {
public:
    static constexpr const char* defaultDelimiters = " ,\t\n\r";

    std::deque<std::string> tokens;

    explicit TSYLineParse(std::string line, std::string delimiters = defaultDelimiters,
                          bool keepEmpty = false);
};

} // namespace tsylib
