// Stopping the programs from outside, end to end: stop signals to sandrel
// while the library converts or writes, a file-size limit on every program
// that writes a PDF, and sandrel's output on a read-only file system. The
// built programs run in a fresh folder.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/calvorarun.h"
#include "jpegbmp/jpegfiles.h"
#include "support/imagefixtures.h"
#include "support/testsupport.h"

using namespace tsytest;

namespace {

using std::chrono::seconds;

std::string program(const std::string& name) { return std::string(TSY_BIN_DIR) + "/" + name; }

std::string fileNamePartOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool hasLine(const std::string& output, const std::string& line) {
    return ("\n" + output).find("\n" + line + "\n") != std::string::npos;
}

// A JPEG file of the fixture's pixels made about `bytes` long by comment
// segments, which the converters carry into the PDF with the image.
std::string paddedJpeg(size_t bytes) {
    const std::string image = jpegFiles().bytes("rgb.jpg");
    std::string comments;
    while (image.size() + comments.size() < bytes) {
        const size_t length = std::min<size_t>(60000, bytes - image.size() - comments.size()) + 2;
        comments.append("\xFF\xFE").append(big16(static_cast<int>(length))).append(length - 2, 'c');
    }
    return image.substr(0, 2) + comments + image.substr(2);
}

// Ends the process if it still runs; its exit status, or -2 after a signal.
int statusOf(pid_t pid, bool wait) {
    int status = 0;
    if (::waitpid(pid, &status, wait ? 0 : WNOHANG) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

// One run of a program signalled the moment an output is renamed into place,
// once or, when `second`, again once the first signal's notice is out.
struct SignalCase {
    const char* program;
    std::vector<std::string> args;
    int status;
    std::string signalled = "out.pdf"; // the output whose rename the signal follows
    std::string untouched = {};        // an output the stop kept from being written
    bool second = true;                // run with two signals as well as with one
};

class StopsTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string at(const std::string& name) const { return dir / name; }

    void SetUp() override { ASSERT_EQ(::mkdir(at("config").c_str(), 0700), 0); }

    pid_t start(const std::string& name, const std::vector<std::string>& args, const std::string& log) {
        return spawnProgram(program(name), args, dir.path(), log, {"XDG_CONFIG_HOME=" + at("config")});
    }

    // A text long enough that its document takes a while to tear down.
    void putLongText(const std::string& name) {
        std::ofstream text(at(name), std::ios::binary);
        for (int i = 0; i < 200000; ++i)
            text << "A line of text that fills the pages of a long conversion run.\n";
    }

    // Runs each case with one signal and, where it says so, with two.
    void runSignalCases(const std::vector<SignalCase>& cases);

    // Hundreds of JPEG files: a PDF of about 100 MB that takes a while to write.
    void putManyJpegs(const std::string& folder) {
        ASSERT_EQ(::mkdir(at(folder).c_str(), 0700), 0);
        const std::string image = paddedJpeg(250000);
        for (int i = 0; i < 400; ++i)
            writeFile(at(folder + "/p" + std::to_string(1000 + i) + ".jpg"), image);
    }
};

// INT, TERM and HUP while the library writes the PDF: the library drops its
// temporary file and sandrel ends as cancelled, the earlier output as it was.
TEST_F(StopsTest, SandrelStoppedWhileTheLibraryWritesKeepsTheEarlierOutput) {
    putManyJpegs("in");
    const std::string earlier = "earlier output\n";
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(signalNumber));
        writeFile(at("out.pdf"), earlier);
        TemporaryFileWatch temporary(dir.path());
        const pid_t pid = start("sandrel", {"-o", "out.pdf", "in"}, at("log.txt"));
        ASSERT_TRUE(waitUntil([&] { return temporary.created(); }, seconds(120))) << readFile(at("log.txt"));
        ::kill(pid, signalNumber);
        EXPECT_EQ(waitForExit(pid, seconds(120)), 130) << readFile(at("log.txt"));
        const std::string output = readFile(at("log.txt"));
        EXPECT_TRUE(hasLine(output, "**** Error: program cancelled by user")) << output;
        EXPECT_EQ(readFile(at("out.pdf")), earlier);
        EXPECT_TRUE(temporaryFiles(dir.path()).empty()) << output;
    }
}

// A second signal while the library writes ends sandrel at once, and the
// library's temporary file goes with it.
TEST_F(StopsTest, ASecondSignalRemovesTheLibrarysTemporaryFile) {
    putManyJpegs("in");
    for (int second : {SIGINT, SIGTERM}) {
        SCOPED_TRACE("second signal " + std::to_string(second));
        writeFile(at("out.pdf"), "earlier output\n");
        TemporaryFileWatch temporary(dir.path());
        const pid_t pid = start("sandrel", {"-o", "out.pdf", "in"}, at("log.txt"));
        ASSERT_TRUE(waitUntil([&] { return temporary.created(); }, seconds(120))) << readFile(at("log.txt"));
        ::kill(pid, SIGINT);
        // Two signals close together may arrive as one: the second follows
        // the first one's notice.
        ASSERT_TRUE(waitForText(at("log.txt"), "Control-C detected", seconds(30))) << readFile(at("log.txt"));
        ::kill(pid, second);
        EXPECT_EQ(waitForExit(pid, seconds(30)), 130) << readFile(at("log.txt"));
        EXPECT_TRUE(temporaryFiles(dir.path()).empty());
        EXPECT_EQ(readFile(at("out.pdf")), "earlier output\n");
    }
}

// A stop signal one second into a long TIFF conversion inside the library
// ends it at the next strip, not after the whole file: far sooner than the
// rest of an uninterrupted run of the same file, measured here first.
TEST_F(StopsTest, SandrelStopsInsideALongLibraryConversion) {
    // Each page is decoded and encoded again (archive): some 50 ms a page.
    const CommandResult made = run("cd " + quote(dir.path()) +
                                   " && convert -size 2500x3300 pattern:checkerboard -monochrome -compress Group4 "
                                   "one.tif && tiffcp" +
                                   [] {
                                       std::string pages;
                                       for (int i = 0; i < 150; ++i)
                                           pages += " one.tif";
                                       return pages;
                                   }() +
                                   " long.tif && rm one.tif");
    ASSERT_EQ(made.status, 0) << made.output;
    const auto began = std::chrono::steady_clock::now();
    const pid_t whole = start("sandrel", {"-P", "archive:true", "-o", "whole.pdf", "long.tif"}, at("whole.txt"));
    ASSERT_EQ(waitForExit(whole, seconds(300)), 0) << readFile(at("whole.txt"));
    const auto uninterrupted =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    writeFile(at("out.pdf"), "earlier output\n");
    const pid_t pid = start("sandrel", {"-P", "archive:true", "-o", "out.pdf", "long.tif"}, at("log.txt"));
    ASSERT_TRUE(waitForText(at("log.txt"), "long.tif", seconds(60)));
    std::this_thread::sleep_for(seconds(1));
    ASSERT_EQ(statusOf(pid, false), -1) << "the conversion ended before the signal: " << readFile(at("log.txt"));
    const auto sent = std::chrono::steady_clock::now();
    ::kill(pid, SIGINT);
    int status = -1;
    waitUntil([&] { return (status = statusOf(pid, false)) != -1; }, seconds(60));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    if (status == -1) {
        ::kill(pid, SIGKILL);
        statusOf(pid, true);
    }
    std::cout << "sandrel ended " << took.count() << " ms after the signal; the whole run took "
              << uninterrupted.count() << " ms\n";
    RecordProperty("stopMilliseconds", static_cast<int>(took.count()));
    RecordProperty("uninterruptedMilliseconds", static_cast<int>(uninterrupted.count()));
    const std::string output = readFile(at("log.txt"));
    EXPECT_EQ(status, 130) << output;
    // A library that missed the signal would go on for most of the run
    // (the signal comes one second in); a stop at the next strip takes a
    // small part of it.
    EXPECT_LT(took, uninterrupted / 3) << output;
    EXPECT_TRUE(hasLine(output, "**** Error: program cancelled by user")) << output;
    EXPECT_EQ(output.find("writing out.pdf"), std::string::npos) << output;
    EXPECT_EQ(readFile(at("out.pdf")), "earlier output\n");
    EXPECT_TRUE(temporaryFiles(dir.path()).empty()) << output;
}

// A stop while an input is read that gives no page for a long time (a huge
// file of NUL bytes, sparse so that it takes no room) ends the run at once:
// calvora, and sandrel's text road through the library. The signal comes the
// moment the program names that input; the run then ends long before it
// could have read the file, with the earlier output as it was.
TEST_F(StopsTest, AStopWhileAnInputGivesNoPageEndsTheRunAtOnce) {
    writeFile(at("a.txt"), "a page before the long input\n");
    writeFile(at("zeros.txt"), "");
    // Minutes of reading even for a fast machine.
    ASSERT_EQ(::truncate(at("zeros.txt").c_str(), int64_t(64) << 30), 0) << std::strerror(errno);
    for (const char* name : {"calvora", "sandrel"}) {
        SCOPED_TRACE(name);
        writeFile(at("out.pdf"), "earlier output\n");
        const std::string log = at(std::string(name) + ".log");
        const pid_t pid = start(name, {"-o", "out.pdf", "a.txt", "zeros.txt"}, log);
        ASSERT_TRUE(waitForText(log, "zeros.txt", seconds(120))) << readFile(log);
        const auto sent = std::chrono::steady_clock::now();
        ::kill(pid, SIGINT);
        const int status = waitForExit(pid, seconds(600));
        const auto took = std::chrono::steady_clock::now() - sent;
        const std::string output = readFile(log);
        EXPECT_EQ(status, 130) << output;
        EXPECT_LT(took, seconds(20)) << output;
        EXPECT_TRUE(hasLine(output, "**** Error: program cancelled by user")) << output;
        EXPECT_EQ(readFile(at("out.pdf")), "earlier output\n");
        EXPECT_TRUE(temporaryFiles(dir.path()).empty()) << output;
    }
}

void StopsTest::runSignalCases(const std::vector<SignalCase>& cases) {
    const std::string earlier = "%PDF-1.2 earlier output\n";
    for (const SignalCase& c : cases) {
        for (bool second : {false, true}) {
            if (second && !c.second)
                continue;
            SCOPED_TRACE(std::string(c.program) + " " + c.args.front() + " " + c.args.back() + ", signal after " +
                         c.signalled + (second ? ", two signals" : ", one signal"));
            for (const std::string& name : {c.signalled, c.untouched})
                if (!name.empty())
                    writeFile(at(name), earlier);
            const std::string log = at("log.txt");
            const std::string signalled = at(c.signalled);
            RenameWatch renamed(signalled.substr(0, signalled.rfind('/')), fileNamePartOf(c.signalled));
            const pid_t pid = start(c.program, c.args, log);
            int status = -1;
            const auto ended = [&] { return (status = statusOf(pid, false)) != -1; };
            ASSERT_TRUE(waitUntil([&] { return renamed.happened() || ended(); }, seconds(300))) << readFile(log);
            // A run that ended before the signal tested nothing.
            ASSERT_EQ(status, -1) << "ended before the signal: " << readFile(log);
            ::kill(pid, SIGINT);
            const auto noticed = [&] {
                return readFile(log).find("Control-C detected") != std::string::npos || ended();
            };
            if (second && waitUntil(noticed, seconds(30)) && status == -1)
                ::kill(pid, SIGTERM);
            if (status == -1)
                status = waitForExit(pid, seconds(120));
            const std::string output = readFile(log);
            EXPECT_EQ(status, c.status) << output;
            // The new output is in place, whole: qpdf reads it without a warning.
            // (Its full check takes seconds for thousands of text pages.)
            EXPECT_NE(readFile(signalled), earlier);
            EXPECT_GT(qpdfPageCount(signalled), 0);
            if (!c.untouched.empty()) {
                EXPECT_EQ(readFile(at(c.untouched)), earlier);
            }
            // A completed run never says "cancelled"; a stopped one does, unless
            // the second signal ended it first (which one came first is a race
            // the test does not control).
            const bool cancelled = output.find("cancelled") != std::string::npos;
            if (c.status != 130) {
                EXPECT_FALSE(cancelled) << output;
            } else if (!second) {
                EXPECT_TRUE(cancelled) << output;
            }
            EXPECT_TRUE(temporaryFiles(dir.path()).empty()) << output;
        }
    }
}

// A stop signal that comes right after the last output was put in place no
// longer changes the run: its status is the completed run's (2 with a
// skipped input), the new output stays, nothing says "cancelled". A second
// signal, sent once the first one's notice is out, ends the program at once
// with that status too. Every program that writes a PDF, each while it tears
// its large document down, and the last of several outputs (one per file,
// the words after it naming nothing). After an output that an input to
// convert follows, the stop still cuts the run short: that input is not
// started, its earlier output stays, and the status is 130.
TEST_F(StopsTest, SignalsAfterTheOutputIsInPlaceKeepTheCompletedStatus) {
    putLongText("long.txt");
    ASSERT_EQ(::link(at("long.txt").c_str(), at("late.txt").c_str()), 0);
    writeFile(at("a.txt"), "A short text.\n");
    ASSERT_EQ(::mkdir(at("jpegs").c_str(), 0700), 0);
    const std::string image = paddedJpeg(250000);
    for (int i = 0; i < 100; ++i)
        writeFile(at("jpegs/p" + std::to_string(1000 + i) + ".jpg"), image);
    ASSERT_EQ(::mkdir(at("bmps").c_str(), 0700), 0);
    const std::string bmp = noiseBmp(600, 11);
    for (int i = 0; i < 40; ++i)
        writeFile(at("bmps/b" + std::to_string(1000 + i) + ".bmp"), bmp);
    runSignalCases({
        {"calvora", {"-o", "out.pdf", "long.txt", "missing.txt"}, 2},
        {"ombrix", {"-o", "out.pdf", "jpegs"}, 0},
        {"dolvex", {"-o", "out.pdf", "bmps"}, 0},
        {"sandrel", {"-o", "out.pdf", "jpegs"}, 0},
        {"quorbel", {"-o", "out.pdf", "1000"}, 0},
        {"vintrel", {"-o", "out.pdf", "300"}, 0},
        {"calvora", {"-1", "-f", "a.txt", "long.txt", "missing.txt"}, 2, "long.pdf"},
        {"calvora", {"-1", "-f", "long.txt", "late.txt"}, 130, "long.pdf", "late.pdf"},
    });
}

// A stop signal right after the last output, where the walk cannot tell
// ahead that nothing follows: what follows is an empty folder or one with no
// file to convert. The run goes on without converting, finds no work left and
// completes. (A second signal before it got there would find the status not
// yet known.)
TEST_F(StopsTest, ASignalAfterTheLastOutputWithNoWorkLeftCompletesTheRun) {
    for (const char* folder : {"one", "one/empty", "tree", "tree/x"})
        ASSERT_EQ(::mkdir(at(folder).c_str(), 0700), 0);
    putLongText("one/a.txt");
    ASSERT_EQ(::link(at("one/a.txt").c_str(), at("tree/a.txt").c_str()), 0);
    // Matched by neither calvora's nor sandrel's file match.
    writeFile(at("tree/x/notes"), "no extension\n");
    // What follows is no work either, only inputs not converted, so the run
    // ends as it would without the signal: a locked output, a file that no
    // converter of sandrel takes (also in a subfolder).
    for (const char* folder : {"lock", "dat", "datree", "datree/x"})
        ASSERT_EQ(::mkdir(at(folder).c_str(), 0700), 0);
    for (const char* text : {"lock/a.txt", "dat/a.txt", "datree/a.txt"})
        ASSERT_EQ(::link(at("one/a.txt").c_str(), at(text).c_str()), 0);
    writeFile(at("lock/b.txt"), "locked out\n");
    writeFile(at("lock/b.lck"), "");
    writeFile(at("dat/q.dat"), "data\n");
    writeFile(at("datree/x/q.dat"), "data\n");
    runSignalCases({
        {"calvora", {"-2", "one"}, 0, "one.pdf", {}, false},
        {"sandrel", {"-2", "one"}, 0, "one.pdf", {}, false},
        {"calvora", {"-1", "-f", "-r", "tree"}, 0, "tree/a.pdf", {}, false},
        {"sandrel", {"-1", "-f", "-r", "tree"}, 0, "tree/a.pdf", {}, false},
        {"calvora", {"-1", "-f", "lock/a.txt", "lock/b.txt"}, 2, "lock/a.pdf", {}, false},
        {"sandrel", {"-1", "-f", "dat/a.txt", "dat/q.dat"}, 2, "dat/a.pdf", {}, false},
        {"sandrel", {"-2", "-r", "datree"}, 2, "datree.pdf", {}, false},
        {"sandrel", {"-1", "-f", "-r", "datree"}, 2, "datree/a.pdf", {}, false},
    });
}

// A second stop while the inputs of the last output are being moved (as the
// front end sends one a few seconds after Cancel): the run ends with 0 only
// when every input was moved, otherwise as stopped (130), and each input
// stands in exactly one place: never a copy beside its original, never
// neither. Within one file system and across two (where a move copies).
TEST_F(StopsTest, ASecondStopDuringTheMovesLeavesEachInputInOnePlace) {
    struct stat here{}, shm{};
    const bool otherFileSystem = ::stat(dir.path().c_str(), &here) == 0 && ::stat("/dev/shm", &shm) == 0 &&
                                 here.st_dev != shm.st_dev && ::access("/dev/shm", W_OK) == 0;
    const std::string jpeg = jpegFiles().bytes("rgb.jpg");
    struct Case {
        const char* program;
        const char* extension;
        bool elsewhere;
    };
    std::vector<Case> cases;
    for (const char* program : {"calvora", "sandrel", "ombrix"})
        for (bool elsewhere : {false, true})
            if (!elsewhere || otherFileSystem)
                cases.push_back({program, std::string(program) == "ombrix" ? ".jpg" : ".txt", elsewhere});
    std::map<int, int> outcomes;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + (c.elsewhere ? ", onto another file system" : ""));
        ASSERT_EQ(::system(("rm -rf " + quote(at("in")) + " " + quote(at("done")) + " " + quote(at("out.pdf")))
                               .c_str()),
                  0);
        std::unique_ptr<TempDir> other;
        if (c.elsewhere) {
            other = std::make_unique<TempDir>("tsytest-", "/dev/shm");
            ASSERT_EQ(::symlink(other->path().c_str(), at("done").c_str()), 0);
        } else {
            ASSERT_EQ(::mkdir(at("done").c_str(), 0700), 0);
        }
        ASSERT_EQ(::mkdir(at("in").c_str(), 0700), 0);
        std::vector<std::string> names;
        for (int i = 0; i < 300; ++i) {
            names.push_back("f" + std::to_string(1000 + i) + c.extension);
            writeFile(at("in/" + names.back()), c.extension == std::string(".jpg") ? jpeg : "some text\n");
        }
        const std::string log = at("log.txt");
        RenameWatch renamed(dir.path(), "out.pdf");
        const pid_t pid = start(c.program,
                                {"-P", "copyfiles:true", "-P", "deletefiles:true", "-P", "copydirectory:done", "-o",
                                 "out.pdf", "in"},
                                log);
        int status = -1;
        const auto ended = [&] { return (status = statusOf(pid, false)) != -1; };
        ASSERT_TRUE(waitUntil([&] { return renamed.happened() || ended(); }, seconds(300))) << readFile(log);
        if (status == -1) {
            ::kill(pid, SIGINT);
            if (waitUntil([&] { return readFile(log).find("Control-C detected") != std::string::npos || ended(); },
                          seconds(30)) &&
                status == -1)
                ::kill(pid, SIGINT);
            if (status == -1)
                status = waitForExit(pid, seconds(120));
        }
        ++outcomes[status];
        int moved = 0, twice = 0, lost = 0;
        for (const std::string& name : names) {
            const bool there = exists(at("in/" + name)), away = exists(at("done/" + name));
            moved += away && !there;
            twice += away && there;
            lost += !away && !there;
        }
        EXPECT_TRUE(status == 0 || status == 130) << status << "\n" << readFile(log);
        if (status == 0) {
            EXPECT_EQ(moved, 300) << readFile(log);
        }
        EXPECT_EQ(twice, 0) << readFile(log);
        EXPECT_EQ(lost, 0) << readFile(log);
        EXPECT_GT(qpdfPageCount(at("out.pdf")), 0);
        for (const std::string& name : listDir(at("done")))
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        ::unlink(at("done").c_str());
    }
    for (const auto& [status, runs] : outcomes)
        std::cout << runs << " run(s) ended with " << status << "\n";
}

// quorbel and vintrel make their pages before they create the temporary
// output: ended uncatchably while they make pages, they leave nothing. (The
// check at their start that the folder takes the temporary file makes one
// and removes it at once.)
TEST_F(StopsTest, GeneratorsCreateNoTemporaryOutputBeforeTheyWrite) {
    for (const char* name : {"quorbel", "vintrel"}) {
        SCOPED_TRACE(name);
        writeFile(at("out.pdf"), "earlier output\n");
        const pid_t pid = start(name, {"-o", "out.pdf", "1000"}, at("log.txt"));
        ASSERT_TRUE(waitForText(at("log.txt"), "..........", seconds(60))) << readFile(at("log.txt"));
        const std::string output = readFile(at("log.txt"));
        ASSERT_EQ(output.find("writing"), std::string::npos) << "too few items to watch: " << output;
        EXPECT_TRUE(temporaryFiles(dir.path()).empty());
        ::kill(pid, SIGKILL);
        EXPECT_EQ(statusOf(pid, true), -2);
        EXPECT_TRUE(temporaryFiles(dir.path()).empty());
        EXPECT_EQ(readFile(at("out.pdf")), "earlier output\n");
    }
}

// Under a file-size limit no program is killed by SIGXFSZ: the write that
// crosses it fails with its reason, no temporary file stays, and the earlier
// output keeps its bytes. Where a program's document store (in TMPDIR) is
// the first file to reach the limit, that is the failure reported, and it
// stops the run.
TEST_F(StopsTest, AFileSizeLimitIsAWriteFailureWithItsReason) {
    ASSERT_EQ(::mkdir(at("tmp").c_str(), 0700), 0);
    writeFile(at("big.jpg"), paddedJpeg(220000));
    writeFile(at("big.bmp"), noiseBmp(300, 7));
    struct Case {
        const char* program;
        std::vector<std::string> args;
        int status;
        std::string line; // how the failure's line starts
    };
    const std::string store = "Could not write temporary file ";
    const std::vector<Case> cases = {
        {"ombrix", {"-o", "out.pdf", "big.jpg"}, 1, "**** Error: Could not write pdf file out.pdf: File too large"},
        {"dolvex", {"-o", "out.pdf", "big.bmp"}, 1, "**** Error: " + store},
        {"sandrel", {"-o", "out.pdf", "big.jpg"}, 1, "**** Error: " + store},
        {"quorbel", {"-o", "out.pdf", "300"}, 1, "**** Error: " + store},
        {"vintrel", {"-o", "out.pdf", "300"}, 1, "**** Error: " + store},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        writeFile(at("out.pdf"), "earlier output\n");
        std::string command = "cd " + quote(dir.path()) + " && env -u WINDIR TMPDIR=" + quote(at("tmp")) +
                              " XDG_CONFIG_HOME=" + quote(at("config")) + " prlimit --fsize=200000 " +
                              quote(program(c.program));
        for (const std::string& a : c.args)
            command.append(1, ' ').append(quote(a));
        const CommandResult r = run(command);
        EXPECT_EQ(r.status, c.status) << r.output;
        const size_t from = r.output.find(c.line);
        ASSERT_NE(from, std::string::npos) << r.output;
        const std::string line = r.output.substr(from, r.output.find('\n', from) - from);
        EXPECT_TRUE(line.ends_with(": File too large")) << line;
        EXPECT_EQ(readFile(at("out.pdf")), "earlier output\n");
        EXPECT_TRUE(temporaryFiles(dir.path()).empty()) << r.output;
        EXPECT_TRUE(listDir(at("tmp")).empty());
    }
}

// sandrel prints a message of the library whole, however long: here the
// document store's failure in a temporary folder of a long name, whose
// reason comes last.
TEST_F(StopsTest, SandrelPrintsALongLibraryMessageWhole) {
    std::string store = at("tmp");
    ASSERT_EQ(::mkdir(store.c_str(), 0700), 0);
    while (store.size() < 300) {
        store += "/" + std::string(60, 'd');
        ASSERT_EQ(::mkdir(store.c_str(), 0700), 0);
    }
    writeFile(at("big.jpg"), paddedJpeg(220000));
    writeFile(at("out.pdf"), "earlier output\n");
    const CommandResult r = run("cd " + quote(dir.path()) + " && env -u WINDIR TMPDIR=" + quote(store) +
                                " XDG_CONFIG_HOME=" + quote(at("config")) + " prlimit --fsize=200000 " +
                                quote(program("sandrel")) + " -o out.pdf big.jpg");
    EXPECT_EQ(r.status, 1) << r.output;
    const size_t from = r.output.find("**** Error: ");
    ASSERT_NE(from, std::string::npos) << r.output;
    const std::string line = r.output.substr(from, r.output.find('\n', from) - from);
    EXPECT_GT(line.size(), 300u) << line;
    EXPECT_NE(line.find(store + "/"), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with(": File too large")) << line;
    EXPECT_EQ(readFile(at("out.pdf")), "earlier output\n");
}

// sandrel refuses an output it cannot create before it converts anything,
// with the system's reason, as ombrix and dolvex do.
TEST_F(StopsTest, SandrelRefusesAnUnwritableOutputBeforeConverting) {
    // A read-only folder even for root: a file system mounted read-only.
    ASSERT_EQ(::mkdir(at("ro").c_str(), 0700), 0);
    const TmpfsMount readOnly(at("ro"), MS_RDONLY, "size=64k");
    ASSERT_EQ(::mkfifo(at("fifo.pdf").c_str(), 0600), 0);
    writeFile(at("photo.jpg"), jpegFiles().bytes("rgb.jpg"));
    struct Case {
        std::string output;
        std::string reason;
    };
    std::vector<Case> cases = {{"/dev/null", "not a regular file"}, {"fifo.pdf", "No such device or address"}};
    if (readOnly.mounted)
        cases.push_back({"ro/out.pdf", "Read-only file system"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const CommandResult r = run("cd " + quote(dir.path()) + " && env -u WINDIR XDG_CONFIG_HOME=" +
                                    quote(at("config")) + " timeout 20 " + quote(program("sandrel")) + " -o " +
                                    quote(c.output) + " photo.jpg");
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_TRUE(hasLine(r.output, "**** Error: Could not create pdf file " + c.output + ": " + c.reason))
            << r.output;
        EXPECT_EQ(r.output.find("photo.jpg"), std::string::npos) << "converted before the output was tested";
    }
    EXPECT_TRUE(listDir(at("ro")).empty());
    if (!readOnly.mounted)
        GTEST_SKIP() << "no file system can be mounted here (" << readOnly.error << "): the read-only case was not run";
}

} // namespace
