// Where a run opens its outputs, and what may stand there, end to end: a name
// is checked in the folder the run opens it in (after the cd lines before
// its first input), a file the run reads is never one of its outputs, a name
// that exists is that file whatever characters it holds, and an output that
// cannot be put in place is refused before anything is converted. Each of
// the four converter programs runs in a fresh folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/calvorarun.h"
#include "console/programrun.h"

using namespace tsytest;

namespace {

// The line of `job` (counted from 1) that `line` stands on.
int lineOf(const std::string& job, const std::string& line) {
    int number = 1;
    for (size_t at = 0; at < job.size(); ++number) {
        const size_t end = job.find('\n', at);
        if (job.compare(at, end - at, line) == 0)
            return number;
        at = end == std::string::npos ? job.size() : end + 1;
    }
    return 0;
}

// A job names an output (a create line, or the table of contents), and
// its first input comes after cd lines that put the output in `sub` or back
// at the top. Once an earlier output would have been written, the run meets
// a file at the output's place: a later input, the command file, or a file
// that a later dir line or pattern reads; each stops the run before anything
// is written (exit 1, every file as it was). The same job with the command
// file at that name in the other folder converts: the place, not the name,
// decides. (calvora passes over its text table of contents in a walk, as an
// earlier one, and converts.)
TEST_F(CalvoraTest, AnOutputsNameIsCheckedWhereTheRunOpensIt) {
    struct Kind {
        const char* name;
        std::string line;  // the line that names the output
        std::string place; // the output, below the folder it opens in
        std::string top;   // lines before everything
        std::string start; // a line before the naming one, so a new output starts at the first input
        std::string read;  // a later line that reads what is at the output's place
    };
    const std::vector<Kind> kinds = {
        {"create NAME", "create b.txt", "b.txt", "", "", "dir ."},
        {"create . 1", "create . 1", "x.pdf", "", "", "file \"x.pd?\""},
        {"create od 1", "create od 1", "od/x.pdf", "", "", "file \"od/x.pd?\""},
        {"tocfilename", "param tocfilename t.txt", "t.txt", "param toc true\n", "create o2.pdf\n", "dir ."},
    };
    struct Placement {
        const char* name;
        std::string before; // lines before the naming line
        std::string after;  // lines between it and the first input
        bool inSub;         // where the output opens
    };
    const std::vector<Placement> placements = {
        {"cd before the line", "cd sub\n", "", true},
        {"cd after it", "", "cd sub\n", true},
        {"cd .. back before the input", "cd sub\n", "cd ..\n", false},
    };
    enum class Meets { laterInput, commandFile, readByWalk, nothing };
    const std::vector<std::pair<Meets, const char*>> meetings = {{Meets::laterInput, "a later input"},
                                                                 {Meets::commandFile, "the command file"},
                                                                 {Meets::readByWalk, "a file a later line reads"},
                                                                 {Meets::nothing, "nothing"}};
    ASSERT_EQ(::mkdir(at("config").c_str(), 0700), 0);
    for (const NamingProgram& program : namingPrograms()) {
        const auto forProgram = [&](const std::string& text) { return withInputExtension(program, text); };
        const std::string input = inputOf(program);
        for (const Kind& kind : kinds) {
            if (!program.toc && !kind.top.empty())
                continue;
            for (const Placement& placement : placements) {
                // Placing is the console run's, the same for every program:
                // ombrix and dolvex, which share calvora's outputs, take one.
                if (program.extension != std::string(".txt") && &placement != &placements[1])
                    continue;
                for (const auto& [meets, meetsName] : meetings) {
                    SCOPED_TRACE(std::string(program.name) + ", " + kind.name + ", " + placement.name + ", meets " +
                                 meetsName);
                    for (const std::string& entry : listDir(dir.path()))
                        if (entry != "config")
                            TempDir::removeTree(at(entry));
                    for (const char* folder : {"sub", "od", "sub/od"})
                        ASSERT_EQ(::mkdir(at(folder).c_str(), 0700), 0);
                    for (const char* file : {"a.txt", "x.txt", "sub/x.txt"})
                        writeFile(at(forProgram(file)), input);

                    const std::string place = forProgram(kind.place);
                    const std::string here = placement.inSub ? "sub/" : "", other = placement.inSub ? "" : "sub/";
                    std::string job = forProgram(kind.top + "create o1.pdf\nfile a.txt\n" + placement.before +
                                                 kind.start + kind.line + "\n" + placement.after + "file x.txt\n");
                    if (meets == Meets::laterInput)
                        job += "file " + place + "\n";
                    else if (meets == Meets::readByWalk)
                        job += forProgram(kind.read) + "\n";
                    std::string jobFile = "job.tkf";
                    if (meets == Meets::commandFile || meets == Meets::nothing)
                        jobFile = (meets == Meets::commandFile ? here : other) + place;
                    else
                        writeFile(at(here + place), input);
                    writeFile(at(jobFile), job);
                    const auto before = treeSnapshot(dir.path());

                    const CommandResult r = tsytest::run(
                        programCommand(dir.path(), program.name, {"-c", jobFile}, shippedProfiles(at("config"))));
                    const bool passedOver =
                        meets == Meets::readByWalk && !kind.top.empty() && program.name == std::string("calvora");
                    if (meets == Meets::nothing || passedOver) {
                        EXPECT_EQ(r.status, 0) << r.output << job;
                        EXPECT_EQ(r.output.find("**** Error"), std::string::npos) << r.output << job;
                        EXPECT_EQ(readFile(at(jobFile)), job);
                        EXPECT_NE(treeSnapshot(dir.path()), before) << r.output;
                    } else {
                        EXPECT_EQ(r.status, 1) << r.output << job;
                        // Said on the line that named it, or that gave the input its own PDF.
                        const std::string named = kind.line.ends_with(" 1") ? "file x.txt" : kind.line;
                        EXPECT_NE(
                            r.output.find("Error in line " + std::to_string(lineOf(job, forProgram(named))) + ": "),
                            std::string::npos)
                            << r.output << job;
                        EXPECT_NE(r.output.find(meets == Meets::commandFile ? ": it is the command file " + jobFile
                                                                            : ": it is the input "),
                                  std::string::npos)
                            << r.output << job;
                        EXPECT_EQ(treeSnapshot(dir.path()), before) << r.output;
                    }
                }
            }
        }
    }
}

// A file at an output's name that a walk or pattern of the run reads is an
// earlier output only when it is one: a PDF (an -o output, a create line's, a
// folder's PDF under -2) begins with "%PDF-", a table of contents holds no
// image the program converts (calvora's, text, is always taken for one).
// Such a file is passed over and replaced; any other stops the run before
// anything is written, so a user's file is never replaced by a PDF and never
// read as one. The output of an earlier create line is the run's own.
TEST_F(CalvoraTest, AFileTheRunReadsIsNeverItsOutput) {
    struct Case {
        const char* name;
        std::string file; // what stands at the output's name
        std::vector<std::string> args;
        std::string job;     // job.tkf when not empty
        std::string earlier; // an earlier output there; "" when the run writes it itself first
        bool toc;
    };
    const std::string pdf = "%PDF-1.2 an earlier output\n";
    const std::vector<Case> cases = {
        {"-o, folder walk", "src/b.txt", {"-o", "src/b.txt", "a.txt", "src"}, "", pdf, false},
        {"-o, pattern",
         "src/b.txt",
         {"-o", "src/b.txt", "-c", "job.tkf"},
         "file a.txt\nfile \"src/*.txt\"\n",
         pdf,
         false},
        {"create, folder walk",
         "src/b.txt",
         {"-c", "job.tkf"},
         "create src/b.txt\nfile a.txt\ncreate o2.pdf\ndir src\n",
         "",
         false},
        {"create, pattern",
         "src/b.txt",
         {"-c", "job.tkf"},
         "create src/b.txt\nfile a.txt\ncreate o2.pdf\nfile \"src/*.txt\"\n",
         "",
         false},
        {"-2 folder PDF, folder walk", "d/s.pdf", {"-2", "-P", "filematch:*", "d"}, "", pdf, false},
        {"-2 folder PDF, pattern", "d/s.pdf", {"-c", "job.tkf"}, "create 2\nfile \"d/*\"\n", pdf, false},
        {"table of contents, folder walk",
         "d/x.txt",
         {"-o", "out.pdf", "-P", "toc:true", "-P", "tocfilename:d/x.txt", "d"},
         "",
         "a.txt ... 1\n",
         true},
        {"table of contents, pattern",
         "d/x.txt",
         {"-c", "job.tkf"},
         "param toc true\nparam tocfilename d/x.txt\ncreate out.pdf\nfile \"d/*.txt\"\n",
         "a.txt ... 1\n",
         true},
    };
    ASSERT_EQ(::mkdir(at("config").c_str(), 0700), 0);
    for (const NamingProgram& program : namingPrograms()) {
        const auto forProgram = [&](const std::string& text) { return withInputExtension(program, text); };
        const std::string input = inputOf(program);
        for (const Case& tc : cases) {
            if (tc.toc && !program.toc)
                continue;
            for (const bool usersFile : {true, false}) {
                SCOPED_TRACE(std::string(program.name) + ", " + tc.name +
                             (usersFile ? ", a user's file" : ", an earlier output"));
                for (const std::string& entry : listDir(dir.path()))
                    if (entry != "config")
                        TempDir::removeTree(at(entry));
                for (const char* folder : {"src", "d", "d/s"})
                    ASSERT_EQ(::mkdir(at(folder).c_str(), 0700), 0);
                for (const char* file : {"a.txt", "src/c.txt", "d/a.txt", "d/s/c.txt"})
                    writeFile(at(forProgram(file)), input);
                const std::string file = forProgram(tc.file);
                if (usersFile)
                    writeFile(at(file), input);
                else if (!tc.earlier.empty())
                    writeFile(at(file), tc.earlier);
                if (!tc.job.empty())
                    writeFile(at("job.tkf"), forProgram(tc.job));
                const auto before = treeSnapshot(dir.path());
                std::vector<std::string> args;
                for (const std::string& word : tc.args)
                    args.push_back(forProgram(word));

                const CommandResult r =
                    tsytest::run(programCommand(dir.path(), program.name, args, shippedProfiles(at("config"))));
                if (usersFile && !(tc.toc && program.name == std::string("calvora"))) {
                    EXPECT_EQ(r.status, 1) << r.output;
                    EXPECT_NE(r.output.find(": it is the input " + file), std::string::npos) << r.output;
                    EXPECT_EQ(treeSnapshot(dir.path()), before) << r.output;
                } else {
                    EXPECT_EQ(r.status, 0) << r.output;
                    EXPECT_EQ(r.output.find("**** Error"), std::string::npos) << r.output;
                    // Passed over, never converted as an input: then replaced.
                    EXPECT_EQ(r.output.find(file + " "), std::string::npos) << r.output;
                    EXPECT_NE(readFile(at(file)), before.count(file) ? before.at(file) : std::string()) << r.output;
                    if (!tc.toc) {
                        EXPECT_TRUE(checks(at(file))) << r.output;
                    }
                }
            }
        }
    }
}

// A name that exists is that file, whatever it holds: "q?m.txt" and "a*b.txt"
// given as a word or on a file line convert that file alone, and with
// deletefiles only it is deleted; "qXm.txt" and "aXb.txt" beside them stay.
// A name of no file is a pattern as before.
TEST_F(CalvoraTest, ANameThatExistsIsThatFileWildcardsAndAll) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string job;
        std::vector<std::string> converted, kept;
    };
    const std::vector<Case> cases = {
        {"a quoted word", {"q?m.txt", "a*b.txt"}, "", {"q?m.txt", "a*b.txt"}, {"qXm.txt", "aXb.txt"}},
        {"file lines",
         {"-c", "job.tkf"},
         "file \"q?m.txt\"\nfile 'a*b.txt'\n",
         {"q?m.txt", "a*b.txt"},
         {"qXm.txt", "aXb.txt"}},
        {"a pattern of no file", {"-c", "job.tkf"}, "file \"q?n.txt\"\n", {"qYn.txt"}, {"q?m.txt", "qXm.txt"}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        for (const std::string& entry : listDir(dir.path()))
            TempDir::removeTree(at(entry));
        for (const char* name : {"q?m.txt", "qXm.txt", "a*b.txt", "aXb.txt", "qYn.txt"})
            writeFile(at(name), std::string("words of ") + name + "\n");
        if (!tc.job.empty())
            writeFile(at("job.tkf"), tc.job);
        std::vector<std::string> args = {"-P", "deletefiles:true", "-o", "out.pdf"};
        args.insert(args.end(), tc.args.begin(), tc.args.end());
        const CommandResult r = calvoraRun(args);
        EXPECT_EQ(r.status, 0) << r.output;
        const std::string words = text(at("out.pdf"));
        for (const std::string& name : tc.converted) {
            EXPECT_NE(words.find("words of " + name), std::string::npos) << words;
            EXPECT_FALSE(exists(at(name))) << name;
        }
        for (const std::string& name : tc.kept) {
            EXPECT_EQ(words.find("words of " + name), std::string::npos) << words;
            EXPECT_TRUE(exists(at(name))) << name;
        }
    }
}

// An output that cannot be put in place (an existing output the run may
// write, in a folder it may not) is refused when it is created, before
// anything is converted for it, by every converter; the earlier output stays.
// As root, the run is given up the right to pass over a folder's permissions.
TEST_F(CalvoraTest, AnOutputThatCannotBePutInPlaceIsRefusedBeforeConverting) {
    ASSERT_EQ(::mkdir(at("ro").c_str(), 0700), 0);
    writeFile(at("ro/out.pdf"), "%PDF-1.2 an earlier output\n");
    ASSERT_EQ(::chmod(at("ro/out.pdf").c_str(), 0666), 0);
    ASSERT_EQ(::chmod(at("ro").c_str(), 0555), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(at("config").c_str(), 0755), 0);
    for (const NamingProgram& program : namingPrograms()) {
        SCOPED_TRACE(program.name);
        const std::string input = withInputExtension(program, "a.txt");
        writeFile(at(input), inputOf(program));
        std::string command =
            programCommand(dir.path(), program.name, {"-o", "ro/out.pdf", input}, {"XDG_CONFIG_HOME=" + at("config")});
        if (::geteuid() == 0)
            command.replace(command.find("env "), 4,
                            "setpriv --inh-caps=-dac_override,-dac_read_search --bounding-set=-dac_override,"
                            "-dac_read_search env ");
        const CommandResult r = tsytest::run(command);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_TRUE(hasLine(r.output, "**** Error: Could not create pdf file ro/out.pdf: Permission denied"))
            << r.output;
        EXPECT_EQ(r.output.find(input + " "), std::string::npos) << "converted: " << r.output;
        EXPECT_EQ(readFile(at("ro/out.pdf")), "%PDF-1.2 an earlier output\n");
        EXPECT_EQ(listDir(at("ro")), std::vector<std::string>{"out.pdf"});
    }
    ::chmod(at("ro").c_str(), 0700);
}

} // namespace
