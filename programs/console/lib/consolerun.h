// The console run of the console converter programs: it parses the command
// line, interprets the -c command file, hands every file and directory word
// to the directory walk, closes the single output and prints the totals.
//
// Usage (a program's main, after configuring its converter):
//     ConsoleRun run(converter);
//     return run.run(commandLine);
// The settings stay in the converter; the run keeps only what one run needs:
// the walk's state and the tallies that decide the exit status. Two runs,
// each with its own converter, share nothing.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "console/lib/console.h"

namespace tsylib {

class CLIConverter;
class CommandLine;

class ConsoleRun {
public:
    class Command; // one command file being interpreted (command.h)

    CLIConverter& converter; // not owned
    WalkState walk;
    // Inputs this run could not convert or skipped for a fault; they make the
    // exit status non-zero.
    int32_t inputsFailed = 0;
    // The per-file and per-folder outputs this run has written, each with the
    // input file or folder that wrote it (absolute names), so that two inputs
    // or folders meant for one output are reported instead of overwriting each
    // other, while a watch loop may write an input's own output again.
    std::map<std::string, std::string> outputsMade;
    // Files the walk handed to the file mode; a walk that found none says so.
    int32_t filesFound = 0;
    // Whether any file, folder or pattern was walked.
    bool walked = false;

    explicit ConsoleRun(CLIConverter& c) : converter(c) {}
    ConsoleRun(const ConsoleRun&) = delete;
    ConsoleRun& operator=(const ConsoleRun&) = delete;

    // Parses the command line, interprets the -c command file, converts every
    // file and directory word, writes the output and prints the totals.
    // Returns the process exit status (0 only when everything asked was done).
    int run(CommandLine& commandLine);
    // Converts what relativePath names below the converter's current input
    // directory (currentInputPath): a directory, a wildcard pattern or one file.
    void processPath(std::string relativePath, std::string title);
    // The status of this run if it ended now, complete: inputs not converted,
    // and inputs kept in place after their output was written (the
    // converter's undoneAfterWrite), make it incomplete.
    int completedStatus() const;
};

// Writes the converter's open output (closePdf) before the run's end. A
// stop that kept it from being written throws EConsoleInterruptError, so a
// walk ends only normally when every output it made is in place.
void closeOutput(CLIConverter& c);

} // namespace tsylib
