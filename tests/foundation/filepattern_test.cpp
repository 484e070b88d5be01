#include "foundation/filepattern.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tsylib;
namespace fs = std::filesystem;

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

namespace {

// Links are removed as links with the folder; nothing outside it is touched.
class TempTree : public ::testing::Test {
protected:
    tsytest::TempDir folder{"tsyfp"};
    std::string root = folder.path();

    void SetUp() override { ASSERT_FALSE(root.empty()); }

    std::string at(const std::string& rel) const { return root + "/" + rel; }
    void dirs(const std::vector<std::string>& rels) const {
        for (const auto& r : rels)
            fs::create_directories(at(r));
    }
    void file(const std::string& rel) const {
        fs::create_directories(fs::path(at(rel)).parent_path());
        std::ofstream(at(rel)) << "x";
    }
};

} // namespace

TEST_F(TempTree, MakeDirectory) {
    file("plainfile");
    struct Case {
        std::string path;
        bool recursive;
        bool result;
        bool exists;
    };
    const std::vector<Case> cases = {
        {"one", false, true, true},
        {"one", false, false, true}, // already there
        {"one", true, false, true},
        {"a/b/c", false, false, false},
        {"a/b/c", true, true, true},
        {"x/y/z/", true, true, true},
        {"plainfile/sub", true, false, false},
        {"plainfile", true, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(makeDirectory(at(c.path).c_str(), c.recursive), c.result) << c.path;
        EXPECT_EQ(fs::exists(at(c.path)), c.exists) << c.path;
    }
    EXPECT_FALSE(makeDirectory("", true));
    EXPECT_FALSE(makeDirectory(nullptr, true));
}

TEST_F(TempTree, IsEmptyDirectory) {
    dirs({"empty", "nested/a/b", "nested/c", "deepfile/a/b", "linkdir/real", "outside/sub"});
    file("somefile");
    file("deepfile/a/b/f.txt");
    fs::create_directory_symlink(at("outside"), at("linkdir/link"));
    fs::create_directory_symlink(at("empty"), at("rootlink"));
    struct Case {
        std::string path;
        bool recursive;
        bool result;
    };
    const std::vector<Case> cases = {
        {"somefile", false, false},
        {"somefile", true, false},
        {"missing", true, false},
        {"empty", false, true},
        {"empty", true, true},
        {"empty/", true, true},
        {"nested", false, false},
        {"nested", true, true},
        {"nested/a/b", false, true},
        {"deepfile", true, false},
        // A link to a folder is an entry like a file, even when the target is empty.
        {"linkdir", true, false},
        {"rootlink", true, true}, // the path given is followed
    };
    for (const auto& c : cases)
        EXPECT_EQ(isEmptyDirectory(at(c.path), c.recursive), c.result)
            << c.path << (c.recursive ? " recursive" : "");
}

TEST_F(TempTree, RemoveDirectoryTreeOfEmptyFolders) {
    dirs({"tree/a/b/c", "tree/a/d", "tree/e"});
    EXPECT_TRUE(removeDirectoryTree(at("tree")));
    EXPECT_FALSE(fs::exists(at("tree")));

    dirs({"single"});
    EXPECT_TRUE(removeDirectoryTree(at("single/")));
    EXPECT_FALSE(fs::exists(at("single")));
}

TEST_F(TempTree, RemoveDirectoryTreeRefuses) {
    dirs({"withfile/a/b", "withlink/a", "outside/keep/inner", "target", "plain"});
    file("withfile/a/b/data.txt");
    file("afile");
    fs::create_directory_symlink(at("outside"), at("withlink/a/link"));
    fs::create_directory_symlink(at("target"), at("rootlink"));
    struct Case {
        std::string path;
        std::vector<std::string> stillThere;
    };
    const std::vector<Case> cases = {
        {"withfile", {"withfile/a/b/data.txt"}},
        {"withlink", {"withlink/a/link", "outside/keep/inner"}},
        {"rootlink", {"rootlink", "target"}},
        {"afile", {"afile"}},
        {"missing", {}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(removeDirectoryTree(at(c.path))) << c.path;
        for (const auto& s : c.stillThere)
            EXPECT_TRUE(fs::exists(fs::symlink_status(at(s)))) << c.path << ": " << s;
    }
    EXPECT_FALSE(removeDirectoryTree(""));
    EXPECT_TRUE(fs::exists(at("plain")));
}

TEST_F(TempTree, DeepTree) {
    // Far deeper than a call stack should be asked to go for a folder walk.
    const int depth = 1500;
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(::mkdirat(fd, "d", 0700), 0) << i;
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    ::close(fd);
    EXPECT_TRUE(isEmptyDirectory(at("d"), true));
    EXPECT_FALSE(isEmptyDirectory(at("d"), false));
    EXPECT_TRUE(removeDirectoryTree(at("d")));
    EXPECT_FALSE(fs::exists(at("d")));
}

TEST_F(TempTree, RemoveDirectory) {
    dirs({"e", "full/x"});
    EXPECT_TRUE(removeDirectory(at("e")));
    EXPECT_FALSE(removeDirectory(at("e")));
    EXPECT_FALSE(removeDirectory(at("full")));
    EXPECT_TRUE(fs::exists(at("full/x")));
}
