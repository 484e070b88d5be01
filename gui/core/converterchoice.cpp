/*
 * Chooses a converter for a path by testing it against the patterns in each configuration entry,
 * and finds the profile file that an entry refers to. Both lookups parse the entry's text as a
 * comma-separated list of keys and values. Nothing is cached, so each call works from the
 * configuration or text it is handed.
 */
#include "gui/core/converterchoice.h"

#include <algorithm>

#include "foundation/filepattern.h"
#include "foundation/ostools.h"

namespace tsylib::gui {

std::string inputPatterns(const std::string& files) {
    // Blanks go before the quotes, so blanks inside the quotes stay. A lone quote is removed by
    // the first test, and the second then finds an empty value.
    std::string value = TSYString(files).strip(' ');
    if (!value.empty() && value.front() == '"')
        value.erase(0, 1);
    if (!value.empty() && value.back() == '"')
        value.pop_back();
    const auto bar = value.find('|');
    return bar == std::string::npos ? value : value.substr(bar + 1);
}

std::string converterForFile(const FrontEndConfig& config, const std::string& path) {
    std::string best;
    int32_t bestPriority = -1;
    for (const auto& [name, text] : config.converterEntries) {
        KeyValueMap items;
        parseKeyValueList(items, text, ",");
        if (!matchFilePatterns(path, inputPatterns(valueOf(items, "files")), ";"))
            continue;
        // Only a converter that the box lists can be chosen.
        const auto& names = config.converterNames;
        if (std::find(names.begin(), names.end(), std::string(name)) == names.end())
            continue;
        const auto priority = config.converterPriorities.find(name);
        const int32_t value = priority == config.converterPriorities.end() ? 0 : priority->second;
        // Starting from -1 with a strict comparison lets an entry without a priority win with 0,
        // keeps negative ones out and leaves the earlier of two equals in place.
        if (value > bestPriority) {
            best = name;
            bestPriority = value;
        }
    }
    return best;
}

std::string converterProfileFile(const std::string& entryText, const std::string& programFolder) {
    KeyValueMap items;
    parseKeyValueList(items, entryText, ",");
    const std::string ini = valueOf(items, "ini");
    return ini.empty() ? std::string() : findProfile(ini, programFolder);
}

} // namespace tsylib::gui
