#include "foundation/tsyini.h"

#include "foundation/inputfile.h"
#include "foundation/ostools.h"

#include "foundation/numbers.h"
#include "foundation/utf8.h"

#include <cfloat>
#include <istream>
#include <streambuf>
#include <utility>
#include <vector>

namespace tsylib {

namespace {

// Reads a profile file the way a text-mode read sees it: CR bytes vanish, a Ctrl-Z
// ends the file, lines end at LF.
class LineReader {
public:
    LineReader(std::istream& in, const std::string& fileName) : buf_(in.rdbuf()), fileName_(fileName) {}

    // Reads the next line into `line`; true when this read reached the end of the file.
    bool read(std::string& line) {
        const bool atEnd = readRaw(line);
        // Windows editors begin a UTF-8 file with a byte-order mark.
        if (first_)
            line.erase(0, line.size() - utf8::withoutByteOrderMark(line).size());
        first_ = false;
        return atEnd;
    }

private:
    std::streambuf* buf_;
    const std::string& fileName_;
    bool ended_ = false;
    bool first_ = true;

    bool readRaw(std::string& line) {
        line.clear();
        if (ended_ || buf_ == nullptr)
            return ended_ = true;
        for (;;) {
            const int c = buf_->sbumpc();
            if (c == std::char_traits<char>::eof() || c == 26)
                return ended_ = true;
            if (c == '\r')
                continue;
            if (c == '\n')
                return false;
            if (line.size() >= IniProfile::maxLineLength)
                throw EProfileError("Line too long in initialization file " + fileName_);
            line.push_back(static_cast<char>(c));
        }
    }
};

bool isComment(const std::string& line) {
    return !line.empty() && (line[0] == ';' || line[0] == '#');
}

bool isHeader(const std::string& line) {
    return !line.empty() && line[0] == '[';
}

enum class HeaderMatch { none, prefix, exact };

// How a header line names the profile: letter for letter, the name ending
// at ']' (or the line's end), or only at its start.
HeaderMatch headerMatch(const std::string& header, const std::string& profileName) {
    const size_t n = profileName.size();
    if (header.size() <= n || header.compare(1, n, profileName) != 0)
        return HeaderMatch::none;
    return header.size() == n + 1 || header[n + 1] == ']' ? HeaderMatch::exact : HeaderMatch::prefix;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

bool IniProfile::readSection(std::istream& in, const std::string& fileName, const std::string& profileName) {
    // A section named exactly as asked wins wherever it stands; otherwise the
    // first one whose name begins with it (the profile "def" takes [default]).
    // The settings of that first candidate are kept aside until the file has
    // no exact match.
    LineReader reader(in, fileName);
    std::string line;
    std::vector<std::pair<std::string, std::string>> prefixSettings;
    bool prefixFound = false;
    bool inPrefix = false; // reading the candidate's lines
    bool inExact = false;
    for (;;) {
        const bool atEnd = reader.read(line);
        if (isHeader(line)) {
            if (inExact)
                return true;
            inPrefix = false;
            if (atEnd)
                break; // a header on a last line without LF is not taken
            switch (headerMatch(line, profileName)) {
            case HeaderMatch::exact:
                inExact = true;
                break;
            case HeaderMatch::prefix:
                inPrefix = !prefixFound;
                prefixFound = true;
                break;
            case HeaderMatch::none:
                break;
            }
            continue;
        }
        if ((inExact || inPrefix) && !isComment(line)) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos) {
                if (inExact)
                    insert_or_assign(TSYCIString(line.substr(0, eq)), line.substr(eq + 1));
                else
                    prefixSettings.emplace_back(line.substr(0, eq), line.substr(eq + 1));
            }
        }
        if (atEnd)
            break;
    }
    if (inExact)
        return true;
    if (!prefixFound)
        return false;
    for (auto& [key, value] : prefixSettings)
        insert_or_assign(TSYCIString(key), std::move(value));
    return true;
}

void IniProfile::load(std::istream& in, const std::string& fileName, const std::string& profileName) {
    if (profileName != "_common") {
        std::streambuf* buf = in.rdbuf();
        const auto start = buf ? buf->pubseekoff(0, std::ios::cur, std::ios::in) : std::streampos(-1);
        try {
            readSection(in, fileName, "_common");
        } catch (const Exception&) {
            rethrowIfRunEnding();
            // A file without a usable _common section costs nothing here.
        }
        if (buf)
            buf->pubseekpos(start, std::ios::in);
    }
    if (!readSection(in, fileName, profileName))
        throw EProfileError("Could not find profile \"" + profileName + "\" in " + fileName + " file");
}

void IniProfile::load(const std::string& fileName, const std::string& profileName) {
    // Only a regular file: a folder fails its reads and a pipe may never end.
    InputFile in;
    if (!in.open(fileName))
        throw EFOpenError("Could not open initialization file " + fileName);
    load(in, fileName, profileName);
}

void IniProfile::loadSection(const std::string& fileName, const std::string& section) {
    InputFile in;
    if (!in.open(fileName))
        throw EFOpenError("Could not open initialization file " + fileName);
    if (!readSection(in, fileName, section))
        throw EProfileError("Could not find profile \"" + section + "\" in " + fileName + " file");
}

bool parseBool(const std::string& name, const std::string& value) {
    const std::string u = TSYString(value).toUpper();
    for (const char* t : {"TRUE", "T", "ON", "ENABLE", "YES", "Y"})
        if (u == t)
            return true;
    for (const char* f : {"FALSE", "F", "OFF", "DISABLE", "NO", "N"})
        if (u == f)
            return false;
    throw EProfileParameterError("Invalid value for '" + name + "', try 'True' or 'False'");
}

int32_t IniProfile::parseNumber(const std::string& name, const std::string& value) {
    const std::string s = TSYString(value).strip(' ');
    const size_t n = s.size();
    // Also the answer for numbers beyond 32 bits: they are refused, not wrapped.
    auto noNumber = [&] { return EProfileParameterError("No number specified for'" + name + "'"); };
    if (n == 0 || !(isDigit(s[0]) || s[0] == '.'))
        throw noNumber();

    size_t k = 1;
    while (k < n && isDigit(s[k]))
        ++k;

    // The decimal prefix: digits, optional point and digits, optional exponent.
    // Beyond the double range it is infinite and refused below; under it, zero.
    const double d = readDecimal(s);
    if (!(d <= FLT_MAX))
        throw noNumber();
    float x = static_cast<float>(d);

    if (k < n) {
        const std::string suffix = TSYString(s.substr(k)).toUpper();
        if (suffix == "K" || suffix == "KB") {
            x = x * 1024.0f;
        } else if (suffix == "M" || suffix == "MB") {
            x = x * 1024.0f;
            x = x * 1024.0f;
        }
    }
    if (!(x < 2147483648.0f))
        throw noNumber();
    return static_cast<int32_t>(x);
}

} // namespace tsylib
