// The process-wide interrupt request. The console programs' SIGINT handler sets
// it; page loops, the directory walk and closing the output test it. The flag is
// a lock-free atomic, so setting it from a signal handler is safe.
#pragma once

namespace tsylib {

bool interruptRequested() noexcept;
void requestInterrupt() noexcept;
void clearInterrupt() noexcept;

} // namespace tsylib
