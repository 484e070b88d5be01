#include "fonts/fontencoding.h"

#include "fonts/textlines.h"
#include "foundation/exception.h"
#include "foundation/numbers.h"
#include "foundation/tsystring.h"

#include <sstream>

namespace tsylib {

namespace {

const char* const encodingDelimiters = " ,\t\n\r";

void parseEncodingLine(VFontEncoding& enc, const std::string& line, const std::string& sourceName,
                       bool& headerSeen)
{
    TSYLineParse parsed(line, encodingDelimiters, false);
    const auto& tokens = parsed.tokens;
    if (!headerSeen) {
        if (tokens.size() != 2 || tokens[0] != "TSYEncoding")
            throw EFontError(sourceName + " is not a valid font encoding file");
        headerSeen = true;
    }
    if (tokens.empty())
        return;
    const std::string& keyword = tokens[0];
    if (keyword == "Name") {
        // The registry files an encoding under its own key; the name is only checked.
        if (tokens.size() < 2)
            throw EFontError("Missing Name value in font encoding file");
    } else if (keyword == "E") {
        if (tokens.size() < 3)
            throw EFontError("Missing encoding value");
        int32_t code = 0;
        if (!extractWhole(tokens[1], code) || code < 0 || tokens[2].empty())
            throw EFontError("Error reading data");
        enc.addEntry(code, tokens[2]);
    }
}

} // namespace

void VFontEncoding::addEntry(int32_t code, const std::string& glyphName)
{
    codeToGlyph[code] = glyphName;
    glyphToCode[glyphName] = code;
}

void VFontEncoding::parse(std::istream& in, const std::string& sourceName)
{
    bool headerSeen = false;
    std::string line;
    for (long lineNumber = 1;; ++lineNumber) {
        const bool more = fontdetail::readLine(in, line);
        if (line.empty() || line[0] != '#') {
            try {
                parseEncodingLine(*this, line, sourceName, headerSeen);
            } catch (const Exception& e) {
                rethrowIfRunEnding();
                throw Exception("Error in " + sourceName + ", line " + std::to_string(lineNumber) +
                                ": " + e.message);
            }
        }
        if (!more)
            break;
    }
}

VFontEncodingInternal::VFontEncodingInternal(const char* definitionText)
{
    std::istringstream in(definitionText ? std::string(definitionText) : std::string());
    parse(in, std::string());
}

} // namespace tsylib
