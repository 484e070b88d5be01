// Windows-1252 as the C library's converter reads it: a judge that shares no
// table with ours.
#pragma once

#include <iconv.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tsytest {

// The byte as UTF-8; empty where Windows-1252 has no character.
inline std::string windows1252AsUtf8(unsigned char byte) {
    iconv_t cd = ::iconv_open("UTF-8", "CP1252");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    char in[1] = {static_cast<char>(byte)};
    char out[8];
    char* from = in;
    char* to = out;
    size_t inLeft = 1, outLeft = sizeof out;
    const size_t done = ::iconv(cd, &from, &inLeft, &to, &outLeft);
    ::iconv_close(cd);
    return done == static_cast<size_t>(-1) ? std::string() : std::string(out, to);
}

// The byte as UTF-8 and as its character; nothing where Windows-1252 has none.
inline std::pair<std::string, char32_t> windows1252Character(unsigned char byte) {
    const std::string utf8 = windows1252AsUtf8(byte);
    if (utf8.empty())
        return {};
    const auto u = [&](size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(utf8[i])); };
    const char32_t c = utf8.size() == 1   ? u(0)
                       : utf8.size() == 2 ? (u(0) & 0x1F) << 6 | (u(1) & 0x3F)
                                          : (u(0) & 0x0F) << 12 | (u(1) & 0x3F) << 6 | (u(2) & 0x3F);
    return {utf8, c};
}

} // namespace tsytest
