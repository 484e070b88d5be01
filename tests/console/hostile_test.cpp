// calvora under hostile conditions, end to end: an output that is an input,
// stop signals at every stage, special files where files are expected,
// inputs that grow or fail part-way, numbers that would break a page, a full
// disk, hostile names. The built program runs in a fresh folder; its PDFs are
// judged with qpdf, pdftotext and mutool.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "console/calvorarun.h"
#include "console/programrun.h"
#include "jpegbmp/jpegfiles.h"
#include "support/imagefixtures.h"

using namespace tsytest;

namespace {

using std::chrono::seconds;

// Lines enough for a run that takes a while to convert and to write.
void writeLongText(const std::string& path, int lines) {
    std::ofstream out(path, std::ios::binary);
    const std::string line = "A line of text that fills the pages of a long conversion run.\n";
    for (int i = 0; i < lines; ++i)
        out << line;
}

int64_t sizeOf(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// ---- An output that is an input.

// A per-file output that is its own input is refused and counted as not
// converted; found by a walk, an earlier output (a PDF) is passed over with
// the same line at level 2. (An output name that is a named input, or a file
// of another kind that a walk reads, stops the run: see below.)
TEST_F(CalvoraTest, AnInputThatIsTheOutputIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::vector<std::string> args;
        std::string skipped;   // the refused input's name in the skip line
        std::string output;    // the output named in it
        std::string unchanged; // a file that must keep its bytes
        int status = 2;        // found by a walk, the output is passed over, not counted
    };
    const std::string content = "some text\n";
    const std::vector<Case> cases = {
        {"per file, a PDF given as input", [&] { writeFile(at("report.pdf"), "%PDF-1.2 earlier\n"); },
         {"-1", "report.pdf"}, "report.pdf", "report.pdf", "report.pdf"},
        {"per file into a folder, through a link",
         [&] {
             writeFile(at("notes.txt"), content);
             ::mkdir(at("out").c_str(), 0700);
             ASSERT_EQ(::link(at("notes.txt").c_str(), at("out/notes.pdf").c_str()), 0);
         },
         {"-1", "-o", "out", "notes.txt"}, "notes.txt", "out/notes.pdf", "notes.txt"},
        {"in a walk",
         [&] {
             ::mkdir(at("d").c_str(), 0700);
             writeFile(at("d/a.txt"), content);
             writeFile(at("d/out.txt"), "%PDF-1.2 earlier\n");
         },
         {"-P", "filematch:*.txt", "-o", "d/out.txt", "d"}, "out.txt", "d/out.txt", "", 0},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        for (const std::string& name : listDir(dir.path()))
            TempDir::removeTree(at(name));
        tc.setUp();
        const std::string before = tc.unchanged.empty() ? "" : readFile(at(tc.unchanged));
        const CommandResult r = calvoraRun(tc.args, "-u WINDIR WINDIR=" + quote(std::string(TSY_BIN_DIR)));
        EXPECT_EQ(r.status, tc.status) << r.output;
        EXPECT_TRUE(hasLine(r.output, "Skipping file " + tc.skipped + ": the input is the output file " + tc.output))
            << r.output;
        if (!tc.unchanged.empty()) {
            EXPECT_EQ(readFile(at(tc.unchanged)), before);
        }
        EXPECT_TRUE(temporaryFiles(dir.path()).empty());
    }
    // The walk converted the other input into the output it named.
    EXPECT_TRUE(checks(at("d/out.txt")));
    EXPECT_EQ(text(at("d/out.txt")).find("some text"), text(at("d/out.txt")).rfind("some text"));
}

// An output (-o, create, one PDF per file) that is a file the run names or
// its command file, and a table of contents named as one of those, as the
// PDF or as its lock file, stop the run before anything is written (exit 1),
// also when the name reaches that file through a second name, a symbolic
// link or a linked folder. Every console converter does so (sandrel writes no
// table of contents).
TEST_F(CalvoraTest, ANameThatWouldReplaceAFileOfTheRunStopsItBeforeAnythingIsWritten) {
    const std::vector<NamingProgram>& programs = namingPrograms();
    // "@" stands for the name under test, which reaches `target`; ".txt" for
    // the program's input extension.
    struct Case {
        const char* name;
        std::string target;
        std::vector<std::string> args;
        std::string job; // job.tkf when not empty
        std::string line;
        bool toc;
    };
    const std::string tocArgs = "tocfilename:@";
    const std::vector<Case> cases = {
        {"-o names an input", "a.txt", {"-o", "@", "a.txt", "b.txt"}, "",
         "**** Error: Could not create pdf file @: it is the input a.txt", false},
        {"a PDF per file is a named input", "a.pdf", {"-1", "-f", "a.txt", "@"}, "",
         "**** Error: Could not create pdf file a.pdf: it is the input @", false},
        {"create names a later file line's input", "b.txt", {"-c", "job.tkf"}, "create @\nfile a.txt\nfile b.txt\n",
         "Error in line 1: Could not create pdf file @: it is the input b.txt", false},
        {"create names the command file", "job.tkf", {"-c", "job.tkf"}, "file a.txt\ncreate @\nfile b.txt\n",
         "Error in line 2: Could not create pdf file @: it is the command file job.tkf", false},
        {"table of contents named as the input", "a.txt",
         {"-P", "toc:true", "-P", tocArgs, "-o", "out.pdf", "a.txt"}, "",
         "**** Error: Can't open table of contents file @: it is the input a.txt", true},
        {"table of contents named as a later input", "b.txt",
         {"-1", "-P", "toc:true", "-P", tocArgs, "a.txt", "b.txt"}, "",
         "**** Error: Can't open table of contents file @: it is the input b.txt", true},
        {"table of contents named as the PDF", "out.doc",
         {"-P", "toc:true", "-P", tocArgs, "-o", "out.doc", "a.txt"}, "",
         "**** Error: Can't open table of contents file @: it is the PDF file out.doc", true},
        {"table of contents named as the lock file", "out.lck",
         {"-P", "toc:true", "-P", tocArgs, "-o", "out.pdf", "a.txt"}, "",
         "**** Error: Can't open table of contents file @: it is named as a lock file", true},
        {"table of contents named as the command file", "job.tkf", {"-c", "job.tkf"},
         "param toc true\nparam tocfilename @\ncreate out.pdf\nfile a.txt\n",
         "Error in line 2: Can't open table of contents file @: it is the command file job.tkf", true},
    };
    enum class Via { name, secondName, symbolicLink, linkedFolder };
    const std::vector<std::pair<Via, const char*>> ways = {{Via::name, "its own name"},
                                                           {Via::secondName, "a second name"},
                                                           {Via::symbolicLink, "a symbolic link"},
                                                           {Via::linkedFolder, "a linked folder"}};
    ASSERT_EQ(::mkdir(at("config").c_str(), 0700), 0);
    for (const NamingProgram& program : programs) {
        const auto forProgram = [&](const std::string& text) { return withInputExtension(program, text); };
        const std::string input = inputOf(program);
        for (const Case& tc : cases) {
            if (tc.toc && !program.toc)
                continue;
            for (const auto& [via, wayName] : ways) {
                SCOPED_TRACE(std::string(program.name) + ", " + tc.name + ", through " + wayName);
                for (const std::string& name : listDir(dir.path()))
                    if (name != "config")
                        TempDir::removeTree(at(name));
                const std::string target = forProgram(tc.target);
                const std::string extension = target.substr(target.rfind('.'));
                std::string name = target;
                if (via == Via::secondName)
                    name = "second" + extension;
                else if (via == Via::symbolicLink)
                    name = "link" + extension;
                else if (via == Via::linkedFolder)
                    name = "via/" + target;
                const auto withName = [&](std::string text) {
                    text = forProgram(text);
                    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + name.size()))
                        text.replace(at, 1, name);
                    return text;
                };
                writeFile(at(forProgram("a.txt")), input);
                writeFile(at(forProgram("b.txt")), input);
                writeFile(at("out.pdf"), "earlier output\n");
                writeFile(at("out.doc"), "earlier output\n");
                writeFile(at("a.pdf"), "%PDF-1.2 earlier\n");
                if (!tc.job.empty())
                    writeFile(at("job.tkf"), withName(tc.job));
                const bool targetExists = exists(at(target));
                if ((via == Via::secondName || via == Via::symbolicLink) && !targetExists)
                    continue; // a file that is not there yet has no second name
                if (via == Via::secondName) {
                    ASSERT_EQ(::link(at(target).c_str(), at(name).c_str()), 0);
                } else if (via == Via::symbolicLink) {
                    ASSERT_EQ(::symlink(target.c_str(), at(name).c_str()), 0);
                } else if (via == Via::linkedFolder) {
                    ASSERT_EQ(::symlink(".", at("via").c_str()), 0);
                }
                const auto before = folderSnapshot(dir.path());

                std::vector<std::string> words;
                for (const std::string& word : tc.args)
                    words.push_back(withName(word));
                const CommandResult r =
                    tsytest::run(programCommand(dir.path(), program.name, words, shippedProfiles(at("config"))));
                EXPECT_EQ(r.status, 1) << r.output;
                EXPECT_TRUE(hasLine(r.output, withName(tc.line))) << r.output;
                if (!tc.job.empty()) {
                    EXPECT_TRUE(hasLine(r.output, "**** Error: Error occurred while processing command file"));
                }
                EXPECT_EQ(folderSnapshot(dir.path()), before) << r.output;
            }
        }
    }
    // sandrel makes no table of contents, so no name of one stops it.
    writeFile(at("a.txt"), "some text\n");
    const CommandResult r = tsytest::run(
        programCommand(dir.path(), "sandrel", {"-P", "toc:true", "-P", "tocfilename:a.txt", "-o", "out.pdf", "a.txt"},
                       {"XDG_CONFIG_HOME=" + at("config")}));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(readFile(at("a.txt")), "some text\n");
    EXPECT_TRUE(checks(at("out.pdf")));
}

// Names the run meets only later (a later input, a later output's PDF or lock
// file, the table of contents) stop it before anything is written in every
// output mode, as those it meets first do, and so does an output named like a
// lock file (any letter case): each refused with exit 1 and the folder
// unchanged. A name that only looks alike still converts.
TEST_F(CalvoraTest, NamesTheRunMeetsLaterStopItBeforeAnythingIsWritten) {
    const std::vector<NamingProgram>& programs = namingPrograms();
    // "@" stands for the name under test; ".txt" for the program's input
    // extension. The folder holds a.txt, b.txt, a.pdf, d/a.txt and
    // d/s2/b.txt before each run.
    struct Case {
        const char* mode;
        const char* name;
        std::vector<std::string> args;
        std::string job; // job.tkf when not empty
        std::string refused;
        std::string alike; // converts in its place
        std::string line;
        bool toc;
    };
    const std::vector<std::string> toc = {"-P", "toc:true", "-P", "tocfilename:@"};
    const auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.begin(), b.begin(), b.end());
        return a;
    };
    const std::string tocLines = "param toc true\nparam tocfilename @\n";
    const std::vector<Case> cases = {
        {"named", "later input", {"-o", "@", "a.txt", "b.txt"}, "", "b.txt", "B.txt",
         "**** Error: Could not create pdf file @: it is the input b.txt", false},
        {"named", "later PDF", with({"-o", "out.pdf", "a.txt"}, toc), "", "out.Pdf", "out.pdf.txt",
         "**** Error: Can't open table of contents file @: it is named as a PDF file", true},
        {"named", "later lock", with({"-o", "out.pdf", "a.txt"}, toc), "", "out.LCK", "out.lck.txt",
         "**** Error: Can't open table of contents file @: it is named as a lock file", true},
        {"named", "table of contents", with({"-o", "out.pdf", "a.txt", "b.txt"}, toc), "", "b.txt", "b.txt.toc",
         "**** Error: Can't open table of contents file @: it is the input b.txt", true},
        {"named", "lock file", {"-o", "@", "a.txt"}, "", "out.lck", "out.lck.pdf",
         "**** Error: Could not create pdf file @: it is named as a lock file", false},
        {"named", "lock file in capitals", {"-o", "@", "a.txt"}, "", "out.LCK", "out.LCKS",
         "**** Error: Could not create pdf file @: it is named as a lock file", false},
        {"-1", "later input", {"-1", "b.txt", "a.txt", "@"}, "", "a.pdf", "a.pdf.txt",
         "**** Error: Could not create pdf file a.pdf: it is the input @", false},
        {"-1", "later PDF", with({"-1", "a.txt", "b.txt"}, toc), "", "b.PDF", "b.pdfs",
         "**** Error: Can't open table of contents file @: it is named as a PDF file", true},
        {"-1", "later lock", with({"-1", "a.txt", "b.txt"}, toc), "", "b.Lck", "b.lock",
         "**** Error: Can't open table of contents file @: it is named as a lock file", true},
        {"-1", "table of contents", with({"-1", "a.txt", "b.txt"}, toc), "", "b.txt", "c.txt",
         "**** Error: Can't open table of contents file @: it is the input b.txt", true},
        {"-2", "later input", {"-2", "d", "@"}, "", "d/s2.pdf", "d/s2.pdf.txt",
         "**** Error: Could not create pdf file d/s2.pdf: it is the input @", false},
        {"-2", "later PDF", with({"-2", "-o", "od", "d"}, toc), "", "od/s2.pdf", "od/s2.txt",
         "**** Error: Can't open table of contents file @: it is named as a PDF file", true},
        {"-2", "later lock", with({"-2", "-o", "od", "d"}, toc), "", "od/s2.lck", "od/s2.txt",
         "**** Error: Can't open table of contents file @: it is named as a lock file", true},
        {"-2", "table of contents", with({"-2", "d", "b.txt"}, toc), "", "b.txt", "c.txt",
         "**** Error: Can't open table of contents file @: it is the input b.txt", true},
        {"shared output", "later input", {"-c", "job.tkf"}, "create @\nfile a.txt\ncreate o2.pdf\nfile b.txt\n",
         "b.txt", "b2.txt", "Error in line 1: Could not create pdf file @: it is the input b.txt", false},
        {"shared output", "lock file", {"-c", "job.tkf"}, "create o1.pdf\nfile a.txt\ncreate @\nfile b.txt\n",
         "o2.Lck", "o2.lock", "Error in line 3: Could not create pdf file @: it is named as a lock file", false},
        {"shared output", "later PDF", {"-c", "job.tkf"},
         tocLines + "create o1.pdf\nfile a.txt\ncreate o2.pdf\nfile b.txt\n", "o2.pdf", "o2.pdf.toc",
         "Error in line 2: Can't open table of contents file @: it is named as a PDF file", true},
        {"shared output", "later lock", {"-c", "job.tkf"},
         tocLines + "create o1.pdf\nfile a.txt\ncreate o2.pdf\nfile b.txt\n", "o2.lck", "o2.toc",
         "Error in line 2: Can't open table of contents file @: it is named as a lock file", true},
        {"shared output", "table of contents", {"-c", "job.tkf"},
         tocLines + "create o1.pdf\nfile a.txt\ncreate o2.pdf\nfile b.txt\n", "b.txt", "B.txt",
         "Error in line 2: Can't open table of contents file @: it is the input b.txt", true},
        {"command file, later file lines", "later input", {"-c", "job.tkf"},
         "create . 1\nfile b.txt\nfile a.txt\nfile @\n", "a.pdf", "a.pdf.txt",
         "Error in line 3: Could not create pdf file ./a.pdf: it is the input @", false},
        {"command file, later file lines", "later PDF", {"-c", "job.tkf"},
         "create . 1\n" + tocLines + "file a.txt\nfile b.txt\n", "b.pdf", "b.txt.toc",
         "Error in line 3: Can't open table of contents file @: it is named as a PDF file", true},
        {"command file, later file lines", "later lock", {"-c", "job.tkf"},
         "create . 1\n" + tocLines + "file a.txt\nfile b.txt\n", "b.lck", "b.txt.toc",
         "Error in line 3: Can't open table of contents file @: it is named as a lock file", true},
        {"command file, later file lines", "table of contents", {"-c", "job.tkf"},
         "create . 1\n" + tocLines + "file a.txt\ncd d\nfile ../b.txt\n", "b.txt", "c.txt",
         "Error in line 3: Can't open table of contents file @: it is the input d/../b.txt", true},
    };
    ASSERT_EQ(::mkdir(at("config").c_str(), 0700), 0);
    for (const NamingProgram& program : programs) {
        const auto forProgram = [&](const std::string& text) { return withInputExtension(program, text); };
        const std::string input = inputOf(program);
        for (const Case& tc : cases) {
            if (tc.toc && !program.toc)
                continue;
            for (const bool refused : {true, false}) {
                const std::string name = forProgram(refused ? tc.refused : tc.alike);
                SCOPED_TRACE(std::string(program.name) + ", " + tc.mode + ", " + tc.name + ", " + name);
                for (const std::string& entry : listDir(dir.path()))
                    if (entry != "config")
                        TempDir::removeTree(at(entry));
                const auto withName = [&](std::string text) {
                    text = forProgram(text);
                    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + name.size()))
                        text.replace(at, 1, name);
                    return text;
                };
                ASSERT_EQ(::mkdir(at("d").c_str(), 0700), 0);
                ASSERT_EQ(::mkdir(at("d/s2").c_str(), 0700), 0);
                ASSERT_EQ(::mkdir(at("od").c_str(), 0700), 0);
                for (const char* file : {"a.txt", "b.txt", "d/a.txt", "d/s2/b.txt"})
                    writeFile(at(forProgram(file)), input);
                writeFile(at("a.pdf"), "%PDF-1.2 the user's own\n");
                // A later input is there, a PDF of the user's or one of the
                // program's inputs that only looks like one.
                if (tc.name == std::string("later input") && !exists(at(name)))
                    writeFile(at(name), name.ends_with(program.extension) ? input : "%PDF-1.2 the user's own\n");
                if (!tc.job.empty())
                    writeFile(at("job.tkf"), withName(tc.job));
                const auto before = treeSnapshot(dir.path());

                std::vector<std::string> words;
                for (const std::string& word : tc.args)
                    words.push_back(withName(word));
                const CommandResult r =
                    tsytest::run(programCommand(dir.path(), program.name, words, shippedProfiles(at("config"))));
                if (refused) {
                    EXPECT_EQ(r.status, 1) << r.output;
                    EXPECT_TRUE(hasLine(r.output, withName(tc.line))) << r.output;
                    EXPECT_EQ(treeSnapshot(dir.path()), before) << r.output;
                } else {
                    EXPECT_EQ(r.status, 0) << r.output;
                    EXPECT_EQ(r.output.find("**** Error"), std::string::npos) << r.output;
                    EXPECT_NE(treeSnapshot(dir.path()), before) << r.output;
                }
            }
        }
    }
}

// ---- Stop signals.

enum class Moment { reading, writing, committing };

// INT, TERM and HUP while the input is read, while the PDF is written and
// while it is committed: no temporary file is left, and an earlier output
// keeps its bytes unless the new one was already complete.
TEST_F(CalvoraTest, StopSignalsAtEveryStageLeaveNoPartialOutput) {
    writeLongText(at("long.txt"), 200000);
    const std::string env = "-u WINDIR WINDIR=" + quote(std::string(TSY_BIN_DIR));
    ASSERT_EQ(calvoraRun({"-o", "reference.pdf", "long.txt"}, env).status, 0);
    const int64_t finalSize = sizeOf(at("reference.pdf"));
    ASSERT_GT(finalSize, 1000000);
    const std::string earlier = "earlier output";

    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        for (Moment moment : {Moment::reading, Moment::writing, Moment::committing}) {
            SCOPED_TRACE("signal " + std::to_string(signalNumber) + ", moment " +
                         std::to_string(static_cast<int>(moment)));
            writeFile(at("out.pdf"), earlier);
            const std::string log = at("log.txt");
            ::unlink(log.c_str());
            TemporaryFileWatch temporary(dir.path());
            const pid_t pid = spawn(dir.path(), {"-o", "out.pdf", "long.txt"}, log);
            bool sent = false;
            int status = -1;
            const auto running = [&] {
                int s = 0;
                if (::waitpid(pid, &s, WNOHANG) == pid) {
                    status = WIFEXITED(s) ? WEXITSTATUS(s) : -2;
                    return false;
                }
                return true;
            };
            const auto at_ = [&](std::function<bool()> ready) {
                waitUntil([&] { return !running() || ready(); }, seconds(120));
                if (status == -1) {
                    ::kill(pid, signalNumber);
                    sent = true;
                }
            };
            switch (moment) {
            case Moment::reading:
                at_([&] { return readFile(log).find("long.txt ") != std::string::npos; });
                break;
            case Moment::writing:
                at_([&] { return temporary.created(); });
                break;
            case Moment::committing:
                at_([&] { return sizeOf(at("out.tmp")) == finalSize; });
                break;
            }
            if (status == -1)
                status = waitForExit(pid, seconds(120));
            const std::string output = readFile(log);
            EXPECT_TRUE(temporaryFiles(dir.path()).empty()) << output;
            if (moment == Moment::committing) {
                // Too late to stop, perhaps: then the new output is complete
                // and the run's status is the completed run's.
                if (readFile(at("out.pdf")) != earlier) {
                    EXPECT_EQ(sizeOf(at("out.pdf")), finalSize);
                    EXPECT_EQ(status, 0) << output;
                    EXPECT_FALSE(hasLine(output, "**** Error: program cancelled by user")) << output;
                } else {
                    EXPECT_EQ(status, 130) << output;
                }
            } else {
                ASSERT_TRUE(sent) << "the run ended before the signal: " << output;
                EXPECT_EQ(status, 130) << output;
                EXPECT_EQ(readFile(at("out.pdf")), earlier);
                EXPECT_TRUE(hasLine(output, "**** Error: program cancelled by user")) << output;
            }
        }
    }
}

// A second signal ends the program at once, its temporary output removed.
TEST_F(CalvoraTest, ASecondSignalWhileWritingEndsAtOnce) {
    writeLongText(at("long.txt"), 200000);
    writeFile(at("out.pdf"), "earlier output");
    TemporaryFileWatch temporary(dir.path());
    const pid_t pid = spawn(dir.path(), {"-o", "out.pdf", "long.txt"}, at("log.txt"));
    ASSERT_TRUE(waitUntil([&] { return temporary.created(); }, seconds(120)));
    ::kill(pid, SIGINT);
    // Two signals close together may arrive as one: the second follows the
    // first one's notice.
    ASSERT_TRUE(waitForText(at("log.txt"), "Control-C detected", seconds(30)));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(waitForExit(pid, seconds(30)), 130);
    EXPECT_TRUE(temporaryFiles(dir.path()).empty());
    EXPECT_EQ(readFile(at("out.pdf")), "earlier output");
}

// A program blocked on a pipe nobody reads (here its own output, blocked
// again by the notice of the first Control-C) still ends on the second.
TEST_F(CalvoraTest, ASecondControlCEndsAProgramBlockedOnAPipe) {
    // Lines of half a page each fill the pipe to its last byte, so the
    // notice of the first Control-C cannot get in either.
    std::string job = "#!calvora\nagain:\n";
    for (int i = 0; i < 4; ++i)
        job += "echo " + std::string(2047, 'x') + "\n";
    job += "goto again\n";
    writeFile(at("loop.tkf"), job);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t pid = spawn(dir.path(), {"-c", "loop.tkf"}, "", pipeEnds[1]);
    ::close(pipeEnds[1]);
    const auto full = [&] {
        int queued = 0;
        return ::ioctl(pipeEnds[0], FIONREAD, &queued) == 0 && queued >= ::fcntl(pipeEnds[0], F_GETPIPE_SZ);
    };
    ASSERT_TRUE(waitUntil(full, seconds(30)));
    ::kill(pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int status = 0;
    const bool ended = ::waitpid(pid, &status, WNOHANG) == pid;
    EXPECT_FALSE(ended) << "the first Control-C cannot get through a full pipe";
    if (!ended) {
        ::kill(pid, SIGINT);
        EXPECT_EQ(waitForExit(pid, seconds(10)), 130);
    }
    ::close(pipeEnds[0]);
}

// ---- Special files where files are expected: never a hang.

TEST_F(CalvoraTest, FifosAndFoldersWhereFilesAreExpectedNeverHang) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::vector<std::string> args;
        std::string windir;
        int status;
        std::string line; // a line the output holds
    };
    const auto fifo = [&](const std::string& name) { ASSERT_EQ(::mkfifo(at(name).c_str(), 0600), 0); };
    const auto folder = [&](const std::string& name) { ASSERT_EQ(::mkdir(at(name).c_str(), 0700), 0); };
    const std::string shipped = TSY_BIN_DIR;
    const std::vector<std::string> layer = {"-P", "textlayer:true", "-P", "textlayeroptions:FILENAME:>@-###.txt",
                                            "-o", "out.pdf", "a.txt"};
    const std::vector<Case> cases = {
        {"profile is a FIFO", [&] { folder("w"), fifo("w/calvora.ini"); }, {"a.txt"}, "w", 1,
         "**** Error: Could not open initialization file w/calvora.ini"},
        {"profile is a folder", [&] { folder("w"), folder("w/calvora.ini"); }, {"a.txt"}, "w", 1,
         "**** Error: Could not open initialization file w/calvora.ini"},
        {"command file is a FIFO", [&] { fifo("job.tkf"); }, {"-c", "job.tkf"}, shipped, 1,
         "**** Error: Could not open command file job.tkf"},
        {"command file is a folder", [&] { folder("job.tkf"); }, {"-c", "job.tkf"}, shipped, 1,
         "**** Error: Could not open command file job.tkf"},
        {"input is a FIFO", [&] { fifo("in.txt"); }, {"in.txt", "a.txt"}, shipped, 2,
         "Skipping file in.txt: not a regular file"},
        {"input in a walk is a FIFO", [&] { folder("d"), fifo("d/in.txt"); }, {"-o", "out.pdf", "d", "a.txt"},
         shipped, 2, "Skipping file in.txt: not a regular file"},
        {"text-layer file is a FIFO", [&] { fifo("a-001.txt"); }, layer, shipped, 0, "writing out.pdf"},
        {"text-layer file is a folder", [&] { folder("a-001.txt"); }, layer, shipped, 0, "writing out.pdf"},
        {"output is a FIFO", [&] { fifo("out.pdf"); }, {"-o", "out.pdf", "a.txt"}, shipped, 1,
         "**** Error: Could not create pdf file out.pdf: No such device or address"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        for (const std::string& name : listDir(dir.path()))
            TempDir::removeTree(at(name));
        writeFile(at("a.txt"), "Plain text\n");
        tc.setUp();
        const CommandResult r = calvoraRun(tc.args, "-u WINDIR WINDIR=" + quote(tc.windir) + " timeout 5");
        EXPECT_EQ(r.status, tc.status) << r.output;
        EXPECT_TRUE(hasLine(r.output, tc.line)) << r.output;
        if (tc.status == 0) {
            EXPECT_TRUE(checks(at("out.pdf")));
        }
    }
}

// ---- Inputs that grow or fail part-way.

// A file appended to while it is converted is converted as it was when it
// was opened. The appends begin at the run's first read of the file, which
// comes after the open that fixed its size (the name is printed before the
// open, so the log alone would let an append fall in between).
TEST_F(CalvoraTest, AGrowingInputIsReadUpToItsSizeAtOpen) {
    writeLongText(at("grow.txt"), 100000);
    FolderEventWatch firstRead(dir.path(), IN_ACCESS, [](const std::string& name) { return name == "grow.txt"; });
    const pid_t pid = spawn(dir.path(), {"-o", "out.pdf", "grow.txt"}, at("log.txt"));
    ASSERT_TRUE(waitUntil([&] { return firstRead.happened(); }, seconds(60))) << readFile(at("log.txt"));
    std::atomic<bool> stop{false};
    std::thread appender([&] {
        std::ofstream more(at("grow.txt"), std::ios::binary | std::ios::app);
        const std::string line = "APPENDED while the run reads\n";
        for (int64_t written = 0; !stop && written < (int64_t(64) << 20); written += int64_t(line.size()) * 1000) {
            for (int i = 0; i < 1000; ++i)
                more << line;
            more.flush();
        }
    });
    const int status = waitForExit(pid, seconds(120));
    stop = true;
    appender.join();
    EXPECT_EQ(status, 0) << readFile(at("log.txt"));
    ASSERT_TRUE(checks(at("out.pdf")));
    EXPECT_EQ(text(at("out.pdf")).find("APPENDED"), std::string::npos);
}

// An input that fails after some of its pages went into a shared output
// leaves nothing there: no page, no bookmark, no table-of-contents line, and
// the totals count only what was written.
TEST_F(CalvoraTest, AFailedInputLeavesNothingInASharedOutput) {
    writeFile(at("a.txt"), "Alpha text\n");
    std::string three;
    for (int i = 0; i < 150; ++i)
        three += "Bravo line " + std::to_string(i) + "\n";
    writeFile(at("b.txt"), three);
    writeFile(at("c.txt"), "Charlie text\n");
    const std::string head = "#!calvora\nparam bookmark true\nparam toc true\nparam tocfilename toc.txt\n"
                             "param tocstring1 &A\ncreate shared.pdf\nfile a.txt\n";
    struct Case {
        const char* name;
        std::string job;
        std::string reason;
    };
    const std::vector<Case> cases = {
        // A title ending in the bookmark delimiter fails once all of b's pages are in.
        {"bookmark after the pages", head + "file b.txt Bravo\\\nfile c.txt\n",
         "Skipping file b.txt: unterminated string found in \"\"Bravo\\\"\""},
        {"page extras on the first page",
         head + "param annotationtext Note\nparam annotationoptions allpages:true\nparam annotationfontheight 0\n"
                "file b.txt\nparam annotationfontheight 10\nfile c.txt\n",
         "Skipping file b.txt: The AnnotationFontHeight parameter must be greater than zero"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        writeFile(at("job.tkf"), tc.job);
        const CommandResult r = calvoraRun({"-c", "job.tkf"}, "-u WINDIR WINDIR=" + quote(std::string(TSY_BIN_DIR)));
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_TRUE(hasLine(r.output, tc.reason)) << r.output;
        EXPECT_TRUE(hasLine(r.output, "processed 2 page(s)/3 files(s)/1 pdf(s) in 0:00:00")) << r.output;
        ASSERT_TRUE(checks(at("shared.pdf")));
        const std::string words = text(at("shared.pdf"));
        EXPECT_NE(words.find("Alpha text"), std::string::npos);
        EXPECT_NE(words.find("Charlie text"), std::string::npos);
        EXPECT_EQ(words.find("Bravo"), std::string::npos) << words;
        const std::string outline = tsytest::run("mutool show " + quote(at("shared.pdf")) + " outline").output;
        EXPECT_EQ(outline.find("Bravo"), std::string::npos) << outline;
        EXPECT_EQ(outline.find("\"b\""), std::string::npos) << outline;
        const std::string contents = readFile(at("toc.txt"));
        EXPECT_EQ(std::count(contents.begin(), contents.end(), '\n'), 2) << contents;
        EXPECT_EQ(contents.find("b.txt"), std::string::npos) << contents;
    }
}

// ---- Numbers that would break a page.

TEST_F(CalvoraTest, NumbersThatWouldBreakThePageAreRefusedOrWrittenSafely) {
    writeFile(at("a.txt"), "Text with a link http://www.example.com/ in it\nand a second line\n");
    writeFile(at("a-001.txt"), "layer words\n");
    struct Key {
        std::string option;                // the -P option, V standing for the value
        std::vector<std::string> context; // further -P options it needs
    };
    const std::vector<Key> keys = {
        {"headerlinewidth:V", {"header:true"}},
        {"footerlinewidth:V", {"footer:true"}},
        {"columnlinewidth:V", {"columns:2"}},
        {"weblinklinewidth:V", {"weblink:true"}},
        {"articlemargin:V", {"articles:true"}},
        {"annotationrectangle:18 -38 V -18", {"annotationtext:Note"}},
        {"annotationfontheight:V", {"annotationtext:Note"}},
        {"textlayeroptions:FILENAME:>@-###.txt,LM:V", {"textlayer:true"}},
        {"textlayeroptions:FILENAME:>@-###.txt,LEADING:V", {"textlayer:true"}},
        {"textlayeroptions:FILENAME:>@-###.txt,PITCH:V", {"textlayer:true"}},
        {"leading:V", {}},
        {"leading:V lpi", {}},
        {"fontsize:V", {}},
        {"paper:custom V V", {}},
        {"paper:custom 612 V", {}},
    };
    const std::string env = "-u WINDIR WINDIR=" + quote(std::string(TSY_BIN_DIR));
    for (const Key& key : keys) {
        for (const std::string value : {"1e30", "-1e40", "99999999999999999999", "1e-7"}) {
            std::string option = key.option;
            option.replace(option.find('V'), 1, value);
            if (option.find('V') != std::string::npos)
                option.replace(option.find('V'), 1, value);
            SCOPED_TRACE(option);
            ::unlink(at("out.pdf").c_str());
            std::vector<std::string> args = {"-P", option};
            for (const std::string& more : key.context)
                args.insert(args.end(), {"-P", more});
            args.insert(args.end(), {"-o", "out.pdf", "a.txt"});
            const CommandResult r = calvoraRun(args, env);
            if (r.status == 0) {
                std::string report;
                EXPECT_TRUE(qpdfFindsNothingWrong(at("out.pdf"), &report)) << report;
                // Dates and the file identifier are no numbers of the page.
                std::string bytes = readFile(at("out.pdf"));
                bytes = std::regex_replace(bytes, std::regex("D:[0-9]+"), "D:");
                bytes = std::regex_replace(bytes, std::regex("/ID *\\[[^\\]]*\\]"), "/ID");
                EXPECT_FALSE(std::regex_search(bytes, std::regex("[0-9]{11}"))) << "an integer beyond 32 bits";
            } else {
                // Refused: with the parameters (1), or each page fails (2).
                EXPECT_TRUE(r.status == 1 || r.status == 2) << r.output;
                EXPECT_FALSE(exists(at("out.pdf"))) << r.output;
                EXPECT_TRUE(r.output.find("**** Error: ") != std::string::npos ||
                            r.output.find("Skipping file a.txt: ") != std::string::npos)
                    << r.output;
            }
        }
    }
}

TEST_F(CalvoraTest, InfoKeysAreWrittenAsPdfNames) {
    writeFile(at("a.txt"), "text\n");
    const CommandResult r = calvoraRun({"-i", "A#B:x", "-i", "Two words:y", "-o", "out.pdf", "a.txt"},
                                       "-u WINDIR WINDIR=" + quote(std::string(TSY_BIN_DIR)));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(checks(at("out.pdf")));
    const std::string bytes = readFile(at("out.pdf"));
    EXPECT_NE(bytes.find("/A#23B (x)"), std::string::npos);
    EXPECT_NE(bytes.find("/Two#20words (y)"), std::string::npos);
}

// ---- A full disk.

// On a small file system of its own, when one can be mounted.
TEST_F(CalvoraTest, AFullDiskIsReportedWithItsReasonAndKeepsTheEarlierOutput) {
    writeLongText(at("long.txt"), 20000);
    ASSERT_EQ(::mkdir(at("disk").c_str(), 0700), 0);
    const TmpfsMount disk(at("disk"), 0, "size=256k");
    if (!disk.mounted)
        GTEST_SKIP() << "no tmpfs can be mounted here (" << disk.error << "); the converter's tests cover a "
                     << "full disk with a file size limit";
    writeFile(at("disk/out.pdf"), "earlier output");
    const CommandResult r =
        calvoraRun({"-o", "disk/out.pdf", "long.txt"}, "-u WINDIR WINDIR=" + quote(std::string(TSY_BIN_DIR)));
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_TRUE(hasLine(r.output, "**** Error: Could not write pdf file disk/out.pdf: No space left on device"))
        << r.output;
    EXPECT_EQ(readFile(at("disk/out.pdf")), "earlier output");
    EXPECT_EQ(listDir(at("disk")), (std::vector<std::string>{"out.pdf"}));
}

// ---- Names and messages.

TEST_F(CalvoraTest, HostileNamesAndFoldersGetClearMessages) {
    const std::string env = "-u WINDIR WINDIR=" + quote(std::string(TSY_BIN_DIR));
    const std::string escape = "e\x1b[31mvil.txt";
    writeFile(at(escape), "Evil text\n");
    writeFile(at("a.txt"), "text\n");
    ASSERT_EQ(::mkdir(at("empty").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(at("docs").c_str(), 0700), 0);
    writeFile(at("docs/notes.doc"), "not matched\n");
    const std::string longName(255, 'n');
    writeFile(at(std::string(251, 'p') + ".tmp"), "taken");
    writeFile(at("lat\xE9.txt"), "text\n");
    writeFile(at("c1\xC2\x9B"
                 "31m.txt"),
              "text\n");
    writeFile(at("echo.tkf"), "#!calvora\necho \"a\tb\" c\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string env;
        int status;
        std::string line;     // a line the output holds
        std::string absent;   // a text it must not hold
    };
    const std::vector<Case> cases = {
        {"control characters are shown as '?'", {"-o", "out.pdf", escape}, env, 0, "e?[31mvil.txt .", "\x1b"},
        {"a Windows-1252 name as its characters", {"-o", "out.pdf", "lat\xE9.txt"}, env, 0, "lat\xC3\xA9.txt .", ""},
        {"a control character written as UTF-8",
         {"-o", "out.pdf",
          "c1\xC2\x9B"
          "31m.txt"},
         env,
         0,
         "c1?31m.txt .",
         "\x9B"},
        {"a tab in an echo line", {"-c", "echo.tkf"}, env, 0, "a\tb c", ""},
        {"an empty folder", {"empty"}, env, 2, "**** Warning: No pages to convert, text.pdf not written", ""},
        {"a folder without a matching file",
         {"-o", "d.pdf", "docs"},
         env,
         2,
         "**** Warning: No pages to convert, d.pdf not written",
         ""},
        {"per file, nothing found", {"-1", "empty"}, env, 2, "**** Warning: No pages to convert", ""},
        {"an unusable temporary folder is named",
         {"-o", "out.pdf", "a.txt"},
         env + " TMP=/nonexistent/tmp",
         1,
         "**** Error: Could not create temporary file /nonexistent/tmp/tmpsXXXXXX: No such file or directory",
         "Could not write pdf file"},
        {"a 255-byte name without extension", {"-o", longName, "a.txt"}, env, 0, "writing " + longName, ""},
        {"a 255-byte name whose .tmp name is taken",
         {"-o", std::string(251, 'p') + ".pdf", "a.txt"},
         env,
         0,
         "writing " + std::string(251, 'p') + ".pdf",
         ""},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const CommandResult r = calvoraRun(tc.args, tc.env);
        EXPECT_EQ(r.status, tc.status) << r.output;
        EXPECT_NE(r.output.find(tc.line + "\n"), std::string::npos) << r.output;
        if (!tc.absent.empty()) {
            EXPECT_EQ(r.output.find(tc.absent), std::string::npos) << r.output;
        }
    }
    EXPECT_TRUE(checks(at(longName)));
    EXPECT_TRUE(temporaryFiles(dir.path()) == std::vector<std::string>{std::string(251, 'p') + ".tmp"});
}

} // namespace
