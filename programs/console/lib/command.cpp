#include "console/lib/command.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <istream>

#include "console/lib/console.h"
#include "foundation/interrupt.h"
#include "foundation/numbers.h"
#include "foundation/inputfile.h"
#include "foundation/ostools.h"
#include "foundation/tsystring.h"
#include "foundation/utf8.h"

namespace tsylib {

namespace {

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

// What the first pass follows of the lines before a `file` line: the folder
// the `cd` lines lead to and whether one PDF per file is in force, and where.
struct NamingState {
    std::string base; // "" or a folder ending in '/'
    bool perFile = false;
    bool outputIsDirectory = false;
    std::string outputDirectory;

    std::string resolve(const std::string& name) const { return name.empty() || name[0] == '/' ? name : base + name; }
};

void ConsoleRun::Command::noteNamedInput(const std::deque<std::string>& words, NamingState& naming) {
    const uint8_t type = getCommandType(words.front());
    const size_t n = words.size();
    if (type == cdCommand && n == 2) {
        naming.base = endAsDirectory(naming.resolve(words[1]));
    } else if (type == createCommand && n >= 2 && n <= 4 && (words[1] == "1" || (n >= 3 && words[2] == "1"))) {
        naming.perFile = true;
        naming.outputIsDirectory = n >= 3 && words[2] == "1";
        if (naming.outputIsDirectory)
            naming.outputDirectory = endAsDirectory(naming.resolve(words[1]));
    } else if (type == createCommand && n <= 2 && !(n == 2 && words[1] == "2")) {
        naming.perFile = false;
    } else if (type == fileCommand && (n == 2 || n == 3)) {
        const std::string path = naming.resolve(words[1]);
        struct stat st{};
        if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return; // a folder, a pattern or nothing yet: the walk checks what it finds
        NamedInput input{lineNumber, path, std::string()};
        if (naming.perFile)
            input.output = (naming.outputIsDirectory && !naming.outputDirectory.empty()
                                ? naming.outputDirectory + fileNamePart(stripExtension(path))
                                : stripExtension(path)) +
                           ".pdf";
        namedInputs_.push_back(std::move(input));
    }
}

// Every `file` line's input is one the run must not write over, from the
// first command on; a PDF of one PDF per file that would be another of them
// stops the job before anything is written.
void ConsoleRun::Command::checkNamedInputs() {
    for (const NamedInput& input : namedInputs_) {
        if (input.output.empty() || sameFile(input.path, input.output))
            continue; // an input that is its own output is skipped when it comes
        try {
            owner->checkOutputName(input.output);
        } catch (const Exception& e) {
            lineNumber = input.line;
            throw ECommandParseError(e.message);
        }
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
    const int64_t arguments = int64_t(words) - 1;
    if (arguments < least || arguments > most)
        throw ECommandParseError("invalid number of arguments for the " + getCommandName(type) + " command");
}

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

std::string ConsoleRun::Command::readLine(std::istream& in) {
    for (;;) {
        ++lineNumber;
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
            if (c == '\r') {
                if (in.peek() == '\n') {
                    in.get();
                    ++offset_;
                }
                break;
            }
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

void ConsoleRun::Command::collectLabels(std::istream& in) {
    lineNumber = 0;
    offset_ = 0;
    std::vector<std::pair<std::string, int64_t>> jumps; // label, end of the goto line
    namedInputs_.clear();
    NamingState naming;
    naming.perFile = owner->perFileOutput;
    naming.outputIsDirectory = owner->outputIsDirectory;
    naming.outputDirectory = owner->outputDirectory;
    while (in.good()) {
        const std::string line = readLine(in);
        std::deque<std::string> words;
        try {
            words = splitLine(line);
        } catch (const Exception& e) {
            throw ECommandParseError(e.message); // names its line, as a failing command does
        }
        if (!words.empty())
            noteNamedInput(words, naming);
        if (!words.empty() && getCommandType(words.front()) == labelCommand) {
            const std::string& word = words.front();
            LabelEntry entry;
            entry.position = offset_;
            entry.line = lineNumber;
            labels[lower(word.substr(0, word.size() - 1))] = entry;
        } else if (words.size() == 2 && getCommandType(words.front()) == gotoCommand) {
            jumps.emplace_back(lower(words[1]), offset_);
        }
    }
    loops_.clear();
    for (const auto& [label, end] : jumps)
        if (const auto found = labels.find(label); found != labels.end() && found->second.position < end)
            loops_.emplace_back(found->second.position, end);
}

void ConsoleRun::Command::rewind(std::istream& in) {
    lineNumber = 0;
    offset_ = 0;
    in.clear();
    in.seekg(0);
}

void ConsoleRun::Command::process(std::istream& in, const std::function<void()>& beforeFirst) {
    try {
        // A line that cannot be split stops the job before anything runs.
        collectLabels(in);
        for (const NamedInput& input : namedInputs_)
            owner->runFiles.addInput(input.path);
        if (beforeFirst)
            beforeFirst();
        checkNamedInputs();
        rewind(in);
        while (in.good() && !exitFlag) {
            const std::string line = readLine(in);
            run->walk.watchLoop = std::any_of(loops_.begin(), loops_.end(), [&](const auto& loop) {
                return loop.first < offset_ && offset_ <= loop.second;
            });
            execute(in, line);
        }
    } catch (const ECommandParseError& e) {
        owner->writeLine("Error in line " + std::to_string(lineNumber) + ": " + e.message);
        throw Exception("Error occurred while processing command file");
    }
}

void ConsoleRun::Command::processFile(const std::string& name, const std::function<void()>& beforeFirst) {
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
        if (n >= 3)
            title = words[2].empty() ? std::string("__none") : words[2];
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
        if (!openOutput.empty())
            c.outputName = openOutput;
        break;
    }
    case createCommand:
        createCommandLine(words);
        break;
    case echoCommand:
        c.writeLine(joinWords(words, 1));
        break;
    case gotoCommand: {
        const auto found = labels.find(lower(words[1]));
        if (found == labels.end())
            throw Exception("label " + words[1] + " not found");
        if (found->second.position <= offset_)
            throwIfInterrupted();
        lineNumber = found->second.line;
        in.clear();
        in.seekg(found->second.position);
        offset_ = found->second.position;
        break;
    }
    case infoCommand:
        if (!c.infoValues)
            c.infoValues = std::make_unique<CommandLineArgMultiString>(nullptr, 'i', "Info field values ('Name:value')");
        c.infoValues->setValue((words[1] + ":" + joinWords(words, 2)).c_str());
        break;
    case labelCommand:
        break;
    case paramCommand:
        c.parameters[words[1]] = TSYString(joinWords(words, 2)).strip(' ');
        c.applyCommonParameters();
        c.applyParameters();
        checkRunOutputs(c);
        break;
    case waitCommand:
        waitSeconds(words[1]);
        break;
    case exitCommand:
        exitFlag = true;
        break;
    default:
        throw Exception("\"" + words.front() + "\" is not a valid command");
    }
}

void ConsoleRun::Command::closeIfDue() {
    if (!owner->perFileOutput && owner->statistics->pagesInPdf >= 1) {
        closeOutput(*owner);
        owner->newDocument = true;
    }
}

void ConsoleRun::Command::createCommandLine(const std::deque<std::string>& words) {
    CLIConverter& c = *owner;
    const size_t n = words.size();
    auto word = [&](size_t i) -> const std::string& { return words[i]; };

    if (n >= 2 && n <= 4 && (word(1) == "1" || (n >= 3 && word(2) == "1"))) {
        c.outputIsDirectory = false;
        closeIfDue();
        c.perFileOutput = true;
        if (n >= 3 && word(2) == "1") {
            c.outputDirectory = endAsDirectory(word(1));
            c.outputIsDirectory = true;
        }
        if (word(1) != "1")
            c.outputName = word(1);
        c.force = (n >= 3 && lower(word(2)) == "force") || (n == 4 && lower(word(3)) == "force");
    } else if (n == 2 && word(1) == "2") {
        c.perDirectoryOutput = true;
    } else if (n == 3 && word(2) == "2") {
        c.perDirectoryOutput = true;
        c.outputDirectory = endAsDirectory(word(1));
        // The folder receives the outputs, as -o does with -2.
        c.outputIsDirectory = true;
    } else if (n == 2 || n == 1) {
        // Refused before the open output is written: the job stops before
        // anything more is written.
        const std::string name = n == 2 ? word(1) : c.defaultOutputName;
        c.checkOutputName(name);
        if (c.toc)
            c.checkTocName(name);
        closeIfDue();
        c.perFileOutput = false;
        c.outputName = name;
    } else {
        throw Exception("invalid syntax for create command");
    }
}

void ConsoleRun::Command::waitSeconds(const std::string& argument) {
    const std::time_t start = std::time(nullptr);
    const int64_t seconds = readWhole(argument);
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
