/*
 * Sorts the raw argument vector into option words and argument words, then reads the argument
 * words either as one command file to run or as paths to convert. The functions keep no state:
 * sortArguments comes first, and its argument words can go to commandFileToRun and, one by one, to
 * commandLinePath. Only commandLinePath consults the disk, and only for a path with a ".." part.
 */
#include "gui/core/commandline.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "foundation/filepattern.h"

namespace tsylib::gui {

bool FrontEndArguments::hasOption(const std::string& option) const {
    return std::find(optionWords.begin(), optionWords.end(), option) != optionWords.end();
}

FrontEndArguments sortArguments(const std::vector<std::string>& arguments) {
    FrontEndArguments sorted;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        // "-m" is an option word, while "-", "-mm" and an empty word become argument words.
        if (word.size() == 2 && word[0] == '-')
            sorted.optionWords.push_back(word);
        else
            sorted.argumentWords.push_back(word);
    }
    return sorted;
}

std::string commandFileToRun(const std::vector<std::string>& argumentWords) {
    if (argumentWords.size() == 1 && matchFilePatterns(argumentWords[0], "*.tkf", ","))
        return argumentWords[0];
    return std::string();
}

std::string commandLinePath(const std::string& word, const std::string& startFolder) {
    namespace fs = std::filesystem;
    if (word.empty())
        return word;
    fs::path path(word);
    if (path.is_relative())
        path = fs::path(startFolder) / path;
    // Up to its last "..", the path is what the system makes of it.
    const std::vector<fs::path> parts(path.begin(), path.end());
    size_t rest = 0;
    // For "/a/b/../c" the last ".." has index 3, so rest becomes 4: the first four parts are
    // resolved on disk and "c" is appended as given.
    for (size_t i = 0; i < parts.size(); ++i)
        if (parts[i] == "..")
            rest = i + 1;
    fs::path result;
    if (rest > 0) {
        fs::path prefix;
        for (size_t i = 0; i < rest; ++i)
            prefix /= parts[i];
        std::error_code error;
        // canonical needs an existing path; with the error code it reports failure by an empty
        // result instead of throwing, and the loop below then rebuilds the path from its first
        // part, ".." included.
        result = fs::canonical(prefix, error);
        if (error)
            rest = 0; // nothing there: the words as given
    }
    for (size_t i = rest; i < parts.size(); ++i)
        if (!parts[i].empty() && parts[i] != ".")
            result /= parts[i];
    return result.string();
}

} // namespace tsylib::gui
