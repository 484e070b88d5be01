// calvora end to end: the built program runs in a fresh folder, and its PDFs
// are judged with qpdf, pdftotext and pdfinfo.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "console/calvorarun.h"

using namespace tsytest;

namespace {

TEST_F(CalvoraTest, UsageOptionErrorsAndExitStatuses) {
    writeFile(at("empty.tkf"), "");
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

// A watch loop as the watch-folder wizard writes it: a rewritten input is
// converted again, unchanged ones are passed over without a line at level 1,
// and of two inputs for one PDF the second is still refused.
TEST_F(CalvoraTest, AWatchLoopConvertsARewrittenInputAgain) {
    ASSERT_EQ(::mkdir(at("W").c_str(), 0700), 0);
    writeFile(at("W/a.txt"), "first text\n");
    writeFile(at("W/b.txt"), "unchanged text\n");
    writeFile(at("W/c.bat"), "batch text\n");
    writeFile(at("W/c.txt"), "clashing text\n");
    // Times set, not slept for: the inputs well before their outputs.
    const auto setTime = [](const std::string& path, int secondsFromNow) {
        struct timespec times[2];
        ::clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec += secondsFromNow;
        times[1] = times[0];
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    };
    for (const char* name : {"W/a.txt", "W/b.txt", "W/c.bat", "W/c.txt"})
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
    EXPECT_TRUE(waitUntil([&] { return scans() >= 2; }, std::chrono::seconds(20))) << readFile(log);

    // The new text arrives whole, newer than the PDF of the old one.
    writeFile(at("new.txt"), "second text\n");
    setTime(at("P/a.pdf"), -50);
    setTime(at("new.txt"), -10);
    EXPECT_EQ(::rename(at("new.txt").c_str(), at("W/a.txt").c_str()), 0);
    const int before = scans();
    EXPECT_TRUE(waitUntil([&] { return scans() >= before + 2; }, std::chrono::seconds(20))) << readFile(log);
    ::kill(pid, SIGINT);
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(10)), 130);

    EXPECT_EQ(text(at("P/a.pdf")).find("first text"), std::string::npos);
    EXPECT_NE(text(at("P/a.pdf")).find("second text"), std::string::npos);
    EXPECT_NE(text(at("P/c.pdf")).find("batch text"), std::string::npos);
    const std::string output = readFile(log);
    const auto count = [&](const std::string& part) {
        int n = 0;
        for (size_t pos = output.find(part); pos != std::string::npos; pos = output.find(part, pos + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("W/a.txt "), 2) << output;
    EXPECT_EQ(count("W/b.txt "), 1) << output;
    // Every scan refuses c.txt (the last may have been cut short after it),
    // and nothing else is skipped with a line.
    const int refusals = count("Skipping file c.txt: P/c.pdf was already written from another input in this run\n");
    EXPECT_GE(refusals, scans()) << output;
    EXPECT_EQ(count("Skipping"), refusals) << output;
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
        {"goto", "invalid number of arguments for the UNSUPPORTED command"},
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

} // namespace
