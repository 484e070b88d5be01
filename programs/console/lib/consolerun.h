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
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "console/lib/console.h"
#include "console/lib/outputclaims.h"

namespace tsylib {

class CLIConverter;
class CommandLine;
class OutputPlan;

class ConsoleRun {
public:
    class Command; // one command file being interpreted (command.h)

    CLIConverter& converter; // not owned
    WalkState walk;
    // Inputs this run could not convert or skipped for a fault; they make the
    // exit status non-zero.
    int32_t inputsFailed = 0;
    // The per-file and per-folder outputs this run wrote or found up to
    // date, and the input each one holds.
    OutputClaims claims;
    // Files the walk handed to the file mode; a walk that found none says so.
    int32_t filesFound = 0;
    // Whether any file, folder or pattern was walked.
    bool walked = false;
    // What the run will read and write, followed before its first write.
    std::unique_ptr<OutputPlan> plan;

    explicit ConsoleRun(CLIConverter& c);
    // Takes the run's writers' watch back from the converter, which outlives the run.
    ~ConsoleRun();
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
    // The status of this run if the item under way is its last work: the
    // words still to come that name nothing count as not converted.
    int statusIfLast() const {
        return walk.failuresFollow > 0 ? static_cast<int>(exitIncomplete) : completedStatus();
    }
};

// Stops the run (an exception) when an output it is set to write next would
// replace a file it names (Converter::runFiles), as it stands now: the one
// output, unless one PDF per file is in force, and the table of contents.
// The outputs made per file or folder are checked as each is created. Every
// output is checked before the first write too (OutputPlan).
void checkRunOutputs(const CLIConverter& c);
// Notes the plan's named inputs among the run's files (Converter::runFiles)
// and stops the run where an output would replace a file it reads
// (OutputPlan::check, which sets `line`).
void checkPlan(CLIConverter& c, const OutputPlan& plan, int32_t& line);

// Writes the converter's open output (closePdf) before the run's end. A
// stop that kept it from being written throws EConsoleInterruptError, so a
// walk ends only normally when every output it made is in place.
void closeOutput(CLIConverter& c);

} // namespace tsylib
