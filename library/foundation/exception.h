// The library's error family: every failure is thrown by value as one of these
// and caught by reference to Exception. No virtual functions: callers that cannot
// tell the class apart use the code.
//
// Errors that end a run (ERunEndingError: a failure of the temporary store, a
// stop) are Exceptions like the rest, so every boundary that reports an
// Exception (the C interface, the console run, the generators) reports them
// with their own code and message. What no such error may meet is a handler
// that takes a failure and goes on: one that skips a page or an input, warns
// of a missing thumbnail, takes a probe's failure for its answer or wraps the
// failure in another class. Every handler of that kind that catches Exception
// (or anything) lets them through first: its first call is
// rethrowIfRunEnding(), or a handler of ERunEndingError stands before it. A
// handler of a class of its own (ETiffError, EFilterError, ...) never sees one.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace tsylib {

class Exception {
public:
    std::string message;
    int32_t code;

    explicit Exception(std::string msg, int32_t errorCode = 1000)
        : message(std::move(msg)), code(errorCode) {}
};

#define TSY_DECLARE_EXCEPTION(Name, Base, DefaultCode)                          \
    class Name : public Base {                                                  \
    public:                                                                     \
        explicit Name(std::string msg, int32_t errorCode = DefaultCode)         \
            : Base(std::move(msg), errorCode) {}                                \
    }

// Codes that callers compare with a code that crossed the C interface.
inline constexpr int32_t storeErrorCode = 2003;
inline constexpr int32_t jpegErrorCode = 2900;
// The page limit: no failure of the input, whose pages up to the limit stay.
inline constexpr int32_t pageLimitCode = 1001;

// Base of the file errors only; never thrown itself.
class EFileError : public Exception {
protected:
    EFileError(std::string msg, int32_t errorCode) : Exception(std::move(msg), errorCode) {}
};

TSY_DECLARE_EXCEPTION(EFOpenError, EFileError, 2001);
TSY_DECLARE_EXCEPTION(EFCreateError, EFileError, 2002);

// An error after which no later page, input or thumbnail would fare better,
// or that the user asked for: the run ends with its message wherever it
// happens. Thrown itself, with cancelledMessage (interrupt.h), as the
// library's own stop where a caller's contract names no console class.
TSY_DECLARE_EXCEPTION(ERunEndingError, Exception, 1000);
// The temporary store's own file could not be created, extended, written or
// read (a full disk, a file-size limit, an unusable $TMP). Not an
// EFCreateError, so no handler of the output's own failure takes it for one.
TSY_DECLARE_EXCEPTION(EStoreError, ERunEndingError, storeErrorCode);
TSY_DECLARE_EXCEPTION(EProfileError, Exception, 2100);
TSY_DECLARE_EXCEPTION(EProfileParameterError, Exception, 2101);
TSY_DECLARE_EXCEPTION(EPdfError, Exception, 2200);
TSY_DECLARE_EXCEPTION(EMemoryError, Exception, 2300);
// What the library says when an allocation fails.
inline constexpr const char* outOfMemoryMessage = "out of memory";
TSY_DECLARE_EXCEPTION(EFontError, Exception, 2400);
TSY_DECLARE_EXCEPTION(EFilterError, Exception, 2500);
TSY_DECLARE_EXCEPTION(EStringError, Exception, 2600);
TSY_DECLARE_EXCEPTION(ETiffError, Exception, 2800);
TSY_DECLARE_EXCEPTION(EJPEGError, Exception, jpegErrorCode);
TSY_DECLARE_EXCEPTION(EDLLError, Exception, 3000);
TSY_DECLARE_EXCEPTION(EBmpError, Exception, 3100);
TSY_DECLARE_EXCEPTION(ECanvasError, Exception, 1000);
TSY_DECLARE_EXCEPTION(ECommandLineError, Exception, 1000);
TSY_DECLARE_EXCEPTION(ECommandParseError, Exception, 1000);
// A stop (Control-C, SIGTERM, SIGHUP) as the console programs and the image
// converters raise it.
TSY_DECLARE_EXCEPTION(EConsoleInterruptError, ERunEndingError, 1000);
TSY_DECLARE_EXCEPTION(EConvertError, Exception, 1000);
TSY_DECLARE_EXCEPTION(EDataVerifyError, Exception, 1000);
TSY_DECLARE_EXCEPTION(EFileConvertError, Exception, 1000);
TSY_DECLARE_EXCEPTION(EMaxPagesExceeded, Exception, pageLimitCode);

#undef TSY_DECLARE_EXCEPTION

// Whether `failure` is an ERunEndingError.
inline bool endsRun(const std::exception_ptr& failure) noexcept {
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const ERunEndingError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The first call of every handler that takes a failure and goes on or wraps
// it (see the head of this file): rethrows the exception being handled,
// unchanged, when it ends the run, and returns otherwise. Only inside a handler.
inline void rethrowIfRunEnding() {
    if (endsRun(std::current_exception()))
        throw;
}

} // namespace tsylib

// Error of one keyword of the bar-background options; lives outside the library namespace.
class BarException : public tsylib::Exception {
public:
    std::string keyword;
    std::string reason;

    BarException(std::string kw, std::string why, int32_t errorCode = 1000)
        : tsylib::Exception(why, errorCode), keyword(std::move(kw)), reason(std::move(why)) {}
};
