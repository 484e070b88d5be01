#include "pdf/pdfdate.h"

#include "support/pdfsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

using namespace tsylib;
using namespace tsytest;

TEST(PdfDate, FormatsLocalTimeWithItsOffset)
{
    struct Case {
        const char* zone;
        struct tm time;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"UTC", calendarTime(2026, 12, 15, 17, 30, 0), "D:20261215173000Z00'00'"},
        {"CET-1", calendarTime(2026, 12, 15, 17, 30, 0), "D:20261215173000+01'00'"},
        {"EST5", calendarTime(2026, 12, 15, 17, 30, 0), "D:20261215173000-05'00'"},
        {"IST-5:30", calendarTime(2026, 12, 15, 17, 30, 0), "D:20261215173000+05'30'"},
        {"NST3:30", calendarTime(2026, 12, 15, 17, 30, 0), "D:20261215173000-03'30'"},
        {"UTC", calendarTime(2000, 1, 1, 0, 0, 0), "D:20000101000000Z00'00'"},
        // Summer time counts: one hour east in winter, two in July.
        {"CET-1CEST,M3.5.0,M10.5.0/3", calendarTime(2026, 7, 1, 12, 0, 0), "D:20260701120000+02'00'"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", calendarTime(2026, 1, 1, 12, 0, 0), "D:20260101120000+01'00'"},
        // West of UTC with summer time: -4 in July, not -5 or a garbled sign.
        {"EST5EDT,M3.2.0,M11.1.0", calendarTime(2026, 7, 4, 9, 5, 7), "D:20260704090507-04'00'"},
        {"UTC", calendarTime(9999, 12, 31, 23, 59, 59), "D:99991231235959Z00'00'"},
    };
    for (const auto& c : cases) {
        ScopedZone zone(c.zone);
        const std::string text = pdfDateString(&c.time);
        EXPECT_EQ(text, c.expected) << c.zone;
        EXPECT_EQ(text.size(), 23u);
    }
}

TEST(PdfDate, NowComesFromTheClock)
{
    // 2026-12-15 17:30:00 UTC
    const FixedClock clock(1797355800);
    ScopedClock installed(&clock);
    struct Case {
        const char* zone;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"UTC", "D:20261215173000Z00'00'"},
        {"IST-5:30", "D:20261215230000+05'30'"},
        {"NST3:30", "D:20261215140000-03'30'"},
    };
    for (const auto& c : cases) {
        ScopedZone zone(c.zone);
        EXPECT_STREQ(pdfDateString(nullptr), c.expected) << c.zone;
    }
}

TEST(PaperSize, LooksUpTheTable)
{
    struct Case {
        int8_t code;
        bool portrait;
        float width;
        float height;
    };
    const std::vector<Case> cases = {
        {14, true, 595, 842},   // A4
        {14, false, 842, 595},
        {1, true, 612, 792},    // letter
        {1, false, 792, 612},
        {2, true, 612, 1008},
        {3, true, 522, 756},
        {4, true, 792, 1224},
        {5, true, 612, 792},    // same as letter
        {6, true, 792, 1224},   // same as ledger
        {9, true, 2592, 3456},
        {10, true, 2383, 3370}, // A0
        {11, true, 1684, 2384},
        {20, true, 73, 105},    // A10
        {20, false, 105, 73},
        {0, true, -1, -1},
        {0, false, -1, -1},
    };
    for (const auto& c : cases) {
        float w = 0, h = 0;
        getPaperSize(c.code, &w, &h, c.portrait);
        EXPECT_EQ(w, c.width) << int(c.code);
        EXPECT_EQ(h, c.height) << int(c.code);
        EXPECT_EQ(paperWidth(c.code, c.portrait), c.width);
        EXPECT_EQ(paperHeight(c.code, c.portrait), c.height);
    }
}

TEST(PaperSize, UnknownCodeKeepsTheCallersValues)
{
    struct Case {
        int8_t code;
        bool portrait;
        float width;
        float height;
    };
    const std::vector<Case> cases = {
        {21, true, 100.5f, 200.5f},
        {-1, true, 100.5f, 200.5f},
        {21, false, 200.5f, 100},  // swapped, the new height cut to a whole number
    };
    for (const auto& c : cases) {
        float w = 100.5f, h = 200.5f;
        getPaperSize(c.code, &w, &h, c.portrait);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}
