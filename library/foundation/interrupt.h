// The process-wide interrupt request and the signals that raise it.
//
// installControlCHandler() makes SIGINT, SIGTERM and SIGHUP ask the program
// to stop: the first of them raises the interrupt flag (a lock-free atomic)
// and prints a notice with write(2); page loops, walks, command files and
// closing an output test the flag and stop cleanly, leaving no partial file.
// A second one ends the program at once with status 130, after removing
// every temporary output registered with RemovedOnInterrupt. The handlers
// are installed without SA_RESTART and may interrupt themselves, so a
// program blocked in a call (an open, a write to a full pipe, the notice
// itself) can always be stopped. SIGPIPE and SIGXFSZ are ignored, so a
// write to a closed pipe or past the file-size limit fails with its errno.
//
// Every program installs the handlers once at its start. The flag and the
// registered outputs live in one object, interruptStateName. A program that
// loads the shared library exports its object under that name (a dynamic
// symbol of the executable); the library's copy of this code finds it at run
// time and uses it instead of its own, so an interrupt stops a conversion or
// a write inside the library, and a second signal removes the library's
// temporary output too. Without such an export each side keeps its own.
#pragma once

#include <signal.h>

#include <cstddef>
#include <string>

#include "foundation/exception.h"

namespace tsylib {

// The dynamic symbol a program exports to share its interrupt state.
inline constexpr const char* interruptStateName = "tsylibInterruptState";

bool interruptRequested() noexcept;
void requestInterrupt() noexcept;
// Also rearms the handlers' count: the next signal is a first one again.
void clearInterrupt() noexcept;

// The message every cancel carries.
inline constexpr const char* cancelledMessage = "program cancelled by user";

// The exit status of a program that a signal stopped.
inline constexpr int interruptedExitStatus = 130;

// How every loop stops once an interrupt was requested: throws E with
// cancelledMessage (code 1000). The class is EConsoleInterruptError except
// where a caller's contract names the library's base class.
template <class E = EConsoleInterruptError>
void throwIfInterrupted() {
    if (interruptRequested())
        throw E(cancelledMessage);
}

// Returned by installControlCHandler; carries nothing.
struct ControlCGuard {};

// Installs controlCHandler for SIGINT, SIGTERM and SIGHUP and ignores SIGPIPE
// and SIGXFSZ.
ControlCGuard installControlCHandler();
// The first call raises the flag and writes "** Control-C detected, please
// wait **" on a line of its own to standard output; any later one, while the
// flag stands, removes the registered temporary outputs and ends the process
// with interruptedExitStatus. Async-signal-safe.
void controlCHandler(int signalNumber);

// Holds SIGINT, SIGTERM and SIGHUP back for as long as it lives (they are
// delivered when it goes), so that a temporary file is never created without
// being registered for removal: create and register while one lives.
class StopSignalsHeld {
public:
    StopSignalsHeld() noexcept;
    ~StopSignalsHeld();
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

// A file (an output being written under a temporary name) that a second
// signal removes before the process ends. Registers on construction and
// unregisters when it goes or on release(). Paths longer than pathLimit and
// more than slotCount files at once are not registered; the owner still
// removes its file on every ordinary path.
class RemovedOnInterrupt {
public:
    static constexpr std::size_t pathLimit = 4096;
    static constexpr int slotCount = 16;

    RemovedOnInterrupt() noexcept = default;
    explicit RemovedOnInterrupt(const std::string& path) noexcept;
    ~RemovedOnInterrupt() { release(); }
    RemovedOnInterrupt(RemovedOnInterrupt&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
    RemovedOnInterrupt& operator=(RemovedOnInterrupt&& other) noexcept;
    RemovedOnInterrupt(const RemovedOnInterrupt&) = delete;
    RemovedOnInterrupt& operator=(const RemovedOnInterrupt&) = delete;

    bool registered() const noexcept { return slot_ >= 0; }

    // The file is no longer this program's to remove (renamed onto its
    // target, or removed already).
    void release() noexcept;

private:
    int slot_ = -1;
};

} // namespace tsylib
