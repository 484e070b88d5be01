#include "foundation/numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace tsylib;

namespace {

constexpr float floatMax = std::numeric_limits<float>::max();

struct DecimalCase {
    std::string text;
    float expected;
};

TEST(Numbers, ReadDecimalFloatTakesTheLongestDecimalPrefix)
{
    const std::vector<DecimalCase> cases = {
        {"14.4", 14.4f},
        {"36pt", 36.0f},
        {"  \t\n\v\f\r12", 12.0f},
        {"+3.5", 3.5f},
        {"-0.5", -0.5f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {"1e2", 100.0f},
        {"1E+2x", 100.0f},
        {"2.5e-1", 0.25f},
        {"1e", 1.0f},     // no digit after the letter: no exponent
        {"1e+", 1.0f},
        {"7200.0001", 7200.0f},
        {"", 0.0f},
        {"abc", 0.0f},
        {".", 0.0f},
        {"-", 0.0f},
        {"+.e1", 0.0f},
        {"- 5", 0.0f},
        // Words and hex forms that strtod would take are not numbers here.
        {"inf", 0.0f},
        {"-INFINITY", 0.0f},
        {"nan", 0.0f},
        {"NaN(1)", 0.0f},
        {"0x10", 0.0f},
        {"1,5", 1.0f},
        // Beyond the float range: the largest float of that sign.
        {"1e39", floatMax},
        {"-1e39", -floatMax},
        {"1e400", floatMax},
        {"-1e99999999999999999999", -floatMax},
        {"123456789012345678901234567890123456789012345678901234567890", floatMax},
        // Below it: zero.
        {"1e-400", 0.0f},
        {"0.0000000000000000000000000000000000000000000000000001e-300", 0.0f},
        {"0e99999", 0.0f},
    };
    for (const auto& c : cases) {
        const float got = readDecimalFloat(c.text);
        EXPECT_FALSE(std::isnan(got)) << c.text;
        EXPECT_FALSE(std::isinf(got)) << c.text;
        EXPECT_EQ(got, c.expected) << '"' << c.text << '"';
    }
}

TEST(Numbers, ReadDecimalIgnoresTheLocale)
{
    // A locale with a decimal comma, when one is installed, must not change the result.
    const char* const before = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = before ? before : "C";
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name))
            break;
    }
    EXPECT_EQ(readDecimalFloat("14.4"), 14.4f);
    EXPECT_EQ(readDecimalFloat("14,4"), 14.0f);
    EXPECT_EQ(readDecimal("14.4"), 14.4);
    EXPECT_EQ(readDecimalOrSpecial("14,4"), 14.0);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

struct DoubleCase {
    std::string text;
    double decimal; // what readDecimal gives
    double special; // what readDecimalOrSpecial gives
};

bool sameDouble(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

TEST(Numbers, ReadDecimalKeepsTheDoubleRangeAndOnlyTheSpecialReaderTakesWords)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const std::string many(400, '0');
    const std::vector<DoubleCase> cases = {
        {"72", 72.0, 72.0},
        {"150.5dpi", 150.5, 150.5},
        {" -2.5e1x", -25.0, -25.0},
        {"+.5", 0.5, 0.5},
        {"1e39", 1e39, 1e39},
        {"1e400", inf, inf},
        {"-1e400", -inf, -inf},
        {"1e-400", 0.0, 0.0},
        {"-1e-400", -0.0, -0.0},
        // The digits, not the exponent's sign alone, tell an overflow from an underflow.
        {"1" + many + "e-10", inf, inf},
        {"0." + many + "1", 0.0, 0.0},
        {"0." + many + "1e+5", 0.0, 0.0},
        {"", 0.0, 0.0},
        {"abc", 0.0, 0.0},
        {"-abc", 0.0, -0.0},
        {"+-5", 0.0, 0.0},
        {"--inf", 0.0, 0.0},
        {"0x10", 0.0, 0.0},
        {"inf", 0.0, inf},
        {" -Infinity", 0.0, -inf},
        {"INFx", 0.0, inf},
        {"nan", 0.0, nan},
        {"NaN(1)", 0.0, nan},
    };
    for (const auto& c : cases) {
        const std::string shown = c.text.size() > 40 ? c.text.substr(0, 12) + "..." : c.text;
        EXPECT_TRUE(sameDouble(readDecimal(c.text), c.decimal)) << '"' << shown << "\" " << readDecimal(c.text);
        EXPECT_TRUE(sameDouble(readDecimalOrSpecial(c.text), c.special))
            << '"' << shown << "\" " << readDecimalOrSpecial(c.text);
    }
}

struct NarrowCase {
    double value;
    bool fits;
    float narrowed;
};

TEST(Numbers, NarrowToFloatSaturatesAndFitsFloatRefusesWhatItWouldChange)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::vector<NarrowCase> cases = {
        {1.5, true, 1.5f},
        {-0.25, true, -0.25f},
        {double(floatMax), true, floatMax},
        {-double(floatMax), true, -floatMax},
        {1e39, false, floatMax},
        {-1e39, false, -floatMax},
        {inf, false, floatMax},
        {-inf, false, -floatMax},
        {std::numeric_limits<double>::quiet_NaN(), false, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fitsFloat(c.value), c.fits) << c.value;
        EXPECT_EQ(narrowToFloat(c.value), c.narrowed) << c.value;
    }
}

struct WholeCase {
    std::string text;
    int32_t expected;
};

TEST(Numbers, ReadWholeReadsLikeAtolAndSaturates)
{
    const std::vector<WholeCase> cases = {
        {"3", 3},
        {" 3", 3},
        {"+3", 3},
        {"-2", -2},
        {"2.9", 2},
        {"10x", 10},
        {"", 0},
        {"two", 0},
        {"+", 0},
        {"- 3", 0},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-2147483649", -2147483647 - 1},
        // A 64-bit long would keep these; the settings are 32-bit.
        {"4294967297", 2147483647},
        {"99999999999999999999999999", 2147483647},
        {"-99999999999999999999999999", -2147483647 - 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readWhole(c.text), c.expected) << '"' << c.text << '"';
}

struct ExtractCase {
    std::string text;
    bool ok;
    float expected;
    size_t endPos;
};

TEST(Numbers, ExtractFloatFailsWithoutANumberOrBeyondTheRange)
{
    const std::vector<ExtractCase> cases = {
        {"1x", true, 1.0f, 1},
        {"  6 lpi", true, 6.0f, 3},
        {"612pt", true, 612.0f, 3},
        {"-1.5e1", true, -15.0f, 6},
        {"1e-50", true, 0.0f, 5},
        {"", false, 0, 0},
        {"   ", false, 0, 0},
        {"x", false, 0, 0},
        {"inf", false, 0, 0},
        {"nan", false, 0, 0},
        {"1e39", false, 0, 0},
        {"-1e39", false, 0, 0},
        {"1e400x", false, 0, 0},
    };
    for (const auto& c : cases) {
        size_t pos = 0;
        float value = -99.0f;
        EXPECT_EQ(extractFloat(c.text, pos, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.expected) << c.text;
            EXPECT_EQ(pos, c.endPos) << c.text;
        } else {
            EXPECT_EQ(value, -99.0f) << c.text;
            EXPECT_EQ(pos, 0u) << c.text;
        }
    }
}

struct StrictWholeCase {
    std::string text;
    bool ok;
    int32_t expected;
};

TEST(Numbers, ExtractWholeRefusesMissingDigitsAndOverflow)
{
    const std::vector<StrictWholeCase> cases = {
        {"42", true, 42},
        {" \t-7", true, -7},
        {"+3x", true, 3},
        {"1.9", true, 1},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"x", false, 0},
        {"+", false, 0},
        {"- 1", false, 0},
    };
    for (const auto& c : cases) {
        int32_t value = 1234;
        EXPECT_EQ(extractWhole(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.expected : 1234) << c.text;
    }
}

} // namespace
