// calvora end to end: the built program runs in a fresh folder, and its PDFs
// are judged with qpdf, pdftotext and pdfinfo.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "console/calvorarun.h"
#include "console/programrun.h"

using namespace tsytest;

namespace {

// Sets a file's times `secondsFromNow` from now: tests set times rather than sleep.
void setTime(const std::string& path, int secondsFromNow) {
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec += secondsFromNow;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST_F(CalvoraTest, UsageOptionErrorsAndExitStatuses) {
    writeFile(at("empty.tkf"), "");
    writeFile(at("g.txt"), "good\n");
    writeFile(at("e.txt"), "");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string output; // text the output must hold
    };
    const std::vector<Case> cases = {
        {"no argument", {}, 0, "syntax: calvora [-1] [-2] [-c commandfile]"},
        {"-?", {"-?"}, 0, "        -o: output file name (default: text.pdf)\n"
                          "        -p: profile name from calvora.ini file (default: default)\n"},
        {"unknown option", {"-x"}, 1,
         "**** Error: error in command line: Invalid command line option (-x)\nUse -? for command line syntax\n"},
        {"option without its value", {"-o"}, 1, "**** Error: error in command line: No parameter specified For option '-o'"},
        {"-1 and -2", {"-1", "-2", "x"}, 1, "**** Error: Cannot use both -1 and -2 options\n"},
        {"bad parameter", {"-P", "columns:11", "x"}, 1, "**** Error: Columns setting must be between 1 and 10\n"},
        {"missing profile", {"-p", "nosuch", "x"}, 1, "**** Error: Could not find profile \"nosuch\" in "},
        {"missing command file", {"-c", "no.tkf"}, 1, "**** Error: Could not open command file no.tkf\n"},
        {"missing input", {"nothere.txt"}, 2, "**** Warning: nothere.txt is not an existing file or directory\n"},
        {"quoted pattern matching nothing", {"*.txt"}, 2, "**** Warning: *.txt is not an existing file or directory\n"},
        {"nothing to do", {"-c", "empty.tkf"}, 0, "\nprocessed 0 page(s)/0 files(s)/0 pdf(s) in 0:00:00\n\n"},
        {"an empty input in one output", {"-o", "out.pdf", "g.txt", "e.txt"}, 2,
         "e.txt \nSkipping file e.txt: No pages to convert\nwriting out.pdf\n"},
        {"an empty input in its own output", {"-1", "g.txt", "e.txt"}, 2,
         "e.txt \nSkipping file e.txt: No pages to convert\n"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const CommandResult r = calvoraRun(tc.args);
        EXPECT_EQ(r.status, tc.status) << r.output;
        EXPECT_NE(r.output.find(tc.output), std::string::npos) << r.output;
    }
}

TEST_F(CalvoraTest, ShippedProfilesLoadAndWindirComesFirst) {
    writeFile(at("empty.tkf"), "");
    for (const char* profile : {"default", "a4", "landscape", "web"}) {
        SCOPED_TRACE(profile);
        const CommandResult r = calvoraRun({"-p", profile, "-c", "empty.tkf"});
        EXPECT_EQ(r.status, 0) << r.output;
    }
    ASSERT_EQ(::mkdir(at("windir").c_str(), 0700), 0);
    writeFile(at("windir/calvora.ini"), "[mine]\ncolumns=3\n[broken]\ncolumns=0\n");
    const std::string env = "WINDIR=" + quote(at("windir"));
    EXPECT_EQ(calvoraRun({"-p", "mine", "-c", "empty.tkf"}, env).status, 0);
    const CommandResult broken = calvoraRun({"-p", "broken", "-c", "empty.tkf"}, env);
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.output.find("Columns setting must be between 1 and 10"), std::string::npos) << broken.output;
    EXPECT_EQ(calvoraRun({"-p", "a4", "-c", "empty.tkf"}, env).status, 1) << "the WINDIR file is used";
}

TEST_F(CalvoraTest, CommandFileRunsThroughTheProgram) {
    writeFile(at("job.tkf"), "#!calvora\necho start\ngoto on\necho skipped\non:\nparam columns 2\n"
                             "info Title Report\necho done\nexit\necho never\n");
    const CommandResult r = calvoraRun({"-c", "job.tkf"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "start\ndone\n\nprocessed 0 page(s)/0 files(s)/0 pdf(s) in 0:00:00\n\n");

    writeFile(at("bad.tkf"), "echo start\nparam columns 0\necho never\n");
    const CommandResult bad = calvoraRun({"-c", "bad.tkf"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.output, "start\nError in line 2: Columns setting must be between 1 and 10\n"
                          "**** Error: Error occurred while processing command file\n");
}

// SIGTERM and SIGHUP stop a run as Control-C does.
TEST_F(CalvoraTest, EachStopSignalEndsACommandFileWait) {
    writeFile(at("job.tkf"), "echo started\nwait 600\necho never\n");
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        const std::string log = at("log" + std::to_string(signalNumber) + ".txt");
        const pid_t pid = spawn(dir.path(), {"-c", "job.tkf"}, log);
        ASSERT_TRUE(waitForText(log, "started", std::chrono::seconds(10)));
        ::kill(pid, signalNumber);
        EXPECT_EQ(waitForExit(pid, std::chrono::seconds(10)), 130);
        EXPECT_EQ(readFile(log), "started\n\n** Control-C detected, please wait **\n"
                                 "**** Error: program cancelled by user\n");
    }
}

// A watch loop as the watch-folder wizard writes it converts an input again
// whenever it changed since it was read, whatever its times say: rewritten
// (newer than its PDF), put in place by a file with an older time, or grown
// after it was read with its time before its PDF's. Unchanged inputs are
// passed over without a line at level 1. Of two inputs for one PDF the
// second is refused, reported once while nothing changes, and converted once
// the first one is gone, whatever its time.
TEST_F(CalvoraTest, AWatchLoopConvertsWhatChangedSinceItWasRead) {
    ASSERT_EQ(::mkdir(at("W").c_str(), 0700), 0);
    writeFile(at("W/a.txt"), "first text\n");
    writeFile(at("W/b.txt"), "unchanged text\n");
    writeFile(at("W/c.bat"), "batch text\n");
    writeFile(at("W/c.txt"), "clashing text\n");
    writeFile(at("W/d.txt"), "growing text\n");
    writeFile(at("W/e.txt"), "first version\n");
    // Times set, not slept for: the inputs well before their outputs.
    for (const char* name : {"W/a.txt", "W/b.txt", "W/c.bat", "W/c.txt", "W/d.txt", "W/e.txt"})
        setTime(at(name), -100);
    writeFile(at("job.tkf"), "#! calvora\nprofile default\nparam verboselevel 1\ncreate \"P\" 1\n"
                             "watchloop:\ndir \"W\"\necho scanned\nwait 1\ngoto watchloop\n");
    const std::string log = at("log.txt");
    const auto scans = [&] {
        const std::string output = readFile(log);
        int n = 0;
        for (size_t pos = output.find("scanned\n"); pos != std::string::npos; pos = output.find("scanned\n", pos + 1))
            ++n;
        return n;
    };
    const pid_t pid = spawn(dir.path(), {"-c", "job.tkf"}, log);
    ASSERT_TRUE(waitUntil([&] { return scans() >= 3; }, std::chrono::seconds(20))) << readFile(log);

    // The changes go in together just after a scan, in the loop's pause.
    const int before = scans();
    ASSERT_TRUE(waitUntil([&] { return scans() > before; }, std::chrono::seconds(20))) << readFile(log);
    // A new text, newer than the PDF of the old one.
    writeFile(at("new.txt"), "second text\n");
    setTime(at("P/a.pdf"), -50);
    setTime(at("new.txt"), -10);
    EXPECT_EQ(::rename(at("new.txt").c_str(), at("W/a.txt").c_str()), 0);
    // A file of an older time put in place of one (as mv and cp -p do).
    writeFile(at("older.txt"), "replacing version\n");
    setTime(at("older.txt"), -200);
    EXPECT_EQ(::rename(at("older.txt").c_str(), at("W/e.txt").c_str()), 0);
    // More written to a file after it was read, all of it before its PDF was
    // in place: its time is older than the PDF's.
    std::ofstream(at("W/d.txt"), std::ios::app) << "more text\n";
    setTime(at("W/d.txt"), -90);
    // The first input for c.pdf gone: the second one, though older than
    // c.pdf, is not in it.
    EXPECT_EQ(::unlink(at("W/c.bat").c_str()), 0);

    const int changed = scans();
    EXPECT_TRUE(waitUntil([&] { return scans() >= changed + 2; }, std::chrono::seconds(20))) << readFile(log);
    ::kill(pid, SIGINT);
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(10)), 130);

    const std::string output = readFile(log);
    const std::vector<std::pair<std::string, std::string>> texts = {{"P/a.pdf", "second text"},
                                                                     {"P/b.pdf", "unchanged text"},
                                                                     {"P/c.pdf", "clashing text"},
                                                                     {"P/d.pdf", "more text"},
                                                                     {"P/e.pdf", "replacing version"}};
    for (const auto& [pdf, words] : texts)
        EXPECT_NE(text(at(pdf)).find(words), std::string::npos) << pdf << "\n" << output;
    const auto count = [&](const std::string& part) {
        int n = 0;
        for (size_t pos = output.find(part); pos != std::string::npos; pos = output.find(part, pos + 1))
            ++n;
        return n;
    };
    for (const char* converted : {"W/a.txt ", "W/d.txt ", "W/e.txt "})
        EXPECT_EQ(count(converted), 2) << converted << "\n" << output;
    for (const char* converted : {"W/b.txt ", "W/c.bat ", "W/c.txt "})
        EXPECT_EQ(count(converted), 1) << converted << "\n" << output;
    // c.txt is refused once, while c.bat stands, over several scans; nothing
    // else is skipped with a line.
    EXPECT_EQ(count("Skipping file c.txt: P/c.pdf was already written from another input in this run\n"), 1)
        << output;
    EXPECT_EQ(count("Skipping"), 1) << output;
}

// A profile planted in the working folder is never read; the user's
// configuration folder is, before the program's own.
TEST_F(CalvoraTest, ProfilesComeFromTheUsersFolderNeverFromTheWorkingOne) {
    writeFile(at("a.txt"), "text\n");
    // Read, it would delete the input once the output is written.
    writeFile(at("calvora.ini"), "[default]\ndeletefiles=true\n");
    const std::string user = "-u WINDIR HOME=" + quote(at("home")) + " XDG_CONFIG_HOME=" + quote(at("config"));
    CommandResult r = calvoraRun({"-o", "out.pdf", "a.txt"}, user);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(exists(at("a.txt"))) << "the planted profile was read";

    // Each user folder's profile tells itself apart by the error it causes.
    const std::vector<std::pair<std::string, std::string>> profiles = {
        {"config/tessaly", "columns=0"}, {"home/.config/tessaly", "tabspace=0"}};
    for (const auto& [folder, setting] : profiles) {
        ASSERT_EQ(::system(("mkdir -p " + quote(at(folder))).c_str()), 0);
        writeFile(at(folder) + "/calvora.ini", "[default]\n" + setting + "\n");
    }
    r = calvoraRun({"-o", "out.pdf", "a.txt"}, user);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Columns setting must be between 1 and 10"), std::string::npos) << r.output;
    // Without XDG_CONFIG_HOME, ~/.config/tessaly/.
    r = calvoraRun({"-o", "out.pdf", "a.txt"}, "-u WINDIR -u XDG_CONFIG_HOME HOME=" + quote(at("home")));
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Tabspace setting must be at least 1"), std::string::npos) << r.output;
    EXPECT_TRUE(exists(at("a.txt")));
}

// The outline as mutool shows it: one entry per item, its depth (0 at the
// top) and its title as mutool quotes it.
std::vector<std::string> outlineOf(const std::string& pdf) {
    std::vector<std::string> items;
    const std::string shown = tsytest::run("mutool show " + quote(pdf) + " outline").output;
    size_t start = 0;
    while (start < shown.size()) {
        size_t end = shown.find('\n', start);
        if (end == std::string::npos)
            end = shown.size();
        const std::string line = shown.substr(start, end - start);
        start = end + 1;
        const size_t quote = line.find('"');
        const size_t last = line.rfind('"');
        if (quote == std::string::npos || line.find("warning") == 0)
            continue;
        const auto depth = std::count(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(quote), '\t') - 1;
        items.push_back(std::to_string(depth) + " " + line.substr(quote, last - quote + 1));
    }
    return items;
}

// A quoted delimiter in a title makes a level; a title taken from a file
// name is one level whatever the name holds.
TEST_F(CalvoraTest, BookmarkLevelsAndFileNameTitles) {
    writeFile(at("a.txt"), "text\n");
    writeFile(at("x\\.txt"), "x\n");
    writeFile(at("a\"b\"c.txt"), "y\n");
    for (const std::string delimiter : {"\\", "/"}) {
        SCOPED_TRACE(delimiter);
        writeFile(at("job.tkf"), "#!calvora\nparam bookmark true\n"
                                 "file a.txt 'Part 1\"" + delimiter + "\"Chapter 2'\n"
                                 "file a.txt 'Part 1\"" + delimiter + "\"Chapter 3'\n");
        const CommandResult r = calvoraRun(
            {"-P", "bookmarkdelimiter:" + delimiter, "-c", "job.tkf", "-o", "out.pdf", "x\\.txt", "a\"b\"c.txt"});
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(checks(at("out.pdf")));
        const std::vector<std::string> expected = {"0 \"Part 1\"", "1 \"Chapter 2\"", "1 \"Chapter 3\"",
                                                   "0 \"x\\\\\"", "0 \"a\\\"b\\\"c\""};
        EXPECT_EQ(outlineOf(at("out.pdf")), expected);
    }
}

// -2 with an output folder: the top folder's PDF is named after that folder
// and lies beside it, the subfolders' mirror the tree below it; the same
// from a command file.
TEST_F(CalvoraTest, PerFolderOutputIntoAFolder) {
    ASSERT_EQ(::system(("mkdir -p " + quote(at("w/sub")) + " " + quote(at("out"))).c_str()), 0);
    writeFile(at("w/top.txt"), "Top words\n");
    writeFile(at("w/sub/inner.txt"), "Inner words\n");
    writeFile(at("job.tkf"), "create out 2\ndir w\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-2", "-o", "out", "w"}, std::vector<std::string>{"-c", "job.tkf"}}) {
        SCOPED_TRACE(args[0]);
        TempDir::removeTree(at("out.pdf"));
        TempDir::removeTree(at("out/sub.pdf"));
        const CommandResult r = calvoraRun(args);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(text(at("out.pdf")).find("Top words"), std::string::npos);
        EXPECT_NE(text(at("out/sub.pdf")).find("Inner words"), std::string::npos);
        EXPECT_EQ(listDir(at("out")), std::vector<std::string>{"sub.pdf"});
    }
}

// ---- Conversions.

TEST_F(CalvoraTest, ConvertsTextIntoValidPdfs) {
    writeFile(at("alpha.txt"), "Alpha line one\nAlpha line two\n");
    writeFile(at("beta.txt"), "Beta words here\n");
    ASSERT_EQ(::mkdir(at("tree").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(at("tree/sub").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(at("out").c_str(), 0700), 0);
    writeFile(at("tree/gamma.txt"), "Gamma text\n");
    writeFile(at("tree/sub/delta.txt"), "Delta text\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> pdfs; // output and a text it must hold
    };
    const std::vector<Case> cases = {
        {"one output", {"-o", "both.pdf", "alpha.txt", "beta.txt"},
         {{"both.pdf", "Alpha line two"}, {"both.pdf", "Beta words here"}}},
        {"compressed", {"-P", "compression:true", "-o", "small.pdf", "alpha.txt"}, {{"small.pdf", "Alpha line one"}}},
        {"per file", {"-1", "alpha.txt", "beta.txt"}, {{"alpha.pdf", "Alpha"}, {"beta.pdf", "Beta"}}},
        {"recursive", {"-r", "-o", "all.pdf", "tree"}, {{"all.pdf", "Gamma text"}, {"all.pdf", "Delta text"}}},
        {"per folder", {"-2", "-r", "-o", "out", "tree"}, {{"out.pdf", "Gamma"}, {"out/sub.pdf", "Delta"}}},
        {"a profile", {"-p", "landscape", "-o", "wide.pdf", "beta.txt"}, {{"wide.pdf", "Beta"}}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const CommandResult r = calvoraRun(tc.args);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("\nprocessed "), std::string::npos) << r.output;
        for (const auto& [pdf, content] : tc.pdfs) {
            EXPECT_TRUE(checks(at(pdf))) << pdf;
            EXPECT_NE(text(at(pdf)).find(content), std::string::npos) << pdf;
        }
    }
}

TEST_F(CalvoraTest, CommandFileWithEveryCommand) {
    ASSERT_EQ(::mkdir(at("docs").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(at("docs/inner").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(at("each").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(at("folders").c_str(), 0700), 0);
    writeFile(at("one.txt"), "First file text\n");
    writeFile(at("docs/two.txt"), "Second file text\n");
    writeFile(at("docs/inner/three.txt"), "Third file text\n");
    writeFile(at("job.tkf"),
              "#!calvora\n"
              "' every command once\n"
              "profile a4\n"
              "param compression true\n"
              "param bookmark true\n"
              "info Title Command, file\n"
              "create joined.pdf\n"
              "file one.txt \"Chapter One\"\n"
              "dir docs r\n"
              "create each 1\n"
              "file one.txt\n"
              "create\n"
              "create folders 2\n"
              "dir docs\n"
              "cd docs\n"
              "echo in docs\n"
              "wait 0\n"
              "goto last\n"
              "echo skipped\n"
              "last:\n"
              "file two.txt\n"
              "exit\n"
              "echo never\n");
    const CommandResult r = calvoraRun({"-c", "job.tkf"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("in docs\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("skipped"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("never"), std::string::npos) << r.output;
    const std::vector<std::pair<std::string, std::string>> pdfs = {
        {"joined.pdf", "First file text"}, {"joined.pdf", "Third file text"}, {"each/one.pdf", "First file text"},
        {"folders.pdf", "Second file text"}, {"folders/inner.pdf", "Third file text"},
        {"docs/text.pdf", "Second file text"},
    };
    for (const auto& [pdf, content] : pdfs) {
        SCOPED_TRACE(pdf);
        EXPECT_TRUE(checks(at(pdf)));
        EXPECT_NE(text(at(pdf)).find(content), std::string::npos);
    }
    const std::string info = tsytest::run("pdfinfo " + quote(at("joined.pdf"))).output;
    EXPECT_NE(info.find("Title:           Command file"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size:       595 x 842 pts (A4)"), std::string::npos) << info;
    const std::string outline = tsytest::run("mutool show " + quote(at("joined.pdf")) + " outline").output;
    EXPECT_NE(outline.find("Chapter One"), std::string::npos) << outline;
}

TEST_F(CalvoraTest, CommandFileErrorsStopTheJob) {
    ASSERT_EQ(::mkdir(at("d").c_str(), 0700), 0);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"bogus", "\"bogus\" is not a valid command"},
        {"file", "invalid number of arguments for the File command"},
        {"dir d x", "Expecting 'r' for argument 2 in DIR command"},
        {"create out.pdf force", "invalid syntax for create command"},
        {"cd nothere", "nothere is not a valid directory"},
        {"goto nowhere", "label nowhere not found"},
        {"goto", "invalid number of arguments for the Goto command"},
        {"profile nosuch", "Could not find profile \"nosuch\" in "},
        {"param paper B5", "Invalid media type specified"},
        {"exit now", "invalid number of arguments for the Exit command"},
    };
    for (const auto& [line, message] : cases) {
        SCOPED_TRACE(line);
        writeFile(at("bad.tkf"), "echo start\n" + line + "\necho never\n");
        const CommandResult r = calvoraRun({"-c", "bad.tkf"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output.rfind("start\nError in line 2: " + message, 0), 0u) << r.output;
        EXPECT_NE(r.output.find("\n**** Error: Error occurred while processing command file\n"), std::string::npos)
            << r.output;
    }
}

TEST_F(CalvoraTest, TextComesBackWordForWord) {
    std::string body;
    for (int i = 0; i < 200; ++i)
        body += "Line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog\n";
    writeFile(at("fox.txt"), body);
    const CommandResult r = calvoraRun({"-P", "compression:true", "fox.txt"});
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(checks(at("text.pdf")));
    // Compared word by word: page breaks and line ends may differ in blanks.
    auto words = [](const std::string& t) {
        std::vector<std::string> w;
        std::string cur;
        for (char ch : t) {
            if (ch == ' ' || ch == '\n' || ch == '\f' || ch == '\t' || ch == '\r') {
                if (!cur.empty())
                    w.push_back(cur);
                cur.clear();
            } else {
                cur += ch;
            }
        }
        if (!cur.empty())
            w.push_back(cur);
        return w;
    };
    EXPECT_EQ(words(text(at("text.pdf"))), words(body));
}

TEST_F(CalvoraTest, InfoValuesReachThePdf) {
    writeFile(at("a.txt"), "text\n");
    const CommandResult r = calvoraRun({"-i", "Title:Quarterly report", "-i", "Author:Me", "a.txt"});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string info = tsytest::run("pdfinfo " + quote(at("text.pdf"))).output;
    EXPECT_NE(info.find("Title:           Quarterly report"), std::string::npos) << info;
    EXPECT_NE(info.find("Author:          Me"), std::string::npos) << info;
}

TEST_F(CalvoraTest, WebOptimizedOutputIsLinearized) {
    std::string body;
    for (int i = 0; i < 300; ++i)
        body += "Line " + std::to_string(i) + " of a text long enough for several pages\n";
    writeFile(at("long.txt"), body);
    const CommandResult r = calvoraRun({"-P", "weboptimize:true", "-o", "web.pdf", "long.txt"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(checks(at("web.pdf")));
    const CommandResult lin = tsytest::run("qpdf --check-linearization " + quote(at("web.pdf")));
    EXPECT_NE(lin.output.find("no linearization errors"), std::string::npos) << lin.output;
}

TEST_F(CalvoraTest, ControlCDuringALongConversionLeavesNothingBehind) {
    {
        std::ofstream big(at("big.txt"), std::ios::binary);
        const std::string line = "A line of text that fills the pages of a long conversion run.\n";
        for (int i = 0; i < 400000; ++i)
            big << line;
    }
    writeFile(at("out.pdf"), "earlier output");
    const std::string log = at("log.txt");
    // Compressed, so the run lasts long enough to be cut short.
    const pid_t pid = spawn(dir.path(), {"-P", "compression:true", "-o", "out.pdf", "big.txt"}, log);
    ASSERT_TRUE(waitForText(log, "big.txt", std::chrono::seconds(10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::kill(pid, SIGINT);
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(60)), 130) << readFile(log);
    const std::string output = readFile(log);
    EXPECT_NE(output.find("** Control-C detected, please wait **"), std::string::npos) << output;
    EXPECT_NE(output.find("**** Error: program cancelled by user"), std::string::npos) << output;
    EXPECT_EQ(readFile(at("out.pdf")), "earlier output");
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"big.txt", "log.txt", "out.pdf"}));
}

// The table of contents is written beside its file and put in place right
// after its PDF: a name it cannot have stops the run before anything is
// written, and a stop keeps the earlier table with the earlier PDF.
TEST_F(CalvoraTest, TheTableOfContentsGoesWithItsPdf) {
    {
        std::ofstream text(at("t.txt"), std::ios::binary);
        for (int i = 1; i <= 3000; ++i)
            text << "line " << i << "\n";
        std::ofstream longText(at("long.txt"), std::ios::binary);
        for (int i = 0; i < 200000; ++i)
            longText << "A line of text that fills the pages of a long conversion run.\n";
    }
    writeFile(at("u.txt"), "the last input\n");
    struct Case {
        const char* name;
        std::string tocName;
        std::string input;
        bool stop; // SIGINT the moment the first temporary file is created
        int status;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"written with its PDF", "toc.txt", "t.txt", false, 0, "writing out.pdf"},
        {"a name it cannot have", "nodir/toc.txt", "t.txt", false, 1,
         "**** Error: Can't open table of contents file nodir/toc.txt: No such file or directory"},
        {"stopped while the PDF is written", "toc.txt", "long.txt", true, 130,
         "**** Error: program cancelled by user"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        writeFile(at("out.pdf"), "earlier output\n");
        writeFile(at("toc.txt"), "earlier table\n");
        const std::vector<std::string> args = {"-P", "toc:true", "-P", "tocfilename:" + t.tocName, "-o", "out.pdf",
                                               t.input, "u.txt"};
        int status = -1;
        std::string output;
        if (!t.stop) {
            const CommandResult r = calvoraRun(args);
            status = r.status;
            output = r.output;
        } else {
            const std::string log = at("log.txt");
            TemporaryFileWatch created(dir.path());
            const pid_t pid = spawn(dir.path(), args, log);
            const auto ended = [&] {
                int raw = 0;
                if (::waitpid(pid, &raw, WNOHANG) != pid)
                    return false;
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -2;
                return true;
            };
            ASSERT_TRUE(waitUntil([&] { return created.created() || ended(); }, std::chrono::seconds(120)));
            ASSERT_EQ(status, -1) << "calvora ended before the signal:\n" << readFile(log);
            ::kill(pid, SIGINT);
            status = waitForExit(pid, std::chrono::seconds(120));
            output = readFile(log);
            ::unlink(log.c_str());
        }
        EXPECT_EQ(status, t.status) << output;
        EXPECT_NE(("\n" + output).find("\n" + t.line + "\n"), std::string::npos) << output;
        if (t.status == 0) {
            EXPECT_TRUE(checks(at("out.pdf")));
            const int pages = qpdfPageCount(at("out.pdf"));
            EXPECT_GT(pages, 2);
            EXPECT_EQ(readFile(at("toc.txt")), "t.txt ... 1\nu.txt ... " + std::to_string(pages) + "\n");
        } else {
            EXPECT_TRUE(readFile(at("out.pdf")) == "earlier output\n") << "out.pdf was replaced";
            EXPECT_EQ(readFile(at("toc.txt")), "earlier table\n");
        }
        EXPECT_TRUE(temporaryFiles(dir.path()).empty()) << output;
    }
}

// A converted input whose name is taken beside its PDF moves under the next
// free name there (scan-2.txt): a different file of its name is never
// replaced, and the input never stays behind for it. One that cannot be
// moved at all (its copy folder is gone) stays where it was with a warning;
// the run goes on with the next input and ends incomplete. In a watch loop
// the loop goes on, and the warning is said once.
TEST_F(CalvoraTest, ARefusedMoveKeepsItsInputAndTheRunGoesOn) {
    ASSERT_EQ(::mkdir(at("config").c_str(), 0700), 0);
    const auto programRun = [&](const char* program, const std::string& args) {
        return tsytest::run(programCommand(dir.path(), program, {}, {"XDG_CONFIG_HOME=" + at("config")}) + " " + args);
    };
    for (const char* program : {"calvora", "sandrel"}) {
        SCOPED_TRACE(program);
        ASSERT_EQ(::system(("rm -rf " + quote(at("in")) + " " + quote(at("pdf"))).c_str()), 0);
        ASSERT_EQ(::mkdir(at("in").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(at("pdf").c_str(), 0700), 0);
        writeFile(at("in/scan.txt"), "one\n");
        writeFile(at("in/other.txt"), "other\n");
        writeFile(at("pdf/scan.txt"), "different\n");
        CommandResult r =
            programRun(program, "-1 -o pdf -P copyfiles:true -P deletefiles:true in/scan.txt in/other.txt");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.find("**** Warning"), std::string::npos) << r.output;
        EXPECT_FALSE(exists(at("in/scan.txt")));
        EXPECT_EQ(readFile(at("pdf/scan.txt")), "different\n");
        EXPECT_EQ(readFile(at("pdf/scan-2.txt")), "one\n");
        EXPECT_FALSE(exists(at("in/other.txt")));
        EXPECT_EQ(readFile(at("pdf/other.txt")), "other\n");
        EXPECT_NE(text(at("pdf/scan.pdf")).find("one"), std::string::npos);
        EXPECT_NE(text(at("pdf/other.pdf")).find("other"), std::string::npos);

        writeFile(at("in/a.txt"), "a\n");
        writeFile(at("in/b.txt"), "b\n");
        r = programRun(program, "-1 -o pdf -P copyfiles:true -P deletefiles:true -P copydirectory:gone in/a.txt in/b.txt");
        EXPECT_EQ(r.status, 2) << r.output;
        for (const char* name : {"a", "b"}) {
            const std::string input = at("in/" + std::string(name) + ".txt");
            EXPECT_NE(r.output.find("\n**** Warning: Could not move file " + input + " to gone/" + name +
                                    ".txt, kept in place: No such file or directory\n"),
                      std::string::npos)
                << r.output;
            EXPECT_EQ(readFile(input), std::string(name) + "\n");
            EXPECT_NE(text(at("pdf/" + std::string(name) + ".pdf")).find(name), std::string::npos);
        }
        EXPECT_EQ(r.output.find("**** Error"), std::string::npos) << r.output;
    }

    // A watch loop that moves its inputs into a folder that is gone: each
    // is kept in place, said once, and later drops are still converted.
    ASSERT_EQ(::system(("rm -rf " + quote(at("in")) + " " + quote(at("pdf"))).c_str()), 0);
    ASSERT_EQ(::mkdir(at("in").c_str(), 0700), 0);
    // Files arrive whole, with times set rather than slept for.
    const auto drop = [&](const std::string& name, const std::string& content) {
        writeFile(at("new.txt"), content);
        setTime(at("new.txt"), -10);
        ASSERT_EQ(::rename(at("new.txt").c_str(), at("in/" + name).c_str()), 0);
    };
    writeFile(at("job.tkf"), "#! calvora\nparam copyfiles true\nparam deletefiles true\nparam copydirectory gone\n"
                             "create \"pdf\" 1\nwatchloop:\ndir \"in\"\necho scanned\nwait 1\ngoto watchloop\n");
    drop("scan.txt", "first drop\n");
    const std::string log = at("log.txt");
    const pid_t pid = spawn(dir.path(), {"-c", "job.tkf"}, log);
    const auto count = [](const std::string& text, const std::string& part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    const auto scans = [&] { return count(readFile(log), "scanned\n"); };
    EXPECT_TRUE(waitForText(log, "scan.txt, kept in place", std::chrono::seconds(20))) << readFile(log);
    drop("other.txt", "a later drop\n");
    EXPECT_TRUE(waitForText(log, "other.txt, kept in place", std::chrono::seconds(20))) << readFile(log);
    const int now = scans();
    EXPECT_TRUE(waitUntil([&] { return scans() >= now + 2; }, std::chrono::seconds(20))) << readFile(log);
    ::kill(pid, SIGINT);
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(10)), 130);
    const std::string output = readFile(log);
    EXPECT_EQ(readFile(at("in/scan.txt")), "first drop\n");
    EXPECT_EQ(readFile(at("in/other.txt")), "a later drop\n");
    EXPECT_NE(text(at("pdf/scan.pdf")).find("first drop"), std::string::npos);
    EXPECT_NE(text(at("pdf/other.pdf")).find("a later drop"), std::string::npos);
    EXPECT_EQ(count(output, "scan.txt, kept in place"), 1) << output;
    EXPECT_EQ(count(output, "other.txt, kept in place"), 1) << output;
    EXPECT_EQ(output.find("**** Error: Could not"), std::string::npos) << output;
}

// A folder that takes new files but lets none be renamed or removed
// (append-only, chattr +a) can hold no PDF: it is refused before anything is
// converted or written, and nothing is left in it, whatever the run would
// do with its inputs. The name is never claimed by creating it.
TEST_F(CalvoraTest, AnAppendOnlyFolderIsRefusedBeforeAnythingIsWritten) {
    ASSERT_EQ(::mkdir(at("config").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(at("in").c_str(), 0755), 0);
    writeFile(at("in/a.txt"), "a\n");
    const EntriesKept kept(at("in"));
    if (!kept.active() || kept.refusal() != EPERM)
        GTEST_SKIP() << "the file system or the user cannot make a folder append-only here";
    const std::vector<std::vector<std::string>> runs = {
        {"-1", "-P", "deletefiles:true", "in/a.txt"},
        {"-1", "in/a.txt"},
        {"-o", "in/out.pdf", "-P", "deletefiles:true", "in/a.txt"},
    };
    for (const char* program : {"calvora", "sandrel"}) {
        for (const std::vector<std::string>& args : runs) {
            SCOPED_TRACE(std::string(program) + " " + args[0] + " " + args[1]);
            std::string command = "cd " + quote(dir.path()) + " && env -u WINDIR XDG_CONFIG_HOME=" +
                                  quote(at("config")) + " " + quote(std::string(TSY_BIN_DIR) + "/" + program);
            for (const std::string& word : args)
                command += " " + quote(word);
            const CommandResult r = tsytest::run(command);
            const std::string pdf = args[0] == "-o" ? "in/out.pdf" : "in/a.pdf";
            EXPECT_EQ(r.status, 1) << r.output;
            EXPECT_NE(r.output.find("**** Error: Could not create pdf file " + pdf +
                                    ": the folder is append-only: no file in it can be renamed or removed\n"),
                      std::string::npos)
                << r.output;
            EXPECT_EQ(r.output.find("in/a.txt "), std::string::npos) << "converted:\n" << r.output;
            EXPECT_EQ(r.output.find("writing " + pdf), std::string::npos) << r.output;
            EXPECT_EQ(listDir(at("in")), std::vector<std::string>{"a.txt"});
            EXPECT_EQ(readFile(at("in/a.txt")), "a\n");
        }
    }
}

} // namespace
