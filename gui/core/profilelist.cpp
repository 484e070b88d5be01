#include "gui/core/profilelist.h"

#include <istream>

#include "foundation/exception.h"
#include "foundation/inputfile.h"
#include "foundation/ostools.h"

namespace tsylib::gui {

namespace {

struct Line {
    std::string text;
    bool lastWithoutEnd = false; // the file ended before a line feed
};

// The next line without its line end (a CR before the LF is dropped), at most
// maxLineLength characters of it; false at the end of the file.
bool readLine(std::istream& in, Line& line) {
    std::streambuf* buffer = in.rdbuf();
    line.text.clear();
    line.lastWithoutEnd = false;
    bool any = false;
    for (;;) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            line.lastWithoutEnd = true;
            break;
        }
        any = true;
        if (c == '\n')
            break;
        if (line.text.size() < IniProfileList::maxLineLength)
            line.text.push_back(static_cast<char>(c));
    }
    if (!line.text.empty() && line.text.back() == '\r')
        line.text.pop_back();
    return any;
}

std::string stripBlanks(const std::string& text) { return TSYString(text).strip(' '); }

bool isDescriptionKey(const std::string& key) { return TSYString(key).toUpper() == "DESCRIPTION"; }

} // namespace

void IniProfileList::read(const std::string& path) {
    clear();
    InputFile in;
    if (!in.open(path))
        throw EProfileError("Could not open initialization file " + path, 2100);
    read(in);
}

void IniProfileList::read(std::istream& in) {
    clear();
    Line line;
    bool have = readLine(in, line);
    while (have) {
        std::string section = stripBlanks(line.text);
        if (section.empty() || section[0] != '[') {
            have = readLine(in, line);
            continue;
        }
        // One section after another, each ended by the next line beginning with '['.
        while (have) {
            if (section.back() != ']' || section.size() < 2)
                throw EProfileError("incorrect format for profile line in ini file", 2100);
            const std::string name = section.substr(1, section.size() - 2);
            if (line.lastWithoutEnd)
                return; // a section line that ends the file has no body to read
            std::string description;
            while ((have = readLine(in, line)) && (line.text.empty() || line.text[0] != '[')) {
                const auto equals = line.text.find('=');
                if (equals != std::string::npos && isDescriptionKey(line.text.substr(0, equals)))
                    description = stripBlanks(line.text.substr(equals + 1));
            }
            (*this)[name] = description;
            if (have)
                section = stripBlanks(line.text);
        }
    }
}

} // namespace tsylib::gui
