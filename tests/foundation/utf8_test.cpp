// Where a UTF-8 sequence stands and what it holds: the well-formed forms are
// characters, everything a Windows-1252 text would put there is not, and is
// read as its Windows-1252 character.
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
        {"\xE9t\xE9", utf8::Step::notUtf8, 1, U'\u00E9'}, // Windows-1252 "\u00E9t\u00E9"
        {"\x80", utf8::Step::notUtf8, 1, U'\u20AC'},      // a continuation byte alone
        {"\x9F", utf8::Step::notUtf8, 1, U'\u0178'},
        {"\x81", utf8::Step::notUtf8, 1, U'\u0081'},             // unassigned in Windows-1252
        {"\xC0\xAF", utf8::Step::notUtf8, 1, U'\u00C0'},         // overlong '/'
        {"\xE0\x80\xAF", utf8::Step::notUtf8, 1, U'\u00E0'},     // overlong '/'
        {"\xED\xA0\x80", utf8::Step::notUtf8, 1, U'\u00ED'},     // a surrogate
        {"\xF4\x90\x80\x80", utf8::Step::notUtf8, 1, U'\u00F4'}, // past U+10FFFF
        {"\xF5\x80\x80\x80", utf8::Step::notUtf8, 1, U'\u00F5'},
        {"\xE2\x82"
         "A",
         utf8::Step::notUtf8, 1, U'\u00E2'},         // cut by a letter
        {"\xE2\x82", utf8::Step::cut, 1, U'\u00E2'}, // cut by the end of the bytes
        {"\xF0", utf8::Step::cut, 1, U'\u00F0'},
        {"\xE0\x80", utf8::Step::notUtf8, 1, U'\u00E0'}, // no ending makes it well formed
    };
    for (const Case& c : cases) {
        const std::string bytes = c.bytes;
        SCOPED_TRACE(::testing::PrintToString(bytes));
        const utf8::Step s = utf8::step(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.length, c.length);
        EXPECT_EQ(s.value, c.value);
    }
}

// A text's characters by the rule, sequence by sequence, as UTF-8; a text
// in pieces reads the same wherever it is cut.
TEST(Utf8, TextsReadSequenceBySequence) {
    const struct {
        const char* name;
        std::string text;
        std::string shown;
    } cases[] = {
        {"ASCII", "plain (1)\t", "plain (1)\t"},
        {"UTF-8", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"Windows-1252", "\x80 \x93q\x94 \x99 caf\xE9",
         "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x84\xA2 caf\xC3\xA9"},
        {"mixed", "caf\xC3\xA9 caf\xE9", "caf\xC3\xA9 caf\xC3\xA9"},
        {"unassigned byte",
         "a\x8D"
         "b",
         "a\xC2\x8D"
         "b"},
        {"cut at the end", "ab\xE2\x82", "ab\xC3\xA2\xE2\x80\x9A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8::toUtf8(c.text), c.shown);
        for (size_t cut = 0; cut <= c.text.size(); ++cut) {
            utf8::PieceDecoder pieces;
            std::string shown = pieces.toUtf8(std::string_view(c.text).substr(0, cut), false);
            shown += pieces.toUtf8(std::string_view(c.text).substr(cut), true);
            EXPECT_EQ(shown, c.shown) << "cut after " << cut;
        }
    }
}
