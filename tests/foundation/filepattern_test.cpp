#include "foundation/filepattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tsylib;

namespace {

// The plain recursive reading of the pattern rules, kept only as the yardstick
// for small inputs.
bool referenceMatch(const char* name, const char* pattern) {
    if (!*name && !*pattern)
        return true;
    if (!*name || !*pattern)
        return false;
    if (*pattern == '*') {
        for (const char* rest = name + 1;; ++rest) {
            if (referenceMatch(rest, pattern + 1))
                return true;
            if (!*rest)
                return false;
        }
    }
    if (*pattern == '?' || *pattern == *name)
        return referenceMatch(name + 1, pattern + 1);
    return false;
}

// Every text of length 0..maxLen over the given characters.
std::vector<std::string> allTexts(const std::string& alphabet, size_t maxLen) {
    std::vector<std::string> out{""};
    size_t from = 0;
    for (size_t len = 1; len <= maxLen; ++len) {
        const size_t to = out.size();
        for (size_t i = from; i < to; ++i)
            for (char c : alphabet)
                out.push_back(out[i] + c);
        from = to;
    }
    return out;
}

} // namespace

TEST(WildcardMatch, Table) {
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    };
    const std::vector<Case> cases = {
        {"A.TXT", "*", true},
        {"", "*", false},
        {"A.TXT", "*.TXT", true},
        {".TXT", "*.TXT", false}, // '*' needs at least one character
        {"A", "A*", false},
        {"AB", "A*", true},
        {"A", "?", true},
        {"", "?", false},
        {"AB", "?", false},
        {"", "", true},
        {"A", "", false},
        {"abc", "ABC", false},
        {"abc", "abc", true},
        {"abc", "a?c", true},
        {"abc", "**", true},
        {"ab", "**", true},
        {"a", "**", false}, // each '*' takes one character at least
        {"a.b.c", "*.*", true},
        {"a.b.", "*.*", true},
        {"ab.", "*.*", false},
        {"xaybz", "*a*b*", true},
        {"aab", "*a*b", false}, // the first '*' and the second take one each, leaving "ab" for "a*b"
        {"xaab", "*a*b", true},
        {"a*b", "a*b", true},
        {"abcabd", "*abd", true},
        {"abcabc", "*abd", false},
        {"\xe9t\xe9", "?t?", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wildcardMatch(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
        EXPECT_EQ(referenceMatch(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
    }
}

TEST(WildcardMatch, AgreesWithTheRecursiveRuleOnAllSmallInputs) {
    const auto names = allTexts("ab", 5);
    const auto patterns = allTexts("ab*?", 4);
    for (const auto& p : patterns)
        for (const auto& n : names)
            ASSERT_EQ(wildcardMatch(n.c_str(), p.c_str()), referenceMatch(n.c_str(), p.c_str()))
                << n << " ~ " << p;
}

TEST(WildcardMatch, ManyStarsAgainstALongName) {
    // Backtracking over every split would not finish on these.
    const std::string longName(4000, 'a');
    std::string pattern;
    for (int i = 0; i < 40; ++i)
        pattern += "*a";
    EXPECT_FALSE(wildcardMatch(longName.c_str(), (pattern + "b").c_str()));
    EXPECT_TRUE(wildcardMatch(longName.c_str(), pattern.c_str()));
    EXPECT_FALSE(wildcardMatch((longName + "c").c_str(), (pattern + "*b").c_str()));
}

TEST(WildcardMatch, NullReadsAsEmpty) {
    EXPECT_TRUE(wildcardMatch(nullptr, ""));
    EXPECT_TRUE(wildcardMatch("", nullptr));
    EXPECT_FALSE(wildcardMatch(nullptr, "*"));
}

TEST(MatchFilePatterns, Table) {
    struct Case {
        const char* name;
        const char* patterns;
        const char* separator;
        bool match;
    };
    const std::vector<Case> cases = {
        {"readme.Txt", "*.txt,*.bat", ",", true},
        {"RUN.bat", "*.txt,*.bat", ",", true},
        {"notes.doc", "*.txt,*.bat", ",", false},
        {"a.ini", "*.txt , *.ini", ",", true},
        {"a.txt", "  *.txt  ", ",", true},
        {"a.txt", "\t*.txt", ",", false}, // only blanks are trimmed
        {"a.txt", "*.doc,,", ",", false},
        {"a.txt", ",", ",", false},
        {"a.txt", "", ",", false},
        {"", "", ",", true},        // an empty piece matches only the empty name
        {"", "*.txt,", ",", true},
        {"", "*.txt", ",", false},
        {"x.txt", "*.bat;*.txt", ";", true},
        {"x.txt", "*.bat<>*.txt", "<>", true},
        {"x.txt", "*.bat,*.txt", "", false}, // no separator: one pattern
        {"ab", "A*", ",", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchFilePatterns(c.name, c.patterns, c.separator), c.match)
            << c.name << " ~ [" << c.patterns << "] / " << c.separator;
}

TEST(HasWildcards, Table) {
    struct Case {
        const char* path;
        bool wild;
    };
    const std::vector<Case> cases = {
        {"*.txt", true},
        {"dir/a?.txt", true},
        {"d*r/a.txt", false},
        {"d?r/", false},
        {"plain.txt", false},
        {"", false},
        {"C:*.txt", true},   // ':' is an ordinary character here
        {"a\\*\\b", true},   // so is '\'
        {"/a*/b/c", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hasWildcards(c.path), c.wild) << c.path;
}
