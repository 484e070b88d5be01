// Converter profile files as the front end lists them, and the key/value
// entries of its configuration file with the converter choice and file filters
// they give, on arbitrary bytes: every outcome is a value or a library exception.
#include "gui/core/converterchoice.h"
#include "gui/core/filedialogs.h"
#include "gui/core/frontendconfig.h"
#include "gui/core/keyvaluelist.h"
#include "gui/core/profilelist.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

using namespace tsylib;
using namespace tsylib::gui;

namespace {

// Entries written by formatKeyValueList read back unchanged (keys are written
// bare, so a key holding a quote character or a comma is left out of the test).
void roundTrip(const KeyValueMap& map) {
    for (const auto& entry : map)
        if (entry.first.find_first_of("\"',") != std::string::npos)
            return;
    KeyValueMap back;
    parseKeyValueList(back, formatKeyValueList(map, ","), ",");
    if (back != map)
        std::abort();
}

void readEntry(const std::string& text) {
    try {
        KeyValueMap map;
        parseKeyValueList(map, text, ",");
        roundTrip(map);
        const std::string files = ConverterEntry::parse(text).files;
        inputPatterns(files);
        for (const std::string& filter : dialogNameFilters(files))
            if (filter.empty() || filter.back() != ')')
                std::abort();
    } catch (const EStringError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    IniProfileList list;
    std::istringstream in(text);
    try {
        list.read(in);
    } catch (const EProfileError&) {
    }
    for (const auto& [name, description] : list) {
        if (name.size() > IniProfileList::maxLineLength || description.size() > IniProfileList::maxLineLength)
            std::abort(); // nothing longer than a line is kept
        readEntry(description);
    }

    std::istringstream lines(text);
    std::string line;
    for (int count = 0; count < 64 && std::getline(lines, line); ++count)
        readEntry(line);

    // The text as a configuration file: the converter for a file is one it lists.
    try {
        FrontEndConfig config;
        std::istringstream ini(text);
        config.converterEntries.load(ini, "wtessaly.ini", "converter");
        buildConverterList(config, "");
        const std::string chosen = converterForFile(config, "/home/ann/notes.txt");
        if (!chosen.empty() && !config.converterEntries.count(chosen))
            std::abort();
    } catch (const Exception&) {
    }

    KeyValueMap values;
    values["A"] = text;
    values["B"] = text.substr(0, size / 2);
    roundTrip(values);
    return 0;
}
