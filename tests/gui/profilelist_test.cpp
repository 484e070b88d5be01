// The profile list of a converter's INI file: section lines, descriptions and
// the reader's own rules where it differs from the converters' reader.
#include <gtest/gtest.h>

#include <sstream>

#include "gui/core/profilelist.h"
#include "support/testsupport.h"

using namespace tsylib;
using namespace tsylib::gui;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Returns the entries in the order in which the list iterates, so the cases check sorting as well
// as content.
Entries readText(const std::string& text) {
    IniProfileList list;
    std::istringstream in(text);
    list.read(in);
    return Entries(list.begin(), list.end());
}

TEST(ProfileListTest, ReadsSectionsAndDescriptions) {
    struct Case {
        const char* name;
        std::string text;
        Entries entries;
    };
    // Names are ordered by their upper-case form: "_" comes after "Z" but before "a" in ASCII, so
    // "_common" follows "Letter", while a lower-case comparison would put it first. A description
    // counts only when its key starts the line and "=" follows directly. Once a section is open,
    // only a line that begins with "[" starts another.
    const std::vector<Case> cases = {
        {"empty file", "", {}},
        {"comments only", "; a\n# b\n", {}},
        {"every section listed, in upper-case order", "[_common]\nx=1\n[Letter]\n[Default]\ndescription=Plain\n",
         {{"Default", "Plain"}, {"Letter", ""}, {"_common", ""}}},
        {"description trimmed of blanks, key in any case", "[a]\nDESCRIPTION=  Letters  \n[b]\nDescription=B\n",
         {{"a", "Letters"}, {"b", "B"}}},
        {"blank around the key: no description", "[a]\n description=x\n[b]\ndescription =y\n",
         {{"a", ""}, {"b", ""}}},
        {"later description in a section wins", "[a]\ndescription=1\ndescription=2\n", {{"a", "2"}}},
        {"same name again replaces, first spelling kept", "[Default]\ndescription=one\n[DEFAULT]\ndescription=two\n",
         {{"Default", "two"}}},
        {"blanks before a section line before the first section", "key=1\n   [x]  \n", {{"x", ""}}},
        {"an indented section line inside a section is a body line", "[a]\n [b]\ndescription=d\n", {{"a", "d"}}},
        {"blanks inside the brackets and an empty name", "[ my profile ]\n[]\n", {{"", ""}, {" my profile ", ""}}},
        {"last body line without a line end", "[a]\ndescription=end", {{"a", "end"}}},
        {"last section line without a line end is not listed", "[a]\n[b]", {{"a", ""}}},
        {"CR LF line ends", "[a]\r\ndescription=x\r\n", {{"a", "x"}}},
        {"description value may hold '='", "[a]\ndescription=x=y\n", {{"a", "x=y"}}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Names, descriptions and order are compared at once, so an extra or missing section fails
        // the case too.
        EXPECT_EQ(readText(tc.text), tc.entries);
    }
}

TEST(ProfileListTest, OverlongLinesAreCutAndReadingGoesOn) {
    // The "[b]" stands at the end of the overlong line, without a line end before it, so it is
    // part of that line and must not be listed as a section. "[c]" starts a line of its own and
    // shows that reading has found its place again.
    const std::string text = "[a]\ndescription=" + std::string(5000, 'x') + "[b]\n[c]\n";
    const Entries got = readText(text);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, "a");
    // The limit counts the whole line, so the 12 characters of "description=" are taken from the
    // room left for the value.
    EXPECT_EQ(got[0].second.size(), IniProfileList::maxLineLength - std::string("description=").size());
    EXPECT_EQ(got[1].first, "c");
}

TEST(ProfileListTest, FailuresKeepWhatWasRead) {
    IniProfileList list;
    // The second line has no closing bracket and stops the reading: "[good]" was stored before it,
    // and "[later]" is not reached.
    std::istringstream bad("[good]\n[bad\n[later]\n");
    try {
        list.read(bad);
        FAIL() << "no error";
    } catch (const EProfileError& e) {
        EXPECT_EQ(e.message, "incorrect format for profile line in ini file");
        EXPECT_EQ(e.code, 2100);
    }
    EXPECT_EQ(Entries(list.begin(), list.end()), (Entries{{"good", ""}}));

    tsytest::TempDir dir;
    const std::string missing = dir / "none.ini";
    try {
        // The list still holds "good" from the failed read above. Each read starts from an empty
        // list, so a file that cannot be opened leaves nothing behind, unlike a format error in
        // the middle of the text.
        list.read(missing);
        FAIL() << "no error";
    } catch (const EProfileError& e) {
        EXPECT_EQ(e.message, "Could not open initialization file " + missing);
        EXPECT_EQ(e.code, 2100);
    }
    EXPECT_TRUE(list.empty());
    // A folder is no profile file.
    EXPECT_THROW(list.read(dir.path()), EProfileError);

    tsytest::writeFile(dir / "c.ini", "[Default]\ndescription=From file\n");
    list.read(dir / "c.ini");
    // The same list works again after the failures, and it holds the entries of this file only.
    EXPECT_EQ(Entries(list.begin(), list.end()), (Entries{{"Default", "From file"}}));
}

} // namespace
