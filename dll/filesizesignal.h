// SIGXFSZ held back from the calling thread for one call of the C interface.
//
// A write beyond the file-size limit (RLIMIT_FSIZE) raises SIGXFSZ for the
// writing thread, and the signal's default action ends the process. Our own
// programs ignore it; a client of the library need not. While the signal is
// blocked in the thread, such a write fails with EFBIG instead and the call
// returns its status (2003 for the temporary store, 2002 for the PDF file).
// Before the thread's mask is put back, a SIGXFSZ that the call's writes left
// pending is taken (sigtimedwait with no wait), so it is never delivered
// later; one that was pending before the call is left alone. The client's
// dispositions are never touched, nor any other signal of the mask.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <cerrno>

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
        pendingBefore_ = pending();
    }
    ~FileSizeSignalHold() {
        if (!active_)
            return;
        if (!pendingBefore_ && pending()) {
            const timespec now{};
            while (sigtimedwait(&only_, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        if (blocked_)
            pthread_sigmask(SIG_UNBLOCK, &only_, nullptr);
    }
    FileSizeSignalHold(const FileSizeSignalHold&) = delete;
    FileSizeSignalHold& operator=(const FileSizeSignalHold&) = delete;

private:
    static bool pending() noexcept {
        sigset_t set;
        return sigpending(&set) == 0 && sigismember(&set, SIGXFSZ) == 1;
    }

    sigset_t only_{};
    bool active_ = false;        // the mask was read and SIGXFSZ is blocked now
    bool blocked_ = false;       // this hold blocked it (it was not before)
    bool pendingBefore_ = false; // a SIGXFSZ was pending before the call
};

} // namespace tsylib
