// The console run: options, words, the totals line and the exit statuses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "consoletest.h"

using namespace tsylib;
using namespace tsytest;

namespace {

// Runs the console program's command-line handling in process with a scripted converter and checks
// what a user would see: exit status, printed lines, order of inputs and pages written. A test
// first puts small inputs into its folder, whose text tells the converter how to behave, then
// hands a list of words to run(). The converter keeps the printed lines and the inputs it was
// given, so the checks read them back from it after the run. The totals text is also checked on
// its own, from counts and seconds set by hand.
class RunTest : public ConsoleTest {};

// The three counts differ (7, 2, 1), so a count printed in another's place fails the comparison.
TEST(TotalsText, CountsAndElapsedTime) {
    ConverterStats stats;
    stats.totalPages = 7;
    stats.filesConverted = 2;
    stats.pdfFilesWritten = 1;
    // Minutes and seconds take two digits; hours are neither padded nor wrapped into days. 3725
    // seconds is 1 * 3600 + 2 * 60 + 5, so 1:02:05, and 360000 gives 100 hours.
    const std::vector<std::pair<int64_t, std::string>> cases = {
        {0, "0:00:00"}, {125, "0:02:05"}, {3725, "1:02:05"}, {360000, "100:00:00"},
    };
    for (const auto& [seconds, time] : cases)
        EXPECT_EQ(totalsText(stats, seconds), "processed 7 page(s)/2 files(s)/1 pdf(s) in " + time + "\n");
}

// Separates three endings: exitDone, exitIncomplete when something was skipped or left out but the
// run still reached its totals, and exitError when an error ended it before them. All cases share
// the inputs put here.
TEST_F(RunTest, ExitStatusesAndMessages) {
    put("a.txt");
    put("b.txt", "PAGES 2");
    put("bad.txt", "FAIL");
    put("empty.txt", "");
    put("part.txt", "LEFTOUT");
    // Matches the case that writes locked.pdf: the lock file has the output's base name with the
    // extension .lck.
    put("locked.lck");
    // Stays empty: named between a.txt and b.txt in the "all converted" case, it adds no line and
    // leaves the status at exitDone.
    makeDir("d");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::vector<std::string> lines; // the first lines printed
    };
    // Without -o the output is text.pdf. An expected "" at the end of a list is the blank line
    // that precedes the totals. The left-out page shows only in the status, as no message stands
    // between "part.txt " and "writing text.pdf".
    const std::vector<Case> cases = {
        {"no argument prints the usage", {}, exitDone, {"syntax: scripttest [-1] [-2] [-c commandfile] [-f] "
                                                        "[-i key:value [-i key:value]] [-o outfile] [-p profile] "
                                                        "[-P key:value [-P key:value]] [-r] [-s] [-?] [file1 file2 "
                                                        "...] [dir1 dir2 ...]"}},
        {"-? prints the usage", {"-?", "a.txt"}, exitDone, {"syntax: scripttest [-1] [-2] [-c commandfile] [-f] "
                                                             "[-i key:value [-i key:value]] [-o outfile] [-p profile] "
                                                             "[-P key:value [-P key:value]] [-r] [-s] [-?] [file1 "
                                                             "file2 ...] [dir1 dir2 ...]"}},
        {"an unknown option", {"-x", "a.txt"}, exitError,
         {"**** Error: error in command line: Invalid command line option (-x)", "Use -? for command line syntax"}},
        {"-P without a colon", {"-P", "verboselevel", "a.txt"}, exitError,
         {"**** Error: error in command line: -P parameter must contain a colon (':')",
          "Use -? for command line syntax"}},
        {"both -1 and -2", {"-1", "-2", "a.txt"}, exitError, {"**** Error: Cannot use both -1 and -2 options"}},
        {"-1 with -o that is no folder", {"-1", "-o", "nothere", "a.txt"}, exitError,
         {"**** Error: -o option must point to existing directory when used with the -1 option"}},
        {"a profile that does not exist", {"-p", "missing", "a.txt"}, exitError,
         {"**** Error: Could not find profile \"missing\" in " + dir / "scripttest.ini file"}},
        {"a bad parameter value", {"-P", "flatelevel:10", "a.txt"}, exitError,
         {"**** Error: The FlateLevel parameter must be between -1 and 9"}},
        {"all converted", {"a.txt", "d", "b.txt"}, exitDone,
         {"writing to PDF file text.pdf", "a.txt ", "b.txt ", "writing text.pdf", ""}},
        {"a word that names nothing", {"a.txt", "nothere.txt"}, exitIncomplete,
         {"writing to PDF file text.pdf", "a.txt ", "**** Warning: nothere.txt is not an existing file or directory",
          "writing text.pdf", ""}},
        {"a failing input", {"bad.txt", "a.txt"}, exitIncomplete,
         {"writing to PDF file text.pdf", "bad.txt ", "Skipping file bad.txt: bad input data", "a.txt ",
          "writing text.pdf", ""}},
        {"an input that adds no page", {"a.txt", "empty.txt", "b.txt"}, exitIncomplete,
         {"writing to PDF file text.pdf", "a.txt ", "empty.txt ", "Skipping file empty.txt: No pages to convert",
          "b.txt ", "writing text.pdf", ""}},
        {"a page left out for a fault", {"a.txt", "part.txt"}, exitIncomplete,
         {"writing to PDF file text.pdf", "a.txt ", "part.txt ", "writing text.pdf", ""}},
        {"only failing inputs", {"bad.txt"}, exitIncomplete,
         {"writing to PDF file text.pdf", "bad.txt ", "Skipping file bad.txt: bad input data",
          "**** Warning: No pages to convert, text.pdf not written", ""}},
        {"a locked output", {"-o", "locked.pdf", "a.txt"}, exitIncomplete,
         {"writing to PDF file locked.pdf", "Skipping file a.txt: lock file present for locked.pdf, cannot create file",
          ""}},
        {"an output that cannot be created", {"-o", "nodir/out.pdf", "a.txt", "b.txt"}, exitError,
         {"writing to PDF file nodir/out.pdf", "**** Error: Could not create pdf file nodir/out.pdf: No such file or directory"}},
        {"an -i value without a colon", {"-i", "Title", "a.txt"}, exitError,
         {"**** Error: error in command line: option -i parameter does not contain a colon (':')",
          "Use -? for command line syntax"}},
    };
    // The default output is deleted before each case, so none starts with the text.pdf of the one
    // before.
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        ::unlink("text.pdf");
        ScriptConverter c;
        EXPECT_EQ(run(c, tc.args), tc.status) << c.output();
        // Must stop the test on failure: the next check takes a range of tc.lines.size() elements
        // from c.lines, which would run past the end of a shorter list.
        ASSERT_GE(c.lines.size(), tc.lines.size()) << c.output();
        EXPECT_EQ(std::vector<std::string>(c.lines.begin(), c.lines.begin() + tc.lines.size()), tc.lines)
            << c.output();
        const bool totals = c.output().find("\nprocessed ") != std::string::npos;
        // Usage ends with exitDone but prints no totals, so status alone can't decide; its first
        // line is recognised by the prefix "syntax". This reads lines.front(), so a case must list
        // at least one line.
        EXPECT_EQ(totals, tc.status != exitError && tc.lines.front().rfind("syntax", 0) != 0) << c.output();
    }
}

// -s orders by byte value, not by alphabet: 'B' (66) comes before 'a' (97), and 'a' before 'b'
// (98), whatever order the words were given in.
TEST_F(RunTest, SortedWordsAndTotals) {
    put("b.txt");
    put("B.txt", "PAGES 2");
    put("a.txt");
    ScriptConverter c;
    EXPECT_EQ(run(c, {"-s", "-o", "all.pdf", "b.txt", "B.txt", "a.txt"}), exitDone);
    EXPECT_EQ(c.inputs, (std::vector<std::string>{"B.txt", "a.txt", "b.txt"}));
    // With fewer than two lines, the unsigned size() - 2 below would wrap to a huge index.
    ASSERT_GE(c.lines.size(), 2u);
    EXPECT_EQ(c.lines[c.lines.size() - 2], "");
    // B.txt brings two pages and the other two one each, hence 4. This last entry keeps its
    // newline, unlike the lines before it.
    EXPECT_EQ(c.lines.back(), "processed 4 page(s)/3 files(s)/1 pdf(s) in 0:00:00\n");
    EXPECT_EQ(pages("all.pdf"), 4);
}

TEST_F(RunTest, FolderWordsWithAndWithoutASlashAreTheSame) {
    put("d/a.txt");
    // Each pass ends by deleting d.pdf, so the second spelling has to write its own file to pass.
    for (const char* word : {"d", "d/"}) {
        SCOPED_TRACE(word);
        ScriptConverter c;
        EXPECT_EQ(run(c, {"-2", word}), exitDone);
        // The slash must not be doubled: "d/" also gives d/a.txt, not d//a.txt.
        EXPECT_EQ(c.inputs, (std::vector<std::string>{"d/a.txt"}));
        // With -2 the output takes the folder's name and lies beside it, so a trailing slash must
        // not move it inside as d/.pdf.
        EXPECT_EQ(pages("d.pdf"), 1);
        ::unlink("d.pdf");
    }
}

} // namespace
