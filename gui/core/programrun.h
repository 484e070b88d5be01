// What the front end decides around running a converter program, apart from
// the window that shows it: which program a command file runs, the argument
// vector it is started with, the output a job of mode "All Files" replaces and
// opens, and what the program's end means.
//
// A command file names its converter on its first line ("#!" and the name).
// Only a converter that wtessaly.ini lists is ever started, by the spelling of
// its entry there, from the program folder: a command file from elsewhere
// cannot start an arbitrary program. Programs get an argument vector, never a
// command line for a shell.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gui/core/commandfilewriter.h"
#include "gui/core/frontendconfig.h"

namespace tsylib::gui {

// A program and its arguments, as they reach it.
struct ProgramCommand {
    std::string program;
    std::vector<std::string> arguments;

    bool empty() const { return program.empty(); }
    // The command as one text for the log: arguments holding blanks or quotes,
    // or empty ones, in double quotes.
    std::string displayText() const;
};

// The converters' exit statuses.
namespace exitstatus {
inline constexpr int32_t done = 0;       // everything asked was done
inline constexpr int32_t error = 1;      // an error stopped the run
inline constexpr int32_t incomplete = 2; // the run ended, but some inputs were not converted
inline constexpr int32_t interrupted = 130;
} // namespace exitstatus

// The longest first line that is examined; the rest of a longer one is not read.
inline constexpr size_t maxFirstLine = 1023;

// The converter a command file names: its first line, up to the first line
// feed and at most maxFirstLine bytes, split at blank, comma, tab, CR and LF,
// must start with the word "#!"; the next word is the converter. Throws
// Exception (1000) "Could not open " and the name when the file cannot be read
// (only a regular file is), "No converter specified in command file" when the
// line names none, and EStringError for an unterminated quote.
std::string commandFileConverter(const std::string& commandFile);
// The same for the start of a command file's text.
std::string firstLineConverter(std::string_view start);

// The converter program that runs the command file: the converter's entry in
// wtessaly.ini, found without regard to letter case, started from the program
// folder with "-c" and the command file. Throws Exception (1000) when
// wtessaly.ini lists no such converter.
ProgramCommand converterCommand(const FrontEndConfig& config, const std::string& programFolder,
                                const std::string& converter, const std::string& commandFile);
// "Running " followed by the converter's file name and " converter".
std::string runningStatusText(const std::string& converter);

// The PDF that the converter writes for a job of mode "All Files": the PDF
// name field, or without one the converter's "defaultpdf" value, each taken
// in the start folder unless absolute. Empty for the other modes and when
// neither names a file.
std::string jobOutputFile(const FrontEndConfig& config, const JobFormValues& form, const std::string& startFolder);
// Whether Run may delete an old output before the program starts: not when
// the output is one of the files to convert, which the converter refuses to
// overwrite and which would otherwise be lost.
bool mayDeleteOldOutput(const std::string& output, const std::vector<ConversionListEntry>& entries);

// How a run ended, by the program's exit status.
enum class RunEnd : uint8_t {
    finished,   // exit status 0
    incomplete, // exit status 2: a PDF may hold the inputs that were converted
    failed,     // any other status, a program killed by a signal or never started
    terminated, // cancelled by the user
};

struct RunOutcome {
    RunEnd end = RunEnd::finished;
    // "Program finished", "Program terminated", or what went wrong.
    std::string text;

    // Whatever the program wrote in this run is there to be opened.
    bool wroteOutput() const { return end == RunEnd::finished || end == RunEnd::incomplete; }
};

// `normalExit` is false for a program that a signal ended or that could not
// start; exitCode counts only with it.
RunOutcome runOutcome(bool terminated, bool normalExit, int32_t exitCode);

} // namespace tsylib::gui
