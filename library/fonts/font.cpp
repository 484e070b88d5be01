#include "fonts/font.h"

#include "fonts/textlines.h"
#include "foundation/exception.h"
#include "foundation/numbers.h"

#include <sstream>

namespace tsylib {

namespace {

const char* const commandDelimiters = ";\r\n";
const char* const tokenDelimiters = " ,\t\r\n";

// Second token of a command, read as an integer into `value`; a missing or
// unreadable number leaves the value as it was.
void readIntValue(const TSYLineParse& command, int32_t& value)
{
    if (command.tokens.size() >= 2)
        extractWhole(command.tokens[1], value);
}

} // namespace

VFont::AFMLineParse::AFMLineParse(const std::string& line)
{
    TSYLineParse commands(line, commandDelimiters, false);
    for (const std::string& command : commands.tokens)
        push_back(TSYLineParse(command, tokenDelimiters, false));
}

VFont::VFont(VFontBase* ownerBase, const char* afmText) : owner(ownerBase)
{
    std::istringstream in(afmText ? std::string(afmText) : std::string());
    parseAfm(in, std::string());
}

VFont::~VFont() = default;

const VFontMetric* VFont::getMetric(const std::string& glyphName) const
{
    auto it = glyphMetrics.find(glyphName);
    if (it == glyphMetrics.end())
        throw EFontError(glyphName + " not found in font " + fontName);
    return &it->second;
}

void VFont::parseAfm(std::istream& in, const std::string& sourceName)
{
    const std::string name = sourceName.empty() ? std::string("internal font") : sourceName;
    // Fonts without Ascender or Descender lines (the symbol fonts) fall back to
    // their bounding box, so text placed by the descender stays inside its band.
    bool haveAscender = false, haveDescender = false, haveBox = false;
    int32_t boxBottom = 0, boxTop = 0;

    std::string line;
    for (long lineNumber = 1;; ++lineNumber) {
        const bool more = fontdetail::readLine(in, line);
        const AFMLineParse commands(line);
        if (lineNumber == 1) {
            if (commands.empty() || commands[0].tokens.size() != 2 ||
                commands[0].tokens[0] != "StartFontMetrics")
                throw EFontError(name + " is not a valid AFM file");
        }
        if (!commands.empty() && !commands[0].tokens.empty()) {
            const auto& first = commands[0].tokens;
            const std::string& keyword = first[0];
            if (keyword == "FontName") {
                if (first.size() < 2)
                    throw EFontError("Missing FontName value");
                fontName = first[1];
            } else if (keyword == "EncodingScheme") {
                if (first.size() < 2)
                    throw EFontError("Missing EncodingScheme value");
            } else if (keyword == "Ascender") {
                if (first.size() < 2)
                    throw EFontError("Missing Ascender value");
                readIntValue(commands[0], ascender);
                haveAscender = true;
            } else if (keyword == "Descender") {
                if (first.size() < 2)
                    throw EFontError("Missing Descender value");
                readIntValue(commands[0], descender);
                haveDescender = true;
            } else if (keyword == "FontBBox") {
                int32_t bottom = 0, top = 0;
                if (first.size() >= 5 && extractWhole(first[2], bottom) &&
                    extractWhole(first[4], top)) {
                    boxBottom = bottom;
                    boxTop = top;
                    haveBox = true;
                }
            } else if (keyword == "C") {
                VFontMetric record;
                readIntValue(commands[0], record.code);
                for (std::size_t i = 1; i < commands.size(); ++i) {
                    const auto& tokens = commands[i].tokens;
                    if (tokens.size() < 2)
                        continue;
                    if (tokens[0] == "N")
                        record.glyphName = tokens[1];
                    else if (tokens[0] == "WX")
                        extractWhole(tokens[1], record.width);
                }
                glyphMetrics[record.glyphName] = record;
                if (record.code >= 0 && record.code <= 255)
                    metrics.entries[static_cast<std::size_t>(record.code)] = record;
                if (record.code >= 0)
                    encoding.addEntry(record.code, record.glyphName);
            }
        }
        if (!more)
            break;
    }
    if (haveBox) {
        if (!haveAscender)
            ascender = boxTop;
        if (!haveDescender)
            descender = boxBottom;
    }
}

} // namespace tsylib
