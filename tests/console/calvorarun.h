// Running the built calvora in a fresh folder: at once through the shell, or
// in the background with its output in a file (or a pipe) so a test can
// signal it while it works.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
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
// `inChild` runs in the child just before `program` starts (to drop to
// another user, say); when it fails, the child ends with 127. Returns its
// process id.
inline pid_t spawn(const std::string& folder, const std::vector<std::string>& args, const std::string& log,
                   int outputFd = -1, const std::function<bool()>& inChild = {},
                   const std::string& program = calvora) {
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
        if (inChild && !inChild())
            ::_exit(127);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// The programs a test started in the background: those it did not wait for
// itself (forget) are killed and reaped when it ends, however it ends, so
// a failed assertion leaves no loop running.
class BackgroundPrograms {
public:
    BackgroundPrograms() = default;
    ~BackgroundPrograms() {
        for (const pid_t pid : pids_)
            waitForExit(pid, std::chrono::seconds(0));
    }
    BackgroundPrograms(const BackgroundPrograms&) = delete;
    BackgroundPrograms& operator=(const BackgroundPrograms&) = delete;

    pid_t add(pid_t pid) {
        pids_.push_back(pid);
        return pid;
    }
    void forget(pid_t pid) { std::erase(pids_, pid); }

private:
    std::vector<pid_t> pids_;
};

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

inline std::vector<std::string> temporaryFiles(const std::string& folder) {
    std::vector<std::string> found;
    for (const std::string& name : filesBelow(folder))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)
            found.push_back(name);
    return found;
}

// Tells the moment a file event of `mask` (IN_CREATE, IN_MOVED_TO) happens in
// a folder to a name that `wanted` accepts. Set up before the program starts,
// so no event is missed; the program is signalled as soon as the event comes,
// not at the next look at the folder.
class FolderEventWatch {
public:
    FolderEventWatch(const std::string& folder, uint32_t mask, std::function<bool(const std::string&)> wanted)
        : fd_(::inotify_init1(IN_CLOEXEC)), wanted_(std::move(wanted)) {
        EXPECT_GE(fd_, 0);
        EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(), mask), 0);
    }
    ~FolderEventWatch() { ::close(fd_); }
    FolderEventWatch(const FolderEventWatch&) = delete;
    FolderEventWatch& operator=(const FolderEventWatch&) = delete;

    // Waits a few milliseconds at most; true once the event happened.
    bool happened() {
        while (!seen_) {
            struct pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, 5) <= 0)
                return false;
            alignas(struct inotify_event) char events[4096];
            const ssize_t got = ::read(fd_, events, sizeof events);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
                if (event->len > 0 && wanted_(event->name))
                    seen_ = true;
                at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
            }
        }
        return true;
    }

private:
    int fd_;
    std::function<bool(const std::string&)> wanted_;
    bool seen_ = false;
};

// The creation of a file whose name ends in ".tmp": a temporary output begun.
class TemporaryFileWatch : public FolderEventWatch {
public:
    explicit TemporaryFileWatch(const std::string& folder)
        : FolderEventWatch(folder, IN_CREATE, [](const std::string& name) {
              return name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0;
          }) {}
    bool created() { return happened(); }
};

// A file renamed onto `name`: an output put in place.
class RenameWatch : public FolderEventWatch {
public:
    RenameWatch(const std::string& folder, std::string name)
        : FolderEventWatch(folder, IN_MOVED_TO, [name](const std::string& found) { return found == name; }) {}
};

inline bool waitForText(const std::string& file, const std::string& text, std::chrono::seconds limit) {
    return waitUntil([&] { return readFile(file).find(text) != std::string::npos; }, limit);
}

// A small tmpfs on a folder for one test (a full or read-only file system even
// for root), unmounted when the object goes. `mounted` says whether it worked;
// `error` holds the reason when it did not.
struct TmpfsMount {
    std::string path;
    bool mounted;
    std::string error;

    TmpfsMount(std::string folder, unsigned long flags, const char* options)
        : path(std::move(folder)), mounted(::mount("tsytest", path.c_str(), "tmpfs", flags, options) == 0),
          error(mounted ? "" : std::strerror(errno)) {}
    ~TmpfsMount() {
        if (mounted)
            ::umount2(path.c_str(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;
};

} // namespace tsytest
