// The profiles of a converter's INI profile file with their descriptions, as
// the front end offers them for choice. The converters themselves read these
// files with IniProfile::load; this reader looks only at section lines and the
// key "description", by rules of its own: a section line may have blanks
// around it but must end with ']', a description is trimmed of blanks, and a
// later section of the same name replaces an earlier one.
#pragma once

#include <string>

#include "gui/core/keyvaluelist.h"

namespace tsylib::gui {

// Profile name to description; names compare without regard to letter case,
// and an entry keeps the spelling of the first section that made it.
class IniProfileList : public KeyValueMap {
public:
    // Characters of a line that count; the rest of a longer line is passed over.
    static constexpr size_t maxLineLength = 1023;

    // Empties the list and fills it from the file. Every section is listed,
    // "_common" and other names beginning with '_' included. Throws
    // EProfileError (2100) "Could not open initialization file " and the path
    // when the file cannot be opened, and "incorrect format for profile line
    // in ini file" for a section line without its closing bracket; the
    // profiles before that line stay listed.
    void read(const std::string& path);
    // What read does after opening the file.
    void read(std::istream& in);
};

} // namespace tsylib::gui
