// What the console converter programs share around CLIConverter::run: the
// Control-C handler, the nesting guard of the directory walk, the exit
// statuses and small helpers of the walk and the command file.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/exception.h"

namespace tsylib {

// Exit statuses of the console converter programs.
enum ExitStatus : int {
    exitDone = 0,         // everything asked was done (or the usage text was printed)
    exitError = 1,        // an error stopped the run: options, profile, command file, an output
    exitIncomplete = 2,   // the run went through, but some inputs were not converted
    exitInterrupted = 130 // stopped by Control-C
};

// Returned by installControlCHandler; carries nothing.
struct ControlCGuard {};

// Installs controlCHandler for SIGINT and ignores SIGPIPE.
ControlCGuard installControlCHandler();
// Fires once: ignores further SIGINTs, prints its notice with write(2) and
// raises the interrupt flag. Async-signal-safe.
void controlCHandler(int signalNumber);

// Thrown by checkRecursion; the walk skips the folder that went too deep.
class ENestingTooDeep : public Exception {
public:
    ENestingTooDeep() : Exception("Directory nested too deeply, possible recursion") {}
};

// Limits how deeply the walk calls itself. The constructor raises the
// process-wide nesting counter and throws ENestingTooDeep above maxDepth; the
// destructor lowers it again.
class checkRecursion {
public:
    static constexpr int32_t maxDepth = 25;
    checkRecursion();
    ~checkRecursion();
    checkRecursion(const checkRecursion&) = delete;
    checkRecursion& operator=(const checkRecursion&) = delete;
    static int32_t depth();
};

// chdir(2); true on success.
bool changeDirectory(const std::string& path);

// The path made absolute against the working directory, with "." parts and
// repeated slashes dropped. Nothing is resolved on disk.
std::string absolutePath(const std::string& path);

class CLIConverter;
// Drops the document of an output that will not be written. Nothing on disk
// is touched: no output file exists before closePdf writes it, and an earlier
// output of that name stays as it is.
void discardOutput(CLIConverter& c);

class ConverterStats;
// The totals line of a run that took `seconds`, with its line end.
std::string totalsText(const ConverterStats& stats, int64_t seconds);

} // namespace tsylib
