// The text converter's parameter defaults and the pass that applies them: every
// key with its setting or its exact error, the order in which failures win and
// what a failed pass leaves behind.
#include "text/textconverter.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace tsylib;

namespace {

// std::to_chars without a precision gives the shortest decimal that reads back as the same float.
// That is why the tables can expect "14.4" for a float that only approximates 14.4, "12" without a
// decimal point, and "3.4028235e+38" for the largest float. A fixed or printf-style format here
// would change the expected strings throughout the tests.
std::string text(float v)
{
    // The shortest form of a float is far below 64 characters, so the conversion cannot run out of
    // room.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    // to_chars writes no terminating zero, so the string must be cut at r.ptr.
    return std::string(buf, r.ptr);
}

// Every setting the pass writes, by name, as text.
std::string settingOf(const TextConverter& t, const std::string& name)
{
    // The table is built once, on the first call, and then shared by all cases. Flags, codes and
    // counts go through std::to_string, so an expected "0" or "1" stands for false or true, and
    // floats go through text(). The page sizes and lineHeight are computed by calls on the
    // converter, so they show the combined effect of several settings. A new setting needs a line
    // here before a case can name it.
    static const std::map<std::string, std::function<std::string(const TextConverter&)>> getters = {
        {"paperCode", [](const TextConverter& c) { return std::to_string(c.paperCode); }},
        {"customWidth", [](const TextConverter& c) { return text(c.customWidth); }},
        {"customHeight", [](const TextConverter& c) { return text(c.customHeight); }},
        {"orientation", [](const TextConverter& c) { return std::to_string(c.orientation); }},
        {"pageWidth", [](const TextConverter& c) { return text(c.pageWidth()); }},
        {"pageHeight", [](const TextConverter& c) { return text(c.pageHeight()); }},
        {"fileMatch", [](const TextConverter& c) { return c.fileMatch; }},
        {"defaultEncoding", [](const TextConverter& c) { return c.defaultEncoding; }},
        {"font", [](const TextConverter& c) { return c.font; }},
        {"headerFont", [](const TextConverter& c) { return c.headerFont; }},
        {"footerFont", [](const TextConverter& c) { return c.footerFont; }},
        {"justification", [](const TextConverter& c) { return std::to_string(c.justification); }},
        {"forcePage", [](const TextConverter& c) { return std::to_string(c.forcePage); }},
        {"pageTrim", [](const TextConverter& c) { return std::to_string(c.pageTrim); }},
        {"paragraphWizard", [](const TextConverter& c) { return std::to_string(c.paragraphWizard); }},
        {"leftMargin", [](const TextConverter& c) { return text(c.leftMargin); }},
        {"rightMargin", [](const TextConverter& c) { return text(c.rightMargin); }},
        {"topMargin", [](const TextConverter& c) { return text(c.topMargin); }},
        {"bottomMargin", [](const TextConverter& c) { return text(c.bottomMargin); }},
        {"columnMargin", [](const TextConverter& c) { return text(c.columnMargin); }},
        {"fontSize", [](const TextConverter& c) { return text(c.fontSize); }},
        {"headerFontSize", [](const TextConverter& c) { return text(c.headerFontSize); }},
        {"footerFontSize", [](const TextConverter& c) { return text(c.footerFontSize); }},
        {"columns", [](const TextConverter& c) { return std::to_string(c.columns); }},
        {"columnIndex", [](const TextConverter& c) { return std::to_string(c.columnIndex); }},
        {"header", [](const TextConverter& c) { return std::to_string(c.header); }},
        {"footer", [](const TextConverter& c) { return std::to_string(c.footer); }},
        {"columnLineWidth", [](const TextConverter& c) { return text(c.columnLineWidth); }},
        {"headerLineWidth", [](const TextConverter& c) { return text(c.headerLineWidth); }},
        {"footerLineWidth", [](const TextConverter& c) { return text(c.footerLineWidth); }},
        {"rightHeaderString", [](const TextConverter& c) { return c.rightHeaderString; }},
        {"leftHeaderString", [](const TextConverter& c) { return c.leftHeaderString; }},
        {"rightFooterString", [](const TextConverter& c) { return c.rightFooterString; }},
        {"leftFooterString", [](const TextConverter& c) { return c.leftFooterString; }},
        {"resetPageNumber", [](const TextConverter& c) { return std::to_string(c.resetPageNumber); }},
        {"barWizard", [](const TextConverter& c) { return std::to_string(c.barWizard); }},
        {"duplex", [](const TextConverter& c) { return std::to_string(c.duplex); }},
        {"webLink", [](const TextConverter& c) { return std::to_string(c.webLink); }},
        {"webLinkLineWidth", [](const TextConverter& c) { return text(c.webLinkLineWidth); }},
        {"tabSpace", [](const TextConverter& c) { return std::to_string(c.tabSpace); }},
        {"leading", [](const TextConverter& c) { return text(c.leading); }},
        {"leadingType", [](const TextConverter& c) { return std::to_string(c.leadingType); }},
        {"lineHeight", [](const TextConverter& c) { return text(c.lineHeight()); }},
        {"wrapMode", [](const TextConverter& c) { return std::to_string(c.wrapMode); }},
        {"articles", [](const TextConverter& c) { return std::to_string(c.articles); }},
        {"articleMargin", [](const TextConverter& c) { return text(c.articleMargin); }},
        {"barHeight", [](const TextConverter& c) { return text(c.barWizardObject->barHeight); }},
    };
    const auto it = getters.find(name);
    // A misspelt name in a case must not pass unnoticed. ADD_FAILURE records the failure without
    // ending the test, and it is needed because the empty result alone would match a case that
    // expects "".
    if (it == getters.end()) {
        ADD_FAILURE() << "no setting " << name;
        return {};
    }
    return it->second(t);
}

// The most derived class of a library exception that the pass can throw.
std::string classOf(const std::function<void()>& run, int32_t& code, std::string& message)
{
    // Handlers are tried from top to bottom, so the general Exception has to come last; placed
    // higher it would take the more specific classes too. The class matters to the cases, since
    // both Exception and EDataVerifyError turn up with code 1000.
    try {
        run();
    } catch (const EDataVerifyError& e) {
        code = e.code, message = e.message;
        return "EDataVerifyError";
    } catch (const EProfileParameterError& e) {
        code = e.code, message = e.message;
        return "EProfileParameterError";
    } catch (const EStringError& e) {
        code = e.code, message = e.message;
        return "EStringError";
    } catch (const Exception& e) {
        code = e.code, message = e.message;
        return "Exception";
    }
    // An empty name means nothing was thrown. code and message are then left as the caller set
    // them, so the caller has to initialise both. An exception of a type not listed above is not
    // caught here and goes on to the caller.
    return "";
}

using Values = std::vector<std::pair<std::string, std::string>>;

// One row of a table. Rows are written as positional braces, so the order of the fields is part of
// every case below. The last three have defaults, which lets a row for a successful pass stop
// after its two lists.
struct ParamCase {
    // A vector of pairs keeps the order as written, which also fixes the order in the failure
    // label. A key given twice would end with its later value.
    Values values;  // entered over the defaults, in this order
    // Only the settings listed are compared, so an empty list checks nothing beyond success or the
    // error.
    Values expect;  // settings afterwards, also after a failure
    std::string error = {}; // exception class; empty when the pass succeeds
    // code and message are compared only when error is not empty.
    int32_t code = 0;
    std::string message = {};
};

// Shared by the cases that run out of height and those that run out of width, as both give the
// same message. It is compared character by character, including the two blanks after the last
// comma.
const std::string noSpace = "No space on page to print text, try reducing margins, leading,  or font size";

// The key appears in the message in lower case, so callers pass it in the same spelling that they
// use in the row.
std::string parseBoolMessage(const std::string& key)
{
    return "Invalid value for '" + key + "', try 'True' or 'False'";
}

// A converter whose defaults have been applied once, so that a failing pass
// can be told from one that never ran.
struct Fixture {
    // Public and held by value: a test changes its parameters directly and runs the pass again on
    // the same object.
    TextConverter t;
    Fixture()
    {
        // The two default calls fill the parameters map and the two apply calls read it, so the
        // defaults must come first. Applied to an empty map, the pass would meet empty values such
        // as a blank paper name, which it refuses.
        t.setCommonParameterDefaults();
        t.setParameterDefaults();
        t.applyCommonParameters();
        t.applyParameters();
    }
};

// Runs each row on its own: defaults applied, the row's values laid over them, one more pass, then
// the error and the settings compared. Only applyParameters runs again, not applyCommonParameters.
// The checks are EXPECT, so one wrong row does not hide the rows after it.
void runCases(const std::vector<ParamCase>& cases)
{
    for (const auto& c : cases) {
        // A new converter for each row, so that a setting or a half-finished pass from one row
        // cannot reach the next.
        Fixture f;
        std::string label;
        for (const auto& [key, value] : c.values) {
            // This replaces the default already in the map; keys that the row does not name keep
            // their defaults. The label collects the same pairs because all rows share one loop,
            // and a failure could not otherwise be traced to its row.
            f.t.parameters[key] = value;
            label += key + "=\"" + value + "\" ";
        }
        int32_t code = 0;
        std::string message;
        const std::string error = classOf([&] { f.t.applyParameters(); }, code, message);
        // The message is added to the output so that an unexpected exception says what it was
        // about, even in a row that expects success.
        EXPECT_EQ(error, c.error) << label << message;
        if (!c.error.empty()) {
            EXPECT_EQ(code, c.code) << label;
            EXPECT_EQ(message, c.message) << label;
        }
        // This runs after failures too. It is how the tables pin down which settings were already
        // written when the pass stopped and which still hold their defaults.
        for (const auto& [name, expected] : c.expect)
            EXPECT_EQ(settingOf(f.t, name), expected) << label << "-> " << name;
    }
}

TEST(TextParams, DefaultsGiveTheseSettings)
{
    Fixture f;
    // Some values are derived. "Courier " is the font name, a blank and the empty default
    // encoding. The header default "|- &p -" has an empty left part, "- &p -" in the middle and no
    // right part, so its mirror for left pages is "|- &p -|". lineHeight is 12 because a leading
    // of 1x multiplies the 12-point font size by one.
    const Values expected = {
        {"paperCode", "1"}, {"orientation", "1"}, {"pageWidth", "612"}, {"pageHeight", "792"},
        {"fileMatch", "*.txt,*.bat,*.ini"}, {"defaultEncoding", ""}, {"font", "Courier "},
        {"headerFont", "Courier "}, {"footerFont", "Courier "}, {"justification", "0"},
        {"forcePage", "0"}, {"pageTrim", "0"}, {"paragraphWizard", "0"}, {"leftMargin", "36"},
        {"rightMargin", "36"}, {"topMargin", "36"}, {"bottomMargin", "36"},
        {"columnMargin", "14.4"}, {"fontSize", "12"}, {"headerFontSize", "12"},
        {"footerFontSize", "12"}, {"columns", "1"}, {"columnIndex", "1"}, {"header", "0"},
        {"footer", "0"}, {"columnLineWidth", "0"}, {"headerLineWidth", "0"},
        {"footerLineWidth", "0"}, {"rightHeaderString", "|- &p -"},
        {"leftHeaderString", "|- &p -|"}, {"rightFooterString", "|- &p -"},
        {"leftFooterString", "|- &p -|"}, {"resetPageNumber", "0"}, {"barWizard", "0"},
        {"duplex", "0"}, {"webLink", "0"}, {"webLinkLineWidth", "1"}, {"tabSpace", "8"},
        {"leading", "1"}, {"leadingType", "0"}, {"lineHeight", "12"}, {"wrapMode", "1"},
        {"articles", "0"}, {"articleMargin", "0"}, {"barHeight", "36"},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(settingOf(f.t, name), value) << name;
    // The keys without a default are read, and so entered, empty.
    for (const char* key : {"leftheaderstring", "rightheaderstring", "leftfooterstring",
                            "rightfooterstring", "barwizardoptions"}) {
        // find is used instead of the index operator, which would create the missing entry and
        // make the check pass by itself. The ASSERT below ends the test before an end iterator
        // could be dereferenced.
        const auto it = f.t.parameters.find(key);
        ASSERT_NE(it, f.t.parameters.end()) << key;
        EXPECT_EQ(it->second, "") << key;
    }
}

// Checks the raw strings in the map before any pass has read them. Two entries are set beforehand
// to values other than their defaults, to show that setParameterDefaults overwrites what is there:
// "a4" must become "letter" and "true" must become "false".
TEST(TextParams, DefaultsAreTheseStrings)
{
    // Not a Fixture, because its pass also enters the keys that have no default, and the size
    // check at the end would then count them.
    TextConverter t;
    // The capital letter is deliberate: the default is entered as "paper" and must land in this
    // same entry, since the map ignores case in keys.
    t.parameters["Paper"] = "a4";
    t.parameters["bookmark"] = "true";
    t.setParameterDefaults();
    const Values expected = {
        {"paper", "letter"}, {"orientation", "portrait"}, {"topmargin", "36"},
        {"bottommargin", "36"}, {"leftmargin", "36"}, {"rightmargin", "36"},
        {"columnmargin", "14.4"}, {"font", "Courier"}, {"fontsize", "12"},
        {"headerfont", "Courier"}, {"headerfontsize", "12"}, {"footerfont", "Courier"},
        {"footerfontsize", "12"}, {"columns", "1"}, {"leading", "1x"}, {"wrapmode", "margin"},
        {"justification", "left"}, {"pagetrim", "none"}, {"articles", "false"},
        {"articlemargin", "0."}, {"compression", "false"}, {"footer", "false"},
        {"header", "false"}, {"footerstring", "|- &p -"}, {"headerstring", "|- &p -"},
        {"columnlinewidth", "0."}, {"headerlinewidth", "0."}, {"footerlinewidth", "0."},
        {"paragraphwizard", "false"}, {"barwizard", "false"}, {"duplex", "false"},
        {"weblink", "false"}, {"weblinklinewidth", "1."}, {"forcepage", "none"},
        {"tabspace", "8"}, {"bookmark", "false"}, {"filematch", "*.txt,*.bat,*.ini"},
        {"defaultencoding", ""},
    };
    for (const auto& [key, value] : expected) {
        const auto it = t.parameters.find(key);
        ASSERT_NE(it, t.parameters.end()) << key;
        EXPECT_EQ(it->second, value) << key;
    }
    // An entry keeps the spelling it was first entered with.
    EXPECT_EQ(t.parameters.find("PAPER")->first, "Paper");
    // The expected keys are all different and each was found above, so equal sizes mean there is
    // no further default. It also fails if "Paper" and "paper" became two entries.
    EXPECT_EQ(t.parameters.size(), expected.size());
}

// The rows fix an order of steps. A bad paper wins over a bad orientation and leaves fileMatch and
// the fonts alone, so paper is examined first. Yet after a bad orientation the font is already
// "Symbol" while paperCode is still 1, not 14 for a4, so the code of a named paper is stored only
// once the orientation has passed. A custom paper differs: its code 0 is in place even when its
// sizes are then refused.
TEST(TextParams, PaperOrientationFontsJustification)
{
    // For a custom paper the count of arguments is checked before anything is written, then width
    // and height are read in turn, so "custom 612 x" leaves width 612 and height 0. Landscape
    // swaps the page and not the stored sizes: 500 by 700 gives a page 700 wide and 500 high. For
    // A10, about 74 points wide, margins of 36 on both sides leave about 2 points, too little for
    // a 12-point character, while margins of 10 leave about 54.
    runCases({
        {{{"paper", "a4"}}, {{"paperCode", "14"}, {"pageWidth", "595"}}},
        {{{"paper", "A10"}, {"leftmargin", "10"}, {"rightmargin", "10"}}, {{"paperCode", "20"}}},
        {{{"paper", "A10"}}, {{"paperCode", "20"}}, "EDataVerifyError", 1000, noSpace},
        {{{"paper", "letter and more"}}, {{"paperCode", "1"}}},
        {{{"paper", "custom 612 792"}},
         {{"paperCode", "0"}, {"customWidth", "612"}, {"customHeight", "792"}}},
        {{{"paper", "custom,500,700"}, {"orientation", "Landscape"}},
         {{"paperCode", "0"}, {"pageWidth", "700"}, {"pageHeight", "500"}, {"orientation", "0"}}},
        {{{"paper", "custom 612pt 792"}}, {{"customWidth", "612"}}},
        {{{"paper", "custom 612"}}, {{"paperCode", "1"}}, "Exception", 1000,
         "invalid # of arguments for \"Paper=Custom\""},
        {{{"paper", "custom 612 792 10"}}, {{"paperCode", "1"}}, "Exception", 1000,
         "invalid # of arguments for \"Paper=Custom\""},
        {{{"paper", "custom x 792"}}, {{"paperCode", "0"}, {"customWidth", "0"}}, "Exception", 1000,
         "invalid format for \"Paper=Custom\""},
        {{{"paper", "custom 612 x"}}, {{"paperCode", "0"}, {"customWidth", "612"}, {"customHeight", "0"}},
         "Exception", 1000, "invalid format for \"Paper=Custom\""},
        // A page must have a positive size within the float range.
        {{{"paper", "custom 0 -5"}}, {{"paperCode", "0"}, {"customWidth", "0"}}, "Exception", 1000,
         "invalid format for \"Paper=Custom\""},
        {{{"paper", "custom 612 0"}}, {{"customWidth", "612"}, {"customHeight", "0"}}, "Exception",
         1000, "invalid format for \"Paper=Custom\""},
        {{{"paper", "custom 1e39 792"}}, {{"customWidth", "0"}}, "Exception", 1000,
         "invalid format for \"Paper=Custom\""},
        {{{"paper", "custom inf 792"}}, {{"customWidth", "0"}}, "Exception", 1000,
         "invalid format for \"Paper=Custom\""},
        {{{"paper", "custom 1e-50 792"}}, {{"customWidth", "0"}}, "Exception", 1000,
         "invalid format for \"Paper=Custom\""},
        {{{"paper", "custom nan nan"}}, {{"customWidth", "0"}}, "Exception", 1000,
         "invalid format for \"Paper=Custom\""},
        {{{"paper", "folio"}, {"filematch", "*.doc"}, {"defaultencoding", "WinAnsiEncoding"},
          {"font", "Helvetica"}, {"orientation", "sideways"}},
         {{"fileMatch", "*.txt,*.bat,*.ini"}, {"defaultEncoding", ""}, {"font", "Courier "}},
         "Exception", 1000, "Invalid media type specified"},
        {{{"paper", ""}}, {{"paperCode", "1"}}, "Exception", 1000, "Invalid media type specified"},
        {{{"paper", "'a4"}}, {{"paperCode", "1"}}, "EStringError", 2600,
         "unterminated string found in \"'a4\""},
        {{{"filematch", ""}, {"defaultencoding", "WinAnsiEncoding"}, {"font", "Helvetica"},
          {"headerfont", "Times-Roman StandardEncoding"}, {"footerfont", ""}},
         {{"fileMatch", ""}, {"font", "Helvetica WinAnsiEncoding"},
          {"headerFont", "Times-Roman StandardEncoding"}, {"footerFont", ""}}},
        {{{"font", "Helvetica"}, {"headerfont", "\"Times"}, {"footerfont", "Symbol"}},
         {{"font", "Helvetica "}, {"headerFont", "\"Times"}, {"footerFont", "Courier "}},
         "EStringError", 2600, "unterminated string found in \"\"Times\""},
        {{{"orientation", "LANDSCAPE"}}, {{"orientation", "0"}, {"pageWidth", "792"}}},
        {{{"orientation", " landscape"}, {"font", "Symbol"}, {"paper", "a4"}},
         {{"orientation", "1"}, {"font", "Symbol"}, {"paperCode", "1"}}, "Exception", 1000,
         "Orientation must be set to either 'portrait' or 'landscape'"},
        {{{"justification", "center"}}, {{"justification", "1"}}},
        {{{"justification", "Full"}}, {{"justification", "3"}}},
        {{{"justification", "centre"}, {"paper", "a4"}}, {{"justification", "0"}, {"paperCode", "14"}},
         "Exception", 1000, "invalid value in Justification parameter"},
        {{{"justification", "right"}}, {{"justification", "0"}}, "Exception", 1000,
         "invalid value in Justification parameter"},
        {{{"justification", ""}}, {{"justification", "0"}}, "Exception", 1000,
         "invalid value in Justification parameter"},
    });
}

// Margins, font sizes and columns are stored first and checked afterwards, so a refused value is
// visible: leftMargin holds -0.5 after its own error. Each margin is checked before the next is
// read, in the order left, right, top. With a right margin of 7200.5 the new left margin 50 stays,
// but the top margin 100 never arrives.
TEST(TextParams, ParityTrimMarginsSizesColumns)
{
    // Text without a leading number reads as 0, which is a valid margin but no valid font size or
    // column count. 7200.0001 passes the range check because the nearest float is exactly 7200;
    // the row then fails for lack of room. 1e39 is held at the largest float. For columns,
    // 4294967297 is 2^32 + 1 and would wrap to 1, and -4294967294 would wrap to 2, so the reader
    // stops at the 32-bit limits instead.
    runCases({
        {{{"forcepage", "oDd"}}, {{"forcePage", "2"}}},
        {{{"forcepage", "EVEN"}}, {{"forcePage", "1"}}},
        {{{"forcepage", " odd"}, {"justification", "full"}}, {{"forcePage", "0"}, {"justification", "3"}},
         "Exception", 1000, "invalid value in ForcePage parameter"},
        {{{"forcepage", "O"}}, {{"forcePage", "0"}}, "Exception", 1000,
         "invalid value in ForcePage parameter"},
        {{{"pagetrim", "Both"}}, {{"pageTrim", "3"}}},
        {{{"pagetrim", "front"}}, {{"pageTrim", "1"}}},
        {{{"pagetrim", "BACK"}}, {{"pageTrim", "2"}}},
        {{{"pagetrim", "all"}}, {{"pageTrim", "0"}}, "Exception", 1000,
         "Invalid value in PageTrim parameter, try 'none', 'both', 'front' or 'back'"},
        {{{"paragraphwizard", "yes"}}, {{"paragraphWizard", "1"}}},
        {{{"paragraphwizard", ""}}, {{"paragraphWizard", "0"}}, "EProfileParameterError", 2101,
         parseBoolMessage("paragraphwizard")},
        {{{"leftmargin", "0"}, {"rightmargin", "7200"}}, {{"leftMargin", "0"}, {"rightMargin", "7200"}},
         "EDataVerifyError", 1000, noSpace},
        {{{"leftmargin", "7200.0001"}}, {{"leftMargin", "7200"}}, "EDataVerifyError", 1000, noSpace},
        {{{"leftmargin", "36pt"}, {"topmargin", "abc"}, {"bottommargin", ""}},
         {{"leftMargin", "36"}, {"topMargin", "0"}, {"bottomMargin", "0"}}},
        // Words that strtod would read as NaN or infinity are no numbers here.
        {{{"leftmargin", "nan"}, {"rightmargin", "inf"}, {"topmargin", "-infinity"}},
         {{"leftMargin", "0"}, {"rightMargin", "0"}, {"topMargin", "0"}}},
        {{{"leftmargin", "1e39"}}, {{"leftMargin", "3.4028235e+38"}}, "EDataVerifyError", 1000,
         "Left margin must be between 0 and 7200"},
        {{{"leftmargin", "-0.5"}}, {{"leftMargin", "-0.5"}}, "EDataVerifyError", 1000,
         "Left margin must be between 0 and 7200"},
        {{{"leftmargin", "50"}, {"rightmargin", "7200.5"}, {"topmargin", "100"}, {"columns", "3"}},
         {{"leftMargin", "50"}, {"rightMargin", "7200.5"}, {"topMargin", "36"}, {"columns", "1"}},
         "EDataVerifyError", 1000, "Right margin must be between 0 and 7200"},
        {{{"topmargin", "-1"}}, {{"topMargin", "-1"}}, "EDataVerifyError", 1000,
         "Top margin must be between 0 and 7200"},
        {{{"bottommargin", "7201"}}, {}, "EDataVerifyError", 1000,
         "Bottom margin must be between 0 and 7200"},
        {{{"columnmargin", "-3"}}, {}, "EDataVerifyError", 1000,
         "Column margin must be between 0 and 7200"},
        {{{"fontsize", "0.5"}}, {{"fontSize", "0.5"}}},
        {{{"fontsize", "0"}}, {{"fontSize", "0"}}, "EDataVerifyError", 1000,
         "Font size must be greater than zero"},
        {{{"fontsize", "abc"}}, {}, "EDataVerifyError", 1000, "Font size must be greater than zero"},
        // A size the page would write as 0 is no size.
        {{{"fontsize", "1e-7"}}, {}, "EDataVerifyError", 1000, "Font size must be greater than zero"},
        {{{"fontsize", "nan"}}, {{"fontSize", "0"}}, "EDataVerifyError", 1000,
         "Font size must be greater than zero"},
        {{{"headerfontsize", "-1"}, {"header", "false"}}, {}, "EDataVerifyError", 1000,
         "Font size for header must be greater than zero"},
        {{{"footerfontsize", ""}}, {}, "EDataVerifyError", 1000,
         "Font size for footer must be greater than zero"},
        {{{"columns", "10"}}, {{"columns", "10"}, {"columnIndex", "10"}}},
        {{{"columns", "2.9"}}, {{"columns", "2"}}},
        {{{"columns", " +3"}}, {{"columns", "3"}}},
        {{{"columns", "11"}}, {{"columns", "11"}}, "EDataVerifyError", 1000,
         "Columns setting must be between 1 and 10"},
        {{{"columns", "two"}}, {{"columns", "0"}}, "EDataVerifyError", 1000,
         "Columns setting must be between 1 and 10"},
        {{{"columns", "-2"}}, {}, "EDataVerifyError", 1000, "Columns setting must be between 1 and 10"},
        // A 64-bit long would wrap these into range when cut to 32 bits.
        {{{"columns", "4294967297"}}, {{"columns", "2147483647"}}, "EDataVerifyError", 1000,
         "Columns setting must be between 1 and 10"},
        {{{"columns", "-4294967294"}}, {{"columns", "-2147483648"}}, "EDataVerifyError", 1000,
         "Columns setting must be between 1 and 10"},
        {{{"header", "on"}, {"footer", "N"}}, {{"header", "1"}, {"footer", "0"}}},
        {{{"header", "true"}, {"footer", "maybe"}}, {{"header", "1"}, {"footer", "0"}},
         "EProfileParameterError", 2101, parseBoolMessage("footer")},
        {{{"columnlinewidth", "-1"}, {"headerlinewidth", ""}, {"footerlinewidth", "0.5"}},
         {{"columnLineWidth", "-1"}, {"headerLineWidth", "0"}, {"footerLineWidth", "0.5"}}},
        {{{"headerlinewidth", "1e30"}}, {}, "EDataVerifyError", 1000,
         "Header line width must be between -14400 and 14400"},
        {{{"footerlinewidth", "99999999999999999999"}}, {}, "EDataVerifyError", 1000,
         "Footer line width must be between -14400 and 14400"},
        {{{"columnlinewidth", "-1e40"}}, {}, "EDataVerifyError", 1000,
         "Column line width must be between -14400 and 14400"},
    });
}

// Right pages use the template as written; left pages get its three parts in reverse order. The
// specific keys such as rightheaderstring replace one side only, and the other side is still made
// from the general template: "A|B|C" with "X|Y|Z" for the right side leaves "C|B|A" on the left.
// Header and footer do not affect each other.
TEST(TextParams, Templates)
{
    // Missing parts count as empty, so "Page &p" mirrors to "||Page &p" and an empty template to
    // "||". A fourth part is dropped from the mirror but stays in the right-hand string. Quotes
    // are ordinary characters here, unlike in paper and font values, so the apostrophe in "Bob's
    // notes" must not raise a string error. The row with duplex "2" shows that barwizard is
    // applied before duplex.
    runCases({
        {{{"headerstring", "Report|Page &p|&D"}},
         {{"rightHeaderString", "Report|Page &p|&D"}, {"leftHeaderString", "&D|Page &p|Report"}}},
        {{{"headerstring", "Page &p"}}, {{"leftHeaderString", "||Page &p"}}},
        {{{"headerstring", "a||c"}}, {{"leftHeaderString", "c||a"}}},
        {{{"headerstring", "a|b|c|d"}}, {{"rightHeaderString", "a|b|c|d"}, {"leftHeaderString", "c|b|a"}}},
        {{{"headerstring", ""}}, {{"rightHeaderString", ""}, {"leftHeaderString", "||"}}},
        {{{"headerstring", "A|B|C"}, {"rightheaderstring", "X|Y|Z"}},
         {{"rightHeaderString", "X|Y|Z"}, {"leftHeaderString", "C|B|A"}}},
        {{{"headerstring", "A|B|C"}, {"leftheaderstring", "X|Y|Z"}},
         {{"rightHeaderString", "A|B|C"}, {"leftHeaderString", "X|Y|Z"},
          {"rightFooterString", "|- &p -"}, {"leftFooterString", "|- &p -|"}}},
        {{{"footerstring", "1|2|3"}, {"leftfooterstring", "L"}},
         {{"rightFooterString", "1|2|3"}, {"leftFooterString", "L"}, {"rightHeaderString", "|- &p -"}}},
        {{{"footerstring", "1|2|3"}, {"rightfooterstring", "R"}},
         {{"rightFooterString", "R"}, {"leftFooterString", "3|2|1"}}},
        {{{"headerstring", "Bob's notes|&p|"}, {"duplex", "on"}},
         {{"rightHeaderString", "Bob's notes|&p|"}, {"leftHeaderString", "|&p|Bob's notes"}, {"duplex", "1"}}},
        {{{"footerstring", "\"quoted|x"}}, {{"leftFooterString", "|x|\"quoted"}}},
        {{{"resetpagenumber", "Enable"}, {"barwizard", "y"}, {"duplex", "YES"}},
         {{"resetPageNumber", "1"}, {"barWizard", "1"}, {"duplex", "1"}}},
        {{{"barwizard", "on"}, {"duplex", "2"}}, {{"barWizard", "1"}, {"duplex", "0"}},
         "EProfileParameterError", 2101, parseBoolMessage("duplex")},
        {{{"resetpagenumber", "x"}}, {}, "EProfileParameterError", 2101,
         parseBoolMessage("resetpagenumber")},
        {{{"barwizard", "x"}}, {}, "EProfileParameterError", 2101, parseBoolMessage("barwizard")},
    });
}

// Here the order of check and store differs from the margins. Tab space, web link width and
// article margin are checked first, so a refused value leaves the old one. Leading is split: a bad
// number leaves 1, but "12pt" has already stored 12 when its unit is refused, and leadingType
// stays 0. A bad tab space stops the pass before leading, and a bad wrap mode stops it before
// articles.
TEST(TextParams, LeadingWrappingAndPageFeatures)
{
    // The unit after the number picks the type: "x" gives 0, a multiple of the font size; no unit
    // gives 1, points; "lpi" gives 2, lines per inch. So 6 lpi is 72 / 6 = 12 points a line,
    // whatever the font size, even 30. 0.01 is refused and 0.011 accepted. -4294967288 would wrap
    // to a tab space of 8. Bar wizard options take effect one by one: the 18 stays when the second
    // height fails.
    runCases({
        {{{"weblink", "yes"}, {"weblinklinewidth", "2.5"}}, {{"webLink", "1"}, {"webLinkLineWidth", "2.5"}}},
        {{{"weblinklinewidth", "wide"}, {"articlemargin", "-3"}},
         {{"webLinkLineWidth", "0"}, {"articleMargin", "-3"}}},
        {{{"weblink", "link"}}, {}, "EProfileParameterError", 2101, parseBoolMessage("weblink")},
        // Widths and margins beyond the largest page side are refused.
        {{{"weblinklinewidth", "1e39"}}, {{"webLinkLineWidth", "1"}}, "EDataVerifyError", 1000,
         "Web link line width must be between -14400 and 14400"},
        {{{"articlemargin", "-1e99"}}, {{"articleMargin", "0"}}, "EDataVerifyError", 1000,
         "Article margin must be between -14400 and 14400"},
        {{{"weblinklinewidth", "-14400"}, {"articlemargin", "14400"}},
         {{"webLinkLineWidth", "-14400"}, {"articleMargin", "14400"}}},
        {{{"tabspace", "4"}}, {{"tabSpace", "4"}}},
        {{{"tabspace", "1"}}, {{"tabSpace", "1"}}},
        // Tab expansion needs at least one column per tab stop.
        {{{"tabspace", "0"}, {"leading", "2x"}}, {{"tabSpace", "8"}, {"leading", "1"}}, "EDataVerifyError",
         1000, "Tabspace setting must be at least 1"},
        {{{"tabspace", "abc"}}, {{"tabSpace", "8"}}, "EDataVerifyError", 1000,
         "Tabspace setting must be at least 1"},
        {{{"tabspace", "-4294967288"}}, {{"tabSpace", "8"}}, "EDataVerifyError", 1000,
         "Tabspace setting must be at least 1"},
        {{{"leading", "1x"}}, {{"leading", "1"}, {"leadingType", "0"}}},
        {{{"leading", "1 x"}}, {{"leading", "1"}, {"leadingType", "0"}}},
        {{{"leading", "1X"}}, {{"leading", "1"}, {"leadingType", "0"}}},
        {{{"leading", "6 lpi"}}, {{"leading", "6"}, {"leadingType", "2"}, {"lineHeight", "12"}}},
        {{{"leading", "6LPI"}, {"fontsize", "30"}}, {{"leadingType", "2"}, {"lineHeight", "12"}}},
        {{{"leading", "14"}}, {{"leading", "14"}, {"leadingType", "1"}}},
        {{{"leading", "14   "}}, {{"leading", "14"}, {"leadingType", "1"}}},
        {{{"leading", "1 x 2"}}, {{"leading", "1"}, {"leadingType", "0"}}},
        {{{"leading", "0.011"}}, {{"leading", "0.011"}, {"lineHeight", "0.011"}}},
        {{{"leading", ""}}, {{"leading", "1"}, {"leadingType", "0"}}, "EDataVerifyError", 1000,
         "invalid number for \"leading\" parameter"},
        {{{"leading", "abc"}}, {}, "EDataVerifyError", 1000, "invalid number for \"leading\" parameter"},
        {{{"leading", "nan"}}, {}, "EDataVerifyError", 1000, "invalid number for \"leading\" parameter"},
        {{{"leading", "infx"}}, {}, "EDataVerifyError", 1000, "invalid number for \"leading\" parameter"},
        {{{"leading", "1e39x"}}, {{"leading", "1"}}, "EDataVerifyError", 1000,
         "invalid number for \"leading\" parameter"},
        {{{"leading", "0"}}, {{"leading", "1"}}, "EDataVerifyError", 1000,
         "Invalid value for \"leading\" parameter"},
        {{{"leading", "-1x"}}, {}, "EDataVerifyError", 1000, "Invalid value for \"leading\" parameter"},
        {{{"leading", "0.01"}}, {{"leading", "1"}}, "EDataVerifyError", 1000,
         "Invalid value for \"leading\" parameter"},
        {{{"leading", "12pt"}}, {{"leading", "12"}, {"leadingType", "0"}}, "EDataVerifyError", 1000,
         "Invalid leading type, try 'x', 'lpi' or blank"},
        // So many lines per inch that every line would be written at one place.
        {{{"leading", "1e30 lpi"}}, {}, "EDataVerifyError", 1000, "Invalid value for \"leading\" parameter"},
        {{{"wrapmode", "Word"}}, {{"wrapMode", "2"}}},
        {{{"wrapmode", "legacy"}}, {{"wrapMode", "3"}}},
        {{{"wrapmode", "TRUNCATE"}}, {{"wrapMode", "0"}}},
        {{{"wrapmode", "wrap"}, {"articles", "true"}}, {{"wrapMode", "1"}, {"articles", "0"}},
         "EDataVerifyError", 1000,
         "Invalid wrapmode option specified (must be 'truncate', 'margin', 'legacy' or 'word'"},
        {{{"wrapmode", " word"}}, {}, "EDataVerifyError", 1000,
         "Invalid wrapmode option specified (must be 'truncate', 'margin', 'legacy' or 'word'"},
        {{{"articles", "T"}}, {{"articles", "1"}}},
        {{{"articles", "1"}}, {}, "EProfileParameterError", 2101, parseBoolMessage("articles")},
        {{{"barwizardoptions", "BARHEIGHT:24"}}, {{"barHeight", "24"}}},
        {{{"barwizardoptions", "BARHEIGHT:18,BARHEIGHT:0.5"}, {"topmargin", "400"}},
         {{"barHeight", "18"}, {"topMargin", "400"}}, "Exception", 1000,
         "Problem in BarWizardOptions with optionBarHeight: bar height must be at least 1 point"},
    });
}

// Checks the final test of whether text fits, which needs all sizes and so comes after they are
// stored. Its failures therefore leave the new settings in place, as with topMargin 384. Most rows
// come in pairs, one that just fits and one that just does not, so a change from "at least" to
// "more than" would show.
TEST(TextParams, RoomOnThePage)
{
    // With 374 above, 34 points remain; a 10-point header leaves exactly 24 for two lines, and its
    // 1-point rule makes that 23. At 1.1x two lines need 26.4. Across, 612 less 600 leaves 12,
    // enough for the 12-point font; 11.5 is not. Ten columns with gaps of 50 have 540 - 450 = 90
    // points, 9 each, too narrow. The custom size 1e-40 is still above zero as a float, so it
    // passes the number check and is refused by the range from 1 to 14400.
    runCases({
        // 792 high, 384 above and below: room for two 12-point lines exactly.
        {{{"topmargin", "384"}, {"bottommargin", "384"}, {"leading", "1x"}}, {}},
        {{{"topmargin", "384"}, {"bottommargin", "384"}, {"leading", "1.1x"}},
         {{"leading", "1.1"}, {"topMargin", "384"}}, "EDataVerifyError", 1000, noSpace},
        {{{"topmargin", "374"}, {"bottommargin", "384"}, {"header", "on"}, {"headerfontsize", "10"}}, {}},
        {{{"topmargin", "374"}, {"bottommargin", "384"}, {"header", "on"}, {"headerfontsize", "10"},
          {"headerlinewidth", "1"}},
         {}, "EDataVerifyError", 1000, noSpace},
        {{{"topmargin", "374"}, {"bottommargin", "384"}, {"footer", "on"}, {"footerfontsize", "10.5"}},
         {}, "EDataVerifyError", 1000, noSpace},
        // A header font size off the scale, with the band on.
        {{{"header", "on"}, {"headerfontsize", "1e39"}}, {{"headerFontSize", "3.4028235e+38"}},
         "EDataVerifyError", 1000, noSpace},
        {{{"fontsize", "1e39"}, {"leading", "2x"}}, {}, "EDataVerifyError", 1000, noSpace},
        // The width: each column must hold at least one character of the body font.
        {{{"leftmargin", "300"}, {"rightmargin", "300"}}, {}},
        {{{"leftmargin", "300.5"}, {"rightmargin", "300"}}, {}, "EDataVerifyError", 1000, noSpace},
        {{{"leftmargin", "7200"}}, {{"leftMargin", "7200"}}, "EDataVerifyError", 1000, noSpace},
        {{{"columns", "10"}}, {}},
        {{{"columns", "10"}, {"columnmargin", "50"}}, {}, "EDataVerifyError", 1000, noSpace},
        {{{"columns", "10"}, {"columnlinewidth", "50"}}, {}, "EDataVerifyError", 1000, noSpace},
        {{{"fontsize", "1e39"}, {"leading", "6lpi"}}, {}, "EDataVerifyError", 1000, noSpace},
        {{{"paper", "custom 100 792"}, {"leftmargin", "0"}, {"rightmargin", "0"}, {"fontsize", "101"},
          {"leading", "12"}},
         {}, "EDataVerifyError", 1000, noSpace},
        {{{"paper", "custom 1e-40 792"}}, {}, "EDataVerifyError", 1000, "Paper=Custom sizes must be between 1 and 14400"},
        {{{"paper", "custom 612 14401"}}, {}, "EDataVerifyError", 1000, "Paper=Custom sizes must be between 1 and 14400"},
        {{{"paper", "custom 200000 200000"}}, {}, "EDataVerifyError", 1000,
         "Paper=Custom sizes must be between 1 and 14400"},
        {{{"paper", "custom 14400 14400"}}, {}},
    });
}

// Settings must be worked out afresh from the map on every pass, not from what an earlier pass
// left in the converter. The font shows this for values that are extended, and the left header for
// an override that is later withdrawn.
TEST(TextParams, ASecondPassOverTheSameMapGivesTheSameSettings)
{
    Fixture f;
    f.t.parameters["font"] = "Helvetica";
    f.t.parameters["defaultencoding"] = "WinAnsiEncoding";
    f.t.applyParameters();
    // The second call in a row is the point of the test: the encoding must appear once in the
    // font, not twice.
    f.t.applyParameters();
    EXPECT_EQ(f.t.font, "Helvetica WinAnsiEncoding");
    // An override holds only while its key is non-empty.
    f.t.parameters["leftheaderstring"] = "mine";
    f.t.applyParameters();
    EXPECT_EQ(f.t.leftHeaderString, "mine");
    // Emptying the key has to bring back the mirror of the default headerstring. If the pass
    // merely skipped an empty override, "mine" would remain.
    f.t.parameters["leftheaderstring"] = "";
    f.t.applyParameters();
    EXPECT_EQ(f.t.leftHeaderString, "|- &p -|");
}

// A profile file in a private folder, found as the program's own profile.
class ProfileFile {
public:
    // Members are initialised before the constructor body runs, so dir_ is ready when the file is
    // written into it.
    explicit ProfileFile(const std::string& content) { tsytest::writeFile(dir_ / "calvora.ini", content); }
    // The closing slash is part of the value that the test hands to programDirectory.
    std::string directory() const { return dir_.path() + "/"; }

private:
    // Held by value, so the folder object lives exactly as long as this one. The test declares it
    // before the converter, and so it is destroyed after it.
    tsytest::TempDir dir_{"tsytext-"};
};

// Loads two profiles into one converter, to show that the second takes nothing from the first
// while both take the shared section. A new converter for each profile would prove nothing, since
// it would have no earlier values to carry over.
TEST(TextParams, EachProfileStartsFromTheDefaults)
{
    ::unsetenv("WINDIR");
    // The first section sets a key that has a default, paper, and three that have none. The latter
    // are the hard case: putting the defaults back does not touch them, so they have to be emptied
    // separately. The second section sets only columns, and everything else must come from the
    // defaults or from _common.
    ProfileFile file("[_common]\n"
                     "tabspace=4\n"
                     "[first]\n"
                     "paper=a4\n"
                     "leftheaderstring=left only\n"
                     "rightfooterstring=right only\n"
                     "barwizardoptions=BARHEIGHT:24\n"
                     "[second]\n"
                     "columns=2\n");
    TextConverter t;
    t.programDirectory = file.directory();
    t.profileFileName = "calvora.ini";

    t.loadProfile("first");
    EXPECT_EQ(t.paperCode, 14);
    EXPECT_EQ(t.leftHeaderString, "left only");
    EXPECT_EQ(t.rightFooterString, "right only");
    EXPECT_EQ(t.barWizardObject->barHeight, 24.0f);
    // This value is in neither named section. It can only come from _common, as the default is 8.
    EXPECT_EQ(t.tabSpace, 4);

    // The same converter again, without any reset by the test; loadProfile itself has to clear the
    // earlier profile.
    t.loadProfile("second");
    EXPECT_EQ(t.columns, 2);
    EXPECT_EQ(t.tabSpace, 4);
    // Back to letter, the default, after a4 had given 14.
    EXPECT_EQ(t.paperCode, 1);
    EXPECT_EQ(t.leftHeaderString, "|- &p -|");
    EXPECT_EQ(t.rightFooterString, "|- &p -");
    // 36 is the height that DefaultsGiveTheseSettings finds with no options given, so the 24 from
    // the first profile must be gone.
    EXPECT_EQ(t.barWizardObject->barHeight, 36.0f);
    // The bar wizard object must still point to this converter after its settings have gone back
    // to their defaults.
    EXPECT_EQ(t.barWizardObject->owner, &t);
}

} // namespace
