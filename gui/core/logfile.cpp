/*
 * Keeps the diagnostic log and reports exceptions that reached the event loop. openLog counts the
 * caller's level and opens the file once; writeLog then drops lines above that level and does
 * nothing while no file is open. The level belongs to the caller and is passed to each write,
 * while the object holds only the descriptor and the clock.
 */
#include "gui/core/logfile.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <typeinfo>

#include "foundation/exception.h"
#include "foundation/maker.h"
#include "gui/core/messages.h"

namespace tsylib::gui {

LogFile::~LogFile() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

void LogFile::openLog(int32_t& level, const std::vector<std::string>& arguments, const std::string& path) {
    // Counted afresh on each call, before the check for an open file: two "-d" words after the
    // program path give 2.
    level = 0;
    for (size_t i = 1; i < arguments.size(); ++i)
        if (arguments[i] == "-d")
            ++level;
    if (descriptor_ >= 0)
        return;
    // Close-on-exec from the start: a converter started meanwhile by another
    // thread never inherits it either.
    descriptor_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor_ < 0) {
        // With the level at 0, a caller that goes on after the exception logs nothing. The
        // descriptor stays negative, so a later call tries to open the file again.
        level = 0;
        throw Exception("Can't open log file " + path);
    }
    std::string commandLine;
    for (const std::string& word : arguments) {
        commandLine += word;
        commandLine += ' ';
    }
    if (commandLine.size() > maxCommandLineText)
        commandLine.resize(maxCommandLineText);
    writeLog(level, 1, "*** wtessaly.exe Log ***");
    writeLog(level, 1, std::string("Version: ") + toolsVersion);
    writeLog(level, 1, "command line: " + commandLine);
}

void LogFile::writeLog(int32_t level, int32_t lineLevel, const std::string& text) {
    if (level < lineLevel)
        return;
    if (descriptor_ < 0)
        return;
    // One write for the line, so the file holds it whole up to its end.
    const std::string line = timeStamp(clock()) + ": " + text + '\n';
    // A write may take only part of the line, so the loop goes on from the first unwritten byte.
    // An interrupted write is repeated from the same place.
    for (size_t done = 0; done < line.size();) {
        const ssize_t written = ::write(descriptor_, line.data() + done, line.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // lost, as the log's contract says
        done += static_cast<size_t>(written);
    }
}

std::string LogFile::timeStamp(std::time_t when) {
    std::tm t{};
    if (!localtime_r(&when, &t))
        return "0000-00-00 00:00:00";
    char buffer[40];
    // tm_year counts from 1900 and tm_mon from 0, so 100 and 0 print as 2000-01.
    std::snprintf(buffer, sizeof buffer, "%d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return buffer;
}

namespace {

std::string className(const std::type_info& type) {
    int status = 0;
    // The demangled name is allocated with malloc, so it must be released with free.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

} // namespace

std::string appExceptionText(const std::exception_ptr& error) {
    try {
        // The pointer must hold an exception; rethrowing a null one is undefined.
        // std::system_error is caught before its base std::exception, which would otherwise take
        // it and add the class name.
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.message + " (Exception)";
    } catch (const std::system_error& e) {
        return e.code().message();
    } catch (const std::exception& e) {
        return std::string(e.what()) + " (" + className(typeid(e)) + ")";
    } catch (...) {
        return "unknown error (unknown)";
    }
}

void reportAppException(LogFile& log, int32_t level, Prompts& prompts, const std::exception_ptr& error) {
    const std::string text = appExceptionText(error);
    log.writeLog(level, 1, "AppException: " + text);
    showError(prompts, text, true);
}

} // namespace tsylib::gui
