// Command files: the reader's two passes, line forms and errors, and every
// command.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/lib/command.h"
#include "consoletest.h"

using namespace tsylib;
using namespace tsytest;

namespace {

// Drives the command-file reader from the outside: a test hands job text to job(), which stores it
// as a file and passes it to the fixture's run() with a ScriptConverter, and the test then reads
// the converter's state and the PDFs left in the folder. body() strips the closing totals from the
// printed lines, and failed() builds the lines expected of a job that stops on an error, so whole
// outputs can be compared exactly. Many tests loop over a table of cases with a new converter for
// each, because settings, inputs and printed lines pile up in that object. Two places go past
// run() and call ConsoleRun::Command directly, for its exception and for its word and name tables.
class CommandTest : public ConsoleTest {
protected:
    // Runs `text` as the command file of a run, with `words` after it.
    int job(ScriptConverter& c, const std::string& text, std::vector<std::string> args = {}) {
        writeFile("job.tkf", text);
        // Put at the front so that a case's own words follow the command file: args {"-r"} becomes
        // -c job.tkf -r.
        args.insert(args.begin(), {"-c", "job.tkf"});
        return run(c, args);
    }
    // The lines a run printed before its totals.
    static std::vector<std::string> body(const ScriptConverter& c) {
        // A copy, so the converter's own lines stay complete for a test that also looks at
        // output().
        std::vector<std::string> lines = c.lines;
        // rfind with position 0 asks whether the last line starts with "processed ". If so, that
        // line and the one before it go. The size test comes first because back() needs a line and
        // size() - 2 would wrap round below two. A run that ended without totals is returned
        // whole.
        if (lines.size() >= 2 && lines.back().rfind("processed ", 0) == 0)
            lines.resize(lines.size() - 2);
        return lines;
    }
    // Takes `before` by value and extends the copy: failed({"a"}, "E") gives "a", "E" and then the
    // closing error line that names no line number.
    static std::vector<std::string> failed(std::vector<std::string> before, const std::string& error) {
        before.push_back(error);
        before.push_back("**** Error: Error occurred while processing command file");
        return before;
    }
};

// Each row is a whole job with the exact lines it prints, so an extra or missing line fails as
// well as a wrong one.
TEST_F(CommandTest, ReaderLineFormsAndJumps) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"only comments and blank lines", "' comment\n# another\n\n   \n#!calvora", {}},
        {"echo joins its words by one blank", "echo a   b,c\n\techo\n", {"a b c", ""}},
        {"exit ends the job", "echo 1\nexit\necho 2\n", {"1"}},
        {"the later of two labels counts", "goto x\nx:\necho a\nexit\nX:\necho b", {"b"}},
        {"a jump to a label on the last line ends the job", "goto end\necho skipped\nend:", {}},
        {"the same with a line end", "goto end\necho skipped\nend:\n", {}},
        {"a jump from the last line without a line end", "goto skip\nl:\necho L\nexit\nskip:\ngoto l", {"L"}},
        {"a label line does nothing else", "loop: file a.txt\necho done", {"done"}},
        {"CR LF line ends", "echo a\r\necho b\r\n", {"a", "b"}},
        {"a byte-order mark before the first command", "\xEF\xBB\xBF" "echo hi\n", {"hi"}},
        {"a byte-order mark before the first comment", "\xEF\xBB\xBF#! calvora\r\necho hi\r\n", {"hi"}},
        {"a byte-order mark before a label", "\xEF\xBB\xBFtop:\necho a\ngoto end\nend:\n", {"a"}},
        {"a comment last, without a line end", "echo a\n' the end", {"a"}},
        {"a blank before # makes no comment", "  # note", failed({}, "Error in line 1: \"#\" is not a valid command")},
        {"line numbers count every physical line", "echo a\r\r' c\r  \rbogus",
         failed({"a"}, "Error in line 5: \"bogus\" is not a valid command")},
        {"an open quote stops the job before its first line", "echo first\necho ok\necho \"open",
         failed({}, "Error in line 3: unterminated string found in \"echo \"open\"")},
        {"a quoted path ending in a backslash leaves the quote open", "echo 'a\\'",
         failed({}, "Error in line 1: unterminated string found in \"echo 'a\\'\"")},
        {"an apostrophe in a word", "echo first\n\nfile John's.txt\necho last",
         failed({}, "Error in line 3: unterminated string found in \"file John's.txt\"")},
        {"a NUL byte in a line", std::string("echo first\ncreate o.pdf\0.evil\nfile a.txt", 40),
         failed({}, "Error in line 2: a NUL byte cannot stand in a command line")},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // The file exists so that a row naming it proves something: had "loop: file a.txt" run its
        // second half, a.txt would show up in the inputs checked below.
        put("a.txt");
        ScriptConverter c;
        // The expected status follows from the expected lines: a row made with failed() ends in a
        // line starting "**** Error" and must return exitError, the others exitDone.
        const bool fails = !tc.lines.empty() && tc.lines.back().rfind("**** Error", 0) == 0;
        EXPECT_EQ(job(c, tc.text), fails ? exitError : exitDone);
        EXPECT_EQ(body(c), tc.lines);
        EXPECT_TRUE(c.inputs.empty());
    }
}

// Looks at the failure twice: as the single line and status a user gets, then as the exception
// that processFile throws.
TEST_F(CommandTest, AMissingCommandFileIsAnOpenError) {
    ScriptConverter c;
    EXPECT_EQ(run(c, {"-c", "nothere.tkf"}), exitError);
    EXPECT_EQ(c.lines, (std::vector<std::string>{"**** Error: Could not open command file nothere.tkf"}));

    // "." exists but is a folder, so it shows that a name which can be found but not read as a
    // file fails in the same way.
    for (const char* name : {"nothere.tkf", "."}) {
        // This object hides the fixture's run() for the rest of the loop body.
        ConsoleRun run(c);
        ConsoleRun::Command command(&run);
        try {
            command.processFile(name);
            // Reached only if nothing was thrown. An exception of another type is not caught here
            // and fails the test through the framework.
            ADD_FAILURE() << name;
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.code, 2001);
            EXPECT_EQ(e.message, std::string("Could not open command file ") + name);
        }
    }
}

// Each line stands between two echoes: "before" must be printed and "after" must not, which shows
// that the job stops at the failing line.
TEST_F(CommandTest, FailingLinesNameTheirCause) {
    // In the last row the create line itself passes; the output is opened only when the file line
    // brings the first input, so the error belongs to that second line.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"bogus", "\"bogus\" is not a valid command"},
        {"file", "invalid number of arguments for the File command"},
        {"dir a b c", "invalid number of arguments for the Dir command"},
        {"profile", "invalid number of arguments for the Profile command"},
        {"create a b c d", "invalid number of arguments for the Create command"},
        {"info Title", "invalid number of arguments for the Info command"},
        {"param verboselevel", "invalid number of arguments for the Param command"},
        {"exit now", "invalid number of arguments for the Exit command"},
        {"goto", "invalid number of arguments for the Goto command"},
        {"goto x y", "invalid number of arguments for the Goto command"},
        {"cd", "invalid number of arguments for the Cd command"},
        {"cd a b", "invalid number of arguments for the Cd command"},
        {"wait", "invalid number of arguments for the Wait command"},
        {"wait 1 2", "invalid number of arguments for the Wait command"},
        {"dir d x", "Expecting 'r' for argument 2 in DIR command"},
        {"create out.pdf force", "invalid syntax for create command"},
        {"create a b", "invalid syntax for create command"},
        {"cd nothere", "nothere is not a valid directory"},
        {"cd d*", "d* is not a valid directory"},
        {"goto nowhere", "label nowhere not found"},
        {"param flatelevel 42", "The FlateLevel parameter must be between -1 and 9"},
        {"profile missing", "Could not find profile \"missing\" in " + dir / "scripttest.ini file"},
        {"create nodir/x.pdf\nfile a.txt", "Could not create pdf file nodir/x.pdf: No such file or directory"},
    };
    for (const auto& [line, message] : cases) {
        SCOPED_TRACE(line);
        put("a.txt");
        // Needed by the rows that name d: "dir d x" must fail for its x and not for a missing
        // folder, and "cd d*" shows that cd does not expand a pattern even when a folder matches
        // it.
        makeDir("d");
        ScriptConverter c;
        EXPECT_EQ(job(c, "echo before\n" + line + "\necho after"), exitError);
        const size_t lineNumber = 2 + std::count(line.begin(), line.end(), '\n');
        std::vector<std::string> lines = body(c);
        // Three lines are expected: "before", the error and the closing line. Only the create row
        // gets far enough to print a fourth, at index 1, and it is taken out so that all rows
        // share one comparison.
        if (lines.size() > 3 && lines[1].rfind("writing to PDF file", 0) == 0)
            lines.erase(lines.begin() + 1); // the conversion's own line
        EXPECT_EQ(lines, failed({"before"}, "Error in line " + std::to_string(lineNumber) + ": " + message));
    }
}

// Compares the inputs in the order they were converted, so the order of lines, and of names within
// a pattern, counts too.
TEST_F(CommandTest, FileAndDirConvertWhatTheyName) {
    put("a.txt");
    put("b.txt");
    put("d/c.txt");
    put("d/s/e.txt");
    put("p/x.txt");
    put("p/y.txt");
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> args;
        std::vector<std::string> inputs;
    };
    // d holds c.txt and, one level down, s/e.txt; the second appears only when the dir line itself
    // says r. The -r given on the command line does not reach a dir line.
    const std::vector<Case> cases = {
        {"command words in any case", "FILE a.txt\nFile b.txt", {}, {"a.txt", "b.txt"}},
        {"file with a folder", "file d", {}, {"d/c.txt"}},
        {"file with a pattern", "file p/*.txt\nfile a.txt", {}, {"p/x.txt", "p/y.txt", "a.txt"}},
        {"dir and directory", "Dir d\nDIRECTORY d/", {}, {"d/c.txt", "d/c.txt"}},
        {"dir with r recurses", "dir d R", {}, {"d/c.txt", "d/s/e.txt"}},
        {"dir without r does not, whatever -r said", "dir d", {"-r"}, {"d/c.txt"}},
        {"words after the command file", "create joint.pdf\nfile a.txt", {"b.txt"}, {"a.txt", "b.txt"}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        ScriptConverter c;
        EXPECT_EQ(job(c, tc.text, tc.args), exitDone) << c.output();
        EXPECT_EQ(c.inputs, tc.inputs);
    }
    // Written by the last row: the word after the command file joined the output that the job had
    // left open, one page from each input, instead of starting another.
    EXPECT_EQ(pages("joint.pdf"), 2);
}

TEST_F(CommandTest, FileTitles) {
    put("a.txt");
    put("b.txt");
    put("c.txt");
    ScriptConverter c;
    // The quotes keep "Chapter 1" together as a single title word; the line without a title falls
    // back to the file's name.
    EXPECT_EQ(job(c, "file a.txt \"\"\nfile b.txt \"Chapter 1\"\nfile c.txt"), exitDone);
    EXPECT_EQ(c.titles, (std::vector<std::string>{"__none", "Chapter 1", "c.txt"}));
}

// No row converts anything, so the settings compared are just what the create line left in the
// converter.
TEST_F(CommandTest, CreateForms) {
    struct Case {
        const char* line;
        bool perFile, perDirectory, force, outputIsDirectory;
        const char* outputName;
        const char* outputDirectory;
    };
    // A lone 1 or 2 is read as the mode, per file or per directory, not as an output name. A name
    // before the mode makes the output a folder, and outputDirectory ends in one slash whether or
    // not the line had it. With mode 1 outputName keeps the folder's name, with mode 2 it is
    // text.pdf again.
    const std::vector<Case> cases = {
        {"create", false, false, false, false, "text.pdf", ""},
        {"create out.pdf", false, false, false, false, "out.pdf", ""},
        {"create 1", true, false, false, false, "text.pdf", ""},
        {"create 1 force", true, false, true, false, "text.pdf", ""},
        {"create outdir 1", true, false, false, true, "outdir", "outdir/"},
        {"create outdir/ 1 FORCE", true, false, true, true, "outdir/", "outdir/"},
        {"create 2", false, true, false, false, "text.pdf", ""},
        {"create outdir 2", false, true, false, true, "text.pdf", "outdir/"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.line);
        ScriptConverter c;
        EXPECT_EQ(job(c, tc.line), exitDone);
        EXPECT_EQ(c.perFileOutput, tc.perFile);
        EXPECT_EQ(c.perDirectoryOutput, tc.perDirectory);
        EXPECT_EQ(c.force, tc.force);
        EXPECT_EQ(c.outputIsDirectory, tc.outputIsDirectory);
        EXPECT_EQ(c.outputName, tc.outputName);
        EXPECT_EQ(c.outputDirectory, tc.outputDirectory);
    }
}

TEST_F(CommandTest, CreateWritesTheOpenOutputAndStartsANewOne) {
    put("a.txt");
    put("b.txt", "PAGES 2");
    put("c.txt");
    makeDir("each");
    ScriptConverter c;
    // Each create finishes the output before it: first.pdf takes a.txt and b.txt, the bare create
    // goes to text.pdf, "each 1" gives every input its own PDF, and the last create must also
    // switch that mode off again.
    EXPECT_EQ(job(c, "create first.pdf\nfile a.txt\nfile b.txt\ncreate\nfile c.txt\n"
                     "create each 1\nfile a.txt\nfile b.txt\ncreate last.pdf\nfile c.txt"),
              exitDone)
        << c.output();
    // One page from a.txt and two from b.txt, whose text asks for them.
    EXPECT_EQ(pages("first.pdf"), 3);
    EXPECT_EQ(pages("text.pdf"), 1);
    EXPECT_EQ(pages("each/a.pdf"), 1);
    EXPECT_EQ(pages("each/b.pdf"), 2);
    EXPECT_EQ(pages("last.pdf"), 1);
}

TEST_F(CommandTest, InfoAndParam) {
    put("a.txt");
    put("bad.txt", "FAIL");
    ScriptConverter c;
    // verboselevel is 0 only while bad.txt fails and goes back up before a.txt, so a param line
    // must act from its place in the job onward. The failed input does not stop the job but makes
    // its status exitIncomplete.
    EXPECT_EQ(job(c, "info Title Hello, World\ninfo Subject \"a, b\"\nparam verboselevel 0\n"
                     "file bad.txt\nparam  verboselevel   2 \nfile a.txt"),
              exitIncomplete);
    // Outside quotes the comma only separates words, and these are joined by one blank, giving
    // "Hello World"; inside quotes "a, b" keeps its comma.
    EXPECT_EQ((std::list<std::string>(*c.infoValues)),
              (std::list<std::string>{"Title:Hello World", "Subject:a, b"}));
    EXPECT_EQ(c.verboseLevel, 2);
    EXPECT_EQ(c.output().find("Skipping file bad.txt"), std::string::npos) << c.output();
    // Reads the values back from the finished PDF, to show that they were not merely stored in the
    // converter.
    const auto info = tsytest::run("pdfinfo text.pdf");
    EXPECT_NE(info.output.find("Title:           Hello World"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Subject:         a, b"), std::string::npos) << info.output;
}

TEST_F(CommandTest, ProfileLoadsANamedSection) {
    ScriptConverter c;
    // The param line comes first, so the 1 from the section must replace a value already set, not
    // just a default.
    EXPECT_EQ(job(c, "param verboselevel 5\nprofile other"), exitDone);
    EXPECT_EQ(c.verboseLevel, 1);
}

// -P values are entered again after every profile line, so they win over
// every profile of the run; a param line after the profile line wins over both.
TEST_F(CommandTest, CommandLineValuesWinOverProfileLines) {
    struct Case {
        const char* text;
        std::vector<std::string> args;
        int32_t verboseLevel;
    };
    // In the last row the level goes to 1 by the profile and at once to 3 by -P, to 4 by the param
    // line, then the second profile line brings -P back, so it ends at 3. The first row has no -P
    // and shows the section's own 1.
    const std::vector<Case> cases = {
        {"profile other", {}, 1},
        {"profile other", {"-P", "verboselevel:3"}, 3},
        {"param verboselevel 4\nprofile other", {"-P", "verboselevel:3"}, 3},
        {"profile other\nparam verboselevel 4", {"-P", "verboselevel:3"}, 4},
        {"profile other\nparam verboselevel 4\nprofile default", {"-P", "verboselevel:3"}, 3},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.text);
        ScriptConverter c;
        EXPECT_EQ(job(c, tc.text, tc.args), exitDone) << c.output();
        EXPECT_EQ(c.verboseLevel, tc.verboseLevel);
    }
}

// An open output, its table of contents with it, stays where it was started.
TEST_F(CommandTest, CdMovesLaterInputsButNotAnOpenOutput) {
    put("a.txt");
    put("sub/b.txt");
    // Has the same name as the first input. Once the job has moved to sub, deleting plain "a.txt"
    // would hit this file instead of the one converted.
    put("sub/a.txt", "a decoy that must stay");
    ScriptConverter c;
    // The output must be open before the cd, so a.txt is converted first; b.txt is then found in
    // sub and still added to the same PDF.
    EXPECT_EQ(job(c, "param deletefiles true\nparam toc true\nfile a.txt\ncd sub\nfile b.txt"), exitDone) << c.output();
    EXPECT_EQ(c.inputs, (std::vector<std::string>{"a.txt", "b.txt"}));
    // Full paths from here on, so the checks do not depend on the folder the job ended in.
    EXPECT_EQ(pages(dir / "text.pdf"), 2);
    EXPECT_FALSE(exists(dir / "sub/text.pdf"));
    EXPECT_TRUE(exists(dir / "tttoc.txt"));
    EXPECT_FALSE(exists(dir / "sub/tttoc.txt"));
    EXPECT_FALSE(exists(dir / "a.txt"));
    EXPECT_FALSE(exists(dir / "sub/b.txt"));
    EXPECT_EQ(readFile(dir / "sub/a.txt"), "a decoy that must stay");
}

// The check before the first write follows the lines that decide what a run
// writes and reads as the run will take them: a profile line that turns the
// table of contents on, a param line that widens the file match. Each job's
// output meets a file the run reads only through that line: it stops before
// anything is written, while the job with another such line converts.
TEST_F(CommandTest, TheCheckBeforeTheFirstWriteFollowsProfileAndParamLines) {
    // The tocked section makes b.txt the table of contents file, a name that the first job also
    // reads as input.
    writeFile("scripttest.ini", "[default]\n[other]\nverboselevel=1\n[tocked]\ntoc=true\ntocfilename=b.txt\n");
    struct Case {
        const char* name;
        std::string line, harmless; // the line, and one in its place that changes nothing that matters
        std::string job;            // "@" stands for the line
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a profile line", "profile tocked", "profile other",
         "create o1.pdf\nfile a.txt\n@\ncreate o2.pdf\nfile c.txt\nfile b.txt\n",
         "Error in line 3: Can't open table of contents file b.txt: it is the input b.txt"},
        {"a param line", "param filematch \"*.txt,*.doc\"", "param filematch *.txt",
         "create o1.pdf\nfile a.txt\ncreate src/b.doc\n@\nfile c.txt\ndir src\n",
         "Error in line 3: Could not create pdf file src/b.doc: it is the input src/b.doc"},
    };
    for (const Case& tc : cases) {
        for (const bool meets : {true, false}) {
            SCOPED_TRACE(std::string(tc.name) + (meets ? "" : ", harmless"));
            // Put back for every round, because the harmless job of the second case writes its PDF
            // over src/b.doc.
            for (const char* name : {"a.txt", "b.txt", "c.txt", "src/b.doc"})
                put(name);
            ::unlink("o1.pdf");
            std::string text = tc.job;
            text.replace(text.find('@'), 1, meets ? tc.line : tc.harmless);
            ScriptConverter c;
            EXPECT_EQ(job(c, text), meets ? exitError : exitDone) << c.output();
            EXPECT_EQ(c.printed(tc.error), meets) << c.output();
            // o1.pdf would be written from a.txt, before the clash is reached, so its absence
            // shows that the check ran ahead of all converting.
            EXPECT_EQ(exists("o1.pdf"), !meets) << c.output();
        }
    }
}

TEST_F(CommandTest, WaitSleepsAtLeastOneSecondAndStopsOnControlC) {
    {
        ScriptConverter c;
        const auto start = std::chrono::steady_clock::now();
        // A word that is no number is not an error; the job still sleeps for the shortest time.
        // The limit of 900 ms leaves some slack below the full second.
        EXPECT_EQ(job(c, "wait abc"), exitDone);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    }
    {
        ScriptConverter c;
        // The stop has to come from another thread, since this one is held inside job() until the
        // wait ends.
        std::thread press([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            requestInterrupt();
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(job(c, "wait 600\necho never"), exitInterrupted);
        // Joined before the block ends, because destroying a thread that is still joinable ends
        // the whole test program.
        press.join();
        // Far below the 600 seconds asked for, yet roomy enough for a slow machine: the wait must
        // be broken off, not sat out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(body(c), std::vector<std::string>{"**** Error: program cancelled by user"});
    }
}

// After a stop the job reads on without converting: it ends with the stop
// at the first line whose work the stop keeps from being done (an input to
// convert, a wait, a jump back that would go round a loop again), and
// completes when it meets none. A stop is no error of a line: the run ends
// with its own message.
TEST_F(CommandTest, AfterAStopTheJobEndsWhereItWouldDoWork) {
    struct Case {
        const char* name;
        std::string text;
        int status;
        std::vector<std::string> lines;
    };
    // Work decides the outcome, not the command: "file" passes when its input is missing or up to
    // date and stops when there is something to convert. "goto loop" goes back and stops after "a"
    // was printed once, while "goto end" only goes forward and lets the job finish.
    const std::vector<Case> cases = {
        {"lines that convert nothing", "' a comment\necho a\nparam bookmark true\nfile missing.txt\ndir empty",
         exitIncomplete, {"a", "Skipping file missing.txt: Can not open file missing.txt"}},
        {"an up-to-date input", "create 1\nfile done.txt\necho a", exitDone,
         {"Skipping file done.txt: file has not changed", "a"}},
        {"an input to convert", "echo a\nfile a.txt\necho b", exitInterrupted,
         {"a", "**** Error: program cancelled by user"}},
        {"a wait", "echo a\nwait 1\necho b", exitInterrupted,
         {"a", "**** Error: program cancelled by user"}},
        {"a jump back", "loop:\necho a\ngoto loop", exitInterrupted,
         {"a", "**** Error: program cancelled by user"}},
        {"a jump forward", "goto end\necho skipped\nend:\necho b", exitDone, {"b"}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        put("a.txt");
        put("done.txt");
        put("done.pdf", "%PDF-1.2 earlier");
        // The PDF must be newer than its input for the line to be skipped as unchanged, so the two
        // times are moved apart in opposite directions.
        age("done.txt", -100);
        age("done.pdf", 100); // newer than the input's change time too
        makeDir("empty");
        clearInterrupt();
        // Set before the job starts, so every line of it is read in the stopped state; the clear
        // above drops what the previous row left.
        requestInterrupt();
        ScriptConverter c;
        EXPECT_EQ(job(c, tc.text), tc.status) << c.output();
        EXPECT_EQ(body(c), tc.lines);
        // Holds for the interrupted rows and the completed ones alike: after a stop no input is
        // converted.
        EXPECT_TRUE(c.inputs.empty());
    }
}

TEST_F(CommandTest, CommandWordsAndNames) {
    // The final colon decides before the word does, so "file:" is a label (9) and not the file
    // command (1). "files" shows that a command must match as a whole word; 0 means no command.
    const std::vector<std::pair<std::string, uint8_t>> types = {
        {"FILE", 1}, {"Directory", 2}, {"dir", 2}, {"profile", 3}, {"CD", 4}, {"create", 5},
        {"echo", 6}, {"goto", 7}, {"info", 8}, {"file:", 9}, {"x:", 9}, {"param", 10},
        {"wait", 11}, {"Exit", 12}, {"files", 0}, {"", 0}, {"#", 0},
    };
    for (const auto& [word, type] : types)
        EXPECT_EQ(ConsoleRun::Command::getCommandType(word), type) << word;
    // The position in this list is the type number, so the order matters: 2 is "Dir" for both dir
    // and directory. The last entry, 13, lies one past the highest type in the table above and
    // gets a name of its own.
    const std::vector<std::string> names = {"INVALID", "File", "Dir",  "Profile", "Cd",   "Create", "Echo",
                                            "Goto",    "Info", "Label", "Param",  "Wait", "Exit",   "UNSUPPORTED"};
    for (size_t t = 0; t < names.size(); ++t)
        EXPECT_EQ(ConsoleRun::Command::getCommandName(static_cast<uint8_t>(t)), names[t]) << t;
}

} // namespace
