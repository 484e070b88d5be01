// SIGXFSZ held back from the calling thread for one call of the C interface.
//
// A write beyond the file-size limit (RLIMIT_FSIZE) raises SIGXFSZ for the
// writing thread, and the signal's default action ends the process. Our own
// programs ignore it; a client of the library need not. While the signal is
// blocked in the thread, such a write fails with EFBIG instead and the call
// returns its status (2003 for the temporary store, 2002 for the PDF file;
// progress on standard output is left out). Every write of the library goes
// through writeAll, which counts these failures.
//
// Before the thread's mask is put back, the call takes the one SIGXFSZ its
// own writes raised, and nothing else: any other stays pending as it came
// and reaches the client's disposition (handler, default or ignore) once
// the mask is back. The system sends a write's signal to the writing thread
// as SI_USER with the process's own id, and pthread_kill's may look the same
// (it does on Linux 6.18), so the sender alone cannot tell them apart: a signal is taken only when a
// write of this thread failed with EFBIG during the call
// (fileSizeLimitFailures), none was pending for the thread before the call,
// one is pending for the thread now, and its sender is the process itself
// (one sent by another process, or queued with a value, is put back as it
// came). Standard signals do not queue: one that the client sends the
// thread while the call's own is pending merges with it, as it would with
// any pending SIGXFSZ. The client's dispositions are never touched, nor any
// other signal of the mask.
#pragma once

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/filedescriptor.h"

namespace tsylib {

class FileSizeSignalHold {
public:
    FileSizeSignalHold() noexcept {
        sigemptyset(&only_);
        sigaddset(&only_, SIGXFSZ);
        sigset_t before;
        if (pthread_sigmask(SIG_BLOCK, &only_, &before) != 0)
            return;
        blocked_ = !sigismember(&before, SIGXFSZ);
        active_ = true;
        failuresBefore_ = fileSizeLimitFailures();
        // Unknown counts as pending: then nothing is taken after the call.
        threadPendingBefore_ = pendingForThread() != 0;
    }
    ~FileSizeSignalHold() {
        if (!active_)
            return;
        // Where the thread's own set cannot be read, the sender decides alone.
        if (fileSizeLimitFailures() != failuresBefore_ && !threadPendingBefore_ && pendingForThread() != 0)
            takeOwn();
        if (blocked_)
            pthread_sigmask(SIG_UNBLOCK, &only_, nullptr);
    }
    FileSizeSignalHold(const FileSizeSignalHold&) = delete;
    FileSizeSignalHold& operator=(const FileSizeSignalHold&) = delete;

private:
    // Whether SIGXFSZ is pending for this thread itself, not for the whole
    // process: 1 yes, 0 no, -1 unknown. The thread's own set is only told by
    // its status file (SigPnd), read only when a SIGXFSZ is pending at all.
    static int pendingForThread() noexcept {
        sigset_t set;
        if (sigpending(&set) != 0)
            return -1;
        if (sigismember(&set, SIGXFSZ) != 1)
            return 0;
        const int fd = ::open("/proc/thread-self/status", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return -1;
        char text[4096];
        const int64_t got = readAll(fd, text, sizeof text - 1);
        ::close(fd);
        if (got <= 0)
            return -1;
        text[got] = '\0';
        const char* line = std::strstr(text, "\nSigPnd:");
        if (!line)
            return -1;
        char* end = nullptr;
        errno = 0;
        const unsigned long long bits = std::strtoull(line + 8, &end, 16);
        if (end == line + 8 || errno != 0)
            return -1;
        return (bits >> (SIGXFSZ - 1)) & 1 ? 1 : 0;
    }

    // Takes the thread's pending SIGXFSZ (the thread's own set is taken before
    // the process's) when the process sent it; puts back any other.
    void takeOwn() const noexcept {
        siginfo_t info{};
        const timespec now{};
        int taken;
        while ((taken = sigtimedwait(&only_, &info, &now)) < 0 && errno == EINTR) {
        }
        if (taken != SIGXFSZ)
            return;
        if (info.si_code == SI_USER && info.si_pid == ::getpid())
            return;
        ::syscall(SYS_rt_tgsigqueueinfo, ::getpid(), ::gettid(), SIGXFSZ, &info);
    }

    sigset_t only_{};
    bool active_ = false;              // the mask was read and SIGXFSZ is blocked now
    bool blocked_ = false;             // this hold blocked it (it was not before)
    bool threadPendingBefore_ = false; // one was (or may have been) pending for the thread
    std::uint64_t failuresBefore_ = 0;
};

} // namespace tsylib
