// Command files on arbitrary bytes: the reader's passes, the line splitting
// and the commands that touch nothing outside the converter (echo, labels,
// goto, exit, info, param) end in a result or a library exception; a create
// line's form is read. Commands that convert, load profiles, change folders or
// wait are only classified (and the first pass follows no file system here).
// The front end's reading of the converter from the first line gives a name
// or its exception.
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <sstream>
#include <string>

#include "console/lib/command.h"
#include "converter/converter.h"
#include "gui/core/programrun.h"

using namespace tsylib;

namespace {

class QuietConverter : public CLIConverter {
public:
    size_t written = 0;
    IPdfDict* convertStream(std::istream&, std::string) override { return nullptr; }
    void writeLine(std::string text) override { written += text.size() + 1; }
    void writeText(std::string text) override { written += text.size(); }
};

bool harmless(uint8_t type) {
    using C = ConsoleRun::Command;
    return type == C::echoCommand || type == C::labelCommand || type == C::gotoCommand ||
           type == C::exitCommand || type == C::infoCommand || type == C::paramCommand ||
           type == C::invalidCommand;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        if (gui::firstLineConverter(text).empty())
            std::abort(); // a converter is a word, never nothing
    } catch (const Exception&) {
    }
    QuietConverter converter;
    converter.setCommonParameterDefaults();
    converter.applyCommonParameters();
    ConsoleRun run(converter);
    ConsoleRun::Command command(&run);
    std::istringstream in(text);
    try {
        command.collectLabels(in);
    } catch (const Exception&) {
        return 0; // a line that cannot be split stops the job before it runs
    }
    for (const auto& [name, entry] : command.labels)
        if (entry.position < 0 || static_cast<size_t>(entry.position) > size || entry.line < 1)
            std::abort(); // a label points into the file, after its own line

    command.rewind(in);
    // Loops are legal in command files; the run here is bounded.
    for (int steps = 0; steps < 2000 && in.good() && !command.exitFlag; ++steps) {
        const std::string line = command.readLine(in);
        std::deque<std::string> words;
        try {
            words = ConsoleRun::Command::splitLine(line);
        } catch (const Exception&) {
            std::abort(); // the first pass split every line already
        }
        if (words.empty())
            continue;
        const uint8_t type = ConsoleRun::Command::getCommandType(words.front());
        ConsoleRun::Command::getCommandName(type);
        try {
            if (harmless(type)) {
                command.execute(in, line);
            } else {
                int32_t least = 0, most = 0;
                if (ConsoleRun::Command::argumentLimits(type, least, most))
                    ConsoleRun::Command::checkArgumentCount(type, static_cast<int32_t>(words.size()), least, most);
                if (type == ConsoleRun::Command::createCommand) {
                    using Create = ConsoleRun::Command::CreateLine;
                    const Create create = ConsoleRun::Command::parseCreateLine(words, "default.pdf");
                    if (create.form == Create::Form::single && create.name.empty() && words.size() == 1)
                        std::abort(); // a create line without a name takes the default one
                    if (create.folderNamed && create.folder.empty() != words[1].empty())
                        std::abort(); // a named folder is the line's, ended as a folder
                }
            }
        } catch (const ECommandParseError&) {
        } catch (const Exception&) {
            if (type != ConsoleRun::Command::createCommand)
                throw;
        }
    }
    return 0;
}
