// The edge of the C interface: nothing thrown inside ever crosses it.
//
// statusOf runs a piece of work and turns its outcome into a status: 0, the
// code of a library exception, 2300 for memory that could not be had and
// 1000 for anything else ("unexpected error"), the failure's message going
// to `keep`. Keeping the message may itself fail (no memory for the text);
// the status is returned all the same.
#pragma once

#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <string>

#include "dll/filesizesignal.h"
#include "dll/handles.h"
#include "foundation/exception.h"

namespace tsylib {

inline constexpr int32_t memoryErrorCode = 2300;
inline constexpr int32_t unexpectedErrorCode = 1000;

template <class Keep>
void keepMessage(Keep& keep, const char* prefix, const char* text) noexcept {
    try {
        keep(std::string(prefix) + text);
    } catch (...) {
    }
}

template <class Work, class Keep>
int32_t statusOf(Work&& work, Keep&& keep) noexcept {
    try {
        work();
        return 0;
    } catch (const Exception& e) {
        keepMessage(keep, "", e.message.c_str());
        return e.code;
    } catch (const std::bad_alloc&) {
        keepMessage(keep, "", outOfMemoryMessage);
        return memoryErrorCode;
    } catch (...) {
        // Also a standard exception: its text is the C++ library's, which
        // tells a user nothing.
        keepMessage(keep, "unexpected error", "");
        return unexpectedErrorCode;
    }
}

inline constexpr int32_t interfaceErrorCode = 3000;

template <class Work>
int32_t TSYDLL::call(int32_t number, Work&& work) noexcept {
    // A write past the file-size limit fails with its status rather than
    // ending the client (filesizesignal.h).
    const FileSizeSignalHold hold;
    int32_t status = 0;
    // The outer frame only meets a lock that cannot be taken.
    const int32_t lockStatus = statusOf(
        [&] {
            const std::lock_guard<std::mutex> held(lock);
            DLLHandle* handle = find(number);
            if (!handle) {
                status = interfaceErrorCode; // "Invalid DLL handle": no handle to keep the text
                return;
            }
            status = statusOf([&] { work(*handle); },
                              [&](std::string message) { handle->errorText = std::move(message); });
        },
        [](const std::string&) {});
    return lockStatus != 0 ? lockStatus : status;
}

} // namespace tsylib
