#include "converter/interrupt.h"

#include <atomic>

namespace tsylib {

namespace {
static_assert(std::atomic<bool>::is_always_lock_free, "the interrupt flag must be signal-safe");
std::atomic<bool> interruptFlag{false};
} // namespace

bool interruptRequested() noexcept { return interruptFlag.load(std::memory_order_relaxed); }
void requestInterrupt() noexcept { interruptFlag.store(true, std::memory_order_relaxed); }
void clearInterrupt() noexcept { interruptFlag.store(false, std::memory_order_relaxed); }

} // namespace tsylib
