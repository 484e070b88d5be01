// A name dropped again in a run that deletes or moves its inputs: the earlier
// PDF may hold the only copy of the earlier file, so it is never replaced;
// the new one takes the next free name. The built programs run as a user's
// script runs them, and every version must be in some PDF (pdftotext).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "console/calvorarun.h"
#include "console/consoletest.h"
#include "console/programrun.h"

using namespace tsytest;

namespace {

using std::chrono::seconds;

class DropAgainTest : public CalvoraTest {
protected:
    // Runs sandrel (true) or calvora in the test folder.
    CommandResult programRun(bool sandrel, const std::vector<std::string>& args) {
        if (!sandrel)
            return calvoraRun(args);
        ::mkdir(at("config").c_str(), 0700);
        return run(programCommand(dir.path(), "sandrel", args, {"XDG_CONFIG_HOME=" + at("config")}));
    }

    // The text of every PDF below the test folder, one after the other.
    std::string allPdfText() {
        std::string all;
        for (const std::string& path : filesBelow(dir.path()))
            if (path.size() > 4 && path.compare(path.size() - 4, 4, ".pdf") == 0)
                all += text(at(path));
        return all;
    }
};

struct Layout {
    const char* name;
    std::vector<std::string> args; // the output options, before the inputs
    const char* first;             // the PDF of the first drop
    const char* second;            // the PDF of the second
};

// Under -1, -2 and into one PDF, deleted or moved: the second drop of
// same.txt goes into NAME-2.pdf, named on its line, and the first PDF stays.
// A run that keeps its inputs replaces its output as before.
TEST_F(DropAgainTest, ASecondDropNeverReplacesTheFirstPdf) {
    const std::vector<Layout> layouts = {
        {"one PDF per file", {"-1"}, "in/same.pdf", "in/same-2.pdf"},
        {"one PDF per folder", {"-2"}, "in.pdf", "in-2.pdf"},
        {"one PDF", {"-o", "out.pdf"}, "out.pdf", "out-2.pdf"},
    };
    for (const bool sandrel : {false, true}) {
        for (const Layout& layout : layouts) {
            for (const std::string mode : {"delete", "move", "keep"}) {
                SCOPED_TRACE(std::string(sandrel ? "sandrel, " : "calvora, ") + layout.name + ", " + mode);
                ASSERT_EQ(run("rm -rf " + quote(at("in")) + " " + quote(at("done")) + " " + quote(at("out.pdf")) + " " +
                              quote(at("out-2.pdf")) + " " + quote(at("in.pdf")) + " " + quote(at("in-2.pdf")))
                              .status,
                          0);
                ASSERT_EQ(::mkdir(at("in").c_str(), 0700), 0);
                ASSERT_EQ(::mkdir(at("done").c_str(), 0700), 0);
                std::vector<std::string> args = layout.args;
                if (mode != "keep")
                    args.insert(args.end(), {"-P", "deletefiles:true"});
                if (mode == "move")
                    args.insert(args.end(), {"-P", "copyfiles:true", "-P", "copydirectory:done"});
                args.push_back("in");
                for (const char* version : {"version one", "version two"}) {
                    writeFile(at("in/same.txt"), std::string(version) + "\n");
                    const CommandResult r = programRun(sandrel, args);
                    // Moved again, the second file would replace the first
                    // in its folder: it stays, with a warning.
                    const bool refused = mode == "move" && version == std::string("version two");
                    EXPECT_EQ(r.status, refused ? 2 : 0) << r.output;
                    EXPECT_EQ(exists(at("in/same.txt")), mode == "keep" || refused) << r.output;
                    if (mode != "keep" && version == std::string("version two")) {
                        EXPECT_NE(r.output.find(layout.second), std::string::npos) << r.output;
                    }
                }
                const std::string last = mode == "keep" ? layout.first : layout.second;
                EXPECT_EQ(text(at(last)), "version two\n\n\f");
                EXPECT_TRUE(checks(at(last)));
                if (mode == "keep") {
                    EXPECT_FALSE(exists(at(layout.second)));
                } else {
                    EXPECT_EQ(text(at(layout.first)), "version one\n\n\f");
                    EXPECT_EQ(readFile(at("done/same.txt")), mode == "move" ? "version one\n" : "");
                }
                const std::string all = allPdfText();
                EXPECT_NE(all.find("version two"), std::string::npos);
                if (mode != "keep") {
                    EXPECT_NE(all.find("version one"), std::string::npos);
                }
            }
        }
    }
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

// A watch loop that deletes or moves, into one PDF per scan (create out.pdf)
// and one per file: each scan that finds the name again writes the next
// free name, and every version stays in a PDF.
TEST_F(DropAgainTest, AWatchLoopKeepsEveryVersion) {
    struct Loop {
        std::string name;
        std::string create;
        const char* first;
        const char* second;
    };
    const std::vector<Loop> loops = {
        {"shared-delete", "create \"out.pdf\"\n", "out.pdf", "out-2.pdf"},
        {"shared-move", "create \"out.pdf\"\n", "out.pdf", "out-2.pdf"},
        {"perfile-delete", "create \"P\" 1\n", "P/same.pdf", "P/same-2.pdf"},
        {"perfile-move", "create \"P\" 1\n", "P/same.pdf", "P/same-2.pdf"},
    };
    std::vector<pid_t> pids;
    for (const Loop& loop : loops) {
        for (const char* folder : {"", "/W", "/P", "/D"})
            ASSERT_EQ(::mkdir(at(loop.name + folder).c_str(), 0700), 0);
        const bool move = loop.name.find("move") != std::string::npos;
        // A shared output is written when the next scan begins its own.
        const std::string job = "#! calvora\nparam verboselevel 1\nparam deletefiles true\nparam copyfiles " +
                                std::string(move ? "true" : "false") + "\nparam copydirectory \"D\"\nwatchloop:\n" +
                                loop.create + "dir \"W\"\necho scanned\nwait 1\ngoto watchloop\n";
        writeFile(at(loop.name + "/job.tkf"), job);
        pids.push_back(spawn(at(loop.name), {"-c", "job.tkf"}, at(loop.name + "/log.txt")));
    }
    for (const Loop& loop : loops)
        ASSERT_TRUE(waitForText(at(loop.name + "/log.txt"), "scanned", seconds(30)));
    for (const char* version : {"version one", "version two"}) {
        for (const Loop& loop : loops)
            writeFile(at(loop.name + "/W/same.txt"), std::string(version) + "\n");
        const char* pdf = version == std::string("version one") ? "first" : "second";
        for (const Loop& loop : loops) {
            SCOPED_TRACE(loop.name + ", " + version);
            const std::string target = at(loop.name + "/" + (pdf == std::string("first") ? loop.first : loop.second));
            EXPECT_TRUE(waitUntil(
                [&] {
                    return !exists(at(loop.name + "/W/same.txt")) && text(target) == std::string(version) + "\n\n\f";
                },
                seconds(60)))
                << readFile(at(loop.name + "/log.txt"));
        }
        // The moved first version makes room for the second.
        for (const Loop& loop : loops)
            ::unlink(at(loop.name + "/D/same.txt").c_str());
    }
    for (size_t i = 0; i < loops.size(); ++i) {
        SCOPED_TRACE(loops[i].name);
        ::kill(pids[i], SIGINT);
        waitForExit(pids[i], seconds(30));
        EXPECT_EQ(text(at(loops[i].name + "/" + loops[i].first)), "version one\n\n\f");
        EXPECT_EQ(text(at(loops[i].name + "/" + loops[i].second)), "version two\n\n\f");
        EXPECT_TRUE(checks(at(loops[i].name + "/" + loops[i].second)));
    }
}

} // namespace
