// Profile files and the line tokenizer on arbitrary bytes: every outcome is a
// value or a library exception.
#include "foundation/colors.h"
#include "foundation/tsyini.h"
#include "foundation/tsystring.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

using namespace tsylib;

namespace {

void tokenize(const std::string& line, const std::string& delimiters, bool keepEmpty) {
    try {
        TSYLineParse lp(line, delimiters, keepEmpty);
        size_t total = 0;
        for (const auto& t : lp.tokens)
            total += t.size();
        if (total > line.size())
            std::abort(); // tokens are made from the line's own bytes
    } catch (const EStringError&) {
    }
}

void readValues(const IniProfile& p) {
    for (const auto& [key, value] : p) {
        try {
            parseBool(key, value);
        } catch (const EProfileParameterError&) {
        }
        try {
            if (IniProfile::parseNumber(key, value) < 0)
                std::abort(); // a byte count is never negative
        } catch (const EProfileParameterError&) {
        }
        try {
            lookupColor(value);
        } catch (const Exception&) {
        }
        tokenize(value, TSYLineParse::defaultDelimiters, false);
        tokenize(value, "|", true);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    initColorNames();
    const std::string text(reinterpret_cast<const char*>(data), size);

    for (const char* profile : {"default", "_common", "d"}) {
        IniProfile p;
        std::istringstream in(text);
        try {
            p.load(in, "fuzz.ini", profile);
        } catch (const EProfileError&) {
        }
        readValues(p);
    }

    for (const char* delimiters : {TSYLineParse::defaultDelimiters, "|", "", ";\r\n", "\"'"}) {
        tokenize(text, delimiters, false);
        tokenize(text, delimiters, true);
    }
    return 0;
}
