// The process-wide interrupt request and the signals that raise it.
//
// installControlCHandler() makes SIGINT, SIGTERM and SIGHUP ask the program
// to stop: the first of them raises the interrupt flag (a lock-free atomic)
// and prints a notice with write(2); page loops, walks, command files and
// closing an output test the flag and stop cleanly, leaving no partial file.
// A second one ends the program at once, after removing every temporary
// output registered with RemovedOnInterrupt, with status 130, or with the
// run's completed status once its last output is in place (see below). The
// handlers are installed without SA_RESTART and may interrupt themselves, so
// a program blocked in a call (an open, a write to a full pipe, the notice
// itself) can always be stopped. SIGPIPE and SIGXFSZ are ignored, so a
// write to a closed pipe or past the file-size limit fails with its errno.
//
// Every program installs the handlers once at its start. The flag, the
// completed status and the registered outputs live in one object,
// interruptStateName. A program that loads the shared library exports its
// object under that name (a dynamic symbol of the executable); the library's
// copy of this code finds it at run time and uses it instead of its own (only
// an object of the same size and version number), so an interrupt stops a
// conversion or a write inside the library, and a second signal removes the
// library's temporary output too. Without such an export each side keeps its own.
// An object whose registry pointer is null is shared for its flag and
// statuses only: the library registers its outputs in its own registry,
// which the host's handler does not see.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/exception.h"

namespace tsylib {

// The dynamic symbol a program exports to share its interrupt state.
inline constexpr const char* interruptStateName = "tsylibInterruptState";
// The version number of that object's layout (interrupt.cpp): raised with
// every change of it, so a library never takes another build's object.
inline constexpr std::uint32_t interruptStateVersion = 0x54530002u;

bool interruptRequested() noexcept;
void requestInterrupt() noexcept;
// Also rearms the handlers' count (the next signal is a first one again) and
// drops an armed or completed status.
void clearInterrupt() noexcept;

// The completed status. Once a run's last output is committed, the run's exit
// status is that of the completed run (0, or 2 when inputs were skipped),
// whatever signal comes later, and a second signal ends the program at once
// with it. A run arms that status just before it writes its last output;
// the write that puts an output in place calls outputCommitted() with stop
// signals held, right after its last interrupt test and the rename, which
// makes an armed status stand. Shared with the library like the flag.
void armCompletedStatus(int status) noexcept;
void outputCommitted() noexcept;
// For a run whose work ends without such a write: with stop signals held,
// makes `status` stand unless a stop was requested or a status stands
// already. True when a completed status stands.
bool settleCompletedStatus(int status) noexcept;
// For a run that has done all its work, with no output left to write: makes
// `status` stand unless a status stands already, whether or not a stop was
// requested (one that came cut nothing short).
void completeRun(int status) noexcept;
// Something a run finds after an output's commit that leaves it incomplete
// (an input kept in place): an armed or standing completed status below
// `status` becomes `status`, so a second signal from now on ends the program
// with it. Nothing changes while no status is armed or standing.
void raiseCompletedStatus(int status) noexcept;
// Holds a run's completed status back while an output's inputs are still to
// be moved or deleted: made before the output's commit, which then makes no
// status stand, so that a second signal until release() ends the program
// with interruptedExitStatus. release() makes the status stand, raised to at
// least `atLeast`, once the inputs are handled; without it the status goes
// back as it was (armed, or standing). Nothing changes when none was armed
// or standing.
class CompletedStatusHeldBack {
public:
    CompletedStatusHeldBack() noexcept;
    ~CompletedStatusHeldBack();
    CompletedStatusHeldBack(const CompletedStatusHeldBack&) = delete;
    CompletedStatusHeldBack& operator=(const CompletedStatusHeldBack&) = delete;

    void release(int atLeast) noexcept;

private:
    int status_ = -1;
    bool wasStanding_ = false;
};
// Whether a completed status stands, and which (-1 when none does).
bool runCompleted() noexcept;
int standingCompletedStatus() noexcept;
// Drops an armed or completed status: a new run in the same process starts
// incomplete.
void forgetCompletedStatus() noexcept;

// The message every cancel carries.
inline constexpr const char* cancelledMessage = "program cancelled by user";

// The exit status of a program that a signal stopped.
inline constexpr int interruptedExitStatus = 130;
// The completed status of a run that went through but left something asked
// undone (an input not converted, or not moved or deleted).
inline constexpr int incompleteExitStatus = 2;

// How every loop stops once an interrupt was requested: throws E with
// cancelledMessage (code 1000). The class is EConsoleInterruptError except
// where a caller's contract names no console class: there it is
// ERunEndingError, which a handler of EConsoleInterruptError does not see.
// Both end the run (exception.h).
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
// with the completed status when one stands, otherwise with
// interruptedExitStatus. Async-signal-safe.
void controlCHandler(int signalNumber);

// Holds SIGINT, SIGTERM and SIGHUP back for as long as it lives (they are
// delivered when it goes), so that a temporary file is never created without
// being registered for removal (create and register while one lives), and
// so that no signal falls between an output's last interrupt test and its
// rename.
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
