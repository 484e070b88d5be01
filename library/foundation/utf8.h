// UTF-8 as the text of a Linux desktop writes it: where one well-formed
// sequence stands, and which character it holds. A sequence is well formed
// in the strict sense (no overlong form, no surrogate, nothing past
// U+10FFFF), so bytes of another 8-bit text such as Windows-1252 are only
// taken for UTF-8 where they could not be anything else in practice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tsylib::utf8 {

struct Step {
    enum Kind : uint8_t {
        character,  // `length` bytes hold `value`
        notUtf8,    // the first byte begins no sequence here: take it alone
        cut,        // the bytes end inside what could still become a sequence
    };
    Kind kind = notUtf8;
    uint8_t length = 1;
    char32_t value = 0;
};

// The sequence at the start of `bytes`, which must not be empty. An ASCII
// byte is a character of length 1.
Step step(const unsigned char* bytes, std::size_t available);

// The character a byte that is no UTF-8 stands for: its Windows-1252
// character, and for the five bytes Windows-1252 leaves unassigned the C1
// control of that value, which no font draws.
char32_t windows1252(unsigned char byte);

// Whether the text is well-formed UTF-8 throughout and holds at least one
// character beyond ASCII: the texts that mean something else when their
// bytes are taken one by one.
bool beyondAscii(std::string_view text);

// The text without the byte-order mark that Windows editors put at the start
// of a UTF-8 file.
std::string_view withoutByteOrderMark(std::string_view text);

} // namespace tsylib::utf8
