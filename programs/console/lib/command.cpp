/*
 * Runs a command file in two passes over the same stream. The first, collectLabels, records where
 * labels stand and which gotos jump back, and tells an OutputPlan what each line would do to the
 * outputs; that plan must pass its check before a line is executed. The second pass starts again
 * at offset 0 and takes each line through readLine, execute and runCommand. Both passes share
 * lineNumber and offset_, which readLine advances and goto resets together, so error messages and
 * label positions stay in step with the stream.
 */
#include "console/lib/command.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <istream>
#include <optional>

#include "console/lib/console.h"
#include "foundation/interrupt.h"
#include "foundation/numbers.h"
#include "foundation/inputfile.h"
#include "foundation/ostools.h"
#include "foundation/tsyini.h"
#include "foundation/tsystring.h"
#include "foundation/utf8.h"

namespace tsylib {

namespace {

// A comment mark counts only in the first column, and only spaces make a line blank. A line of
// other separators gets past this test, so callers also check for an empty word list.
bool isSkippedLine(const std::string& line) {
    if (!line.empty() && (line[0] == '\'' || line[0] == '#'))
        return true;
    return line.find_first_not_of(' ') == std::string::npos;
}

std::string lower(const std::string& text) { return TSYString(text).toLower(); }

// The words from index `first` on, joined by single blanks.
std::string joinWords(const std::deque<std::string>& words, size_t first) {
    std::string out;
    for (size_t i = first; i < words.size(); ++i) {
        if (i > first)
            out += ' ';
        out += words[i];
    }
    return out;
}

} // namespace

namespace {

// The parameters a profile line gives (the profile's values under the -P
// ones, as the line's loadProfile and applyCommandLineParameters give them),
// read without applying them; none when the profile cannot be read (the line
// fails when it runs).
std::optional<IniProfile> profileParameters(CLIConverter& c, const std::string& name) {
    // Loading works on the converter's own parameters, so they are copied here and put back below,
    // whether the load succeeds or throws an Exception.
    const IniProfile saved = c.parameters;
    std::optional<IniProfile> given;
    try {
        // The order decides who wins: defaults first, then the profile, then the -P values. A -P
        // value is split at its first colon, so "a:b:c" sets a to "b:c"; one without a colon is
        // passed over.
        c.setCommonParameterDefaults();
        c.setParameterDefaults();
        c.parameters.load(c.profilePath(), name);
        if (c.profileValues)
            for (const std::string& value : *c.profileValues)
                if (const auto colon = value.find(':'); colon != std::string::npos)
                    c.parameters[value.substr(0, colon)] = TSYString(value.substr(colon + 1)).strip(' ');
        given = c.parameters;
    } catch (const Exception&) {
    }
    c.parameters = saved;
    return given;
}

} // namespace

// Mirrors for the plan what runCommand would do, without running anything. The word counts tested
// here match argumentLimits, so a line that will be refused for its number of arguments adds
// nothing to the plan.
void ConsoleRun::Command::followLine(const std::deque<std::string>& words, OutputPlan& plan) {
    const uint8_t type = getCommandType(words.front());
    const size_t n = words.size();
    switch (type) {
    case cdCommand:
        if (n == 2)
            plan.changeFolder(words[1]);
        break;
    case createCommand: {
        CreateLine create;
        try {
            // The same parser serves createCommandLine, so the plan and the run read a create line
            // alike.
            create = parseCreateLine(words, owner->defaultOutputName);
        } catch (const Exception&) {
            break; // the line fails when it runs
        }
        switch (create.form) {
        case CreateLine::Form::perFile:
            plan.perFileOutput(create.folder, create.folderNamed);
            break;
        case CreateLine::Form::perDirectory:
            plan.perDirectoryOutput(create.folderNamed ? &create.folder : nullptr);
            break;
        case CreateLine::Form::single:
            plan.singleOutput(create.name, lineNumber);
            break;
        }
        break;
    }
    case fileCommand:
        if (n == 2 || n == 3)
            plan.file(words[1], lineNumber);
        break;
    case dirCommand:
        if (n == 2 || n == 3)
            plan.folder(words[1], n == 3 && lower(words[2]) == "r", lineNumber);
        break;
    case paramCommand:
        if (n >= 3)
            plan.setParameter(words[1], TSYString(joinWords(words, 2)).strip(' '), lineNumber);
        break;
    case profileCommand:
        if (n == 2)
            if (const auto given = profileParameters(*owner, words[1]))
                for (const char* key : {"toc", "tocfilename", "filematch", "deletefiles", "deletedirectories"})
                    plan.setParameter(key, given->count(key) ? given->at(key) : std::string(), lineNumber);
        break;
    default:
        break;
    }
}

std::deque<std::string> ConsoleRun::Command::splitLine(const std::string& line) {
    // The system would take a name only up to such a byte.
    if (line.find('\0') != std::string::npos)
        throw ECommandParseError("a NUL byte cannot stand in a command line");
    return TSYLineParse(line, " ,\t\n\r", false).tokens;
}

uint8_t ConsoleRun::Command::getCommandType(const std::string& word) {
    static const struct {
        const char* word;
        uint8_t type;
    } words[] = {
        {"file", fileCommand},   {"directory", dirCommand}, {"dir", dirCommand},
        {"info", infoCommand},   {"param", paramCommand},   {"profile", profileCommand},
        {"cd", cdCommand},       {"echo", echoCommand},     {"create", createCommand},
        {"goto", gotoCommand},   {"wait", waitCommand},
    };
    const std::string low = lower(word);
    for (const auto& entry : words)
        if (low == entry.word)
            return entry.type;
    // The table compares whole words, so "file:" misses it and becomes a label while "file" is the
    // command. "exit:" is a label too, and a lone ":" is one with an empty name.
    if (!low.empty() && low.back() == ':')
        return labelCommand;
    if (low == "exit")
        return exitCommand;
    return invalidCommand;
}

std::string ConsoleRun::Command::getCommandName(uint8_t type) {
    switch (type) {
    case invalidCommand:
        return "INVALID";
    case fileCommand:
        return "File";
    case dirCommand:
        return "Dir";
    case profileCommand:
        return "Profile";
    case createCommand:
        return "Create";
    case echoCommand:
        return "Echo";
    case infoCommand:
        return "Info";
    case labelCommand:
        return "Label";
    case paramCommand:
        return "Param";
    case exitCommand:
        return "Exit";
    case cdCommand:
        return "Cd";
    case gotoCommand:
        return "Goto";
    case waitCommand:
        return "Wait";
    default:
        return "UNSUPPORTED";
    }
}

void ConsoleRun::Command::checkArgumentCount(uint8_t type, int32_t words, int32_t least, int32_t most) {
    // The count includes the command word itself: "file a.txt Title" has 3 words and 2 arguments,
    // which fits the limits 1 to 2. The 64-bit type keeps the subtraction from overflowing.
    const int64_t arguments = int64_t(words) - 1;
    if (arguments < least || arguments > most)
        throw ECommandParseError("invalid number of arguments for the " + getCommandName(type) + " command");
}

// False means the number of words is not checked at all, as for echo and labels; least and most
// are then left as they were.
bool ConsoleRun::Command::argumentLimits(uint8_t type, int32_t& least, int32_t& most) {
    switch (type) {
    case fileCommand:
    case dirCommand:
        least = 1, most = 2;
        return true;
    case profileCommand:
    case cdCommand:
    case gotoCommand:
    case waitCommand:
        least = 1, most = 1;
        return true;
    case createCommand:
        least = 0, most = 3;
        return true;
    case infoCommand:
    case paramCommand:
        least = 2, most = 9999;
        return true;
    case exitCommand:
        least = 0, most = 0;
        return true;
    default:
        return false;
    }
}

// Returns the next line that is neither blank nor a comment, without its line end. Since blank
// lines are passed over, an empty result means the end of the input. Passed-over lines still count
// in lineNumber, so messages give the number an editor shows.
std::string ConsoleRun::Command::readLine(std::istream& in) {
    for (;;) {
        ++lineNumber;
        // Taken before offset_ moves. Only the line at offset 0 can lose a byte-order mark, and
        // the mark's bytes stay counted in offset_, which must match the stream's real positions.
        const bool atStart = offset_ == 0;
        std::string line;
        bool atEnd = false;
        for (;;) {
            const int c = in.get();
            if (c == std::char_traits<char>::eof()) {
                atEnd = true;
                break;
            }
            ++offset_;
            if (c == '\n')
                break;
            // A lone CR, a lone LF and the pair each end one line. The pair counts as two bytes:
            // "cd a" with CR LF moves offset_ by 6, to the first byte of the next line, where a
            // goto can seek.
            if (c == '\r') {
                if (in.peek() == '\n') {
                    in.get();
                    ++offset_;
                }
                break;
            }
            // Tested before each byte is stored, so a file without line ends cannot grow the
            // string past the limit. The message names the line itself; as a plain Exception it
            // passes process without a second line prefix.
            if (line.size() >= maxLineLength)
                throw Exception("Line " + std::to_string(lineNumber) + " of the command file is too long");
            line.push_back(static_cast<char>(c));
        }
        // Windows editors begin a UTF-8 file with a byte-order mark.
        if (atStart)
            line.erase(0, line.size() - utf8::withoutByteOrderMark(line).size());
        if (!isSkippedLine(line))
            return line;
        if (atEnd)
            return std::string();
    }
}

// The first pass: reads to the end of the input and executes nothing. The caller must rewind
// before it runs the lines.
void ConsoleRun::Command::collectLabels(std::istream& in, OutputPlan* plan) {
    lineNumber = 0;
    offset_ = 0;
    struct Jump {
        std::string label;
        int64_t end = 0;  // the end of the goto line
        int32_t line = 0; // its number
    };
    std::vector<Jump> jumps;
    while (in.good()) {
        const std::string line = readLine(in);
        std::deque<std::string> words;
        try {
            words = splitLine(line);
        } catch (const Exception& e) {
            throw ECommandParseError(e.message); // names its line, as a failing command does
        }
        if (plan && !words.empty())
            followLine(words, *plan);
        if (!words.empty() && getCommandType(words.front()) == labelCommand) {
            const std::string& word = words.front();
            LabelEntry entry;
            // offset_ is already past the label's line, so a goto resumes with the line after it.
            entry.position = offset_;
            entry.line = lineNumber;
            // The colon is dropped and case is folded, so "Again:" answers to "goto AGAIN". When a
            // label occurs twice, the later one replaces the earlier.
            labels[lower(word.substr(0, word.size() - 1))] = entry;
        } else if (words.size() == 2 && getCommandType(words.front()) == gotoCommand) {
            // Only noted here, because the label may stand further down; it is looked up once the
            // whole input has been read.
            jumps.push_back(Jump{lower(words[1]), offset_, lineNumber});
        }
    }
    loops_.clear();
    for (const Jump& jump : jumps)
        if (const auto found = labels.find(jump.label); found != labels.end() && found->second.position < jump.end) {
            loops_.emplace_back(found->second.position, jump.end);
            if (plan)
                plan->loop(found->second.line + 1, jump.line);
        }
}

void ConsoleRun::Command::rewind(std::istream& in) {
    lineNumber = 0;
    offset_ = 0;
    // The first pass ran into the end and left the stream failed; seekg does nothing on a failed
    // stream, so the state is cleared first.
    in.clear();
    in.seekg(0);
}

void ConsoleRun::Command::process(std::istream& in, const BeforeFirst& beforeFirst) {
    try {
        // A line that cannot be split stops the job before anything runs.
        run->plan = std::make_unique<OutputPlan>(*owner);
        OutputPlan& plan = *run->plan;
        collectLabels(in, &plan);
        if (beforeFirst)
            beforeFirst(plan);
        // checkPlan reports through this variable which line an output came from. Copying it into
        // lineNumber makes the handler below name that line instead of the last one read.
        int32_t line = 0;
        try {
            checkPlan(*owner, plan, line);
        } catch (const Exception& e) {
            if (line == 0)
                throw; // an output of the command line's
            lineNumber = line;
            throw ECommandParseError(e.message);
        }
        rewind(in);
        while (in.good() && !exitFlag) {
            const std::string line = readLine(in);
            // Set before the line runs, since a goto changes offset_. offset_ is the end of the
            // current line: for a loop (20, 60), a line ending at 30 and the goto ending at 60 are
            // inside, while the label's own line, ending at 20, is not.
            run->walk.watchLoop = std::any_of(loops_.begin(), loops_.end(), [&](const auto& loop) {
                return loop.first < offset_ && offset_ <= loop.second;
            });
            execute(in, line);
        }
    } catch (const ECommandParseError& e) {
        // lineNumber still belongs to the failing line here. The detail goes out through the
        // converter, and the exception that follows carries only the general message.
        owner->writeLine("Error in line " + std::to_string(lineNumber) + ": " + e.message);
        throw Exception("Error occurred while processing command file");
    }
}

void ConsoleRun::Command::processFile(const std::string& name, const BeforeFirst& beforeFirst) {
    if (name.empty())
        return;
    // Only a regular file can be read twice; anything else would block or
    // give nothing the second time.
    InputFile in;
    if (!in.open(name))
        throw EFOpenError("Could not open command file " + name);
    process(in, beforeFirst);
}

void ConsoleRun::Command::execute(std::istream& in, std::string line) {
    try {
        // This also drops the empty string that readLine gives at the end of the input.
        if (isSkippedLine(line))
            return;
        const std::deque<std::string> words = splitLine(line);
        if (words.empty())
            return;
        // After a stop the job reads on without converting, so that it ends
        // with the interrupt only where the stop kept work from being done:
        // an input to convert, an output not written, a wait or a jump back
        // (a loop, whose further rounds the stop ends).
        runCommand(in, words);
    } catch (const Exception& e) {
        rethrowIfRunEnding(); // stops the run as it does outside a command file
        throw ECommandParseError(e.message);
    }
}

// The argument count is checked before the switch, so the cases that have limits may index their
// required words directly. Further words are tested against n first.
void ConsoleRun::Command::runCommand(std::istream& in, const std::deque<std::string>& words) {
    CLIConverter& c = *owner;
    const uint8_t type = getCommandType(words.front());
    const int32_t n = static_cast<int32_t>(std::min<size_t>(words.size(), INT32_MAX));
    int32_t least = 0, most = 0;
    if (argumentLimits(type, least, most))
        checkArgumentCount(type, n, least, most);

    switch (type) {
    case fileCommand: {
        c.currentInputPath.clear();
        std::string title;
        // An empty title argument becomes "__none", which keeps it apart from an omitted title,
        // passed on as an empty string.
        if (n >= 3)
            title = words[2].empty() ? std::string("__none") : words[2];
        // The input is registered before the outputs are checked, and both happen before
        // processPath starts converting.
        c.runFiles.addInput(words[1]);
        checkRunOutputs(c);
        run->processPath(words[1], title);
        break;
    }
    case dirCommand: {
        if (n >= 3) {
            if (lower(words[2]) != "r")
                throw Exception("Expecting 'r' for argument 2 in DIR command");
            c.recurse = true;
        } else {
            // Reset on each dir line, so an "r" given earlier does not carry over to this folder.
            c.recurse = false;
        }
        c.currentInputPath = endAsDirectory(words[1]);
        run->processPath("", "");
        break;
    }
    case profileCommand:
        c.loadProfile(words[1]);
        // -P wins over every profile of the run, as on the command line.
        c.applyCommandLineParameters();
        // An output under way keeps its place; one not started is checked
        // where it starts.
        if (c.hasDocument())
            checkRunOutputs(c);
        break;
    case cdCommand: {
        const std::string& target = words[1];
        if (!isDirectory(target))
            throw Exception(target + " is not a valid directory");
        // An output already under way stays where it was started.
        const std::string openOutput = c.hasDocument() ? absolutePath(c.outputName) : std::string();
        if (!changeDirectory(target))
            throw Exception("could not cd to directory " + target);
        // The absolute path was taken before the folder changed: with out.pdf open in /a, "cd /b"
        // keeps /a/out.pdf. Without an open document the name stays relative and follows the cd.
        if (!openOutput.empty())
            c.outputName = openOutput;
        break;
    }
    case createCommand:
        createCommandLine(words);
        break;
    case echoCommand:
        // echo has no argument limits; alone on its line it writes an empty line.
        c.writeLine(joinWords(words, 1));
        break;
    case gotoCommand: {
        const auto found = labels.find(lower(words[1]));
        if (found == labels.end())
            throw Exception("label " + words[1] + " not found");
        // offset_ is past the goto line, so this holds just for a jump back; a jump forward goes
        // on even after a stop.
        if (found->second.position <= offset_)
            throwIfInterrupted();
        lineNumber = found->second.line;
        // A goto on a last line without a line end has already hit the end of the input.
        // Uncleared, the seek would fail and the loop in process would stop.
        in.clear();
        in.seekg(found->second.position);
        offset_ = found->second.position;
        break;
    }
    case infoCommand:
        if (!c.infoValues)
            c.infoValues = std::make_unique<CommandLineArgMultiString>(nullptr, 'i', "Info field values ('Name:value')");
        // The words become the form the -i argument takes: "info Title My Book" sets "Title:My
        // Book".
        c.infoValues->setValue((words[1] + ":" + joinWords(words, 2)).c_str());
        break;
    case labelCommand:
        break;
    case paramCommand:
        // Joined and stripped as in followLine, so the plan was checked with the value set here.
        c.parameters[words[1]] = TSYString(joinWords(words, 2)).strip(' ');
        c.applyCommonParameters();
        c.applyParameters();
        if (c.hasDocument())
            checkRunOutputs(c);
        break;
    case waitCommand:
        waitSeconds(words[1]);
        break;
    case exitCommand:
        // Ends the loop in process after this line. The first pass does not stop at an exit, so
        // labels and outputs below it are still collected; a goto may lead there.
        exitFlag = true;
        break;
    default:
        throw Exception("\"" + words.front() + "\" is not a valid command");
    }
}

// Closes a single output that already has pages, so the next input starts a new document. It reads
// perFileOutput as the earlier lines left it, so callers must call it before they change that
// flag.
void ConsoleRun::Command::closeIfDue() {
    if (!owner->perFileOutput && owner->statistics->pagesInPdf >= 1) {
        closeOutput(*owner);
        owner->newDocument = true;
    }
}

ConsoleRun::Command::CreateLine ConsoleRun::Command::parseCreateLine(const std::deque<std::string>& words,
                                                                     const std::string& defaultName) {
    const size_t n = words.size();
    CreateLine create;
    // Tested first, so "1" is taken as the mode and not as an output name. "create 1" names no
    // folder; "create out 1 force" gives the folder out and sets force.
    if (n >= 2 && n <= 4 && (words[1] == "1" || (n >= 3 && words[2] == "1"))) {
        create.form = CreateLine::Form::perFile;
        create.folderNamed = n >= 3 && words[2] == "1";
        if (create.folderNamed)
            create.folder = endAsDirectory(words[1]);
        if (words[1] != "1")
            create.name = words[1];
        create.force = (n >= 3 && lower(words[2]) == "force") || (n == 4 && lower(words[3]) == "force");
    } else if (n == 2 && words[1] == "2") {
        create.form = CreateLine::Form::perDirectory;
    } else if (n == 3 && words[2] == "2") {
        create.form = CreateLine::Form::perDirectory;
        create.folderNamed = true;
        create.folder = endAsDirectory(words[1]);
    } else if (n == 2 || n == 1) {
        create.name = n == 2 ? words[1] : defaultName;
    } else {
        // Reached by forms such as "create a b", whose last word is no known mode.
        throw Exception("invalid syntax for create command");
    }
    return create;
}

void ConsoleRun::Command::createCommandLine(const std::deque<std::string>& words) {
    CLIConverter& c = *owner;
    const CreateLine create = parseCreateLine(words, c.defaultOutputName);
    switch (create.form) {
    case CreateLine::Form::perFile:
        // Cleared first and set again below only when this line names a folder, so the flag does
        // not linger from an earlier create.
        c.outputIsDirectory = false;
        closeIfDue();
        c.perFileOutput = true;
        if (create.folderNamed) {
            c.outputDirectory = create.folder;
            c.outputIsDirectory = true;
        }
        if (!create.name.empty())
            c.outputName = create.name;
        c.force = create.force;
        break;
    case CreateLine::Form::perDirectory:
        c.perDirectoryOutput = true;
        if (create.folderNamed) {
            c.outputDirectory = create.folder;
            // The folder receives the outputs, as -o does with -2.
            c.outputIsDirectory = true;
        }
        break;
    case CreateLine::Form::single:
        // Its name is checked where it starts, after the cd lines before
        // its first input, and before anything is written.
        closeIfDue();
        c.perFileOutput = false;
        c.outputName = create.name;
        break;
    }
}

void ConsoleRun::Command::waitSeconds(const std::string& argument) {
    const std::time_t start = std::time(nullptr);
    const int64_t seconds = readWhole(argument);
    // The body runs before the first test, so even "wait 0" checks for a stop and waits one slice.
    // Whole clock seconds are compared: "wait 3" begun at 100 ends at the first test that sees 103
    // or more.
    do {
        throwIfInterrupted();
        // One second at most; Control-C cuts it short. A watch loop takes in
        // its folders' events meanwhile, so a folder made during the wait is
        // watched at once.
        run->walk.writers.wait(std::chrono::seconds(1));
        throwIfInterrupted();
    } while (int64_t(std::time(nullptr) - start) < seconds);
}

} // namespace tsylib
