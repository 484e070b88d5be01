// Running the built calvora in a fresh folder: at once through the shell, or
// in the background with its output in a file (or a pipe) so a test can
// signal it while it works.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/pdftools.h"
#include "support/testsupport.h"

namespace tsytest {

inline const std::string calvora = std::string(TSY_BIN_DIR) + "/calvora";

class CalvoraTest : public ::testing::Test {
protected:
    TempDir dir;

    // Runs calvora in the test folder; `env` is put before the program.
    CommandResult calvoraRun(const std::vector<std::string>& args, const std::string& env = "-u WINDIR") {
        std::string command("cd ");
        command.append(quote(dir.path())).append(" && env ").append(env).append(" ").append(quote(calvora));
        for (const auto& a : args)
            command.append(1, ' ').append(quote(a));
        return tsytest::run(command);
    }
    std::string at(const std::string& name) const { return dir / name; }

    static bool checks(const std::string& pdf) { return qpdfFindsNothingWrong(pdf); }
    static std::string text(const std::string& pdf) { return tsytest::run("pdftotext " + quote(pdf) + " -").output; }
};

// Starts calvora in `folder` without WINDIR, its output and errors going to
// the file `log` (or, when `outputFd` is not negative, to that descriptor).
// Returns its process id.
inline pid_t spawn(const std::string& folder, const std::vector<std::string>& args, const std::string& log,
                   int outputFd = -1) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0)
            ::_exit(127);
        ::unsetenv("WINDIR");
        const int fd = outputFd >= 0 ? outputFd : ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        // The test's own handling of signals is not the program's.
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ})
            ::signal(s, SIG_DFL);
        std::vector<char*> argv{const_cast<char*>(calvora.c_str())};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(calvora.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// Waits until `done` holds, checking every millisecond; false after `limit`.
template <class Done>
bool waitUntil(Done done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

inline bool waitForText(const std::string& file, const std::string& text, std::chrono::seconds limit) {
    return waitUntil([&] { return readFile(file).find(text) != std::string::npos; }, limit);
}

} // namespace tsytest
