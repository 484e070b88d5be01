#include "foundation/exception.h"
#include "pdf/pdfcontent.h"
#include "pdf/pdfobject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace tsylib;

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();

std::string real(float value)
{
    std::string text;
    appendReal(text, value);
    return text;
}

std::string number(double value)
{
    std::string text;
    appendNumber(text, value);
    return text;
}

// A token a reader takes for a number: no exponent, NaN or infinity, and
// without a point an integer within 32 bits.
bool isSafeToken(const std::string& token)
{
    if (token.empty() || token.find_first_not_of("-.0123456789") != std::string::npos)
        return false;
    if (token.find('.') != std::string::npos)
        return true;
    const long long value = std::stoll(token);
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

TEST(PdfContentNumbers, RealsAndNumbers)
{
    struct Case {
        double value;
        const char* real;   // appendReal of the value as a float
        const char* number; // appendNumber
    };
    const std::vector<Case> cases = {
        {612.0, "612", "612"},
        {0.5, "0.5", "0.5"},
        {1.23456, "1.2346", "1.23456"},
        {-1.23456, "-1.2346", "-1.23456"},
        {0.00005, "0.0001", "0"},
        {-0.00004, "0", "0"},
        {0.0001234, "0.0001", "0.0001234"},
        {123456.78, "123456.7812", "123457"},
        {1234567.8, "1234567.75", "1234568"},
        {2147483520.0, "2147483520", "2147483520"},
        {3e9, "2147483647", "2147483647"},
        {-3e9, "-2147483648", "-2147483648"},
        {1e20, "2147483647", "2147483647"},
        {inf, "2147483647", "2147483647"},
        {-inf, "-2147483648", "-2147483648"},
        {std::nan(""), "0", "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(real(static_cast<float>(c.value)), c.real) << c.value;
        EXPECT_EQ(number(c.value), c.number) << c.value;
    }
}

// Whatever the value, the text is a safe token; within the range a real is
// written as the document writes its real objects, and it reads back to the
// value within its last decimal.
TEST(PdfContentNumbers, EveryValueGivesASafeToken)
{
    std::mt19937 random(20240611);
    std::uniform_int_distribution<uint32_t> bits;
    for (int i = 0; i < 200000; ++i) {
        const uint32_t raw = bits(random);
        float value;
        std::memcpy(&value, &raw, sizeof value);
        const std::string r = real(value);
        const std::string n = number(static_cast<double>(value));
        ASSERT_TRUE(isSafeToken(r)) << value << " -> " << r;
        ASSERT_TRUE(isSafeToken(n)) << value << " -> " << n;
        if (std::isfinite(value) && std::fabs(value) < 1e9f) {
            ASSERT_EQ(r, PdfFloat::toText(value)) << value;
            ASSERT_NEAR(std::stod(r), value, 0.0001 + std::fabs(value) * 1e-7) << value;
        }
    }
}

TEST(PdfContentNumbers, StructureIntegersKeepAllTheirDigits)
{
    EXPECT_EQ(integerText(0), "0");
    EXPECT_EQ(integerText(-17), "-17");
    EXPECT_EQ(integerText(9999999999LL), "9999999999");
    EXPECT_EQ(integerText(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
}

TEST(PdfContent, BuildsOperatorsAndOperands)
{
    PdfContent c;
    c.op("q").real(0.5f).real(1.0f).real(0.25f).op("rg");
    c.number(72.0).number(1e-9).integer(3).integer(5000000000LL).integer(-5000000000LL).op("re f");
    c.name("F 1").real(12.0f).op("Tf");
    c.literal("a (b) \\ c").op("Tj");
    c.raw("BT ").real(1.5f).real(-2.0f).raw("Td").literal("x").op("Tj ET");
    EXPECT_EQ(c.text(), "q\n"
                        "0.5 1 0.25 rg\n"
                        "72 0 3 2147483647 -2147483648 re f\n"
                        "/F#201 12 Tf\n"
                        "(a \\(b\\) \\\\ c) Tj\n"
                        "BT 1.5 -2 Td(x) Tj ET\n");

    std::ostringstream out;
    out << "before ";
    c.writeTo(out);
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(out.str().substr(0, 9), "before q\n");
    c.real(1.0f).op("w").writeTo(out);
    EXPECT_EQ(out.str().substr(out.str().size() - 4), "1 w\n");

    EXPECT_THROW(c.name(std::string("a\0b", 3)), EPdfError);
}

} // namespace
