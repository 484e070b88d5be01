// The stop signals, in a child process of their own: the first raises the
// flag and prints the notice, a second ends the program at once after
// removing the registered temporary outputs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "foundation/interrupt.h"
#include "foundation/safeoutput.h"
#include "support/testsupport.h"

using namespace tsylib;
using namespace tsytest;

namespace {

// Runs `body` in a child whose standard output goes to `log`; its exit
// status, or -signal when a signal ended it.
template <class Body>
int inChild(const std::string& log, Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(Interrupt, EachStopSignalRaisesTheFlagOnce) {
    TempDir dir;
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        const int status = inChild(dir / "log", [&] {
            installControlCHandler();
            ::raise(signalNumber);
            ::_exit(interruptRequested() ? 7 : 8);
        });
        EXPECT_EQ(status, 7);
        EXPECT_EQ(readFile(dir / "log"), "\n** Control-C detected, please wait **\n");
    }
}

// A second signal, of any of the three kinds, ends the program with 130 and
// takes the temporary output with it; the target stays as it was.
TEST(Interrupt, ASecondSignalRemovesTheTemporaryOutputAndEnds) {
    TempDir dir;
    writeFile(dir / "out.pdf", "earlier");
    const int status = inChild(dir / "log", [&] {
        installControlCHandler();
        SafeOutputFile file(dir / "out.pdf");
        file.stream() << std::string(100000, 'x');
        file.stream().flush();
        ::raise(SIGINT);
        ::raise(SIGTERM);
        ::_exit(9); // not reached
    });
    EXPECT_EQ(status, interruptedExitStatus);
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"log", "out.pdf"}));
    EXPECT_EQ(readFile(dir / "out.pdf"), "earlier");
}

// Once the last output is in place the run's status is the completed run's:
// a signal after the rename leaves it, and a second one ends the program at
// once with it. A stop before the rename keeps the earlier output and 130.
TEST(Interrupt, AfterTheLastOutputIsInPlaceSignalsKeepTheCompletedStatus) {
    struct Case {
        const char* what;
        int armed;            // -1: none armed
        bool stopWhileWriting; // the first signal comes before the rename
        int status;
        const char* output;
    };
    const std::vector<Case> cases = {
        {"done", 0, false, 0, "new"},
        {"inputs skipped", 2, false, 2, "new"},
        {"not the last output", -1, false, interruptedExitStatus, "new"},
        {"stopped before the rename", 0, true, interruptedExitStatus, "earlier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFile(dir / "out.pdf", "earlier");
        const int status = inChild(dir / "log", [&] {
            installControlCHandler();
            if (c.armed >= 0)
                armCompletedStatus(c.armed);
            const bool committed = writeOutputFile(dir / "out.pdf", [&](std::ostream& out) {
                out << "new";
                if (c.stopWhileWriting)
                    ::raise(SIGINT);
            });
            if (committed == c.stopWhileWriting)
                ::_exit(8);
            if (!c.stopWhileWriting)
                ::raise(SIGINT);
            ::raise(SIGTERM);
            ::_exit(9); // not reached
        });
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(readFile(dir / "out.pdf"), c.output);
        EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"log", "out.pdf"}));
    }
}

// A run whose work ends without a last write settles its status unless a stop
// came first; one that did all its work before the stop completes anyway.
// Either way a second signal then ends the program with that status.
TEST(Interrupt, ARunSettlesItsStatusUnlessAStopCutItShort) {
    TempDir dir;
    struct Case {
        bool stopped;
        bool allDone; // completeRun: the stop cut nothing short
        int status;
    };
    for (const Case& c : {Case{false, false, 2}, Case{true, false, interruptedExitStatus}, Case{true, true, 2}}) {
        SCOPED_TRACE(std::to_string(c.stopped) + std::to_string(c.allDone));
        const int status = inChild(dir / "log", [&] {
            installControlCHandler();
            if (c.stopped)
                ::raise(SIGINT);
            if (c.allDone)
                completeRun(2);
            if (settleCompletedStatus(2) != (c.status == 2))
                ::_exit(8);
            ::raise(SIGINT);
            ::raise(SIGTERM);
            ::_exit(9);
        });
        EXPECT_EQ(status, c.status);
    }
}

// Registrations come and go; a released one is not removed.
TEST(Interrupt, OnlyRegisteredFilesAreRemoved) {
    TempDir dir;
    const int status = inChild(dir / "log", [&] {
        installControlCHandler();
        std::vector<RemovedOnInterrupt> kept;
        for (int i = 0; i < RemovedOnInterrupt::slotCount + 2; ++i) {
            const std::string name = dir / std::string(1, 'f').append(std::to_string(i));
            writeFile(name, "x");
            kept.emplace_back(name);
        }
        kept[0].release();
        requestInterrupt();
        ::raise(SIGHUP);
        ::_exit(9);
    });
    EXPECT_EQ(status, interruptedExitStatus);
    // f0 was released; f1 to f15 were registered; the last two found no slot.
    const std::vector<std::string> left = {"f0", "f16", "f17", "log"};
    EXPECT_EQ(listDir(dir.path()), left);
}

// Past the file-size limit a write fails with EFBIG (and SafeOutputFile says
// so) instead of SIGXFSZ ending the program.
TEST(Interrupt, AFileSizeLimitFailsTheWriteInsteadOfEndingTheProgram) {
    TempDir dir;
    writeFile(dir / "out.pdf", "earlier");
    const int status = inChild(dir / "log", [&] {
        ::signal(SIGXFSZ, SIG_DFL);
        installControlCHandler();
        struct rlimit small{};
        ::getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &small);
        SafeOutputFile file(dir / "out.pdf");
        file.stream() << std::string(100000, 'x');
        ::_exit(!file.commit() && file.error() == EFBIG ? 7 : 8);
    });
    EXPECT_EQ(status, 7);
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"log", "out.pdf"}));
    EXPECT_EQ(readFile(dir / "out.pdf"), "earlier");
}

} // namespace
