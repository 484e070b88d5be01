#include "gui/core/commandline.h"

#include <algorithm>

#include "foundation/filepattern.h"

namespace tsylib::gui {

bool FrontEndArguments::hasOption(const std::string& option) const {
    return std::find(optionWords.begin(), optionWords.end(), option) != optionWords.end();
}

FrontEndArguments sortArguments(const std::vector<std::string>& arguments) {
    FrontEndArguments sorted;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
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

} // namespace tsylib::gui
