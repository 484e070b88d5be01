// Command files (.tkf): a batch job for a console converter, read in two
// passes. The first collects the labels (and splits every line, so a line
// that cannot be split stops the job before anything runs); the second runs
// the commands one line at a time.
//
// Usage: ConsoleRun::Command cmd(&run); cmd.processFile(name);
// A failing line prints "Error in line N: ..." and ends the job with
// Exception "Error occurred while processing command file".
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "console/lib/consolerun.h"
#include "converter/converter.h"

namespace tsylib {

class ConsoleRun::Command {
public:
    // Command types, as getCommandType returns them.
    enum : uint8_t {
        invalidCommand = 0,
        fileCommand = 1,
        dirCommand = 2,
        profileCommand = 3,
        cdCommand = 4,
        createCommand = 5,
        echoCommand = 6,
        gotoCommand = 7,
        infoCommand = 8,
        labelCommand = 9,
        paramCommand = 10,
        waitCommand = 11,
        exitCommand = 12,
    };

    // Where a jump to a label goes on reading.
    struct LabelEntry {
        int64_t position = 0; // byte offset just after the label's line
        int32_t line = 0;     // the label line's number
    };

    // Longest line accepted; a longer one stops the job.
    static constexpr size_t maxLineLength = 1024 * 1024;

    ConsoleRun* run;     // not owned; its walk converts the files and folders
    CLIConverter* owner; // not owned: the run's converter
    int32_t lineNumber = 0;
    bool exitFlag = false;
    std::map<std::string, LabelEntry> labels; // lower-case names without the colon

    explicit Command(ConsoleRun* consoleRun) : run(consoleRun), owner(&consoleRun->converter) {}

    // Interprets the named file; an empty name does nothing. `beforeFirst`
    // runs once the first pass has added the `file` lines' inputs to the
    // run's files, before the first command.
    void processFile(const std::string& name, const std::function<void()>& beforeFirst = {});
    // Both passes over a seekable stream.
    void process(std::istream& in, const std::function<void()>& beforeFirst = {});
    // The first pass: fills labels, and notes every `file` line's input
    // (after the `cd` lines before it, in file order) with the PDF of its
    // own it would get from one PDF per file. Leaves the stream at its end.
    void collectLabels(std::istream& in);
    // Back to the first line, for the second pass.
    void rewind(std::istream& in);
    // The next line to interpret: blank lines and comments (' or # in the
    // first column) are passed over; at the end of the input an empty text.
    std::string readLine(std::istream& in);
    // Runs one line. Every failure comes out as ECommandParseError.
    void execute(std::istream& in, std::string line);

    // The words of a command line: blank, comma and tab separate them, quotes
    // group them. An unclosed quote throws EStringError.
    static std::deque<std::string> splitLine(const std::string& line);
    static uint8_t getCommandType(const std::string& word);
    static std::string getCommandName(uint8_t type);
    // Throws ECommandParseError unless least <= words - 1 <= most.
    static void checkArgumentCount(uint8_t type, int32_t words, int32_t least, int32_t most);
    // The argument counts a command takes; false for commands that take any.
    static bool argumentLimits(uint8_t type, int32_t& least, int32_t& most);

private:
    int64_t offset_ = 0; // bytes of the stream consumed so far
    // The stretches a backward goto repeats for good (the language has no
    // condition): from just after the label's line to the end of the goto's.
    // A walk inside one is a watch loop's.
    std::vector<std::pair<int64_t, int64_t>> loops_;
    // The `file` lines' inputs, known before the first command runs.
    struct NamedInput {
        int32_t line = 0;
        std::string path;   // as the working folder of the job's start reaches it
        std::string output; // its own PDF when one per file is asked for there
    };
    std::vector<NamedInput> namedInputs_;

    void noteNamedInput(const std::deque<std::string>& words, struct NamingState& naming);
    void checkNamedInputs();

    void runCommand(std::istream& in, const std::deque<std::string>& words);
    void createCommandLine(const std::deque<std::string>& words);
    void closeIfDue();
    void waitSeconds(const std::string& argument);
};

} // namespace tsylib
