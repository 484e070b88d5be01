// Converter profile files as the front end lists them, and the key/value
// entries of its configuration file, on arbitrary bytes: every outcome is a
// value or a library exception.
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
        ConverterEntry::parse(text);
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

    KeyValueMap values;
    values["A"] = text;
    values["B"] = text.substr(0, size / 2);
    roundTrip(values);
    return 0;
}
