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
#include "console/lib/outputplan.h"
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

    // What a create line asks for, read by parseCreateLine: the run takes it
    // from there, and so does the first pass.
    struct CreateLine {
        enum class Form { perFile, perDirectory, single };
        Form form = Form::single;
        std::string name;   // the PDF's name (per file: only when one is given)
        std::string folder; // the output folder, ended as a folder, when named
        bool folderNamed = false;
        bool force = false; // per file: convert even when the PDF is up to date
    };
    // Throws Exception "invalid syntax for create command" for a form it
    // does not know; `defaultName` is the name of a create line without one.
    static CreateLine parseCreateLine(const std::deque<std::string>& words, const std::string& defaultName);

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

    // What the first pass learnt of the job, for what follows it (the
    // command line's words) to be added before the check.
    using BeforeFirst = std::function<void(OutputPlan&)>;
    // Interprets the named file; an empty name does nothing. Before the first
    // command, every output of the job is checked where the run will open it
    // (OutputPlan), once `beforeFirst` has added what follows the job.
    void processFile(const std::string& name, const BeforeFirst& beforeFirst = {});
    // Both passes over a seekable stream.
    void process(std::istream& in, const BeforeFirst& beforeFirst = {});
    // The first pass: fills labels, and follows the lines that name inputs
    // and outputs into `plan` (when given) as the run will take them. Leaves
    // the stream at its end.
    void collectLabels(std::istream& in, OutputPlan* plan = nullptr);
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

    void followLine(const std::deque<std::string>& words, OutputPlan& plan);

    void runCommand(std::istream& in, const std::deque<std::string>& words);
    void createCommandLine(const std::deque<std::string>& words);
    void closeIfDue();
    void waitSeconds(const std::string& argument);
};

} // namespace tsylib
