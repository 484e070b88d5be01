// The directory walk on real folder trees: output modes, filtering, skipping,
// odd entries and the delete options.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "consoletest.h"

using namespace tsylib;
using namespace tsytest;

namespace {

class WalkTest : public ConsoleTest {
protected:
    // Empties the test folder but for the profile file.
    void clean() {
        for (const auto& name : tsytest::listDir("."))
            if (name != "scripttest.ini")
                tsytest::TempDir::removeTree(name);
    }
    // Every file below the test folder but the profile file, sorted.
    std::vector<std::string> files() {
        std::vector<std::string> found = filesBelow(".");
        found.erase(std::remove(found.begin(), found.end(), "scripttest.ini"), found.end());
        return found;
    }

    // in/a.txt (1 page), in/b.txt (2), in/skip.doc, in/sub/c.txt, in/sub/deep/d.txt, in/empty/
    void makeTree() {
        put("in/a.txt");
        put("in/b.txt", "PAGES 2");
        put("in/skip.doc");
        put("in/sub/c.txt");
        put("in/sub/deep/d.txt");
        makeDir("in/empty");
        makeDir("out");
    }
};

struct ModeCase {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, int> outputs; // every PDF expected, with its pages
};

TEST_F(WalkTest, OutputModesMakeTheExpectedPdfs) {
    const std::vector<ModeCase> cases = {
        {"one output, top folder only", {"-o", "out.pdf", "in"}, {{"out.pdf", 3}}},
        {"one output, recursive", {"-o", "out.pdf", "-r", "in"}, {{"out.pdf", 5}}},
        {"one output, file words", {"-o", "x.pdf", "in/b.txt", "in/sub/c.txt"}, {{"x.pdf", 3}}},
        {"filematch chooses the files", {"-o", "out.pdf", "-r", "-P", "filematch:*.doc", "in"}, {{"out.pdf", 1}}},
        {"per file", {"-1", "in"}, {{"in/a.pdf", 1}, {"in/b.pdf", 2}}},
        {"per file, recursive",
         {"-1", "-r", "in"},
         {{"in/a.pdf", 1}, {"in/b.pdf", 2}, {"in/sub/c.pdf", 1}, {"in/sub/deep/d.pdf", 1}}},
        {"per file into a folder, mirrored",
         {"-1", "-r", "-o", "out", "in"},
         {{"out/a.pdf", 1}, {"out/b.pdf", 2}, {"out/sub/c.pdf", 1}, {"out/sub/deep/d.pdf", 1}}},
        {"per file, file word into a folder", {"-1", "-o", "out", "in/sub/c.txt"}, {{"out/c.pdf", 1}}},
        {"per folder", {"-2", "in"}, {{"in.pdf", 3}, {"in/sub.pdf", 1}}},
        {"per folder, recursive", {"-2", "-r", "in"}, {{"in.pdf", 3}, {"in/sub.pdf", 1}, {"in/sub/deep.pdf", 1}}},
        // The top folder's PDF is named after the -o folder and lies beside
        // it; the subfolders' mirror the tree below it.
        {"per folder into a folder", {"-2", "-o", "out", "in/"}, {{"out.pdf", 3}, {"out/sub.pdf", 1}}},
        {"per folder into a folder, recursive",
         {"-2", "-r", "-o", "out", "in"},
         {{"out.pdf", 3}, {"out/sub.pdf", 1}, {"out/sub/deep.pdf", 1}}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        clean();
        makeTree();
        ScriptConverter c;
        EXPECT_EQ(run(c, tc.args), exitDone) << c.output();
        std::vector<std::string> expected;
        for (const auto& [pdf, n] : tc.outputs) {
            expected.push_back(pdf);
            EXPECT_EQ(pages(pdf), n) << pdf;
        }
        EXPECT_EQ(pdfs(), expected) << c.output();
    }
}

TEST_F(WalkTest, FilesOfAFolderGoInByteOrderBeforeItsSubfolders) {
    put("in/b.txt");
    put("in/B.txt");
    put("in/a.txt.bak");
    put("in/a.txt");
    put("in/a/z.txt");
    ScriptConverter c;
    c.fileMatch = "";
    ASSERT_EQ(run(c, {"-r", "-P", "filematch:*", "in"}), exitDone) << c.output();
    const std::vector<std::string> expected = {"in/B.txt", "in/a.txt", "in/a.txt.bak", "in/b.txt", "in/a/z.txt"};
    EXPECT_EQ(c.inputs, expected);
}

TEST_F(WalkTest, PdfFilesAreTakenOnlyWhenFilematchNamesThem) {
    put("in/x.TXT");
    put("in/y.pdf");
    put("in/z.doc");
    struct Case {
        const char* filematch;
        std::vector<std::string> inputs;
    };
    const std::vector<Case> cases = {
        {"*.txt", {"in/x.TXT"}},
        {"*.*", {"in/x.TXT", "in/y.pdf", "in/z.doc"}},
        {"report*.pdf,*.doc", {"in/z.doc"}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.filematch);
        ScriptConverter c;
        run(c, {"-o", "out.pdf", "-P", std::string("filematch:") + tc.filematch, "in"});
        EXPECT_EQ(c.inputs, tc.inputs);
    }
}

TEST_F(WalkTest, PerFileNamesDropOnlyTheFileNamesExtension) {
    put("a.txt");
    put("notes.old.txt");
    put("README");
    put("dir.d/README");
    put("dir.d/sub/x.txt");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a.txt", "a.pdf"},
        {"notes.old.txt", "notes.old.pdf"},
        {"README", "README.pdf"},
        {"./README", "README.pdf"},
        {"dir.d/README", "dir.d/README.pdf"},
        {dir.path() + "/dir.d/sub/x.txt", "dir.d/sub/x.pdf"},
    };
    for (const auto& [word, output] : cases) {
        SCOPED_TRACE(word);
        ScriptConverter c;
        EXPECT_EQ(run(c, {"-1", word}), exitDone) << c.output();
        EXPECT_EQ(pages(output), 1);
        ::unlink(output.c_str());
        EXPECT_TRUE(pdfs().empty()) << c.output();
    }
}

// Of two inputs for one per-file output the first keeps it, on every run:
// found up to date, it claims its output as when it was converted.
TEST_F(WalkTest, TwoInputsForOnePerFileOutputAreReported) {
    put("in/a.bat", "PAGES 2");
    put("in/a.txt");
    ScriptConverter c;
    EXPECT_EQ(run(c, {"-1", "in"}), exitIncomplete);
    EXPECT_EQ(pages("in/a.pdf"), 2) << "the first input keeps its output";
    EXPECT_TRUE(c.printed("Skipping file a.txt: in/a.pdf was already written from another input in this run"))
        << c.output();
    for (int rerun = 1; rerun <= 2; ++rerun) {
        SCOPED_TRACE("rerun " + std::to_string(rerun));
        ScriptConverter again;
        EXPECT_EQ(run(again, {"-1", "in"}), exitIncomplete) << again.output();
        EXPECT_TRUE(again.inputs.empty()) << again.output();
        EXPECT_TRUE(again.printed("Skipping file a.bat: file has not changed")) << again.output();
        EXPECT_TRUE(again.printed("Skipping file a.txt: in/a.pdf is the up-to-date output of another input"))
            << again.output();
        EXPECT_EQ(pages("in/a.pdf"), 2);
    }
}

// A run never takes its own files as inputs: the PDFs of the subfolders of a
// -2 run, an -o folder below the walked one (not the walked folder itself),
// the table of contents. Run twice, the second run meets what the first
// wrote and passes it over with a level-2 line, without counting it.
TEST_F(WalkTest, ARunPassesOverItsOwnFiles) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, int> outputs; // every PDF after the second run, with its pages
        std::string line;                   // the second run's line for what it passed over
    };
    const std::vector<Case> cases = {
        {"the subfolders' PDFs of -2",
         {"-2", "-r", "-P", "filematch:*.*", "in"},
         {{"in.pdf", 1}, {"in/sub.pdf", 1}},
         "Skipping file sub.pdf: the input is the output file in/sub.pdf"},
        {"the subfolders' PDFs of -2 into the walked folder",
         {"-2", "-P", "filematch:*.*", "-o", "in", "in"},
         {{"in.pdf", 1}, {"in/sub.pdf", 1}},
         "Skipping file sub.pdf: the input is the output file in/sub.pdf"},
        {"an -o folder below",
         {"-1", "-r", "-P", "filematch:*.*", "-o", "in/pdfs", "in"},
         {{"in/pdfs/a.pdf", 1}, {"in/pdfs/sub/b.pdf", 1}},
         "Skipping directory pdfs: it holds the outputs of this run"},
        {"-o naming the walked folder", {"-1", "-o", "in", "in"}, {{"in/a.pdf", 1}}, ""},
        {"the table of contents, one output",
         {"-P", "toc:true", "-P", "tocfilename:in/toc.txt", "-o", "all.pdf", "in"},
         {{"all.pdf", 1}},
         "Skipping file toc.txt: the input is the table of contents file in/toc.txt"},
        {"the default table of contents, per file",
         {"-1", "-P", "toc:true", "."},
         {{"top.pdf", 1}},
         "Skipping file tttoc.txt: the input is the table of contents file tttoc.txt"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        clean();
        put("top.txt");
        put("in/a.txt");
        put("in/sub/b.txt");
        makeDir("in/pdfs");
        for (int round = 1; round <= 2; ++round) {
            ScriptConverter c;
            EXPECT_EQ(run(c, tc.args), exitDone) << "round " << round << "\n" << c.output();
            if (round == 2) {
                if (!tc.line.empty()) {
                    EXPECT_TRUE(c.printed(tc.line)) << c.output();
                } else {
                    EXPECT_EQ(c.output().find("Skipping directory"), std::string::npos) << c.output();
                }
                EXPECT_EQ(std::count_if(c.inputs.begin(), c.inputs.end(),
                                        [](const std::string& name) { return name.ends_with(".pdf"); }),
                          0)
                    << c.output();
            }
        }
        std::vector<std::string> expected;
        for (const auto& [pdf, n] : tc.outputs) {
            expected.push_back(pdf);
            EXPECT_EQ(pages(pdf), n) << pdf;
        }
        EXPECT_EQ(pdfs(), expected);
    }
}

// A folder named to walk that is missing says so, as a word of the command
// line does, instead of a run that found nothing.
TEST_F(WalkTest, AMissingFolderToWalkIsNamed) {
    put("job.tkf", "create 1\ndir missing\n");
    ScriptConverter c;
    EXPECT_EQ(run(c, {"-c", "job.tkf"}), exitIncomplete) << c.output();
    EXPECT_TRUE(c.printed("**** Warning: missing is not an existing file or directory")) << c.output();
    EXPECT_EQ(c.output().find("No pages"), std::string::npos) << c.output();
}

// A pattern walks as a folder does: the -o folder among its matches holds the
// run's outputs and is passed over; a pattern that matches nothing is said
// so, as a name of nothing is, also after earlier lines found files.
TEST_F(WalkTest, APatternWalksAsAFolderDoes) {
    struct Case {
        const char* name;
        std::string job;
        int status;
        std::string line;
        std::vector<std::string> files; // after the run
    };
    const std::vector<Case> cases = {
        {"the -o folder among the matches",
         "param copydirectory \"\"\nparam deletefiles true\nparam copyfiles true\ncreate \"out\" 1\nfile \"o*\"\n",
         exitDone, "Skipping directory out: it holds the outputs of this run",
         {"job.tkf", "out/o1.pdf", "out/o1.txt", "src/x.txt"}},
        {"a pattern that matches nothing after a folder's files", "create \"A\" 1\ndir \"src\"\nfile \"A*\"\n",
         exitIncomplete, "**** Warning: A* is not an existing file or directory",
         {"A/x.pdf", "job.tkf", "o1.txt", "src/x.txt"}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        clean();
        put("o1.txt");
        put("src/x.txt");
        makeDir("out");
        put("job.tkf", tc.job);
        ScriptConverter c;
        EXPECT_EQ(run(c, {"-c", "job.tkf"}), tc.status) << c.output();
        EXPECT_TRUE(c.printed(tc.line)) << c.output();
        EXPECT_EQ(files(), tc.files) << c.output();
    }
}

// A symbolic link named as the output or the table of contents is replaced
// by the file, whether it leads to a file or to nothing; what it led to stays
// as it was.
TEST_F(WalkTest, ALinkNamedAsAnOutputIsReplacedWhereverItLeads) {
    for (const bool dangling : {false, true}) {
        for (const bool toc : {false, true}) {
            SCOPED_TRACE(std::string(dangling ? "a link to nothing" : "a link to a file") +
                         (toc ? " as the table of contents" : " as the output"));
            clean();
            put("a.txt");
            if (!dangling)
                put("target.txt", "kept");
            ASSERT_EQ(::symlink("target.txt", "named"), 0);
            const std::vector<std::string> args =
                toc ? std::vector<std::string>{"-P", "toc:true", "-P", "tocfilename:named", "-o", "out.pdf", "a.txt"}
                    : std::vector<std::string>{"-o", "named", "a.txt"};
            ScriptConverter c;
            EXPECT_EQ(run(c, args), exitDone) << c.output();
            struct stat st{};
            ASSERT_EQ(::lstat("named", &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            if (dangling) {
                EXPECT_FALSE(exists("target.txt"));
            } else {
                EXPECT_EQ(readFile("target.txt"), "kept");
            }
        }
    }
}

// Under -1 an input's line ends before its output's "writing" line, also
// after the page limit's words.
TEST_F(WalkTest, PerFileOutputsAreWrittenOnALineOfTheirOwn) {
    put("a.txt");
    put("b.txt", "PAGES 3");
    ScriptConverter c;
    run(c, {"-1", "-P", "maxpages:1", "a.txt", "b.txt"});
    EXPECT_TRUE(c.printed("writing a.pdf")) << c.output();
    EXPECT_TRUE(c.printed("writing b.pdf")) << c.output();
    EXPECT_NE(c.output().find("Maximum # of pages reached\nwriting b.pdf\n"), std::string::npos) << c.output();
}

// Of two inputs for one per-file output walked again and again (as a watch
// loop does), the second is refused while the first one's claim stands: while
// that input is there, or when the run itself deleted or moved it. The
// refusal is reported once while nothing changes.
TEST_F(WalkTest, AClaimOnAnOutputStandsWhileItsInputIsThereOrWasTakenByTheRun) {
    for (const std::string options : {"", "param deletefiles true\n"}) {
        SCOPED_TRACE(options);
        clean();
        put("in/a.bat", "PAGES 2");
        put("in/a.txt");
        put("job.tkf", options + "create 1\ndir in\ndir in\ndir in\n");
        ScriptConverter c;
        EXPECT_EQ(run(c, {"-c", "job.tkf"}), exitIncomplete) << c.output();
        EXPECT_EQ(c.inputs, std::vector<std::string>{"in/a.bat"}) << c.output();
        EXPECT_EQ(exists("in/a.bat"), options.empty());
        EXPECT_EQ(pages("in/a.pdf"), 2);
        EXPECT_EQ(std::count(c.lines.begin(), c.lines.end(),
                             "Skipping file a.txt: in/a.pdf was already written from another input in this run"),
                  1)
            << c.output();
    }
}

// A folder walked twice in one run (as a watch loop does) meets the outputs
// its own inputs wrote: they follow the up-to-date rule, never the refusal
// meant for two inputs of one output.
TEST_F(WalkTest, AnInputWalkedAgainInOneRunIsNotTakenForAnotherInput) {
    struct Case {
        const char* name;
        const char* job;
        std::vector<std::string> inputs; // converted, in order
        std::string pdf;
        bool unchangedLine;
    };
    const std::vector<Case> cases = {
        {"per file", "create 1\ndir in\ndir in\n", {"in/a.txt"}, "in/a.pdf", true},
        {"per file, named another way", "create 1\ndir in\nfile ./in/a.txt\n", {"in/a.txt"}, "in/a.pdf", true},
        {"per file, forced", "create 1 force\ndir in\ndir in\n", {"in/a.txt", "in/a.txt"}, "in/a.pdf", false},
        {"per folder", "create 2\ndir in\ndir in\n", {"in/a.txt", "in/a.txt"}, "in.pdf", false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        for (const auto& name : tsytest::listDir("."))
            if (name != "scripttest.ini")
                tsytest::TempDir::removeTree(name);
        put("in/a.txt");
        age("in/a.txt", -100);
        put("job.tkf", tc.job);
        ScriptConverter c;
        EXPECT_EQ(run(c, {"-c", "job.tkf"}), exitDone) << c.output();
        EXPECT_EQ(c.inputs, tc.inputs) << c.output();
        EXPECT_EQ(pages(tc.pdf), 1);
        EXPECT_EQ(c.printed("Skipping file a.txt: file has not changed"), tc.unchangedLine) << c.output();
        EXPECT_EQ(c.output().find("already written"), std::string::npos) << c.output();
    }
}

// A per-file output is up to date only when it is newer than both the
// input's modification time and its change time: a file put in place with
// an older modification time (mv, cp -p, an unpacker) has a new change time.
TEST_F(WalkTest, UpToDateOutputsAreSkippedUnlessForced) {
    enum class Output { fromNow, inputsModification, inputsChange };
    struct Case {
        const char* name;
        const char* arrival; // how a.txt came: written ("") or from an older file, "mv" or "cp -p"
        int inputAge;        // modification times, seconds from now
        Output output;
        int outputAge;
        bool force;
        bool converted;
    };
    const std::vector<Case> cases = {
        {"output newer than both times", "", -100, Output::fromNow, 100, false, false},
        {"output newer than both times, forced", "", -100, Output::fromNow, 100, true, true},
        {"input written since", "", -10, Output::fromNow, -100, false, true},
        {"output newer than the modification time only", "", -100, Output::fromNow, -50, false, true},
        {"an older file moved into place", "mv", -200, Output::fromNow, -50, false, true},
        {"an older file copied into place with its times", "cp -p", -200, Output::fromNow, -50, false, true},
        {"the same modification time, after the change", "", 200, Output::inputsModification, 0, false, true},
        {"the same time as the change", "", -100, Output::inputsChange, 0, false, true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        ::unlink("a.txt");
        put("a.pdf", "%PDF-1.2 old output");
        const std::string arrival = tc.arrival;
        put(arrival.empty() ? "a.txt" : "older.txt");
        age(arrival.empty() ? "a.txt" : "older.txt", tc.inputAge);
        if (arrival == "mv") {
            ASSERT_EQ(::rename("older.txt", "a.txt"), 0);
        } else if (!arrival.empty()) {
            ASSERT_EQ(std::system("cp -p older.txt a.txt"), 0);
        }
        struct stat st{};
        ASSERT_EQ(::stat("a.txt", &st), 0);
        if (tc.output == Output::fromNow) {
            age("a.pdf", tc.outputAge);
        } else {
            // The same to the nanosecond.
            const struct timespec time = tc.output == Output::inputsModification ? st.st_mtim : st.st_ctim;
            const struct timespec same[2] = {time, time};
            ASSERT_EQ(::utimensat(AT_FDCWD, "a.pdf", same, 0), 0);
        }
        ScriptConverter c;
        std::vector<std::string> args = {"-1", "a.txt"};
        if (tc.force)
            args.insert(args.begin(), "-f");
        EXPECT_EQ(run(c, args), exitDone) << c.output();
        EXPECT_EQ(readFile("a.pdf") != "%PDF-1.2 old output", tc.converted) << c.output();
        EXPECT_EQ(c.printed("Skipping file a.txt: file has not changed"), !tc.converted) << c.output();
    }
}

TEST_F(WalkTest, AFailedPerFileInputLeavesNoPdfAndIsTriedAgain) {
    put("in/bad.txt", "FAIL");
    put("in/empty.txt", "");
    put("in/old.txt", "FAIL");
    put("in/old.pdf", "earlier output");
    age("in/old.pdf", -100);
    ScriptConverter c;
    EXPECT_EQ(run(c, {"-1", "in"}), exitIncomplete);
    EXPECT_TRUE(c.printed("Skipping file bad.txt: bad input data")) << c.output();
    EXPECT_TRUE(c.printed("Skipping file empty.txt: No pages to convert")) << c.output();
    EXPECT_FALSE(exists("in/bad.pdf"));
    EXPECT_FALSE(exists("in/empty.pdf"));
    EXPECT_EQ(readFile("in/old.pdf"), "earlier output") << "an earlier output stays";
    EXPECT_EQ(tsytest::listDir("in"), (std::vector<std::string>{"bad.txt", "empty.txt", "old.pdf", "old.txt"}));

    put("in/bad.txt", "fixed");
    ScriptConverter again;
    EXPECT_EQ(run(again, {"-1", "in/bad.txt"}), exitDone) << again.output();
    EXPECT_EQ(pages("in/bad.pdf"), 1);
}

TEST_F(WalkTest, AFailedInputOfOneOutputEndsItsLineAndTheRunGoesOn) {
    put("in/a.txt");
    put("in/b.txt", "FAIL");
    put("in/c.txt", "PAGES 2");
    ScriptConverter c;
    EXPECT_EQ(run(c, {"in"}), exitIncomplete);
    EXPECT_EQ(pages("text.pdf"), 3);
    const std::vector<std::string> expected = {
        "writing to PDF file text.pdf",
        "in/a.txt ",
        "in/b.txt ",
        "Skipping file b.txt: bad input data",
        "in/c.txt ",
        "writing text.pdf",
        "",
        "processed 3 page(s)/3 files(s)/1 pdf(s) in 0:00:00\n",
    };
    EXPECT_EQ(c.lines, expected);
}

// An input that fails after its pages went in is taken out again, its
// table-of-contents lines and page counts with it; running out of memory
// fails one input like any other error.
TEST_F(WalkTest, AFailedInputIsTakenOutOfTheSharedOutput) {
    put("in/a.txt");
    put("in/b.txt", "BROKEN 3");
    put("in/c.txt", "NOMEM");
    put("in/d.txt", "PAGES 2");
    ScriptConverter c;
    EXPECT_EQ(run(c, {"-P", "toc:true", "-P", "tocfilename:toc.txt", "-P", "tocstring1:&p", "in"}), exitIncomplete);
    EXPECT_EQ(pages("text.pdf"), 3);
    EXPECT_TRUE(c.printed("Skipping file b.txt: broken after its pages")) << c.output();
    EXPECT_TRUE(c.printed("Skipping file c.txt: out of memory")) << c.output();
    EXPECT_TRUE(c.printed("processed 3 page(s)/4 files(s)/1 pdf(s) in 0:00:00\n")) << c.output();
    EXPECT_EQ(readFile("toc.txt"), "1\n2\n");
}

TEST_F(WalkTest, PerFolderOutputGoesOnPastFoldersWithoutPages) {
    put("top/x/a.txt");
    put("top/y/b.txt", "PAGES 2");
    put("top/z/notes.doc");
    ScriptConverter c;
    EXPECT_EQ(run(c, {"-2", "top"}), exitDone) << c.output();
    EXPECT_EQ(pdfs(), (std::vector<std::string>{"top/x.pdf", "top/y.pdf"}));
    EXPECT_EQ(pages("top/y.pdf"), 2);
}

TEST_F(WalkTest, PerFolderOutputNamesARealFolder) {
    put("work/a.txt");
    ASSERT_EQ(::chdir("work"), 0);
    ScriptConverter c;
    EXPECT_EQ(run(c, {"-2", "."}), exitDone) << c.output();
    ASSERT_EQ(::chdir(".."), 0);
    EXPECT_EQ(pdfs(), (std::vector<std::string>{"work.pdf"}));

    ScriptConverter root;
    EXPECT_EQ(run(root, {"-2", "/"}), exitError);
    EXPECT_TRUE(root.printed("**** Error: cannot name a PDF file after the directory \"/\"")) << root.output();
}

TEST_F(WalkTest, SymbolicLinksToFoldersAreNotFollowed) {
    put("in/a.txt");
    put("in/sub/b.txt");
    put("elsewhere/c.txt");
    ASSERT_EQ(::symlink("..", "in/sub/up"), 0);
    ASSERT_EQ(::symlink(".", "in/self"), 0);
    ASSERT_EQ(::symlink("../elsewhere", "in/outside"), 0);
    ASSERT_EQ(::symlink("loop2", "in/loop1.txt"), 0);
    ASSERT_EQ(::symlink("loop1.txt", "in/loop2"), 0);
    ASSERT_EQ(::symlink("a.txt", "in/link.txt"), 0);
    ScriptConverter c;
    run(c, {"-r", "in"});
    const std::vector<std::string> expected = {"in/a.txt", "in/link.txt", "in/sub/b.txt"};
    EXPECT_EQ(c.inputs, expected) << c.output();
    EXPECT_TRUE(c.printed("Skipping directory self: symbolic link not followed")) << c.output();
    EXPECT_TRUE(c.printed("Skipping directory up: symbolic link not followed")) << c.output();
    EXPECT_EQ(pages("text.pdf"), 3);
}

TEST_F(WalkTest, OnlyRegularFilesAreRead) {
    put("in/a.txt");
    ASSERT_EQ(::mkfifo("in/x.txt", 0600), 0);
    ScriptConverter c;
    EXPECT_EQ(run(c, {"in", "in/x.txt"}), exitIncomplete);
    EXPECT_EQ(c.inputs, (std::vector<std::string>{"in/a.txt"}));
    EXPECT_TRUE(c.printed("Skipping file x.txt: not a regular file")) << c.output();
    EXPECT_EQ(pages("text.pdf"), 1);
}

TEST_F(WalkTest, AFolderNestedTooDeeplyIsSkippedWithAWarning) {
    std::string path = "in";
    for (int level = 0; level <= 26; ++level) {
        put(path + "/f.txt");
        path += "/d";
    }
    ScriptConverter c;
    EXPECT_EQ(run(c, {"-r", "in"}), exitIncomplete);
    // The word is call 1, the folder of level n call n + 1 and its files call n + 2.
    EXPECT_EQ(c.inputs.size(), 24u) << c.output();
    std::string level24 = "in/";
    for (int level = 1; level <= 24; ++level)
        level24 += level < 24 ? "d/" : "d";
    EXPECT_TRUE(c.printed("**** Warning: Skipping directory " + level24 +
                          ": Directory nested too deeply, possible recursion"))
        << c.output();
    EXPECT_EQ(pages("text.pdf"), 24);
    EXPECT_EQ(lastNesting, 0);
}

TEST_F(WalkTest, PageLimitStopsTheSingleOutputQuietly) {
    put("in/a.txt");
    put("in/b.txt");
    put("in/c.txt");
    put("in/sub/d.txt");
    ScriptConverter c;
    EXPECT_EQ(run(c, {"-r", "-P", "maxpages:2", "in"}), exitDone) << c.output();
    EXPECT_EQ(c.inputs, (std::vector<std::string>{"in/a.txt", "in/b.txt"}));
    EXPECT_EQ(pages("text.pdf"), 2);
}

TEST_F(WalkTest, DeleteOptionsRemoveOnlyWhatWasConverted) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool upToDateInput; // in/current.txt has a newer in/current.pdf
        std::vector<std::string> left; // every file left, sorted
    };
    const std::vector<Case> cases = {
        {"deletefiles, one output",
         {"-r", "-o", "out.pdf", "-P", "deletefiles:true", "in"},
         false,
         {"in/b.txt", "in/keep.doc", "in/part.txt", "in/y/keep.doc", "out.pdf"}},
        {"deletefiles, per file, an up-to-date input stays",
         {"-1", "-P", "deletefiles:true", "in"},
         true,
         {"in/a.pdf", "in/b.txt", "in/current.pdf", "in/current.txt", "in/keep.doc", "in/part.pdf", "in/part.txt",
          "in/x/c.txt", "in/y/d.txt", "in/y/keep.doc"}},
        {"deletedirectories, per folder",
         {"-2", "-r", "-P", "deletedirectories:true", "in"},
         false,
         {"in.pdf", "in/b.txt", "in/keep.doc", "in/part.txt", "in/x.pdf", "in/y.pdf", "in/y/keep.doc"}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        clean();
        put("in/a.txt");
        put("in/b.txt", "FAIL");
        put("in/keep.doc");
        put("in/part.txt", "LEFTOUT"); // a page left out: not whole in its output
        put("in/current.txt");
        if (tc.upToDateInput) {
            put("in/current.pdf", "%PDF-1.2 up to date");
            age("in/current.txt", -100);
            age("in/current.pdf", 100); // newer than the input's change time too
        }
        put("in/x/c.txt");
        makeDir("in/x/empty");
        put("in/y/d.txt");
        put("in/y/keep.doc");
        ScriptConverter c;
        EXPECT_EQ(run(c, tc.args), exitIncomplete) << c.output();
        EXPECT_EQ(files(), tc.left) << c.output();
    }
}

TEST_F(WalkTest, ControlCLeavesNoPartialOutputAndKeepsAnEarlierOne) {
    struct Case {
        const char* name;
        const char* second; // content of the second input
    };
    const std::vector<Case> cases = {
        {"during a conversion", "CANCEL"},
        {"after the last conversion", "LATE"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        installControlCHandler();
        clearInterrupt();
        put("in/a.txt");
        put("in/b.txt", tc.second);
        put("in/c.txt");
        put("out.pdf", "earlier output");
        ScriptConverter c;
        EXPECT_EQ(run(c, {"-o", "out.pdf", "in"}), exitInterrupted);
        EXPECT_TRUE(c.printed("**** Error: program cancelled by user")) << c.output();
        EXPECT_EQ(readFile("out.pdf"), "earlier output");
        EXPECT_EQ(tsytest::listDir("."), (std::vector<std::string>{"in", "out.pdf", "scripttest.ini"}));
        EXPECT_EQ(c.output().find("processed"), std::string::npos) << "no totals after a cancel";
    }
}

} // namespace

namespace {

TEST_F(WalkTest, TableOfContentsNeedsNoScratchFileInTheWorkingFolder) {
    put("in/a.txt");
    put("in/b.txt", "PAGES 2");
    ScriptConverter c;
    EXPECT_EQ(run(c, {"-P", "toc:true", "-P", "tocfilename:contents.txt", "-P", "tocstring1:&p", "in"}), exitDone)
        << c.output();
    EXPECT_EQ(tsytest::listDir("."), (std::vector<std::string>{"contents.txt", "in", "scripttest.ini", "text.pdf"}));
    EXPECT_EQ(readFile("contents.txt"), "1\n2\n");
}

// A stop that comes while an input is refused for its own reason (no
// converter takes it) kept nothing from being done: the run ends as it would
// have without it.
TEST_F(WalkTest, AStopWhileAnInputIsRefusedForItsOwnReasonCompletesTheRun) {
    installControlCHandler();
    clearInterrupt();
    put("in/a.txt", "text");
    put("in/refused.txt", "text");
    ScriptConverter c;
    EXPECT_EQ(run(c, {"-1", "in/a.txt", "in/refused.txt"}), exitIncomplete) << c.output();
    EXPECT_TRUE(c.printed("Skipping file refused.txt: No converter specified")) << c.output();
    EXPECT_FALSE(c.printed("**** Error: program cancelled by user")) << c.output();
    EXPECT_EQ(files(), (std::vector<std::string>{"in/a.pdf", "in/a.txt", "in/refused.txt"}));
    clearInterrupt();
}

// With one output per file or per folder, a stop that comes after the run's
// last output is in place leaves the run's status alone. Where the run knows
// that output is its last (no file, folder or existing word follows it), that
// status stands from its rename on (a second signal would end the run with
// it). Otherwise the walk goes on without converting: folders without files
// to convert, up-to-date files and words that name nothing are no work, and
// the run completes; an input it would convert stops it, unconverted. A
// command file's next step is not known ahead, so in one the status stands
// only at the end.
TEST_F(WalkTest, AStopAfterTheLastOutputKeepsTheCompletedStatus) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // The signal follows the output of "AFTER"; a name ending in '/' is a folder.
        std::vector<std::pair<std::string, std::string>> inputs;
        int status;
        bool completedAtSignal;
        std::vector<std::string> left;
        const char* job = "";
        const char* older = ""; // an input made older than the others
    };
    const std::vector<Case> cases = {
        {"-1, the last file",
         {"-1", "in"},
         {{"in/a.txt", "text"}, {"in/b.txt", "AFTER"}},
         exitDone,
         true,
         {"in/a.pdf", "in/a.txt", "in/b.pdf", "in/b.txt"}},
        {"-1, the last file a skipped one went before",
         {"-1", "in"},
         {{"in/a.txt", "FAIL"}, {"in/b.txt", "AFTER"}},
         exitIncomplete,
         true,
         {"in/a.txt", "in/b.pdf", "in/b.txt"}},
        {"-1, a file before another",
         {"-1", "in"},
         {{"in/a.txt", "AFTER"}, {"in/b.txt", "text"}},
         exitInterrupted,
         false,
         {"in/a.pdf", "in/a.txt", "in/b.txt"}},
        {"-1, the last file the match takes",
         {"-1", "in"},
         {{"in/a.txt", "AFTER"}, {"in/b.doc", "text"}, {"in/c.pdf", "earlier"}},
         exitDone,
         true,
         {"in/a.pdf", "in/a.txt", "in/b.doc", "in/c.pdf"}},
        {"-1, a subfolder follows",
         {"-1", "-r", "in"},
         {{"in/a.txt", "AFTER"}, {"in/x/c.txt", "text"}},
         exitInterrupted,
         false,
         {"in/a.pdf", "in/a.txt", "in/x/c.txt"}},
        {"-1, in the last subfolder",
         {"-1", "-r", "in"},
         {{"in/a.txt", "text"}, {"in/x/c.txt", "AFTER"}},
         exitDone,
         true,
         {"in/a.pdf", "in/a.txt", "in/x/c.pdf", "in/x/c.txt"}},
        {"-1, the last word",
         {"-1", "in/b.txt", "in/a.txt"},
         {{"in/a.txt", "AFTER"}, {"in/b.txt", "text"}},
         exitDone,
         true,
         {"in/a.pdf", "in/a.txt", "in/b.pdf", "in/b.txt"}},
        {"-1, a word follows",
         {"-1", "in/a.txt", "in/b.txt"},
         {{"in/a.txt", "AFTER"}, {"in/b.txt", "text"}},
         exitInterrupted,
         false,
         {"in/a.pdf", "in/a.txt", "in/b.txt"}},
        {"-2, the last folder",
         {"-2", "in"},
         {{"in/a.txt", "text"}, {"in/x/c.txt", "AFTER"}},
         exitDone,
         true,
         {"in.pdf", "in/a.txt", "in/x.pdf", "in/x/c.txt"}},
        {"-2, a subfolder follows",
         {"-2", "in"},
         {{"in/a.txt", "AFTER"}, {"in/x/c.txt", "text"}},
         exitInterrupted,
         false,
         {"in.pdf", "in/a.txt", "in/x/c.txt"}},
        {"-2, an empty subfolder follows",
         {"-2", "in"},
         {{"in/a.txt", "AFTER"}, {"in/empty/", ""}},
         exitDone,
         false,
         {"in.pdf", "in/a.txt"}},
        {"-2, a subfolder with no matching file follows",
         {"-2", "in"},
         {{"in/a.txt", "AFTER"}, {"in/x/skip.doc", "text"}},
         exitDone,
         false,
         {"in.pdf", "in/a.txt", "in/x/skip.doc"}},
        {"-1, an empty subfolder follows",
         {"-1", "-r", "in"},
         {{"in/a.txt", "AFTER"}, {"in/x/empty/", ""}},
         exitDone,
         false,
         {"in/a.pdf", "in/a.txt"}},
        {"-1, a subfolder with no matching file follows",
         {"-1", "-r", "in"},
         {{"in/a.txt", "AFTER"}, {"in/x/skip.doc", "text"}},
         exitDone,
         false,
         {"in/a.pdf", "in/a.txt", "in/x/skip.doc"}},
        {"-1, an up-to-date file follows",
         {"-1", "in"},
         {{"in/a.txt", "AFTER"}, {"in/b.txt", "text"}, {"in/b.pdf", "%PDF-1.2 earlier"}},
         exitDone,
         false,
         {"in/a.pdf", "in/a.txt", "in/b.pdf", "in/b.txt"},
         "",
         "in/b.txt"},
        {"-1, a word that names nothing follows",
         {"-1", "in/a.txt", "in/missing.txt"},
         {{"in/a.txt", "AFTER"}},
         exitIncomplete,
         true,
         {"in/a.pdf", "in/a.txt"}},
        {"-1, words that name nothing around an up-to-date one follow",
         {"-1", "in/a.txt", "in/missing.txt", "in/b.txt", "in/gone.txt"},
         {{"in/a.txt", "AFTER"}, {"in/b.txt", "text"}, {"in/b.pdf", "%PDF-1.2 earlier"}},
         exitIncomplete,
         false,
         {"in/a.pdf", "in/a.txt", "in/b.pdf", "in/b.txt"},
         "",
         "in/b.txt"},
        {"a command file's last line",
         {},
         {{"in/a.txt", "AFTER"}},
         exitDone,
         false,
         {"in/a.pdf", "in/a.txt", "job.tkf"},
         "create 1\nfile in/a.txt\n\n' done\n"},
        {"a command file's line that converts nothing follows",
         {},
         {{"in/a.txt", "AFTER"}},
         exitDone,
         false,
         {"in/a.pdf", "in/a.txt", "job.tkf"},
         "create 1\nfile in/a.txt\necho done\ndir in\n"},
        {"a command file's line before another",
         {},
         {{"in/a.txt", "AFTER"}, {"in/b.txt", "text"}},
         exitInterrupted,
         false,
         {"in/a.pdf", "in/a.txt", "in/b.txt", "job.tkf"},
         "create 1\nfile in/a.txt\nfile in/b.txt\n"},
        {"a pattern's file before another",
         {},
         {{"in/a.txt", "AFTER"}, {"in/b.txt", "text"}},
         exitInterrupted,
         false,
         {"in/a.pdf", "in/a.txt", "in/b.txt", "job.tkf"},
         "create 1\nfile in/*.txt\n"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        clean();
        installControlCHandler();
        clearInterrupt();
        for (const auto& [path, content] : tc.inputs) {
            if (path.back() == '/')
                makeDir(path);
            else
                put(path, content);
        }
        if (*tc.older) {
            // Its output newer than both its times.
            const std::string older = tc.older;
            age(older, -100);
            age(older.substr(0, older.rfind('.')) + ".pdf", 100);
        }
        std::vector<std::string> args = tc.args;
        if (*tc.job) {
            writeFile("job.tkf", tc.job);
            args = {"-c", "job.tkf"};
        }
        ScriptConverter c;
        EXPECT_EQ(run(c, args), tc.status) << c.output();
        EXPECT_EQ(c.statusAtSignal, std::optional<int>(tc.completedAtSignal ? tc.status : -1)) << c.output();
        EXPECT_EQ(files(), tc.left) << c.output();
        EXPECT_EQ(c.printed("**** Error: program cancelled by user") ||
                      c.output().find("Error in line") != std::string::npos,
                  tc.status == exitInterrupted)
            << c.output();
    }
}

} // namespace
