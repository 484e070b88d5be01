#include "foundation/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "foundation/filedescriptor.h"

namespace tsylib {

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "the interrupt flag must be signal-safe");
static_assert(std::atomic<int>::is_always_lock_free, "the registry must be signal-safe");

std::atomic<bool> interruptFlag{false};

// Registered temporary outputs. A slot is free (0), being filled or emptied
// by the program (1), or holds a complete path the handler may remove (2).
// The program fills the path before it marks the slot ready, so the handler
// never reads half a name.
enum SlotState : int { slotFree = 0, slotBusy = 1, slotReady = 2 };

struct Slot {
    std::atomic<int> state{slotFree};
    char path[RemovedOnInterrupt::pathLimit];
};

Slot slots[RemovedOnInterrupt::slotCount];

void removeRegisteredFiles() noexcept {
    for (Slot& slot : slots)
        if (slot.state.load(std::memory_order_acquire) == slotReady)
            ::unlink(slot.path);
}

} // namespace

bool interruptRequested() noexcept { return interruptFlag.load(std::memory_order_relaxed); }
void requestInterrupt() noexcept { interruptFlag.store(true, std::memory_order_relaxed); }
void clearInterrupt() noexcept { interruptFlag.store(false, std::memory_order_relaxed); }

void controlCHandler(int) {
    const int savedErrno = errno; // the interrupted code may be about to read it
    if (interruptFlag.exchange(true)) {
        // Asked again: the program may be blocked or far from its next test.
        removeRegisteredFiles();
        ::_exit(interruptedExitStatus);
    }
    static const char notice[] = "\n** Control-C detected, please wait **\n";
    writeAll(STDOUT_FILENO, notice, sizeof notice - 1);
    errno = savedErrno;
}

ControlCGuard installControlCHandler() {
    struct sigaction action{};
    action.sa_handler = controlCHandler;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocked call returns to code that tests the flag. And
    // no deferral: a second signal gets through even while the notice of the
    // first one is stuck on a full pipe.
    action.sa_flags = SA_NODEFER;
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signalNumber, &action, nullptr);
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    return ControlCGuard{};
}

StopSignalsHeld::StopSignalsHeld() noexcept {
    sigset_t stop;
    sigemptyset(&stop);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stop, signalNumber);
    ::pthread_sigmask(SIG_BLOCK, &stop, &previous_);
}

StopSignalsHeld::~StopSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

RemovedOnInterrupt::RemovedOnInterrupt(const std::string& path) noexcept {
    if (path.empty() || path.size() >= pathLimit)
        return;
    for (int i = 0; i < slotCount; ++i) {
        int expected = slotFree;
        if (slots[i].state.compare_exchange_strong(expected, slotBusy, std::memory_order_acq_rel)) {
            std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
            slots[i].state.store(slotReady, std::memory_order_release);
            slot_ = i;
            return;
        }
    }
}

RemovedOnInterrupt& RemovedOnInterrupt::operator=(RemovedOnInterrupt&& other) noexcept {
    if (this != &other) {
        release();
        slot_ = other.slot_;
        other.slot_ = -1;
    }
    return *this;
}

void RemovedOnInterrupt::release() noexcept {
    if (slot_ < 0)
        return;
    slots[slot_].state.store(slotFree, std::memory_order_release);
    slot_ = -1;
}

} // namespace tsylib
