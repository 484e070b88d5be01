// The process-wide interrupt request. The console programs' SIGINT handler sets
// it; page loops, the directory walk, the command interpreter and closing the
// output test it. The flag is a lock-free atomic, so setting it from a signal
// handler is safe.
#pragma once

#include "foundation/exception.h"

namespace tsylib {

bool interruptRequested() noexcept;
void requestInterrupt() noexcept;
void clearInterrupt() noexcept;

// The message every cancel carries.
inline constexpr const char* cancelledMessage = "program cancelled by user";

// How every loop stops once an interrupt was requested: throws E with
// cancelledMessage (code 1000). The class is EConsoleInterruptError except
// where a caller's contract names the library's base class.
template <class E = EConsoleInterruptError>
void throwIfInterrupted() {
    if (interruptRequested())
        throw E(cancelledMessage);
}

} // namespace tsylib
