#include "foundation/tsystring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

using namespace tsylib;

// Counts heap allocations so a test can show that key comparison makes none.
namespace {
std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t n) {
    ++g_allocations;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
// g++ sees the malloc inside the replaced new and takes free here for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

using Tokens = std::vector<std::string>;

Tokens tokensOf(const TSYLineParse& lp) {
    return Tokens(lp.tokens.begin(), lp.tokens.end());
}

struct TokenCase {
    const char* name;
    std::string line;
    std::string delimiters;
    bool keepEmpty;
    Tokens expected;
};

const std::string kDefault = TSYLineParse::defaultDelimiters;

TEST(TSYLineParse, SplitsAsTable) {
    const std::vector<TokenCase> cases = {
        {"commas and blanks", "a,b,,c", kDefault, false, {"a", "b", "c"}},
        {"empty line", "", kDefault, false, {}},
        {"delimiters only", " ,, , ", kDefault, false, {}},
        {"tab cr lf are delimiters", "a\tb\r\nc", kDefault, false, {"a", "b", "c"}},
        {"leading and trailing delimiters", "  x  ", kDefault, false, {"x"}},
        {"keep empty middle", "left||right", "|", true, {"left", "", "right"}},
        {"keep empty leading", "|x", "|", true, {"", "x"}},
        {"keep empty no token after last delimiter", "x|", "|", true, {"x"}},
        {"keep empty lone delimiter", "|", "|", true, {""}},
        {"keep empty empty line", "", "|", true, {}},
        {"keep empty three-part field", "|mid|", "|", true, {"", "mid"}},
        {"keep empty two blanks default set", "a  b", kDefault, true, {"a", "", "b"}},
        {"empty delimiter set", "a b,c", "", false, {"a b,c"}},
        {"empty delimiter set keep empty", "a b", "", true, {"a b"}},
        {"single quotes protect blanks", "say 'hello world' now", kDefault, false,
         {"say", "hello world", "now"}},
        {"double quotes protect blanks", "say \"hello world\" now", kDefault, false,
         {"say", "hello world", "now"}},
        {"quotes inside token vanish", "a'b c'd", kDefault, false, {"ab cd"}},
        {"quotes inside token vanish double", "a\"b c\"d", kDefault, false, {"ab cd"}},
        {"key equals quoted value", "x='a b'", kDefault, false, {"x=a b"}},
        {"key equals quoted value double", "x=\"a b\"", kDefault, false, {"x=a b"}},
        {"single-quoted keeps double quotes", "'say \"hi\" there'", kDefault, false,
         {"say \"hi\" there"}},
        {"double-quoted keeps single quote", "\"it's\"", kDefault, false, {"it's"}},
        {"escaped double quote inside double quotes", "\"a \\\" b\" c", kDefault, false,
         {"a \" b", "c"}},
        {"other backslash stays", "\"a\\nb\"", kDefault, false, {"a\\nb"}},
        {"backslash last character of line stays", "ab\\", kDefault, false, {"ab\\"}},
        {"backslash before last char in quoted token stays", "'a\\' x'", kDefault, false,
         {"a' x"}},
        {"quote at position zero dropped", "\"abc\"", kDefault, false, {"abc"}},
        {"quote after first delimiter belongs to later token", "ab c\"d e\"", kDefault, false,
         {"ab", "cd e"}},
        {"single quote before double chooses single", "a'b\"c d'", kDefault, false,
         {"ab\"c d"}},
        {"escaped opening quote still quotes", "\\'a b'", kDefault, false, {"'a b"}},
        {"only first quoted stretch protects", "'a b'c d", kDefault, false, {"a bc", "d"}},
        {"quote that is a delimiter splits", "a\"b", "\"", false, {"a", "b"}},
        {"adjacent quoted tokens", "'a' 'b'", kDefault, false, {"a", "b"}},
        {"empty quoted token", "'' x", kDefault, false, {"", "x"}},
        {"pipe with blanks inside parts", "a b|c", "|", true, {"a b", "c"}},
        {"high bytes kept", "\xE9t\xE9 \xFF", kDefault, false, {"\xE9t\xE9", "\xFF"}},
        {"semicolon and line ends", "a;b\r\n", ";\r\n", false, {"a", "b"}},
        {"quoted stretch keeps pipe", "'a|b'|c", "|", true, {"a|b", "c"}},
        // A backslash that is a delimiter belongs to no token, so it escapes
        // nothing: the next token's opening quote is dropped like any other.
        {"backslash delimiter before a quote", "\"a\"\\\"b\"", "\\", false, {"a", "b"}},
    };
    for (const auto& c : cases) {
        TSYLineParse lp(c.line, c.delimiters, c.keepEmpty);
        EXPECT_EQ(tokensOf(lp), c.expected) << c.name;
    }
}

TEST(TSYLineParse, DefaultArgumentsAreTheDefaultSet) {
    TSYLineParse lp("a b,c\td\ne\rf");
    EXPECT_EQ(tokensOf(lp), (Tokens{"a", "b", "c", "d", "e", "f"}));
}

TEST(TSYLineParse, UnterminatedQuoteThrows) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"never closed", "abc \"def"},
        {"second quoted stretch holds a delimiter", "'a'b'c d'"},
        {"escaped closing quote", "'abc\\'"},
        {"lone quote", "'"},
        {"closed token then open one", "ok 'fine' \"broken"},
    };
    for (const auto& [name, line] : cases) {
        try {
            TSYLineParse lp(line);
            ADD_FAILURE() << name << ": no exception, " << lp.tokens.size() << " tokens";
        } catch (const EStringError& e) {
            EXPECT_EQ(e.code, 2600) << name;
            EXPECT_EQ(e.message, "unterminated string found in \"" + line + "\"") << name;
        }
    }
}

TEST(TSYLineParse, IsAPlainValue) {
    std::vector<TSYLineParse> lines;
    lines.emplace_back("C 32 ; WX 600 ; N space", " ;");
    lines.push_back(lines.front());
    lines.front().tokens.clear();
    EXPECT_EQ(tokensOf(lines.back()), (Tokens{"C", "32", "WX", "600", "N", "space"}));
}

TEST(TSYLineParse, LongLineManyTokensStaysLinear) {
    // Tens of thousands of tokens with one quoted token at the very end: a search
    // that rescans the line for quotes per token would take seconds here.
    std::string line;
    for (int i = 0; i < 50000; ++i)
        line += "tok ";
    line += "'last one'";
    TSYLineParse lp(line);
    ASSERT_FALSE(lp.tokens.empty());
    EXPECT_EQ(lp.tokens.front(), "tok");
    EXPECT_EQ(lp.tokens.back(), "last one");
}

TEST(TSYString, CaseMapping) {
    const TSYString s("aZ_9");
    EXPECT_EQ(s.toUpper(), "AZ_9");
    EXPECT_EQ(s.toLower(), "az_9");

    std::string all;
    for (int c = 0; c < 256; ++c)
        all.push_back(static_cast<char>(c));
    const std::string up = TSYString(all).toUpper();
    const std::string low = TSYString(all).toLower();
    ASSERT_EQ(up.size(), 256u);
    ASSERT_EQ(low.size(), 256u);
    for (int c = 0; c < 256; ++c) {
        const auto u = static_cast<unsigned char>(up[c]);
        const auto l = static_cast<unsigned char>(low[c]);
        EXPECT_EQ(u, (c >= 'a' && c <= 'z') ? c - 32 : c) << c;
        EXPECT_EQ(l, (c >= 'A' && c <= 'Z') ? c + 32 : c) << c;
    }
}

TEST(TSYString, Strip) {
    struct Case {
        const char* name;
        std::string in;
        char c;
        std::string leading, trailing, both;
    };
    const std::vector<Case> cases = {
        {"blanks around", "  a b  ", ' ', "a b  ", "  a b", "a b"},
        {"only the given char", "\t a \t", ' ', "\t a \t", "\t a \t", "\t a \t"},
        {"all zeros", "000", '0', "", "", ""},
        {"empty", "", ' ', "", "", ""},
        {"inner run stays", "xxaxxbxx", 'x', "axxbxx", "xxaxxb", "axxb"},
        {"nul byte", std::string("\0a\0", 3), '\0', std::string("a\0", 2), std::string("\0a", 2), "a"},
    };
    for (const auto& c : cases) {
        const TSYString s(c.in);
        EXPECT_EQ(s.stripLeading(c.c), c.leading) << c.name;
        EXPECT_EQ(s.stripTrailing(c.c), c.trailing) << c.name;
        EXPECT_EQ(s.strip(c.c), c.both) << c.name;
        EXPECT_EQ(s, c.in) << c.name << ": the original changed";
    }
}

TEST(TSYString, ComparesCaseSensitively) {
    std::map<TSYString, int> m;
    m[TSYString("Font")] = 1;
    m[TSYString("FONT")] = 2;
    EXPECT_EQ(m.size(), 2u);
    EXPECT_TRUE(TSYString("B") < TSYString("a"));
}

TEST(TSYCIString, OrderTable) {
    struct Case {
        const char* a;
        const char* b;
        int order; // -1: a before b, 0: same key, 1: a after b
    };
    const std::vector<Case> cases = {
        {"Font", "FONT", 0},
        {"font", "FONT", 0},
        {"_x", "Zulu", 1},
        {"_common", "zoom", 1},
        {"abc", "ABCD", -1},
        {"a", "_", -1},
        {"[", "z", 1},
        {"`", "Z", 1},
        {"", "a", -1},
        {"", "", 0},
        {"\x80", "~", 1},
        {"\xE9", "\xC9", 1}, // no accented letters fold
        {"a1", "A2", -1},
    };
    for (const auto& c : cases) {
        const TSYCIString a(c.a), b(c.b);
        EXPECT_EQ(a < b, c.order < 0) << c.a << " vs " << c.b;
        EXPECT_EQ(b < a, c.order > 0) << c.a << " vs " << c.b;
        EXPECT_EQ(a > b, c.order > 0) << c.a << " vs " << c.b;
        EXPECT_EQ(a <= b, c.order <= 0) << c.a << " vs " << c.b;
        EXPECT_EQ(a >= b, c.order >= 0) << c.a << " vs " << c.b;
        const TSYStringCILess less;
        EXPECT_EQ(less(c.a, c.b), c.order < 0) << c.a << " vs " << c.b;
        EXPECT_EQ(less(c.b, c.a), c.order > 0) << c.a << " vs " << c.b;
    }
}

TEST(TSYCIString, ComparisonDoesNotAllocate) {
    // Longer than any small-string buffer, so an upper-cased copy would allocate.
    const TSYCIString a("a rather long parameter name, mixed Case");
    const TSYCIString b("A RATHER LONG PARAMETER NAME, MIXED CASE!");
    const std::string c = "a rather long parameter name, MIXED case";
    const TSYStringCILess less;
    const long before = g_allocations.load();
    const bool r1 = a < b, r2 = b < a, r3 = less(c, b), r4 = less(b, c);
    const long after = g_allocations.load();
    EXPECT_EQ(after, before);
    EXPECT_TRUE(r1);
    EXPECT_FALSE(r2);
    EXPECT_TRUE(r3);
    EXPECT_FALSE(r4);
}

TEST(TSYCIString, MapKeyKeepsFirstSpelling) {
    std::map<TSYCIString, std::string> m;
    m["Font"] = "A";
    m["FONT"] = "B";
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(static_cast<const std::string&>(m.begin()->first), "Font");
    EXPECT_EQ(m.begin()->second, "B");
    EXPECT_EQ(m.count("font"), 1u);

    m["zoom"] = "z";
    m["_common"] = "c";
    std::vector<std::string> order;
    for (const auto& kv : m)
        order.push_back(kv.first);
    EXPECT_EQ(order, (std::vector<std::string>{"Font", "zoom", "_common"}));
}

TEST(TSYCIString, ValuesMayBeCIStringsToo) {
    std::map<TSYCIString, TSYCIString> m;
    m["Key"] = TSYCIString("Value");
    EXPECT_EQ(static_cast<const std::string&>(m["KEY"]), "Value");
}

TEST(TSYStringCILess, OrdersStandardStringSets) {
    std::set<std::string, TSYStringCILess> s{"beta", "Alpha", "ALPHA", "_x", "Gamma"};
    EXPECT_EQ(std::vector<std::string>(s.begin(), s.end()),
              (std::vector<std::string>{"Alpha", "beta", "Gamma", "_x"}));
}

} // namespace

namespace {

TEST(TSYString, CopyAndMoveAssignment) {
    TSYString a("one");
    TSYString b;
    b = a;
    EXPECT_EQ(b, "one");
    b = TSYString("two");
    EXPECT_EQ(b, "two");
    TSYCIString c("Key");
    TSYCIString d;
    d = c;
    EXPECT_EQ(static_cast<const std::string&>(d), "Key");
    d = TSYCIString("Other");
    EXPECT_EQ(static_cast<const std::string&>(d), "Other");
    d = std::string("plain");
    EXPECT_EQ(static_cast<const std::string&>(d), "plain");
}

} // namespace
