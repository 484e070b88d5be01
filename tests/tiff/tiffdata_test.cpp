/*
 * Checks the classes for single TIFF values, for the field types 1 to 12 and for an unknown type,
 * through their common base class. A table gives each value with the results expected from its
 * getters, its printed text and its size, and one loop runs the same checks on every row. A second
 * test pins the exact bytes that write() puts out, since the first compares only their number. The
 * rows centre on the edges: sign changes, cut-off high bits, zero denominators and floating-point
 * values outside the integer range.
 */
#include "tiff/tiffdata.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace tsylib;

namespace {

// NaN is unequal even to itself, so the loop has to test for it with std::isnan and not by
// comparison.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The value is held by a pointer to the base class, so the checks reach each class through its
// virtual methods.
struct ValueCase {
    const char* name;
    std::shared_ptr<TiffData> value;
    int16_t type;
    // In bytes; write() must put out exactly this many.
    int size;
    // getChar, getUChar, getShort, getUShort, getLong, getULong; getInt and getUInt
    // must equal getLong and getULong.
    int64_t integers[6];
    // When this is NaN, both getters must return NaN too. That holds for a zero denominator and
    // also for an infinite FLOAT.
    double real; // getFloat and getDouble; NaN: not given
    const char* printed;
};

// T is named by the caller and the result is a pointer to the base, so values of different classes
// fit in one table. The arguments keep the exact types they are given, hence the casts in the
// rows.
template <class T, class... A>
std::shared_ptr<TiffData> make(A... args) {
    return std::make_shared<T>(args...);
}

TEST(TiffData, GettersOfEveryClass) {
    // Integer getters keep the low bits: 3000000000 is 0xB2D05E00, so its short is 0x5E00 = 24064
    // and its long -1294967296. Rationals give their numerator to these getters, so 600/2 yields
    // 600 but 300 as a real. Floating-point values lose their fraction first, -3.9 becoming -3,
    // and 2^32 + 1536 leaves 1536; NaN, infinities and 1e30 give 0. The row -2147483648/-1 has a
    // quotient that 32 signed bits can't hold, so the division has to be done in floating point.
    const std::vector<ValueCase> cases = {
        {"BYTE 200", make<TiffDataByte>(uint8_t(200)), 1, 1, {-56, 200, 200, 200, 200, 200}, 200, "\xC8"},
        {"BYTE 65", make<TiffDataByte>(uint8_t(65)), 1, 1, {65, 65, 65, 65, 65, 65}, 65, "A"},
        {"ASCII 0xC8", make<TiffDataASCII>(int8_t(-56)), 2, 1,
         {-56, 200, -56, 65480, -56, 4294967240}, -56, "\xC8"},
        {"SHORT 300", make<TiffDataShort>(uint16_t(300)), 3, 2, {44, 44, 300, 300, 300, 300}, 300, "300"},
        {"SHORT 65534", make<TiffDataShort>(uint16_t(65534)), 3, 2,
         {-2, 254, -2, 65534, 65534, 65534}, 65534, "65534"},
        {"LONG 3000000000", make<TiffDataLong>(3000000000u), 4, 4,
         {0, 0, 24064, 24064, -1294967296, 3000000000}, 3e9, "3000000000"},
        {"RATIONAL 600/2", make<TiffDataRational>(600u, 2u), 5, 8, {88, 88, 600, 600, 600, 600}, 300, "600/2"},
        {"RATIONAL 1/0", make<TiffDataRational>(1u, 0u), 5, 8, {1, 1, 1, 1, 1, 1}, NaN, "1/0"},
        {"RATIONAL 4294967295/1", make<TiffDataRational>(4294967295u, 1u), 5, 8,
         {-1, 255, -1, 65535, -1, 4294967295}, 4294967295.0, "4294967295/1"},
        {"SBYTE 0xC8", make<TiffDataSByte>(int8_t(-56)), 6, 1,
         {-56, 200, -56, 65480, -56, 4294967240}, -56, "\xC8"},
        {"UNDEFINED 200", make<TiffDataUndefined>(uint8_t(200)), 7, 1,
         {-56, 200, 200, 200, 200, 200}, 200, "200"},
        {"UNDEFINED 65", make<TiffDataUndefined>(uint8_t(65)), 7, 1, {65, 65, 65, 65, 65, 65}, 65, "65"},
        {"SSHORT -2", make<TiffDataSShort>(int16_t(-2)), 8, 2,
         {-2, 254, -2, 65534, -2, 4294967294}, -2, "-2"},
        {"SLONG -1", make<TiffDataSLong>(-1), 9, 4, {-1, 255, -1, 65535, -1, 4294967295}, -1, "-1"},
        {"SRATIONAL -1/2", make<TiffDataSRational>(-1, 2), 10, 8,
         {-1, 255, -1, 65535, -1, 4294967295}, -0.5, "-1/2"},
        {"SRATIONAL -5/0", make<TiffDataSRational>(-5, 0), 10, 8,
         {-5, 251, -5, 65531, -5, 4294967291}, NaN, "-5/0"},
        {"SRATIONAL -2147483648/-1", make<TiffDataSRational>(std::numeric_limits<int32_t>::min(), -1), 10, 8,
         {0, 0, 0, 0, std::numeric_limits<int32_t>::min(), 2147483648}, 2147483648.0, "-2147483648/-1"},
        {"FLOAT 2.75", make<TiffDataFloat>(2.75f), 11, 4, {2, 2, 2, 2, 2, 2}, 2.75, "2.75"},
        {"FLOAT -3.9", make<TiffDataFloat>(-3.9f), 11, 4,
         {-3, 253, -3, 65533, -3, 4294967293}, double(-3.9f), "-3.9"},
        {"FLOAT 2^32 + 1536", make<TiffDataFloat>(4294968832.0f), 11, 4,
         {0, 0, 1536, 1536, 1536, 1536}, 4294968832.0, "4.29497e+09"},
        {"FLOAT 1e30", make<TiffDataFloat>(1e30f), 11, 4, {0, 0, 0, 0, 0, 0}, double(1e30f), "1e+30"},
        {"FLOAT NaN", make<TiffDataFloat>(std::numeric_limits<float>::quiet_NaN()), 11, 4, {0, 0, 0, 0, 0, 0}, NaN,
         "nan"},
        {"FLOAT infinity", make<TiffDataFloat>(-std::numeric_limits<float>::infinity()), 11, 4, {0, 0, 0, 0, 0, 0},
         NaN, "-inf"},
        {"DOUBLE -0.5", make<TiffDataDouble>(-0.5), 12, 8, {0, 0, 0, 0, 0, 0}, -0.5, "-0.5"},
        {"DOUBLE -9223372036854775808", make<TiffDataDouble>(-0x1p63), 12, 8, {0, 0, 0, 0, 0, 0}, -0x1p63,
         "-9.22337e+18"},
        {"DOUBLE 9223372036854775808", make<TiffDataDouble>(0x1p63), 12, 8, {0, 0, 0, 0, 0, 0}, 0x1p63,
         "9.22337e+18"},
        {"unknown type 0xC8", make<TiffDataUnknown>(uint8_t(200)), 999, 1, {-56, 200, 200, 200, 200, 200}, 200,
         "\xC8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TiffData& v = *c.value;
        EXPECT_EQ(v.type(), c.type);
        EXPECT_EQ(v.size(), c.size);
        EXPECT_EQ(v.getChar(), c.integers[0]);
        EXPECT_EQ(v.getUChar(), c.integers[1]);
        EXPECT_EQ(v.getShort(), c.integers[2]);
        EXPECT_EQ(v.getUShort(), c.integers[3]);
        EXPECT_EQ(v.getLong(), c.integers[4]);
        EXPECT_EQ(v.getULong(), c.integers[5]);
        EXPECT_EQ(v.getInt(), v.getLong());
        EXPECT_EQ(v.getUInt(), v.getULong());
        if (std::isnan(c.real)) {
            EXPECT_TRUE(std::isnan(v.getFloat()));
            EXPECT_TRUE(std::isnan(v.getDouble()));
        } else {
            // The comparison is exact, so the table writes double(-3.9f): the double -3.9 is a
            // slightly different number.
            EXPECT_EQ(v.getDouble(), c.real);
            EXPECT_EQ(v.getFloat(), static_cast<float>(c.real));
        }
        // A new stream has the default precision of 6 digits, which is why 4294968832 is expected
        // as 4.29497e+09.
        std::ostringstream printed;
        v.print(printed);
        EXPECT_EQ(printed.str(), c.printed);
        std::ostringstream written;
        v.write(written);
        EXPECT_EQ(written.str().size(), static_cast<size_t>(c.size));
    }
}

TEST(TiffData, WriteUsesThisMachinesByteOrder) {
    // The byte strings below are little-endian, so on another machine the test stops here.
    ASSERT_EQ(std::endian::native, std::endian::little);
    // The lengths are given because the strings contain zero bytes, at which a plain C string
    // would end. 258 is 0x0102 and comes out as 02 01; the double 2.0 has 0x40 as its highest
    // byte, so it comes last.
    const std::pair<std::shared_ptr<TiffData>, std::string> cases[] = {
        {make<TiffDataShort>(uint16_t(258)), std::string("\x02\x01", 2)},
        {make<TiffDataRational>(72u, 1u), std::string("\x48\0\0\0\x01\0\0\0", 8)},
        {make<TiffDataSLong>(-2), std::string("\xFE\xFF\xFF\xFF", 4)},
        {make<TiffDataDouble>(2.0), std::string("\0\0\0\0\0\0\0\x40", 8)},
    };
    for (const auto& [value, bytes] : cases) {
        std::ostringstream out;
        value->write(out);
        EXPECT_EQ(out.str(), bytes);
    }
}

} // namespace
