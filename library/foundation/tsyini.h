// INI profile files: named sections of key=value lines plus a shared "_common"
// section, loaded into a case-insensitive settings map, and the readers of
// boolean and byte-count settings.
#pragma once

#include "foundation/exception.h"
#include "foundation/tsystring.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

namespace tsylib {

class IniProfile : public std::map<TSYCIString, std::string> {
public:
    // Longest line accepted; longer lines are read whole up to this size, beyond it
    // the file is refused (a file without line feeds would otherwise be one line).
    static constexpr size_t maxLineLength = 1024 * 1024;

    // Adds the "_common" section's settings (silently skipped when missing), then the
    // section of profileName: the first one named exactly so, else the first whose
    // name begins with it. A byte-order mark at the file's start is passed over.
    // Throws EFOpenError when the file cannot be opened and EProfileError when the
    // profile has no section.
    void load(const std::string& fileName, const std::string& profileName);

    // What load does after opening: `in` must be seekable; fileName only names
    // the source in messages.
    void load(std::istream& in, const std::string& fileName, const std::string& profileName);

    // Adds the settings of that one section alone (no "_common"). Throws as load.
    void loadSection(const std::string& fileName, const std::string& section);

    // A byte count with an optional K, KB, M or MB suffix. Throws EProfileParameterError
    // when the value does not start with a number or does not fit 32 bits.
    static int32_t parseNumber(const std::string& name, const std::string& value);

private:
    bool readSection(std::istream& in, const std::string& fileName, const std::string& profileName);
};

// True for TRUE, T, ON, ENABLE, YES, Y and false for FALSE, F, OFF, DISABLE, NO, N
// in any letter case; anything else throws EProfileParameterError naming the key.
bool parseBool(const std::string& name, const std::string& value);

} // namespace tsylib
