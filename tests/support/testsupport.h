// What the test suites of every layer share: a temporary folder, small file
// helpers and running a standard tool to judge what the library wrote.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tsytest {

// The names in a folder, sorted.
inline std::vector<std::string> listDir(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(path.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh folder that is removed with everything in it at the end: made in
// `parent`, or when that is empty in $TMP, $TMPDIR or /tmp. Its name starts
// with `prefix`, so a folder left behind by a crash tells which tests made
// it. path() is empty when none could be made.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "tsytest-", const std::string& parent = "") {
        const char* base = std::getenv("TMP");
        if (!base || !*base)
            base = std::getenv("TMPDIR");
        const std::string folder = !parent.empty() ? parent : base && *base ? base : "/tmp";
        std::string templ = folder + "/" + prefix + "XXXXXX";
        path_ = ::mkdtemp(templ.data()) ? templ : std::string();
    }
    ~TempDir() { removeTree(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Removes a file or a folder with everything in it; links are removed as
    // links, so nothing outside the tree is touched.
    static void removeTree(const std::string& p) {
        if (p.empty())
            return;
        struct stat st{};
        if (::lstat(p.c_str(), &st) != 0)
            return;
        if (S_ISDIR(st.st_mode)) {
            ::chmod(p.c_str(), 0700);
            for (const auto& n : listDir(p))
                removeTree(p + "/" + n);
            ::rmdir(p.c_str());
        } else {
            ::unlink(p.c_str());
        }
    }

private:
    std::string path_;
};

inline void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

// A string of these byte values.
inline std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// A calendar date and time; whether summer time applies is left for mktime
// to find.
inline std::tm calendarTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return t;
}

// An environment variable set (or, for a null value, removed) for as long as
// it lives; the value before (or none) comes back at its end.
class ScopedEnvVar {
public:
    ScopedEnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            previous_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvVar() {
        if (previous_)
            ::setenv(name_.c_str(), previous_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnvVar(const ScopedEnvVar&) = delete;
    ScopedEnvVar& operator=(const ScopedEnvVar&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// Works in another folder for as long as it lives, and returns to the old one
// even when an assertion ends the test early.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string& path) {
        char buffer[4096];
        if (::getcwd(buffer, sizeof buffer))
            previous_ = buffer;
        EXPECT_EQ(::chdir(path.c_str()), 0) << path;
    }
    ~ScopedCwd() {
        if (!previous_.empty() && ::chdir(previous_.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << previous_;
    }
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

private:
    std::string previous_;
};

// TZ set for as long as it lives; the value before (or none) comes back at its end.
class ScopedZone {
public:
    explicit ScopedZone(const char* zone) : tz_(std::in_place, "TZ", zone) { ::tzset(); }
    ~ScopedZone() {
        tz_.reset(); // the old value back first, then read again
        ::tzset();
    }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

private:
    std::optional<ScopedEnvVar> tz_;
};

// A full disk while it lives: a write that would make any file larger than
// `bytes` fails, with SIGXFSZ ignored so the write reports the error instead
// of ending the tests. The limit and the signal's handling come back at its
// end. active() tells whether the limit could be set.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, &previousAction_);
        if (::getrlimit(RLIMIT_FSIZE, &saved_) == 0) {
            struct rlimit small = saved_;
            small.rlim_cur = bytes;
            active_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
        }
    }
    ~FileSizeLimit() {
        if (active_)
            ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::sigaction(SIGXFSZ, &previousAction_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool active() const { return active_; }

private:
    struct sigaction previousAction_{};
    struct rlimit saved_{};
    bool active_ = false;
};

// A folder whose entries cannot be removed or renamed away while it lives,
// though new ones can be made: append-only (FS_APPEND_FL) for root, to whom
// permissions are no bar, else without write permission. active() tells
// whether one of them could be set; the folder is as before at its end.
class EntriesKept {
public:
    explicit EntriesKept(std::string folder) : folder_(std::move(folder)) {
        struct stat st{};
        if (::stat(folder_.c_str(), &st) != 0)
            return;
        mode_ = st.st_mode & 07777;
        if (::geteuid() != 0) {
            chmodded_ = ::chmod(folder_.c_str(), mode_ & ~mode_t(0222)) == 0;
            return;
        }
        const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_APPEND_FL;
            appendOnly_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0)
            ::close(fd);
    }
    ~EntriesKept() {
        if (chmodded_)
            ::chmod(folder_.c_str(), mode_);
        if (!appendOnly_)
            return;
        const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_APPEND_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0)
            ::close(fd);
    }
    EntriesKept(const EntriesKept&) = delete;
    EntriesKept& operator=(const EntriesKept&) = delete;

    bool active() const { return chmodded_ || appendOnly_; }
    // The errno of a refused unlink in the folder.
    int refusal() const { return appendOnly_ ? EPERM : EACCES; }

private:
    std::string folder_;
    mode_t mode_ = 0;
    bool chmodded_ = false;
    bool appendOnly_ = false;
};

// Every entry below a folder that is no folder itself, as a path relative to
// it, sorted. Links are not followed.
inline std::vector<std::string> filesBelow(const std::string& folder) {
    std::vector<std::string> found;
    for (const std::string& name : listDir(folder)) {
        struct stat st{};
        if (::lstat((folder + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            for (const std::string& inner : filesBelow(folder + "/" + name))
                found.push_back(name + "/" + inner);
        } else {
            found.push_back(name);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A word for the shell: in single quotes, its own single quotes escaped.
inline std::string quote(const std::string& word) {
    std::string q(1, '\'');
    for (char ch : word) {
        if (ch == '\'')
            q.append("'\\''");
        else
            q.push_back(ch);
    }
    q.push_back('\'');
    return q;
}

// The exit status of a command (-1 when it did not exit normally) and what it
// printed, its error output included.
struct CommandResult {
    int status = -1;
    std::string output;
};

// Runs a shell command line.
inline CommandResult run(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        result.output.append(buf, n);
    const int rc = ::pclose(pipe);
    result.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return result;
}

// Runs a program: the first word names it, each word is passed as it is.
inline CommandResult runProgram(const std::vector<std::string>& words) {
    std::string command;
    for (const auto& w : words)
        command.append(command.empty() ? "" : " ").append(quote(w));
    return run(command);
}

// Starts a program in the background in `folder`, WINDIR removed and each
// "NAME=value" of `environment` set, both its output streams going to the
// file `log`; returns its process id.
inline pid_t spawnProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                          const std::string& log, const std::vector<std::string>& environment = {}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0)
            ::_exit(127);
        ::unsetenv("WINDIR");
        for (const std::string& setting : environment) {
            const auto equals = setting.find('=');
            ::setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
        }
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// Waits up to `limit` for the process; its exit status, -2 when a signal
// ended it, -1 when it did not end (it is killed).
inline int waitForExit(pid_t pid, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

// What `qpdf --check` says of a file.
inline CommandResult qpdfCheck(const std::string& file) { return runProgram({"qpdf", "--check", file}); }

} // namespace tsytest
