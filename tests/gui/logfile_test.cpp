// The log: which lines are written at which level, their format, the header
// of the first opening, where the file is kept, and how stray exceptions are
// reported; and the captions of the message boxes.
#include <gtest/gtest.h>

#include <ios>
#include <system_error>

#include "foundation/exception.h"
#include "gui/core/logfile.h"
#include "gui/core/messages.h"
#include "gui/platform/logpath.h"
#include "support/guifakes.h"
#include "support/testsupport.h"

using namespace tsylib;
using namespace tsylib::gui;
using namespace tsytest;

namespace {

// Each test gets its own temporary folder, the UTC zone and a log object whose clock stands still,
// so whole log lines, time stamps included, can be compared as fixed text. Nothing is opened here:
// a test calls openLog itself, because the level it sets depends on the arguments passed.
class LogFileTest : public ::testing::Test {
protected:
    TempDir dir;
    ScopedZone zone{"UTC"};
    LogFile log;
    // The initializer reads dir, so dir has to stay declared above it; members are built in the
    // order of their declaration.
    const std::string path = dir / "wtessaly.log";

    void SetUp() override {
        log.clock = [] { return std::time_t(1112692023); }; // 2005-04-05 09:07:03 UTC
    }
};

TEST_F(LogFileTest, WritesOnlyTheLinesItsLevelAllows) {
    struct Case {
        std::vector<std::string> arguments;
        int32_t level;
        std::string log;
    };
    const std::string headerLines = "2005-04-05 09:07:03: *** wtessaly.exe Log ***\n"
                                    "2005-04-05 09:07:03: Version: 3.0.1 April 4, 2005\n";
    // The level is the number of words that are exactly "-d": "-D" and "-dd" do not count, and two
    // of them with "x" between give 2. The command line is written with a blank after each word,
    // so it ends in one before the line end.
    const std::vector<Case> cases = {
        {{"/opt/t/wtessaly"}, 0, ""},
        {{"/opt/t/wtessaly", "-D", "-dd", "job.tkf"}, 0, ""},
        {{"/opt/t/wtessaly", "-d", "-m"}, 1,
         headerLines + "2005-04-05 09:07:03: command line: /opt/t/wtessaly -d -m \n"
                       "2005-04-05 09:07:03: Main FormShow()\n"},
        {{"/opt/t/wtessaly", "-d", "x", "-d"}, 2,
         headerLines + "2005-04-05 09:07:03: command line: /opt/t/wtessaly -d x -d \n"
                       "2005-04-05 09:07:03: Main FormShow()\n2005-04-05 09:07:03: Main FormPaint()\n"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.arguments.size());
        ::unlink(path.c_str());
        // The header belongs to the first opening of a log object, so each case needs a new one,
        // and the old file is unlinked because openLog appends to what is there.
        LogFile fresh;
        fresh.clock = log.clock;
        // Starting from -1 shows that openLog stores a level even when it is 0.
        int32_t level = -1;
        fresh.openLog(level, tc.arguments, path);
        EXPECT_EQ(level, tc.level);
        // A line is written when its own level is not above the current one: level 1 lets this
        // line through and drops the next, level 2 writes both.
        fresh.writeLog(level, 1, "Main FormShow()");
        fresh.writeLog(level, 2, "Main FormPaint()");
        EXPECT_TRUE(exists(path)); // opened even when nothing is logged
        EXPECT_EQ(readFile(path), tc.log);
    }
}

// Programs the front end starts never get the log: its descriptor closes on exec.
TEST_F(LogFileTest, IsNotInheritedByStartedPrograms) {
    // Without "-d" nothing is logged, but the file is still opened, so there is a descriptor that
    // a started program could inherit.
    int32_t level = 0;
    log.openLog(level, {"wtessaly"}, path);
    // The shell replaces $$ with its own process number, so the list shows what the started shell
    // holds, not what this test process holds.
    const CommandResult listed = run("ls -l /proc/$$/fd");
    EXPECT_EQ(listed.status, 0);
    EXPECT_NE(listed.output.find("pipe:"), std::string::npos) << listed.output; // it lists the descriptors
    EXPECT_EQ(listed.output.find(path), std::string::npos) << listed.output;
}

TEST_F(LogFileTest, ASecondOpeningSetsTheLevelWithoutAHeader) {
    int32_t mainLevel = 0, formLevel = 0;
    log.openLog(mainLevel, {"wtessaly", "-d"}, path);
    // The log object is already open, so the second path is ignored and only the level is taken
    // from the new arguments.
    log.openLog(formLevel, {"wtessaly", "-d", "-d"}, dir / "elsewhere.log");
    EXPECT_EQ(formLevel, 2);
    log.writeLog(formLevel, 1, "first line\nsecond line");
    EXPECT_FALSE(exists(dir / "elsewhere.log"));
    const std::string text = readFile(path);
    // The tail is 44 characters: 21 for the stamp with its colon and blank, 11 for "first line"
    // and 12 for "second line", each with its line end. The stamp stands once per call, so the
    // second line has none.
    EXPECT_EQ(text.substr(text.size() - 44), "2005-04-05 09:07:03: first line\nsecond line\n");
    // The search starts at 50 to pass over the one header that is expected, whose "Log ***" begins
    // at position 38.
    EXPECT_EQ(text.find("Log ***", 50), std::string::npos);
}

TEST_F(LogFileTest, KeepsAnEarlierLogAndCutsALongCommandLine) {
    writeFile(path, "earlier run\n");
    int32_t level = 0;
    // The words joined with their blanks come to 5013 characters, so the test holds only while
    // maxCommandLineText is smaller than that.
    log.openLog(level, {"wtessaly", "-d", std::string(5000, 'x')}, path);
    const std::string text = readFile(path);
    EXPECT_EQ(text.rfind("earlier run\n", 0), 0u);
    const auto line = text.find("command line: ");
    // The limit applies to the joined words alone; the "command line: " label comes on top of it.
    EXPECT_EQ(text.find('\n', line) - line, std::string("command line: ").size() + LogFile::maxCommandLineText);
}

TEST_F(LogFileTest, AFileThatCannotBeOpenedEndsLogging) {
    int32_t level = 0;
    // The folder "missing" does not exist and openLog does not make it, so the opening fails.
    const std::string bad = dir / "missing/wtessaly.log";
    try {
        log.openLog(level, {"wtessaly", "-d"}, bad);
        FAIL() << "opened";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message, "Can't open log file " + bad);
        EXPECT_EQ(e.code, 1000);
    }
    // The arguments ask for level 1, yet the level is 0 after the failure, so later writeLog calls
    // with it have nothing to write.
    EXPECT_EQ(level, 0);
}

TEST_F(LogFileTest, TimeStampsAreLocalTimeWithTwoDigitFields) {
    // In a TZ text the sign counts westward, so "XYZ-2" lies two hours ahead of UTC: 09:07:03
    // becomes 11:07:03, and time 0 becomes 02:00:00. It replaces the fixture's zone until the test
    // ends.
    ScopedZone plusTwo("XYZ-2");
    EXPECT_EQ(LogFile::timeStamp(1112692023), "2005-04-05 11:07:03");
    EXPECT_EQ(LogFile::timeStamp(0), "1970-01-01 02:00:00");
}

TEST_F(LogFileTest, StrayExceptionsAreLoggedAndShown) {
    int32_t level = 0;
    log.openLog(level, {"wtessaly", "-d"}, path);
    RecordingPrompts prompts;
    // The parameter is generic so that make_exception_ptr keeps the concrete type of the error; a
    // base class parameter would slice it and change the type name in the text.
    auto report = [&](auto error) {
        reportAppException(log, level, prompts, std::make_exception_ptr(error));
        return prompts.boxes.back().text;
    };
    EXPECT_EQ(report(Exception("Could not open initialization file /x/c.ini", 2100)),
              "Could not open initialization file /x/c.ini (Exception)");
    // The type name is added even to an empty message, which leaves the leading blank, and an
    // EStringError is reported under the name Exception.
    EXPECT_EQ(report(EStringError("")), " (Exception)");
    // A system error is shown by the message of its code alone, without a type name.
    EXPECT_EQ(report(std::system_error(std::make_error_code(std::errc::no_space_on_device))),
              std::make_error_code(std::errc::no_space_on_device).message());
    EXPECT_EQ(report(std::out_of_range("index")), "index (std::out_of_range)");
    EXPECT_EQ(prompts.boxes.back().caption, "Tessaly Tools Error");
    EXPECT_TRUE(prompts.boxes.back().foreground);
    EXPECT_NE(readFile(path).find("09:07:03: AppException: index (std::out_of_range)\n"), std::string::npos);
}

TEST(MessageBoxTest, CaptionsAndAnswers) {
    RecordingPrompts prompts;
    showWarning(prompts, messages::programAlreadyRunning, false);
    showError(prompts, "bad", true);
    showInformation(prompts, messages::programFinished, true);
    // The recorded prompt returns this value as the user's answer, and askQuestion has to pass it
    // on unchanged.
    prompts.answer = false;
    EXPECT_FALSE(askQuestion(prompts, messages::deleteAllFromList, true));
    ASSERT_EQ(prompts.boxes.size(), 4u);
    EXPECT_EQ(prompts.boxes[0].caption, "Tessaly Tools Warning");
    EXPECT_FALSE(prompts.boxes[0].foreground);
    EXPECT_EQ(prompts.boxes[1].caption, "Tessaly Tools Error");
    EXPECT_EQ(prompts.boxes[2].caption, "Tessaly Tools Information");
    EXPECT_EQ(prompts.boxes[3].caption, "Tessaly Tools Question");
}

TEST(LogPathTest, BesideTheProgramWhenWritableElseInTheStateFolder) {
    TempDir dir;
    ScopedEnvVar state("XDG_STATE_HOME", (dir / "state").c_str());
    EXPECT_EQ(logFileLocation(dir.path() + "/"), dir / "wtessaly.log");
    // The program folder does not exist, so the log cannot be kept there, and the state folder is
    // made on the way, as the next check shows.
    EXPECT_EQ(logFileLocation(dir / "not-there/"), dir / "state/tessaly/wtessaly.log");
    EXPECT_EQ(listDir(dir / "state"), std::vector<std::string>{"tessaly"});
    ScopedEnvVar noState("XDG_STATE_HOME", nullptr);
    ScopedEnvVar home("HOME", dir.path().c_str());
    // An empty program folder also falls back, and with XDG_STATE_HOME unset the path is built
    // below HOME.
    EXPECT_EQ(logFileLocation(""), dir / ".local/state/tessaly/wtessaly.log");
}

} // namespace
