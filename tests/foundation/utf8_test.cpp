// Where a UTF-8 sequence stands and what it holds: the well-formed forms are
// characters, everything a Windows-1252 text would put there is not.
#include "foundation/utf8.h"

#include <gtest/gtest.h>

#include <string>

using namespace tsylib;

TEST(Utf8, StepsOverWellFormedSequencesOnly)
{
    struct Case {
        const char* bytes;
        utf8::Step::Kind kind;
        int length;
        char32_t value;
    };
    const Case cases[] = {
        {"A", utf8::Step::character, 1, U'A'},
        {"\xC3\xA9x", utf8::Step::character, 2, U'\u00E9'},
        {"\xE2\x82\xAC", utf8::Step::character, 3, U'\u20AC'},
        {"\xF0\x9F\x98\x80", utf8::Step::character, 4, U'\U0001F600'},
        {"\xF4\x8F\xBF\xBF", utf8::Step::character, 4, U'\U0010FFFF'},
        {"\xE9t\xE9", utf8::Step::notUtf8, 1, 0},           // Windows-1252 "été"
        {"\x80", utf8::Step::notUtf8, 1, 0},                // a continuation byte alone
        {"\xC0\xAF", utf8::Step::notUtf8, 1, 0},            // overlong '/'
        {"\xE0\x80\xAF", utf8::Step::notUtf8, 1, 0},        // overlong '/'
        {"\xED\xA0\x80", utf8::Step::notUtf8, 1, 0},        // a surrogate
        {"\xF4\x90\x80\x80", utf8::Step::notUtf8, 1, 0},    // past U+10FFFF
        {"\xF5\x80\x80\x80", utf8::Step::notUtf8, 1, 0},
        {"\xE2\x82" "A", utf8::Step::notUtf8, 1, 0},        // cut by a letter
        {"\xE2\x82", utf8::Step::cut, 1, 0},                // cut by the end of the bytes
        {"\xF0", utf8::Step::cut, 1, 0},
        {"\xE0\x80", utf8::Step::notUtf8, 1, 0},            // no ending makes it well formed
    };
    for (const Case& c : cases) {
        const std::string bytes = c.bytes;
        SCOPED_TRACE(::testing::PrintToString(bytes));
        const utf8::Step s = utf8::step(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        EXPECT_EQ(s.kind, c.kind);
        if (c.kind == utf8::Step::character) {
            EXPECT_EQ(s.length, c.length);
            EXPECT_EQ(s.value, c.value);
        }
    }
}

TEST(Utf8, TextBeyondAsciiIsWellFormedThroughout)
{
    const struct {
        const char* text;
        bool beyond;
    } cases[] = {
        {"", false},
        {"plain (ASCII)", false},
        {"caf\xC3\xA9", true},
        {"caf\xE9", false},                // Windows-1252
        {"caf\xC3\xA9 \xE9", false},       // one byte that is no UTF-8 spoils it
        {"\xD0\x9F\xD1\x80", true},
        {"ab\xE2\x82", false},             // cut at the end
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8::beyondAscii(c.text), c.beyond) << ::testing::PrintToString(std::string(c.text));
}
