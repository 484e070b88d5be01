/*
 * Turns profile text into checked settings values for the generator programs. Defaults go into the
 * profile map first and the profile file is loaded over them; the readers then take one key at a
 * time, convert its text and throw when the value lies outside its limits. The map is what links
 * these steps, so a key has to be filled in before its reader runs.
 */
#include "common/generatorsettings.h"

#include "foundation/exception.h"
#include "foundation/numbers.h"
#include "foundation/ostools.h"
#include "foundation/tsystring.h"

#include <cmath>
#include <limits>

namespace tsylib {

uint8_t generatorPaperCode(const std::string& name)
{
    static const struct {
        const char* name;
        uint8_t code;
    } papers[] = {
        {"LETTER", 1}, {"LEGAL", 2}, {"EXECUTIVE", 3}, {"LEDGER", 4}, {"A0", 10}, {"A1", 11},
        {"A2", 12},    {"A3", 13},   {"A4", 14},       {"A5", 15},     {"A6", 16}, {"A7", 17},
        {"A8", 18},    {"A9", 19},   {"A10", 20},
    };
    // Case is folded before the comparison, so "a4" and "A4" both give 14, while "A4 " with a
    // trailing blank matches no entry and ends in the throw.
    const std::string upper = TSYString(name).toUpper();
    for (const auto& paper : papers)
        if (upper == paper.name)
            return paper.code;
    throw Exception("Invalid media type specified");
}

int32_t readTruncatedWhole(std::string_view text)
{
    const double value = readDecimal(text);
    // Both limits are tested before the cast, because converting a double outside the int32_t
    // range is undefined. 3e9 becomes 2147483647, while -2.7 gets through and becomes -2.
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(std::trunc(value));
}

void readFloatSetting(IniProfile& profile, const char* key, float& target, float low, float high,
                      const char* message)
{
    target = readDecimalFloat(profile[key]);
    // The range test is negated as a whole so that NaN, which fails both comparisons, is refused
    // too.
    if (!(target >= low && target <= high))
        throw EDataVerifyError(message);
}

void enterDefaults(IniProfile& profile, std::initializer_list<std::pair<const char*, const char*>> defaults)
{
    for (const auto& [key, value] : defaults)
        profile[key] = value;
}

void readPageMargins(IniProfile& profile, float& left, float& right, float& top, float& bottom)
{
    readFloatSetting(profile, "leftmargin", left, 0.0f, 7200.0f, "Left margin setting must be between 0 and 7200");
    readFloatSetting(profile, "rightmargin", right, 0.0f, 7200.0f,
                     "Right margin setting must be between 0 and 7200");
    readFloatSetting(profile, "topmargin", top, 0.0f, 7200.0f, "Top margin setting must be between 0 and 7200");
    readFloatSetting(profile, "bottommargin", bottom, 0.0f, 7200.0f,
                     "Bottom margin setting must be between 0 and 7200");
}

void loadGeneratorProfile(IniProfile& profile, const std::string& fileName,
                          const std::string& programDirectory, const std::string& profileName)
{
    profile.load(findProfile(fileName, programDirectory), profileName);
}

} // namespace tsylib
