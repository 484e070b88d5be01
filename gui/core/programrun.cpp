/*
 * Carries a run from the command file to the verdict on how it ended. The name that
 * commandFileConverter reads from the file goes to converterCommand, which looks it up in the
 * configured entries and builds the ProgramCommand. Before the start, jobOutputFile and
 * mayDeleteOldOutput settle which PDF is replaced and whether it may go first; afterwards
 * runOutcome turns the process's end into a RunOutcome. The functions share no state, so each can
 * be called alone.
 */
#include "gui/core/programrun.h"

#include "foundation/exception.h"
#include "foundation/inputfile.h"
#include "foundation/ostools.h"
#include "foundation/tsystring.h"
#include "foundation/utf8.h"
#include "gui/core/keyvaluelist.h"

namespace tsylib::gui {

std::string ProgramCommand::displayText() const {
    std::string text = program;
    for (const std::string& argument : arguments) {
        // Quotes inside an argument are not escaped, so the text is for reading and cannot be
        // split back into the arguments.
        const bool plain = !argument.empty() && argument.find_first_of(" \t\"'") == std::string::npos;
        text += ' ';
        text += plain ? argument : "\"" + argument + "\"";
    }
    return text;
}

std::string commandFileConverter(const std::string& commandFile) {
    InputFile in;
    if (!in.open(commandFile))
        throw Exception("Could not open " + commandFile);
    std::string start(maxFirstLine, '\0');
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    // Cut to what was read, or a short file would leave NUL bytes behind its text.
    start.resize(static_cast<size_t>(in.gcount()));
    return firstLineConverter(start);
}

std::string firstLineConverter(std::string_view start) {
    // A job saved by a Windows editor begins with a byte-order mark.
    std::string_view line = utf8::withoutByteOrderMark(start.substr(0, maxFirstLine));
    if (const auto end = line.find('\n'); end != std::string_view::npos)
        line = line.substr(0, end);
    const TSYLineParse words{std::string(line)};
    // The mark must be a word of its own: "#! name" passes, "#!name" is one word and is refused.
    if (words.tokens.size() < 2 || words.tokens[0] != "#!" || words.tokens[1].empty())
        throw Exception("No converter specified in command file");
    return words.tokens[1];
}

ProgramCommand converterCommand(const FrontEndConfig& config, const std::string& programFolder,
                                const std::string& converter, const std::string& commandFile) {
    const auto entry = config.converterEntries.find(converter);
    if (entry == config.converterEntries.end())
        throw Exception("The converter " + converter + " is not one of the converters listed in " +
                        (config.iniFilePath.empty() ? std::string(FrontEndConfig::fileName) : config.iniFilePath));
    const std::string& listed = entry->first;
    // The folder is joined as it stands, so it must bring its final slash.
    return ProgramCommand{programFolder + listed, {"-c", commandFile}};
}

std::string runningStatusText(const std::string& converter) {
    return "Running " + fileNamePart(converter) + " converter";
}

std::string jobOutputFile(const FrontEndConfig& config, const JobFormValues& form, const std::string& startFolder) {
    if (form.convertMode != 0)
        return std::string();
    std::string name = form.fileName;
    // The converter's default counts only for an index of 1 or more; below that an empty name
    // field gives an empty result.
    if (name.empty() && form.converterIndex >= 1) {
        const auto entry = config.converterEntries.find(form.converter);
        if (entry != config.converterEntries.end())
            name = ConverterEntry::parse(entry->second).defaultPdf;
    }
    if (name.empty() || name[0] == '/')
        return name;
    return endAsDirectory(startFolder) + name;
}

bool mayDeleteOldOutput(const std::string& output, const std::vector<ConversionListEntry>& entries) {
    for (const ConversionListEntry& entry : entries)
        if (entry.stateIndex == CommandFileListItem::fileItem && sameFile(entry.path, output))
            return false;
    return true;
}

RunOutcome runOutcome(bool terminated, bool normalExit, int32_t exitCode) {
    // Tested first, because a cancelled program usually ends abnormally too and would otherwise be
    // reported as failed.
    if (terminated)
        return {RunEnd::terminated, "Program terminated"};
    if (!normalExit)
        return {RunEnd::failed, "Program failed: it ended abnormally"};
    switch (exitCode) {
    case exitstatus::done:
        return {RunEnd::finished, "Program finished"};
    case exitstatus::incomplete:
        return {RunEnd::incomplete, "Program finished, but some inputs were not converted"};
    case exitstatus::interrupted:
        return {RunEnd::failed, "Program failed: it was interrupted"};
    default:
        break;
    }
    return {RunEnd::failed, "Program failed with exit status " + std::to_string(exitCode)};
}

} // namespace tsylib::gui
