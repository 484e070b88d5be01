// The front end's diagnostic log "wtessaly.log".
//
// Every line carries a line level (1, or 2 for the main form's paint notice)
// and is written only when the caller's log level, the number of "-d"
// arguments on the command line, reaches it. The file is opened (created when
// missing, appended to when it exists) at the first openLog, even when nothing
// will be logged, and each line is "YYYY-MM-DD hh:mm:ss: " in local time, the
// text and LF, flushed at once so the file is complete up to its last line.
// Write errors are not reported: a line that cannot be written is lost. The
// file is open close-on-exec: the programs the front end starts never get it.
#pragma once

#include <cstdint>
#include <ctime>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace tsylib::gui {

class Prompts;

class LogFile {
public:
    static constexpr const char* fileName = "wtessaly.log";
    // Characters of the header's command-line text that are kept.
    static constexpr size_t maxCommandLineText = 4095;

    LogFile() = default;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    ~LogFile();

    // Where the time stamps come from; tests fix it.
    std::function<std::time_t()> clock = [] { return std::time(nullptr); };

    // Sets `level` to the number of arguments after the program path (the first
    // word of `arguments`) that are exactly "-d". On the first call it also
    // opens the file at `path` and writes the three header lines; later calls
    // only set the level. When the file cannot be opened, the level becomes 0
    // and Exception (1000) "Can't open log file " and the path is thrown.
    void openLog(int32_t& level, const std::vector<std::string>& arguments, const std::string& path);
    // Writes the text as one time-stamped line when level >= lineLevel.
    void writeLog(int32_t level, int32_t lineLevel, const std::string& text);

    // "YYYY-MM-DD hh:mm:ss" of the time in local time.
    static std::string timeStamp(std::time_t when);

private:
    int descriptor_ = -1; // opened once, closed with the object
};

// The text an exception that reached the event loop is reported with: a system
// error by its system message alone; any other by its message, " (", the name
// of its class and ")". Library exceptions are named "Exception", as every one
// of them reaches the user as the front end's own error.
std::string appExceptionText(const std::exception_ptr& error);
// Logs "AppException: " and that text at level 1 and shows the text in an
// error box brought to the foreground; the program goes on.
void reportAppException(LogFile& log, int32_t level, Prompts& prompts, const std::exception_ptr& error);

} // namespace tsylib::gui
