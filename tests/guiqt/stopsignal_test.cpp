// The built wtessaly, without a display, ends on SIGTERM whatever it is doing:
// while calvora runs a long job, while a converter writes an output for longer
// than the grace period, while it asks at start-up whether to become the
// command files' program, and while it shows that its settings cannot be
// written. The converter is stopped, and no partial PDF, temporary or lock
// file and no private temporary folder is left. Killed outright, it leaves no
// converter running on, and the next start removes the folder it left.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gui/platform/xdgassociation.h"
#include "support/testsupport.h"

using namespace tsytest;
using namespace std::chrono_literals;

namespace {

using Words = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// The converters' grace period after an interrupt.
constexpr auto gracePeriod = 5s;

// Whether the process runs (a zombie that no one reaps has ended).
bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return false;
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// The processes whose parent is `parent`.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> children;
    for (const std::string& name : listDir("/proc")) {
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat("/proc/" + name + "/stat");
        std::string text;
        if (!std::getline(stat, text))
            continue;
        const size_t close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(text.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        fields >> state >> ppid;
        if (ppid == parent)
            children.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return children;
}

// What the process has open: the targets of its descriptors.
Words openFiles(pid_t pid) {
    Words files;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const std::string& fd : listDir(fds)) {
        char target[4096];
        const ssize_t length = ::readlink((fds + "/" + fd).c_str(), target, sizeof target - 1);
        if (length > 0)
            files.emplace_back(target, static_cast<size_t>(length));
    }
    return files;
}

class StopSignalTest : public ::testing::Test {
protected:
    TempDir dir;
    const std::string program = dir / "bin/";
    const std::string work = dir / "work";
    ScopedEnvVar windir{"WINDIR", nullptr};
    ScopedEnvVar config{"XDG_CONFIG_HOME", (dir / "config").c_str()};
    ScopedEnvVar data{"XDG_DATA_HOME", (dir / "data").c_str()};
    ScopedEnvVar state{"XDG_STATE_HOME", (dir / "state").c_str()};
    ScopedEnvVar tmp{"TMP", (dir / "tmp").c_str()};
    ScopedEnvVar platform{"QT_QPA_PLATFORM", "offscreen"};
    pid_t pid = -1;

    void SetUp() override {
        for (const char* folder : {"bin", "work", "jobs", "tmp", "config", "data", "state"})
            ASSERT_EQ(::mkdir((dir / folder).c_str(), 0755), 0) << folder;
        // A copy: the program folder, and the log in it, are the test's own.
        writeFile(program + "wtessaly", readFile(std::string(TSY_BIN_DIR) + "/wtessaly"));
        ASSERT_EQ(::chmod((program + "wtessaly").c_str(), 0755), 0);
        for (const char* name : {"wtessaly.ini", "calvora.ini"})
            writeFile(program + name, readFile(std::string(TSY_BIN_DIR) + "/" + name));
        ASSERT_EQ(::symlink((std::string(TSY_BIN_DIR) + "/calvora").c_str(), (program + "calvora").c_str()), 0);
        // A converter whose write outlasts the grace period.
        std::string ini = readFile(program + "wtessaly.ini");
        const std::string section = "[converter]\n";
        ini.insert(ini.find(section) + section.size(), "slowwriter=title:Slow,files:\"Slow files|*.slow\"\n");
        writeFile(program + "wtessaly.ini", ini);
        ASSERT_EQ(::symlink(TSY_SLOW_WRITER, (program + "slowwriter").c_str()), 0);
        writeFile(work + "/notes.txt", "Minutes of the meeting\n\nAll present.\n");
        writeFile(dir / "jobs/long.tkf", "#! calvora\ncreate \"long.pdf\"\nfile \"notes.txt\"\nwait 60\n");
        writeFile(dir / "jobs/slow.tkf", "#! slowwriter\n");
    }

    void TearDown() override {
        if (pid > 0 && alive(pid)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // The command files belong to the program already: no question at start.
    void associate() { tsylib::gui::XdgCommandFileAssociation().write(program + "wtessaly"); }

    void launch(const Words& arguments) {
        std::vector<std::string> words{program + "wtessaly", "-d"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (::chdir(work.c_str()) != 0)
                ::_exit(126);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }

    std::string log() const { return exists(program + "wtessaly.log") ? readFile(program + "wtessaly.log") : ""; }

    // Waits until the log holds the text, at most a minute.
    bool logShows(const std::string& text) const {
        for (auto until = Clock::now() + 60s; Clock::now() < until; std::this_thread::sleep_for(50ms))
            if (log().find(text) != std::string::npos)
                return true;
        ADD_FAILURE() << "not logged: " << text << "\n" << log();
        return false;
    }

    // Sends SIGTERM and waits for the end; the exit status, none when it did
    // not end within a minute. `took` is the time it took.
    std::optional<int> terminate(Clock::duration& took) {
        const auto sent = Clock::now();
        ::kill(pid, SIGTERM);
        for (auto until = sent + 60s; Clock::now() < until; std::this_thread::sleep_for(20ms)) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                took = Clock::now() - sent;
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
        return std::nullopt;
    }

    // The converter that the front end started, once it runs.
    std::vector<pid_t> converter() const {
        std::vector<pid_t> children;
        for (auto until = Clock::now() + 30s; children.empty() && Clock::now() < until;
             std::this_thread::sleep_for(50ms))
            children = childrenOf(pid);
        return children;
    }
};

TEST_F(StopSignalTest, DuringALongCalvoraRun) {
    associate();
    launch({dir / "jobs/long.tkf"});
    ASSERT_TRUE(logShows("runCommand("));
    const std::vector<pid_t> calvora = converter();
    ASSERT_EQ(calvora.size(), 1u);
    // Calvora has begun the PDF: it holds its spill file.
    const auto spilling = [&calvora] {
        for (const std::string& file : openFiles(calvora[0]))
            if (file.find("/tmps") != std::string::npos)
                return true;
        return false;
    };
    for (auto until = Clock::now() + 30s; !spilling() && Clock::now() < until;)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(spilling());

    Clock::duration took{};
    EXPECT_EQ(terminate(took), 0);
    EXPECT_LT(took, gracePeriod);
    EXPECT_FALSE(alive(calvora[0]));
    EXPECT_EQ(listDir(work), Words{"notes.txt"}); // no PDF, no .tmp, no .lck
    EXPECT_TRUE(listDir(dir / "tmp").empty());
    EXPECT_NE(log().find(": Stop signal\n"), std::string::npos) << log();
    // The defaults were saved, through a file that is gone.
    EXPECT_EQ(listDir(dir / "config/tessaly"), Words{"wtessaly.conf"});
    EXPECT_NE(readFile(dir / "config/tessaly/wtessaly.conf").find("Window=Left:"), std::string::npos);
}

// The converter notes the first interrupt but goes on writing; the second,
// sent before the kill, makes it remove its temporary output. A kill would
// leave it behind; the time taken (the second interrupt comes 3 s after the
// first) is no measure of that on a busy machine, so no bound is put on it.
TEST_F(StopSignalTest, DuringAWriteLongerThanTheGracePeriod) {
    associate();
    const std::string pdf = work + "/slow.pdf";
    ScopedEnvVar output("SLOW_OUTPUT", pdf.c_str());
    launch({dir / "jobs/slow.tkf"});
    ASSERT_TRUE(logShows("runCommand("));
    const std::vector<pid_t> writer = converter();
    ASSERT_EQ(writer.size(), 1u);
    for (auto until = Clock::now() + 30s; !exists(pdf + ".tmp") && Clock::now() < until;)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(exists(pdf + ".tmp"));

    Clock::duration took{};
    EXPECT_EQ(terminate(took), 0);
    EXPECT_FALSE(alive(writer[0]));
    EXPECT_EQ(listDir(work), Words{"notes.txt"});
    EXPECT_TRUE(listDir(dir / "tmp").empty());
}

// A front end killed outright cannot stop its converter: the converter gets
// the interrupt by itself and ends, here a watch job that would loop for ever.
// Nor can it remove its private folder: the next start does.
TEST_F(StopSignalTest, AnOrphanedConverterStopsAndTheNextStartRemovesTheFolder) {
    associate();
    writeFile(dir / "jobs/watch.tkf", "#! calvora\ncreate \"long.pdf\"\nfile \"notes.txt\"\n"
                                      "watchloop:\nwait 60\ngoto watchloop\n");
    launch({dir / "jobs/watch.tkf"});
    ASSERT_TRUE(logShows("runCommand("));
    const std::vector<pid_t> calvora = converter();
    ASSERT_EQ(calvora.size(), 1u);
    // Once calvora has set up its own interrupt handling.
    const auto caught = [&calvora] {
        std::ifstream status("/proc/" + std::to_string(calvora[0]) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("SigCgt:", 0) == 0)
                return (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1) & 1) != 0;
        return false;
    };
    for (auto until = Clock::now() + 30s; !caught() && Clock::now() < until;)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(caught());
    // The folder's lock stays with the front end: a converter that outlived
    // it would keep the folder from being removed.
    const Words folders = listDir(dir / "tmp");
    ASSERT_EQ(folders.size(), 1u);
    const std::string folder = dir / ("tmp/" + folders[0]);
    const std::string lock = folder + "/wtessaly.lock";
    EXPECT_EQ(listDir(folder), Words{"wtessaly.lock"});
    for (const std::string& file : openFiles(calvora[0]))
        EXPECT_NE(file, lock);

    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
    pid = -1;
    for (auto until = Clock::now() + gracePeriod; alive(calvora[0]) && Clock::now() < until;)
        std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(alive(calvora[0])) << "still running as an orphan";
    if (alive(calvora[0]))
        ::kill(calvora[0], SIGKILL);
    EXPECT_EQ(listDir(work), Words{"notes.txt"}); // no PDF, no .tmp, no .lck
    EXPECT_TRUE(exists(folder));

    const size_t logged = log().size();
    launch({});
    for (auto until = Clock::now() + 60s;
         log().find("Application->Run", logged) == std::string::npos && Clock::now() < until;)
        std::this_thread::sleep_for(50ms);
    const std::string started = log().substr(logged);
    ASSERT_NE(started.find("Application->Run"), std::string::npos) << started;
    EXPECT_NE(started.find(": removed " + folder + ", "), std::string::npos) << started;
    EXPECT_FALSE(exists(folder));
    Clock::duration took{};
    EXPECT_EQ(terminate(took), 0);
    EXPECT_TRUE(listDir(dir / "tmp").empty());
}

TEST_F(StopSignalTest, WhileTheStartUpQuestionIsOpen) {
    launch({});
    ASSERT_TRUE(logShows("TKF extension found in registry"));
    Clock::duration took{};
    EXPECT_EQ(terminate(took), 0);
    EXPECT_TRUE(listDir(dir / "tmp").empty());
    // Unanswered: nothing associated, and no defaults saved over the stored ones.
    EXPECT_FALSE(tsylib::gui::XdgCommandFileAssociation().exists());
    EXPECT_FALSE(exists(dir / "config/tessaly"));
    EXPECT_EQ(log().find("Application->Run"), std::string::npos);
}

TEST_F(StopSignalTest, WhileAReadOnlySettingsFolderIsReported) {
    associate();
    // A file where the settings' folder should be: no one, root included, writes below it.
    writeFile(dir / "config/tessaly", "not a folder");
    launch({});
    ASSERT_TRUE(logShows("AppException: Could not write settings file"));
    Clock::duration took{};
    EXPECT_EQ(terminate(took), 0);
    EXPECT_TRUE(listDir(dir / "tmp").empty());
    EXPECT_EQ(readFile(dir / "config/tessaly"), "not a folder");
    // The one try to save is logged, not shown.
    const std::string text = log();
    const size_t stop = text.find(": Stop signal\n");
    ASSERT_NE(stop, std::string::npos) << text;
    EXPECT_NE(text.find(": **Error: Could not write settings file", stop), std::string::npos) << text;
    EXPECT_EQ(text.find("AppException", stop), std::string::npos) << text;
}

} // namespace
