/*
 * Reads and builds the texts behind desktop file associations: the list of default applications,
 * desktop entries and a MIME type package. The functions work on strings alone, so loading and
 * saving are the caller's part. Both key-file readers split the text into lines that keep their
 * ends, which lets an edit copy untouched lines through byte for byte. A command is quoted as an
 * argument first and escaped as a value second; reading undoes this in reverse, with entryValue
 * before execArguments.
 */
#include "gui/platform/desktopfiles.h"

#include <cctype>

#include "foundation/exception.h"

namespace tsylib::gui::desktopfiles {

namespace {

constexpr std::string_view defaultGroup = "Default Applications";

// One line of a key file, its line end included.
struct Line {
    // Both views point into the text that was split, which must outlive them.
    std::string_view text; // with its line feed, if it has one
    std::string_view body; // without line feed and carriage return
};

std::vector<Line> splitLines(std::string_view text) {
    std::vector<Line> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        // The line feed belongs to its line, so text ending in one yields no extra empty line, and
        // joining all the pieces gives the input back.
        const size_t length = end == std::string_view::npos ? text.size() : end + 1;
        Line line{text.substr(0, length), text.substr(0, end == std::string_view::npos ? text.size() : end)};
        if (!line.body.empty() && line.body.back() == '\r')
            line.body.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(length);
    }
    return lines;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The group a header line opens; false for any other line.
bool groupHeader(std::string_view body, std::string_view& group) {
    // The bracket must be the first character: a header with a blank before it is not recognised.
    if (body.empty() || body.front() != '[')
        return false;
    const size_t close = body.find(']');
    // Without a ']' the rest of the line is the name; anything after a ']' is ignored.
    group = body.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    return true;
}

// Key and value of an entry line; false for comments and lines without '='.
bool keyValue(std::string_view body, std::string_view& key, std::string_view& value) {
    const std::string_view text = trimmed(body);
    if (text.empty() || text.front() == '#')
        return false;
    // The first '=' divides the line, so "a = b=c" has the key "a" and the value "b=c".
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return false;
    key = trimmed(text.substr(0, equals));
    value = trimmed(text.substr(equals + 1));
    return true;
}

// Calls `visit` with each line and whether it is an entry of the MIME type in
// [Default Applications].
template <typename Visit>
void walkDefaults(std::string_view mimeApps, std::string_view mimeType, Visit visit) {
    // The visitor gets every line once, in file order. Its third argument marks header lines, for
    // which the second is false.
    bool inDefaults = false;
    for (const Line& line : splitLines(mimeApps)) {
        std::string_view group, key, value;
        if (groupHeader(line.body, group)) {
            inDefaults = group == defaultGroup;
            visit(line, false, true);
            continue;
        }
        const bool ours = inDefaults && keyValue(line.body, key, value) && key == mimeType;
        visit(line, ours, false);
    }
}

std::string unescapeValue(std::string_view value) {
    std::string text;
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash that ends the value has nothing to escape and stays.
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        switch (value[++i]) {
        case 's':
            text += ' ';
            break;
        case 'n':
            text += '\n';
            break;
        case 't':
            text += '\t';
            break;
        case 'r':
            text += '\r';
            break;
        case '\\':
            text += '\\';
            break;
        // An unknown escape keeps its backslash, so "\;" comes through unchanged.
        default:
            text += '\\';
            text += value[i];
            break;
        }
    }
    return text;
}

// An argument with "%%" made '%' and the field codes taken out; false when
// it was a field code alone.
bool expandFieldCodes(std::string& argument) {
    std::string text;
    bool hadCode = false;
    for (size_t i = 0; i < argument.size(); ++i) {
        // A '%' at the very end has no code letter and stays as text.
        if (argument[i] != '%' || i + 1 == argument.size()) {
            text += argument[i];
        } else if (argument[i + 1] == '%') {
            text += '%';
            ++i;
        } else {
            hadCode = true;
            ++i;
        }
    }
    argument = std::move(text);
    // "%f" alone is dropped and "--file=%f" becomes "--file=", while an argument that was empty
    // from the start, written as "", is kept.
    return !(hadCode && argument.empty());
}

std::string xmlText(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

std::string defaultApplication(std::string_view mimeApps, std::string_view mimeType) {
    std::string found;
    // Kept apart from the text found, so that a first entry with an empty value still wins over a
    // later one.
    bool seen = false;
    walkDefaults(mimeApps, mimeType, [&](const Line& line, bool ours, bool) {
        std::string_view key, value;
        if (ours && !seen && keyValue(line.body, key, value)) {
            found = std::string(value);
            seen = true;
        }
    });
    return found;
}

// Tries three places in turn: over an existing entry, directly below the first [Default
// Applications] header, or in a new group at the end.
std::string withDefaultApplication(std::string_view mimeApps, std::string_view mimeType,
                                   std::string_view desktopFile) {
    const std::string entry = std::string(mimeType) + "=" + std::string(desktopFile) + "\n";
    std::string text;
    bool written = false;
    bool inDefaults = false;
    size_t afterHeader = std::string::npos;
    walkDefaults(mimeApps, mimeType, [&](const Line& line, bool ours, bool header) {
        if (header) {
            std::string_view group;
            groupHeader(line.body, group);
            inDefaults = group == defaultGroup;
            text += line.text;
            if (inDefaults && afterHeader == std::string::npos) {
                // A header that ends the text without a line feed gets one, or the inserted entry
                // would join the header's line.
                if (text.back() != '\n')
                    text += '\n';
                afterHeader = text.size();
            }
            return;
        }
        if (!ours) {
            text += line.text;
            return;
        }
        // The first entry of the type is replaced where it stands; later duplicates are dropped,
        // leaving a single one.
        if (!written)
            text += entry;
        written = true;
    });
    if (written)
        return text;
    if (afterHeader != std::string::npos)
        return text.insert(afterHeader, entry);
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    return text + "[" + std::string(defaultGroup) + "]\n" + entry;
}

// Removes all entries of the type in the default group, duplicates included. The group's header
// stays, even with nothing left below it.
std::string withoutDefaultApplication(std::string_view mimeApps, std::string_view mimeType) {
    std::string text;
    walkDefaults(mimeApps, mimeType, [&](const Line& line, bool ours, bool) {
        if (!ours)
            text += line.text;
    });
    return text;
}

// Returns the first match, also from a group that is opened again further down. A missing key and
// an empty value both give the empty string.
std::string entryValue(std::string_view entry, std::string_view group, std::string_view key) {
    bool inGroup = false;
    for (const Line& line : splitLines(entry)) {
        std::string_view name, lineKey, value;
        if (groupHeader(line.body, name)) {
            inGroup = name == group;
            continue;
        }
        if (inGroup && keyValue(line.body, lineKey, value) && lineKey == key)
            return unescapeValue(value);
    }
    return std::string();
}

std::vector<std::string> execArguments(std::string_view exec) {
    std::vector<std::string> arguments;
    size_t i = 0;
    while (i < exec.size()) {
        if (exec[i] == ' ' || exec[i] == '\t') {
            ++i;
            continue;
        }
        std::string argument;
        if (exec[i] == '"') {
            for (++i; i < exec.size() && exec[i] != '"'; ++i) {
                // Inside quotes a backslash makes the next character literal, so \" does not end
                // the argument.
                if (exec[i] == '\\' && i + 1 < exec.size())
                    ++i;
                argument += exec[i];
            }
            // Ends the argument even when text follows at once: "a"b gives two arguments. After an
            // unterminated quote this steps past the end, which the outer loop's test allows.
            ++i; // the closing quote
        } else {
            // Outside quotes, backslashes and later quote characters are plain text.
            for (; i < exec.size() && exec[i] != ' ' && exec[i] != '\t'; ++i)
                argument += exec[i];
        }
        // Codes are expanded after splitting, so an argument is judged whole.
        if (expandFieldCodes(argument))
            arguments.push_back(std::move(argument));
    }
    return arguments;
}

std::string execArgument(std::string_view argument) {
    // An empty argument needs the quotes, or it would vanish when the line is split again.
    const bool quote =
        argument.empty() || argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string_view::npos;
    std::string text;
    if (quote)
        text += '"';
    for (const char c : argument) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
            text += '\\';
        text += c;
        // Doubled with or without quotes, since expandFieldCodes runs on both kinds: /opt/a b/50%
        // becomes "/opt/a b/50%%".
        if (c == '%')
            text += '%';
    }
    if (quote)
        text += '"';
    return text;
}

std::string escapeValue(std::string_view value) {
    std::string text;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\')
            text += "\\\\";
        else if (c == '\n')
            text += "\\n";
        else if (c == '\t')
            text += "\\t";
        else if (c == '\r')
            text += "\\r";
        else if (c == ' ' && i == 0)
            text += "\\s";
        else
            text += c;
    }
    return text;
}

std::string frontEndEntry(const std::string& program, std::string_view mimeType) {
    // The cast matters: iscntrl is undefined for negative values, which bytes of non-ASCII paths
    // can be where char is signed.
    for (const char c : program)
        if (std::iscntrl(static_cast<unsigned char>(c)))
            throw Exception("A program whose path holds a control character cannot be associated: " + program);
    // For a$b the quoting gives "a\$b" and the escaping "a\\$b". The field code %f is appended
    // afterwards, as execArgument would double its '%' into plain text.
    const std::string exec = escapeValue(execArgument(program));
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=Tessaly Tools\n"
           "Comment=Shows and runs the command files of Tessaly Tools\n"
           "Exec=" +
           exec + " -e %f\n" +
           "MimeType=" + std::string(mimeType) + ";\n" +
           "NoDisplay=true\n"
           "Terminal=false\n"
           "Actions=Execute;\n"
           "\n"
           "[Desktop Action Execute]\n"
           "Name=Execute\n"
           "Exec=" +
           exec + " %f\n";
}

// The caller supplies the type and its description, both escaped for XML; the file pattern and the
// parent type are fixed here.
std::string commandFilePackage(std::string_view mimeType, std::string_view description) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"" +
           xmlText(mimeType) +
           "\">\n"
           "    <comment>" +
           xmlText(description) +
           "</comment>\n"
           "    <sub-class-of type=\"text/plain\"/>\n"
           "    <generic-icon name=\"text-x-script\"/>\n"
           "    <glob pattern=\"*.tkf\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

} // namespace tsylib::gui::desktopfiles
