/*
 * Implements the typed reads that every store shares and the table of values with its text form.
 * splitPath divides each path into key and value name, which read, write and keyExists look up in
 * a map of maps. parse and format convert between that table and text, and escaped and unescaped
 * mirror each other so that values with line breaks survive the trip. write refuses names that
 * parse would read back differently, so a change to the syntax must be made in both.
 */
#include "gui/core/settingsstore.h"

#include "foundation/exception.h"
#include "foundation/tsyini.h"

namespace tsylib::gui {

std::string SettingsStore::readSetting(const std::string& path) const {
    std::string value;
    return readValue(path, value) ? value : std::string();
}

bool SettingsStore::readSettingBool(const std::string& path) const {
    std::string value;
    if (!readValue(path, value))
        return false;
    const std::string word = TSYString(value).strip(' ');
    const size_t digits = word.empty() || (word[0] != '+' && word[0] != '-') ? 0 : 1;
    // Numbers are judged by their digits and not converted, so a long one cannot overflow: "007"
    // is true, "-00" is false. A sign alone has no digits and goes on to parseBool.
    if (word.size() > digits && word.find_first_not_of("0123456789", digits) == std::string::npos)
        return word.find_first_not_of('0', digits) != std::string::npos; // any whole number but 0
    try {
        return parseBool(path, word);
    } catch (const Exception&) {
        return false;
    }
}

namespace {

struct SettingPath {
    std::string key;  // without the final backslash; empty for the top key
    std::string name; // the value's name
};

// Splits at the last backslash: "Defaults\Main\Zoom" gives the key "Defaults\Main" and the name
// "Zoom". A path that ends in a backslash has an empty name, which lets keyExists be asked about
// the key itself.
SettingPath splitPath(const std::string& path) {
    const auto split = path.rfind('\\');
    if (split == std::string::npos)
        return {std::string(), path};
    return {path.substr(0, split), path.substr(split + 1)};
}

constexpr const char* blanks = " \t";

// The result points into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return std::string_view();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool hasOuterBlanks(const std::string& text) { return trimmed(text).size() != text.size(); }

std::string escaped(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        // The backslash must be doubled as well, or the value "C:\new" would come back with a line
        // feed in place of "\n".
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::string unescaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            // Both characters of a pair are consumed together, so a doubled backslash before an n
            // gives a backslash and an n, not a line feed. An unknown pair or a final single
            // backslash is kept as it stands.
            if (next == '\\' || next == 'n' || next == 'r') {
                out += next == 'n' ? '\n' : next == 'r' ? '\r' : '\\';
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

} // namespace

SettingsValues SettingsValues::parse(std::string_view text) {
    SettingsValues values;
    // Points into the map of the current section; inserting further keys into a std::map does not
    // move it.
    std::map<TSYCIString, std::string>* section = nullptr;
    bool inTop = true;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        const std::string_view content = trimmed(line);
        if (content.empty() || content[0] == ';' || content[0] == '#')
            continue;
        if (content[0] == '[') {
            inTop = false;
            section = nullptr;
            if (content.size() >= 2 && content.back() == ']')
                section = &values.keys_[std::string(trimmed(content.substr(1, content.size() - 2)))];
            continue; // a section line without its bracket: its values are passed over
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        // The top key is made only when a value before the first section needs it.
        if (inTop && !section)
            section = &values.keys_[std::string()];
        // Only the name is trimmed; the value is everything after the first '=', blanks included,
        // so "a = b=c" stores " b=c" under "a".
        if (section)
            (*section)[std::string(trimmed(line.substr(0, equals)))] = unescaped(line.substr(equals + 1));
    }
    return values;
}

std::string SettingsValues::format() const {
    std::string text = "; Settings of wtessaly, the Tessaly Tools front end.\n";
    auto writeValues = [&text](const std::map<TSYCIString, std::string>& names) {
        for (const auto& [name, value] : names)
            text += name + "=" + escaped(value) + "\n";
    };
    // The top key has no section line, so its values must come first; after a section they would
    // be read back as part of it.
    const auto top = keys_.find(TSYCIString());
    if (top != keys_.end())
        writeValues(top->second);
    for (const auto& [key, names] : keys_) {
        if (key.empty())
            continue;
        text += "\n[" + key + "]\n";
        writeValues(names);
    }
    return text;
}

// Looks up with find, so a read creates no key, and leaves the value untouched when it returns
// false.
bool SettingsValues::read(const std::string& path, std::string& value) const {
    const SettingPath p = splitPath(path);
    const auto key = keys_.find(p.key);
    if (key == keys_.end())
        return false;
    const auto found = key->second.find(p.name);
    if (found == key->second.end())
        return false;
    value = found->second;
    return true;
}

bool SettingsValues::keyExists(const std::string& path) const {
    const std::string key = splitPath(path).key;
    // Every other key lies below the top key, so one key of any name is enough.
    if (key.empty())
        return !keys_.empty();
    if (keys_.count(key))
        return true;
    // A key below it makes it exist too.
    const std::string below = TSYString(key + "\\").toUpper();
    // Keys with a common beginning stand together in the map, so if one starts with the prefix,
    // the first key not before it does. With only "Settings\Main" stored, "Settings" exists but
    // "Set" does not, thanks to the added backslash.
    const auto next = keys_.lower_bound(key + "\\");
    return next != keys_.end() && TSYString(next->first).toUpper().compare(0, below.size(), below) == 0;
}

void SettingsValues::write(const std::string& path, const std::string& text) {
    const SettingPath p = splitPath(path);
    // Each test guards a way parse would misread the line: the name "a=b" with the value 1 would
    // come back as "a" with "b=1", and a leading ';' would make it a comment. The value needs no
    // test because format escapes it. Testing comes before the table is touched, so a refused
    // write changes nothing.
    const bool fits = path.find_first_of("\r\n") == std::string::npos && p.name.find('=') == std::string::npos &&
                      p.key.find_first_of("[]") == std::string::npos && !hasOuterBlanks(p.key) &&
                      !hasOuterBlanks(p.name) &&
                      (p.name.empty() || (p.name[0] != ';' && p.name[0] != '#' && p.name[0] != '['));
    if (!fits)
        throw Exception("Invalid setting name " + path);
    keys_[p.key][p.name] = text;
}

} // namespace tsylib::gui
