// A name dropped again in a run that deletes or moves its inputs: the earlier
// PDF may hold the only copy of the earlier file, so it is never replaced;
// the new one takes the next free name, and a moved input whose name is
// taken in its folder takes the next free name there. The built programs
// run as a user's script runs them, and every version must be in some PDF
// (pdftotext) and, when moved, in the copy folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "console/calvorarun.h"
#include "console/consoletest.h"
#include "console/programrun.h"
#include "foundation/filedescriptor.h"

using namespace tsytest;

namespace {

using std::chrono::seconds;

class DropAgainTest : public CalvoraTest {
protected:
    // Runs sandrel (true) or calvora in `folder` (the test folder when empty).
    CommandResult programRun(bool sandrel, const std::vector<std::string>& args, const std::string& folder = "") const {
        return run(programCommand(folder.empty() ? dir.path() : folder, sandrel ? "sandrel" : "calvora", args,
                                  {"XDG_CONFIG_HOME=" + at("config")}));
    }

    // The text of every PDF below `folder`, by its name there.
    static std::map<std::string, std::string> pdfTexts(const std::string& folder) {
        std::map<std::string, std::string> texts;
        for (const std::string& path : filesBelow(folder))
            if (path.size() > 4 && path.compare(path.size() - 4, 4, ".pdf") == 0)
                texts[path] = text(folder + "/" + path);
        return texts;
    }
};

// What pdftotext gives for a page holding one line.
std::string page(const std::string& line) { return line + "\n\n\f"; }

struct Layout {
    const char* name;
    std::vector<std::string> args; // the output options, before the inputs
    const char* first;             // the PDF of the first drop
    const char* second;            // the PDF of the second
    bool startsOutput;             // the run names its output as it starts it ("writing to PDF file")
};

// Under -1, -2 and into one PDF, deleted or moved: the second drop of
// same.txt goes into NAME-2.pdf, named on its lines, and the first PDF stays;
// moved, the second file goes beside the first as same-2.txt. A run that
// keeps its inputs replaces its output as before. Each case in a folder of
// its own, the cases side by side (most of the time goes to starting
// programs and syncing their files), each PDF read once.
TEST_F(DropAgainTest, ASecondDropNeverReplacesTheFirstPdf) {
    const std::vector<Layout> layouts = {
        {"one PDF per file", {"-1"}, "in/same.pdf", "in/same-2.pdf", false},
        {"one PDF per folder", {"-2"}, "in.pdf", "in-2.pdf", true},
        {"one PDF", {"-o", "out.pdf"}, "out.pdf", "out-2.pdf", true},
    };
    ::mkdir(at("config").c_str(), 0700);
    std::vector<std::thread> cases;
    for (const bool sandrel : {false, true}) {
        for (const Layout& layout : layouts) {
            for (const std::string mode : {"delete", "move", "keep"}) {
                cases.emplace_back([this, sandrel, &layout, &layouts, mode] {
                    const std::string name =
                        std::string(sandrel ? "sandrel, " : "calvora, ") + layout.name + ", " + mode;
                    SCOPED_TRACE(name);
                    const std::string folder =
                        at(std::to_string(&layout - layouts.data()) + mode + (sandrel ? "s" : "c"));
                    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
                    ASSERT_EQ(::mkdir((folder + "/in").c_str(), 0700), 0);
                    ASSERT_EQ(::mkdir((folder + "/done").c_str(), 0700), 0);
                    std::vector<std::string> args = layout.args;
                    if (mode != "keep")
                        args.insert(args.end(), {"-P", "deletefiles:true"});
                    if (mode == "move")
                        args.insert(args.end(), {"-P", "copyfiles:true", "-P", "copydirectory:done"});
                    args.push_back("in");
                    for (const char* version : {"version one", "version two"}) {
                        // Closed on exec: a program another case starts meanwhile
                        // must not hold it open, as a writer would.
                        const std::string line = std::string(version) + "\n";
                        tsylib::FileDescriptor file(
                            ::open((folder + "/in/same.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
                        ASSERT_TRUE(tsylib::writeAll(file.get(), line.data(), line.size()));
                        file.close();
                        const CommandResult r = programRun(sandrel, args, folder);
                        EXPECT_EQ(r.status, 0) << r.output;
                        EXPECT_EQ(exists(folder + "/in/same.txt"), mode == "keep") << r.output;
                        if (mode != "keep" && version == std::string("version two")) {
                            // Named as the file it is: where the output starts (calvora says
                            // so; sandrel's folder output is open before its first file), and
                            // where it is written.
                            const size_t started = r.output.find("writing to PDF file ");
                            if (started != std::string::npos) {
                                EXPECT_EQ(r.output.substr(started, r.output.find('\n', started) - started),
                                          "writing to PDF file " + std::string(layout.second));
                            } else {
                                EXPECT_FALSE(layout.startsOutput && !sandrel) << r.output;
                            }
                            EXPECT_NE(r.output.find("writing " + std::string(layout.second) + "\n"), std::string::npos)
                                << r.output;
                        }
                    }
                    const std::map<std::string, std::string> texts = pdfTexts(folder);
                    std::map<std::string, std::string> expected = {{layout.first, page("version two")}};
                    if (mode != "keep")
                        expected = {{layout.first, page("version one")}, {layout.second, page("version two")}};
                    EXPECT_EQ(texts, expected);
                    EXPECT_TRUE(checks(folder + "/" + (mode == "keep" ? layout.first : layout.second)));
                    const std::vector<std::string> moved = {"same-2.txt", "same.txt"};
                    EXPECT_EQ(listDir(folder + "/done"), mode == "move" ? moved : std::vector<std::string>{});
                    if (mode == "move") {
                        EXPECT_EQ(readFile(folder + "/done/same.txt"), "version one\n");
                        EXPECT_EQ(readFile(folder + "/done/same-2.txt"), "version two\n");
                    }
                });
            }
        }
    }
    for (std::thread& thread : cases)
        thread.join();
}

// The name a second drop takes is free: no file, no lock file. Its line
// names it.
TEST_F(DropAgainTest, TheNextFreeNameHasNoFileAndNoLockFile) {
    writeFile(at("same.pdf"), "an earlier PDF");
    writeFile(at("same-2.lck"), "");
    writeFile(at("same-3.pdf"), "another earlier PDF");
    writeFile(at("same.txt"), "version three\n");
    const CommandResult r = calvoraRun({"-1", "-P", "deletefiles:true", "same.txt"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("writing same-4.pdf"), std::string::npos) << r.output;
    EXPECT_EQ(readFile(at("same.pdf")), "an earlier PDF");
    EXPECT_EQ(readFile(at("same-3.pdf")), "another earlier PDF");
    EXPECT_FALSE(exists(at("same-2.pdf")));
    EXPECT_EQ(text(at("same-4.pdf")), "version three\n\n\f");
}

class DropAgainRun : public ConsoleTest {};

// The exception: a PDF the run wrote itself and none of whose inputs it
// deleted (an input kept for a page left out, converted again) is replaced;
// once a PDF's input is deleted, the next takes the next name.
TEST_F(DropAgainRun, OnlyAPdfWhoseInputsAllStayIsReplaced) {
    put("kept.txt", "LEFTOUT");
    put("gone.txt", "PAGES 2");
    put("next.txt", "PAGES 3");
    put("job.tkf", "param deletefiles true\ncreate \"out.pdf\"\nfile kept.txt\ncreate \"out.pdf\"\nfile kept.txt\n"
                   "create \"out.pdf\"\nfile gone.txt\ncreate \"out.pdf\"\nfile next.txt\n");
    ScriptConverter c;
    EXPECT_EQ(run(c, {"-c", "job.tkf"}), tsylib::exitIncomplete) << c.output();
    EXPECT_EQ(pdfs(), (std::vector<std::string>{"out-2.pdf", "out.pdf"})) << c.output();
    EXPECT_EQ(pages("out.pdf"), 2);
    EXPECT_EQ(pages("out-2.pdf"), 3);
    EXPECT_TRUE(exists("kept.txt"));
    EXPECT_FALSE(exists("gone.txt"));
    EXPECT_FALSE(exists("next.txt"));
}

// A watch loop that deletes or moves, one PDF per file (create out 1) or one
// per scan (create shared.pdf, its inputs moved to out): the same name comes
// four times, written anew in the watched folder or renamed into it, each
// once the loop has taken the one before. Each version gets the next free
// PDF name and, moved, the next free name in the copy folder (the PDF's
// number): every version stays in a PDF and, moved, as a file. The test
// waits on the loop's own lines, never on the clock.
TEST_F(DropAgainTest, AWatchLoopKeepsEveryVersion) {
    struct Loop {
        std::string name;
        bool shared, move, renamed;
    };
    std::vector<Loop> loops;
    for (const bool renamed : {false, true}) {
        loops.push_back({"delete", false, false, renamed});
        loops.push_back({"move", false, true, renamed});
        loops.push_back({"shared", true, true, renamed});
    }
    // The k-th PDF and the k-th moved input, relative to the loop's folder.
    const auto numbered = [](const std::string& stem, const std::string& extension, int k) {
        return k == 1 ? stem + extension : stem + "-" + std::to_string(k) + extension;
    };
    const auto pdfOf = [&](const Loop& loop, int k) {
        return loop.shared ? numbered("shared", ".pdf", k) : numbered("out/same", ".pdf", k);
    };
    const auto folderOf = [&](const Loop& loop) { return at(loop.name + (loop.renamed ? "-renamed" : "-written")); };
    std::vector<pid_t> pids;
    BackgroundPrograms running; // the loops end with the test, however it ends
    for (const Loop& loop : loops) {
        const std::string folder = folderOf(loop);
        for (const char* sub : {"", "/in", "/out", "/stage"})
            ASSERT_EQ(::mkdir((folder + sub).c_str(), 0700), 0);
        std::string job = "#! calvora\nparam verboselevel 1\nparam deletefiles true\nparam copyfiles " +
                          std::string(loop.move ? "true" : "false") + "\n";
        // A shared output is written when the next scan begins its own.
        if (loop.shared)
            job += "param copydirectory \"out\"\nwatchloop:\ncreate \"shared.pdf\"\n";
        else
            job += "create \"out\" 1\nwatchloop:\n";
        job += "dir \"in\"\necho scanned\nwait 1\ngoto watchloop\n";
        writeFile(folder + "/job.tkf", job);
        pids.push_back(running.add(spawn(folder, {"-c", "job.tkf"}, folder + "/log.txt")));
    }
    for (const Loop& loop : loops)
        ASSERT_TRUE(waitForText(folderOf(loop) + "/log.txt", "scanned", seconds(30)));
    // What the loop's log says after its first `from` bytes: the PDFs it
    // wrote (each on a line "writing NAME"), how many scans it ended, and
    // how many of them after the first PDF.
    struct Since {
        std::vector<std::string> written;
        int scans = 0;
        int scansAfterWriting = 0;
    };
    const auto since = [&](const Loop& loop, size_t from) {
        Since seen;
        const std::string log = readFile(folderOf(loop) + "/log.txt");
        for (size_t at = std::min(from, log.size()), end; (end = log.find('\n', at)) != std::string::npos;
             at = end + 1) {
            const std::string line = log.substr(at, end - at);
            if (line == "scanned") {
                ++seen.scans;
                seen.scansAfterWriting += seen.written.empty() ? 0 : 1;
            } else if (line.rfind("writing ", 0) == 0 && line.rfind("writing to PDF file ", 0) != 0)
                seen.written.push_back(line.substr(8));
        }
        return seen;
    };
    for (int k = 1; k <= 4; ++k) {
        const std::string version = "version " + std::to_string(k) + "\n";
        std::vector<size_t> from;
        for (const Loop& loop : loops) {
            const std::string folder = folderOf(loop);
            from.push_back(readFile(folder + "/log.txt").size());
            if (loop.renamed) {
                writeFile(folder + "/stage/same.txt", version);
                ASSERT_EQ(::rename((folder + "/stage/same.txt").c_str(), (folder + "/in/same.txt").c_str()), 0);
            } else {
                tsylib::FileDescriptor file(
                    ::open((folder + "/in/same.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
                ASSERT_TRUE(tsylib::writeAll(file.get(), version.data(), version.size()));
            }
        }
        // Each version is taken within a few scans (once it stayed unchanged
        // for one), and its PDF written by the scan after at the latest; its
        // input is deleted or moved before the loop scans again.
        for (size_t i = 0; i < loops.size(); ++i) {
            const Loop& loop = loops[i];
            SCOPED_TRACE(loop.name + (loop.renamed ? ", renamed in" : ", written in place") + ", version " +
                         std::to_string(k));
            Since seen;
            ASSERT_TRUE(waitUntil(
                [&] {
                    seen = since(loop, from[i]);
                    return seen.scans >= 8 || seen.scansAfterWriting > 0;
                },
                seconds(60)))
                << readFile(folderOf(loop) + "/log.txt");
            ASSERT_EQ(seen.written, std::vector<std::string>{pdfOf(loop, k)}) << readFile(folderOf(loop) + "/log.txt");
            EXPECT_FALSE(exists(folderOf(loop) + "/in/same.txt")) << readFile(folderOf(loop) + "/log.txt");
        }
    }
    for (size_t i = 0; i < loops.size(); ++i) {
        const Loop& loop = loops[i];
        const std::string folder = folderOf(loop);
        SCOPED_TRACE(loop.name + (loop.renamed ? ", renamed in" : ", written in place"));
        ::kill(pids[i], SIGINT);
        EXPECT_EQ(waitForExit(pids[i], seconds(30)), 130);
        running.forget(pids[i]);
        const std::string log = readFile(folder + "/log.txt");
        EXPECT_EQ(log.find("**** Warning"), std::string::npos) << log;
        for (int k = 1; k <= 4; ++k) {
            const std::string version = "version " + std::to_string(k);
            EXPECT_EQ(text(folder + "/" + pdfOf(loop, k)), page(version)) << log;
            if (loop.move) {
                EXPECT_EQ(readFile(folder + "/" + numbered("out/same", ".txt", k)), version + "\n");
            }
            // Named as the file it is when the output starts.
            if (loop.shared) {
                EXPECT_NE(log.find("writing to PDF file " + pdfOf(loop, k) + "\n"), std::string::npos) << log;
            }
        }
        EXPECT_TRUE(checks(folder + "/" + pdfOf(loop, 4)));
        EXPECT_EQ(listDir(folder + "/in"), std::vector<std::string>{});
    }
}

} // namespace
