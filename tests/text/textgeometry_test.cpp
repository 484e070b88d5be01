// Page geometry of the text converter: paper codes, page size, line height and
// band heights, and the state a new converter starts in.
#include "text/textconverter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tsylib;

namespace {

struct PaperCodeCase {
    std::string value;
    int expected; // -1: refused
};

TEST(TextGeometry, PaperCodeOfTheFirstWord)
{
    const std::vector<PaperCodeCase> cases = {
        {"letter", 1},
        {"LETTER", 1},
        {"Legal", 2},
        {"executive", 3},
        {"ledger", 4},
        {"A0", 10},
        {"a4", 14},
        {"A1", 11},
        {"A10", 20},
        {"Custom 500 700", 26},
        {"custom,612,792", 26},
        {"a4 whatever follows", 14},
        {"\tletter", 1},
        {"B5", -1},
        {"A11", -1},
        {"letters", -1},
        {"", -1},
        {" , \t\r\n", -1},
    };
    for (const auto& c : cases) {
        if (c.expected >= 0) {
            EXPECT_EQ(TextConverter::getPaperCode(c.value), c.expected) << c.value;
            continue;
        }
        try {
            TextConverter::getPaperCode(c.value);
            ADD_FAILURE() << "accepted " << c.value;
        } catch (const Exception& e) {
            EXPECT_EQ(e.message, "Invalid media type specified") << c.value;
            EXPECT_EQ(e.code, 1000);
        }
    }
}

TEST(TextGeometry, UnterminatedQuoteInPaperIsAStringError)
{
    EXPECT_THROW(TextConverter::getPaperCode("'letter"), EStringError);
}

struct PageSizeCase {
    uint8_t paperCode;
    float customWidth;
    float customHeight;
    uint8_t orientation;
    float width;
    float height;
};

TEST(TextGeometry, PageSizeFollowsPaperAndOrientation)
{
    const std::vector<PageSizeCase> cases = {
        {0, 500, 700, 1, 500, 700},
        {0, 500, 700, 0, 700, 500},
        {1, 0, 0, 1, 612, 792},
        {1, 0, 0, 0, 792, 612},
        {2, 0, 0, 1, 612, 1008},
        {3, 0, 0, 1, 522, 756},
        {4, 0, 0, 1, 792, 1224},
        {10, 0, 0, 1, 2383, 3370},
        {14, 0, 0, 1, 595, 842},
        {14, 0, 0, 0, 842, 595},
        {20, 0, 0, 1, 73, 105},
        // The custom size is ignored for named papers.
        {14, 500, 700, 1, 595, 842},
    };
    for (const auto& c : cases) {
        TextConverter t;
        t.paperCode = c.paperCode;
        t.customWidth = c.customWidth;
        t.customHeight = c.customHeight;
        t.orientation = c.orientation;
        EXPECT_EQ(t.pageWidth(), c.width) << int(c.paperCode) << '/' << int(c.orientation);
        EXPECT_EQ(t.pageHeight(), c.height) << int(c.paperCode) << '/' << int(c.orientation);
    }
}

struct LineHeightCase {
    float leading;
    uint8_t leadingType;
    float fontSize;
    float expected;
};

TEST(TextGeometry, LineHeightByLeadingUnit)
{
    const std::vector<LineHeightCase> cases = {
        {6, 2, 10, 12},     // 6 lines per inch, whatever the font size
        {6, 2, 30, 12},
        {3, 1, 10, 3},      // points
        {1.2f, 0, 10, 12},  // times the font size
        {1, 0, 12, 12},
        {0.011f, 1, 12, 0.011f},
        // Too small to divide by: the font-size rule.
        {0.0005f, 2, 10, 0.005f},
    };
    for (const auto& c : cases) {
        TextConverter t;
        t.leading = c.leading;
        t.leadingType = c.leadingType;
        t.fontSize = c.fontSize;
        EXPECT_FLOAT_EQ(t.lineHeight(), c.expected) << c.leading << '/' << int(c.leadingType);
    }
}

struct BandCase {
    bool on;
    float fontSize;
    float lineWidth;
    float expected; // with a line height of 15
};

TEST(TextGeometry, BandHeights)
{
    const std::vector<BandCase> cases = {
        {false, 12, 0, 0},
        {false, 12, 2, 0},     // off, even with a rule
        {true, 12, 0, 12},
        {true, 12, 0.001f, 12}, // exactly the threshold: no extra line
        {true, 12, 0.0011f, 27},
        {true, 12, 0.5f, 27},
        {true, 10, 1, 25},
        {true, 12, -1, 12},
    };
    for (const auto& c : cases) {
        TextConverter t;
        t.leading = 15;
        t.leadingType = 1;
        t.header = c.on;
        t.headerFontSize = c.fontSize;
        t.headerLineWidth = c.lineWidth;
        t.footer = c.on;
        t.footerFontSize = c.fontSize;
        t.footerLineWidth = c.lineWidth;
        EXPECT_FLOAT_EQ(t.headerSpace(), c.expected) << c.on << '/' << c.lineWidth;
        EXPECT_FLOAT_EQ(t.footerSpace(), c.expected) << c.on << '/' << c.lineWidth;
    }
    // The two bands are independent.
    TextConverter t;
    t.header = true;
    t.headerFontSize = 9;
    t.footer = false;
    t.footerFontSize = 20;
    EXPECT_FLOAT_EQ(t.headerSpace(), 9);
    EXPECT_FLOAT_EQ(t.footerSpace(), 0);
}

TEST(TextGeometry, SettersChangeOnlyTheirField)
{
    TextConverter t;
    t.setLeftHeaderString("L|C|R");
    EXPECT_EQ(t.leftHeaderString, "L|C|R");
    EXPECT_EQ(t.rightHeaderString, "|- &p -");
    t.setRightHeaderString("x");
    EXPECT_EQ(t.rightHeaderString, "x");
    EXPECT_EQ(t.leftHeaderString, "L|C|R");
    EXPECT_EQ(t.leftFooterString, "|- &p -");
    EXPECT_EQ(t.rightFooterString, "|- &p -");
    t.setTabSpace(-4);
    EXPECT_EQ(t.tabSpace, -4);
}

struct FontSpecCase {
    std::string spec;
    std::string encoding;
    std::string stored;
};

TEST(TextGeometry, OneWordFontSpecGetsTheDefaultEncoding)
{
    const std::vector<FontSpecCase> cases = {
        {"Helvetica", "WinAnsiEncoding", "Helvetica WinAnsiEncoding"},
        {"Helvetica", "", "Helvetica "},
        {"Helvetica,StandardEncoding", "WinAnsiEncoding", "Helvetica,StandardEncoding"},
        {"Times-Roman MacRomanEncoding", "WinAnsiEncoding", "Times-Roman MacRomanEncoding"},
        {"", "WinAnsiEncoding", ""},
        {" , ", "WinAnsiEncoding", " , "},
        {" Courier ", "X", " Courier  X"},
        // The symbol fonts keep their own encoding.
        {"Symbol", "WinAnsiEncoding", "Symbol"},
        {"ZapfDingbats", "WinAnsiEncoding", "ZapfDingbats"},
        {"|Symbol", "WinAnsiEncoding", "|Symbol"},
        {"ZapfDingbats", "", "ZapfDingbats"},
    };
    for (const auto& c : cases) {
        TextConverter t;
        t.defaultEncoding = c.encoding;
        EXPECT_EQ(t.setFont(c.spec), c.stored) << c.spec;
        EXPECT_EQ(t.setHeaderFont(c.spec), c.stored) << c.spec;
        EXPECT_EQ(t.setFooterFont(c.spec), c.stored) << c.spec;
        EXPECT_EQ(t.font, c.stored);
        EXPECT_EQ(t.headerFont, c.stored);
        EXPECT_EQ(t.footerFont, c.stored);
    }
    // A failing split leaves the new spec stored.
    TextConverter t;
    EXPECT_THROW(t.setHeaderFont("\"Helvetica"), EStringError);
    EXPECT_EQ(t.headerFont, "\"Helvetica");
}

TEST(TextGeometry, ConstructedState)
{
    TextConverter t;
    EXPECT_EQ(t.programName, "calvora");
    EXPECT_EQ(t.font, "Courier");
    EXPECT_EQ(t.headerFont, "");
    EXPECT_EQ(t.footerFont, "");
    EXPECT_EQ(t.defaultEncoding, "");
    EXPECT_EQ(t.leftHeaderString, "|- &p -");
    EXPECT_EQ(t.rightHeaderString, "|- &p -");
    EXPECT_EQ(t.leftFooterString, "|- &p -");
    EXPECT_EQ(t.rightFooterString, "|- &p -");
    EXPECT_EQ(t.wrapMode, 2);
    EXPECT_EQ(t.justification, 0);
    EXPECT_EQ(t.orientation, 1);
    EXPECT_EQ(t.tabSpace, 8);
    EXPECT_EQ(t.leading, 1.0f);
    EXPECT_EQ(t.leadingType, 0);
    EXPECT_EQ(t.webLinkLineWidth, 1.0f);
    EXPECT_EQ(t.leftMargin, 0.0f);
    EXPECT_FALSE(t.duplex);
    EXPECT_FALSE(t.barWizard);
    EXPECT_TRUE(t.resetPageNumber);
    EXPECT_EQ(t.columnIndex, -1);
    EXPECT_TRUE(t.noPage);
    EXPECT_TRUE(t.noColumn);
    EXPECT_TRUE(t.pageBlank);
    EXPECT_TRUE(t.inputStart);
    EXPECT_EQ(t.currentPage, nullptr);
    EXPECT_EQ(t.wordSpacing, 0.0f);
    EXPECT_EQ(t.charSpacing, 0.0f);
    ASSERT_NE(t.barWizardObject, nullptr);
    EXPECT_EQ(t.barWizardObject->owner, &t);
    // The settings the parameters fill later already give a usable page.
    EXPECT_EQ(t.pageWidth(), 612.0f);
    EXPECT_EQ(t.pageHeight(), 792.0f);
    EXPECT_EQ(t.lineHeight(), 12.0f);
}

} // namespace
