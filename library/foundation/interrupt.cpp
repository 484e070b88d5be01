#include "foundation/interrupt.h"

#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "foundation/filedescriptor.h"

namespace tsylib {

static_assert(std::atomic<bool>::is_always_lock_free, "the interrupt flag must be signal-safe");
static_assert(std::atomic<int>::is_always_lock_free, "the registry must be signal-safe");

// Registered temporary outputs. A slot is free (0), being filled or emptied
// by the program (1), or holds a complete path the handler may remove (2).
// The program fills the path before it marks the slot ready, so the handler
// never reads half a name.
enum InterruptSlotState : int { slotFree = 0, slotBusy = 1, slotReady = 2 };

struct InterruptSlot {
    std::atomic<int> state{slotFree};
    char path[RemovedOnInterrupt::pathLimit];
};

// No completed status stands (an exit status is never negative).
inline constexpr int noStatus = -1;

// The flag, the completed status and the registry. A library that finds
// another program's object uses it only when it is an object of exactly this
// size whose `version` is interruptStateVersion, and its registry only when
// the pointer is not null (the one pointer of it the library follows).
struct InterruptState {
    std::uint32_t version;
    std::atomic<bool> flag;
    // The status the run ends with once its last output is committed, and
    // the one that stands since it was.
    std::atomic<int> armedStatus;
    std::atomic<int> completedStatus;
    // The registry apart, so that its 64 KiB stay in .bss.
    InterruptSlot* slots;
};

namespace {

InterruptSlot ownSlots[RemovedOnInterrupt::slotCount];

} // namespace

} // namespace tsylib

// The address sanitizer pads a global it watches, and the symbol's size with
// it; the shared state keeps its own size, which the library checks.
#if defined(__clang__)
#define TSY_UNPADDED __attribute__((no_sanitize("address")))
#else
#define TSY_UNPADDED
#endif

// This program's own state. Global and unmangled so that a program may export
// it; only a program that loads the shared library does.
extern "C" {
__attribute__((visibility("default"))) TSY_UNPADDED tsylib::InterruptState tsylibInterruptState{
    tsylib::interruptStateVersion, {false}, {tsylib::noStatus}, {tsylib::noStatus}, tsylib::ownSlots};
}

namespace tsylib {

namespace {

std::atomic<InterruptState*> current{nullptr};
// The registry in use: the current state's, or this copy's own when that
// state holds none (a host's object may carry a null pointer there).
std::atomic<InterruptSlot*> currentSlots{nullptr};

// Whether `found` is a state object of this very definition: the dynamic
// symbol of that address must be an object of this size (a host's unrelated
// object of the same name is never read) carrying this version.
bool usable(const InterruptState* found) noexcept {
    if (!found)
        return false;
    Dl_info info{};
    void* entry = nullptr;
    if (::dladdr1(found, &info, &entry, RTLD_DL_SYMENT) == 0 || !entry || info.dli_saddr != found)
        return false;
    const auto* symbol = static_cast<const ElfW(Sym)*>(entry);
    // (The type is the low four bits of st_info in either ELF class.)
    return symbol->st_size == sizeof(InterruptState) && ELF64_ST_TYPE(symbol->st_info) == STT_OBJECT &&
           found->version == interruptStateVersion;
}

// The exported state when the program has a usable one (in the program
// itself that is its own), otherwise this copy's own. The registry is looked
// at once, here: a state without one is taken for its flag and statuses,
// and this copy registers its files in its own.
InterruptState* findState() noexcept {
    auto* found = static_cast<InterruptState*>(::dlsym(RTLD_DEFAULT, interruptStateName));
    if (found != &tsylibInterruptState && !usable(found))
        found = &tsylibInterruptState;
    currentSlots.store(found->slots ? found->slots : ownSlots, std::memory_order_release);
    current.store(found, std::memory_order_release);
    return found;
}

InterruptState& state() noexcept {
    InterruptState* found = current.load(std::memory_order_acquire);
    return found ? *found : *findState();
}

InterruptSlot* registry() noexcept {
    state();
    return currentSlots.load(std::memory_order_acquire);
}

// For the handlers: installControlCHandler looked the state up already, and
// dlsym is no call for a signal handler.
InterruptState& handlerState() noexcept {
    InterruptState* found = current.load(std::memory_order_acquire);
    return found ? *found : tsylibInterruptState;
}

InterruptSlot* handlerRegistry() noexcept {
    InterruptSlot* slots = currentSlots.load(std::memory_order_acquire);
    return slots ? slots : ownSlots;
}

void removeRegisteredFiles(const InterruptSlot* slots) noexcept {
    for (int i = 0; i < RemovedOnInterrupt::slotCount; ++i) {
        const InterruptSlot& slot = slots[i];
        if (slot.state.load(std::memory_order_acquire) == slotReady)
            ::unlink(slot.path);
    }
}

} // namespace

bool interruptRequested() noexcept { return state().flag.load(std::memory_order_relaxed); }
void requestInterrupt() noexcept { state().flag.store(true, std::memory_order_relaxed); }
void clearInterrupt() noexcept {
    forgetCompletedStatus();
    state().flag.store(false, std::memory_order_relaxed);
}

void forgetCompletedStatus() noexcept {
    InterruptState& shared = state();
    shared.armedStatus.store(noStatus);
    shared.completedStatus.store(noStatus);
}

void armCompletedStatus(int status) noexcept { state().armedStatus.store(status); }

void outputCommitted() noexcept {
    InterruptState& shared = state();
    const int armed = shared.armedStatus.exchange(noStatus);
    if (armed != noStatus)
        shared.completedStatus.store(armed);
}

bool settleCompletedStatus(int status) noexcept {
    InterruptState& shared = state();
    const StopSignalsHeld held;
    if (shared.completedStatus.load() == noStatus && !shared.flag.load())
        shared.completedStatus.store(status);
    return shared.completedStatus.load() != noStatus;
}

void completeRun(int status) noexcept {
    int none = noStatus;
    state().completedStatus.compare_exchange_strong(none, status);
}

namespace {

// `held` becomes `status` when it holds a lower status.
void raiseTo(std::atomic<int>& held, int status) noexcept {
    int now = held.load();
    while (now != noStatus && now < status && !held.compare_exchange_weak(now, status)) {
    }
}

} // namespace

void raiseCompletedStatus(int status) noexcept {
    InterruptState& shared = state();
    raiseTo(shared.armedStatus, status);
    raiseTo(shared.completedStatus, status);
}

CompletedStatusHeldBack::CompletedStatusHeldBack() noexcept {
    InterruptState& shared = state();
    const StopSignalsHeld held;
    status_ = shared.armedStatus.exchange(noStatus);
    if (status_ == noStatus) {
        status_ = shared.completedStatus.exchange(noStatus);
        wasStanding_ = status_ != noStatus;
    }
}

CompletedStatusHeldBack::~CompletedStatusHeldBack() {
    if (status_ == noStatus)
        return;
    InterruptState& shared = state();
    const StopSignalsHeld held;
    (wasStanding_ ? shared.completedStatus : shared.armedStatus).store(status_);
}

void CompletedStatusHeldBack::release(int atLeast) noexcept {
    if (status_ == noStatus)
        return;
    InterruptState& shared = state();
    const StopSignalsHeld held;
    shared.completedStatus.store(status_ < atLeast ? atLeast : status_);
    status_ = noStatus;
}

bool runCompleted() noexcept { return state().completedStatus.load() != noStatus; }
int standingCompletedStatus() noexcept { return state().completedStatus.load(); }

void controlCHandler(int) {
    const int savedErrno = errno; // the interrupted code may be about to read it
    InterruptState& shared = handlerState();
    if (shared.flag.exchange(true)) {
        // Asked again: the program may be blocked or far from its next test.
        // Once the last output is in place the run has its status: a signal
        // no longer changes it.
        removeRegisteredFiles(handlerRegistry());
        const int completed = shared.completedStatus.load();
        ::_exit(completed != noStatus ? completed : interruptedExitStatus);
    }
    static const char notice[] = "\n** Control-C detected, please wait **\n";
    writeAll(STDOUT_FILENO, notice, sizeof notice - 1);
    errno = savedErrno;
}

ControlCGuard installControlCHandler() {
    state(); // looked up once, before a handler can need it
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
    for (int signalNumber : {SIGPIPE, SIGXFSZ})
        ::sigaction(signalNumber, &ignore, nullptr);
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
    InterruptSlot* slots = registry();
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
    registry()[slot_].state.store(slotFree, std::memory_order_release);
    slot_ = -1;
}

} // namespace tsylib
