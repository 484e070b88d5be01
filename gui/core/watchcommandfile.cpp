/*
 * Turns the wizard's values into the text of a command file. Writing checks the values first, then
 * builds the lines in memory, and last hands them to the command-file writer, so a failed check
 * throws before that writer is called. The line builder checks nothing itself: called directly, it
 * relies on values that have already passed the job check.
 */
#include "gui/core/watchcommandfile.h"

#include <charconv>

#include "foundation/exception.h"
#include "foundation/ostools.h"
#include "foundation/tsystring.h"
#include "gui/core/commandfilewriter.h"
#include "gui/core/keyvaluelist.h"

namespace tsylib::gui {

// from_chars alone would take "-5" and stop quietly at the "x" of "15x", so the digit test comes
// first. "2147483648" passes that test but overflows and gives an error, "0" fails the last
// condition, and "007" counts as 7.
bool isWaitTime(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    int32_t seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    return error == std::errc() && end == text.data() + text.size() && seconds >= 1;
}

void checkWatchJob(const WatchFormValues& v) {
    if (v.converter.empty())
        throw Exception("Converter not specified");
    if (v.folders.empty())
        throw Exception("No folders specified to watch");
    if (!v.profileSelected)
        throw Exception("Profile not specified");
    if (!isWaitTime(v.waitTime))
        throw Exception("The seconds between two checks must be a whole number from 1 to 2147483647");
    refuseLineBreaks({v.title, v.subject, v.author, v.keywords, v.converter, v.profile});
    refuse(v.outDirectory, lineBreaks, "The PDF folder must not hold a line break");
    for (const std::string& folder : v.folders)
        refuse(folder, lineBreaks, "The path of a folder to watch must not hold a line break: " + folder);
}

std::vector<std::string> watchCommandFileLines(const WatchFormValues& v) {
    std::vector<std::string> lines = commandFileHeader(v.converter, "the watch folder wizard", v.profile);
    lines.push_back("param verboselevel 1");
    for (const auto& [key, text] : {std::pair{"Title", &v.title}, std::pair{"Subject", &v.subject},
                                    std::pair{"Author", &v.author}, std::pair{"Keywords", &v.keywords}})
        if (!text->empty())
            lines.push_back(std::string("info ") + key + " " + quoteWord(*text));
    lines.push_back("create " + (v.outDirectory.empty() ? std::string() : quoteWord(v.outDirectory)) + " 1");
    lines.push_back("echo The following folder(s) will be watched:");
    for (const std::string& folder : v.folders)
        lines.push_back("echo " + quoteWord(folder));
    lines.push_back("echo");
    // The warning and its pause stand before the loop's label, so they run once and not at each
    // pass.
    if (v.deleteMode == WatchDeleteMode::deleted) {
        lines.push_back("echo ***Warning*** Your original files will be deleted in the watched folders.");
        lines.push_back("echo Exit within 20 seconds to avoid deleting files.");
        lines.push_back("wait 20");
    }
    lines.push_back("param copydirectory \"\"");
    // A move is written as a copy plus a delete: moved sets both parameters true, deleted sets
    // deletefiles alone, kept and none set neither.
    const bool removes = v.deleteMode == WatchDeleteMode::deleted || v.deleteMode == WatchDeleteMode::moved;
    lines.push_back(std::string("param deletefiles ") + (removes ? "true" : "false"));
    lines.push_back(std::string("param copyfiles ") + (v.deleteMode == WatchDeleteMode::moved ? "true" : "false"));
    lines.push_back("watchloop:");
    for (const std::string& folder : v.folders)
        lines.push_back("dir " + quoteWord(folder));
    // One pause follows all the folders of a pass. It needs no quotes, as a checked wait time is
    // digits alone.
    lines.push_back("wait " + v.waitTime);
    lines.push_back("goto watchloop");
    return lines;
}

void writeWatchCommandFile(const WatchFormValues& values, const std::string& fileName) {
    checkWatchJob(values);
    writeCommandFileLines(watchCommandFileLines(values), fileName);
}

// With no PDF folder and "/data/Inbox" first in the list, the name is "watch inbox.tkf"; later
// folders play no part.
std::string watchSaveName(const WatchFormValues& values) {
    if (!values.outDirectory.empty())
        return values.outDirectory;
    if (!values.folders.empty())
        return "watch " + TSYString(fileNamePart(values.folders.front())).toLower() + ".tkf";
    return std::string();
}

} // namespace tsylib::gui
