// The library's error family: every failure is thrown by value as one of these
// and caught by reference to Exception. No virtual functions: callers that cannot
// tell the class apart use the code.
#pragma once

#include <cstdint>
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

// Base of the file errors only; never thrown itself.
class EFileError : public Exception {
protected:
    EFileError(std::string msg, int32_t errorCode) : Exception(std::move(msg), errorCode) {}
};

TSY_DECLARE_EXCEPTION(EFOpenError, EFileError, 2001);
TSY_DECLARE_EXCEPTION(EFCreateError, EFileError, 2002);
// The temporary store's own file could not be created, extended, written or
// read (a full disk, a file-size limit, an unusable $TMP). No later input or
// page would fare better, so nothing that skips a page, a file or a
// thumbnail and goes on may catch it: such a catch lets EStoreError through
// first, and the run stops with its message. Not an EFCreateError, so no
// handler of the output's own failure takes it for one.
TSY_DECLARE_EXCEPTION(EStoreError, EFileError, storeErrorCode);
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
TSY_DECLARE_EXCEPTION(EConsoleInterruptError, Exception, 1000);
TSY_DECLARE_EXCEPTION(EConvertError, Exception, 1000);
TSY_DECLARE_EXCEPTION(EDataVerifyError, Exception, 1000);
TSY_DECLARE_EXCEPTION(EFileConvertError, Exception, 1000);
TSY_DECLARE_EXCEPTION(EMaxPagesExceeded, Exception, 1000);

#undef TSY_DECLARE_EXCEPTION

} // namespace tsylib

// Error of one keyword of the bar-background options; lives outside the library namespace.
class BarException : public tsylib::Exception {
public:
    std::string keyword;
    std::string reason;

    BarException(std::string kw, std::string why, int32_t errorCode = 1000)
        : tsylib::Exception(why, errorCode), keyword(std::move(kw)), reason(std::move(why)) {}
};
