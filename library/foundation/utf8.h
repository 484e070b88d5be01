// The characters of a user's text, by the one rule for every text the
// programs read (files, names, values, strings through the C interface):
// each well-formed UTF-8 sequence is its character, and every other byte is
// its Windows-1252 character. A sequence is well formed in the strict sense
// (no overlong form, no surrogate, nothing past U+10FFFF), so bytes of a
// Windows-1252 text are only taken for UTF-8 where they could not be
// anything else in practice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tsylib::utf8 {

struct Step {
    enum Kind : uint8_t {
        character, // `length` bytes hold `value`
        notUtf8,   // the first byte begins no sequence here: it is taken
                   // alone, `value` being its Windows-1252 character
        cut,       // the bytes end inside what could still become a
                   // sequence; `value` is the first byte's as for notUtf8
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

// The characters of a whole text by the rule, each passed to `f` in order.
template <class F>
void forEachCharacter(std::string_view text, F&& f) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const Step s = step(bytes + i, text.size() - i);
        f(s.value);
        i += s.length;
    }
}

// The text by the rule, as UTF-8: what a UTF-8 display shows for it.
std::string toUtf8(std::string_view text);

// Appends a character as UTF-8.
void append(std::string& out, char32_t c);

// A text that arrives in pieces (a program's output), by the rule, as
// UTF-8: a sequence cut by the end of one piece is completed by the next.
class PieceDecoder {
public:
    // With `last` nothing follows: a cut sequence's bytes are taken one by one.
    std::string toUtf8(std::string_view piece, bool last);
    void reset() { carried.clear(); }

private:
    std::string carried;
};

// The text without the byte-order mark that Windows editors put at the start
// of a UTF-8 file.
std::string_view withoutByteOrderMark(std::string_view text);

} // namespace tsylib::utf8
