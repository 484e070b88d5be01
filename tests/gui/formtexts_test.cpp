// Texts the main window shows or looks up: the status bar's count of the
// conversion list, the help files, the file dialogs' filters, and the
// accelerator letters of menu captions.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "foundation/exception.h"
#include "gui/core/conversionlist.h"
#include "gui/core/filedialogs.h"
#include "gui/core/helpfiles.h"
#include "gui/core/menuaccelerators.h"
#include "support/testsupport.h"

using namespace tsylib;
using namespace tsylib::gui;
using namespace tsytest;

namespace {

// A count of zero is left out of the text along with its comma, and each noun gets its plural by
// its own count. The sentence for nothing to convert needs both counts to be zero.
TEST(ReadyStatusTest, CountsFilesAndFolders) {
    const struct {
        int32_t files, folders;
        std::string text;
    } cases[] = {
        {0, 0, "No files or folders specified to convert"}, {1, 0, "1 file ready to convert"},
        {3, 1, "3 files, 1 folder ready to convert"},       {0, 2, "2 folders ready to convert"},
        {1, 12, "1 file, 12 folders ready to convert"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readyStatusText(c.files, c.folders), c.text);
}

// Letters already marked in any caption are reserved first; then each unmarked caption, in order,
// takes its first free letter or digit, ignoring case. "Maps" takes m, "Mazes" finds m taken and
// gets a, and "MAX" is left with x.
TEST(MenuAcceleratorsTest, EachCaptionGetsALetterNoOtherOfItsMenuHas) {
    using Captions = std::vector<std::string>;
    const struct {
        Captions captions, given;
    } cases[] = {
        {{"Generators"}, {"&Generators"}},
        {{"&Bingo Cards...", "&Mazes..."}, {"&Bingo Cards...", "&Mazes..."}},
        // A marked letter is never taken, also by a caption before it.
        {{"Bingo", "&Books"}, {"B&ingo", "&Books"}},
        {{"Maps", "Mazes", "MAX"}, {"&Maps", "M&azes", "MA&X"}},
        // "&&" shows a '&'; the letter after it is free.
        {{"Save && Run"}, {"&Save && Run"}},
        {{"&&Run", "&Run"}, {"&&R&un", "&Run"}},
        {{"3 Cards"}, {"&3 Cards"}},
        // Nothing left to mark: the caption stays.
        {{"ab", "ba", "ab"}, {"&ab", "&ba", "ab"}},
        {{"..."}, {"..."}},
        {{""}, {""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withAccelerators(c.captions), c.given) << c.captions[0];
    // The letter comes back in lower case, and 0 stands for none. A doubled '&' and one at the
    // very end mark nothing.
    EXPECT_EQ(acceleratorOf("E&xit"), 'x');
    EXPECT_EQ(acceleratorOf("Pr&Eferences"), 'e');
    EXPECT_EQ(acceleratorOf("A && B"), 0);
    EXPECT_EQ(acceleratorOf("End&"), 0);
}

// A fixed text stands for success, so an action that wrongly succeeds shows up as a mismatch.
// Exceptions of other types pass through and fail the test.
std::string failure(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.message;
    }
    return "no failure";
}

// The docs folder is worked out from the path text alone, as nothing exists on disk at the first
// check. The steps then build on each other: no folder, an empty folder, and finally files to
// choose from, where "index.htm" goes before "default.html".
TEST(HelpFilesTest, DocsBesideTheProgramFolder) {
    TempDir dir;
    const std::string program = dir / "inst/bin/";
    EXPECT_EQ(helpFolder(program), dir / "inst/docs");
    EXPECT_EQ(failure([&] { helpIndexFile(program); }), "Help folder " + (dir / "inst/docs") + " does not exist");
    ASSERT_EQ(::mkdir((dir / "inst").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "inst/docs").c_str(), 0755), 0);
    EXPECT_EQ(failure([&] { helpIndexFile(program); }), "Can not find help file");
    ASSERT_EQ(::mkdir((dir / "inst/docs/index.html").c_str(), 0755), 0); // a folder is no help file
    writeFile(dir / "inst/docs/default.html", "");
    writeFile(dir / "inst/docs/index.htm", "");
    EXPECT_EQ(helpIndexFile(program), dir / "inst/docs/index.htm");
    EXPECT_EQ(helpFile(program, "default.html"), dir / "inst/docs/default.html");
    EXPECT_EQ(failure([&] { helpFile(program, "wizard.html"); }), "Can not find help file");
    // An empty name would lead to the docs folder itself, which is no file.
    EXPECT_EQ(failure([&] { helpFile(program, ""); }), "Can not find help file");
}

TEST(DialogNameFiltersTest, PairsBecomeDescriptionsWithTheirPatterns) {
    EXPECT_EQ(dialogNameFilters("PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*"),
              (std::vector<std::string>{"PDF Files (*.pdf)", "All Files (*)"}));
    // "Bare" has an empty pattern and "Odd" has none, so both are dropped. Patterns are joined by
    // blanks in place of ';'.
    EXPECT_EQ(dialogNameFilters("Text|*.txt; *.log|Bare||Odd"), (std::vector<std::string>{"Text (*.txt *.log)"}));
    EXPECT_EQ(dialogNameFilters("|*.a"), (std::vector<std::string>{"(*.a)"}));
    EXPECT_TRUE(dialogNameFilters("").empty());
}

} // namespace
