// The front end's settings store: named values kept for the user between runs,
// in place of the registry of the system this front end follows.
//
// A setting is named by a path of folder names and a value name separated by
// backslashes ("Settings\PlaySound"); the part before the last backslash is its
// key, and a path without one names a value of the top key. Names compare
// without regard to letter case. Values are texts; a boolean is stored as 1 or
// 0, and reads as true for any other whole number but 0 and for the words that
// parseBool takes as true. Reads never fail: a missing value, or one that does
// not parse, reads as an empty text or false. A write that cannot be done
// throws, so a setting is never dropped silently.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/tsystring.h"

namespace tsylib::gui {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The text under the path; false when there is none.
    virtual bool readValue(const std::string& path, std::string& value) const = 0;
    // Whether the key of the path (not the value) exists: any value stored under
    // it or under a key below it makes it exist.
    virtual bool keyExists(const std::string& path) const = 0;
    // Stores the text under the path, creating its key; throws when it cannot.
    virtual void writeValue(const std::string& path, const std::string& text) = 0;
    // Stores each text under its path, in order, as writeValue does; a store
    // that can writes them all at once.
    virtual void writeValues(const std::vector<std::pair<std::string, std::string>>& values) {
        for (const auto& [path, text] : values)
            writeValue(path, text);
    }

    std::string readSetting(const std::string& path) const;
    bool readSettingBool(const std::string& path) const;
    bool settingExists(const std::string& path) const { return keyExists(path); }
    void writeSetting(const std::string& path, const std::string& text) { writeValue(path, text); }
    void writeSettingBool(const std::string& path, bool value) { writeValue(path, value ? "1" : "0"); }
};

// The values of a store in memory, and their text form: an INI-style file of
// one "[key]" section per key ("[Defaults\Main]"), the top key's values before
// the first section, and "name=value" lines in which a backslash, a carriage
// return and a line feed of the value are written as \\, \r and \n.
class SettingsValues {
public:
    // Reads the text form; lines it cannot place are passed over.
    static SettingsValues parse(std::string_view text);
    std::string format() const;

    bool read(const std::string& path, std::string& value) const;
    bool keyExists(const std::string& path) const;
    // Throws Exception for a path that the text form cannot hold (a line break,
    // a '=' in the value name, a bracket in the key, blanks around a name).
    void write(const std::string& path, const std::string& text);

private:
    // Key (without its final backslash; empty for the top key) to its values.
    std::map<TSYCIString, std::map<TSYCIString, std::string>> keys_;
};

// A store held in memory alone.
class MemorySettingsStore : public SettingsStore {
public:
    bool readValue(const std::string& path, std::string& value) const override { return values.read(path, value); }
    bool keyExists(const std::string& path) const override { return values.keyExists(path); }
    void writeValue(const std::string& path, const std::string& text) override { values.write(path, text); }

    SettingsValues values;
};

} // namespace tsylib::gui
