#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "converter/converter.h"
#include "extrasconverter.h"
#include "pdf/pdfdate.h"

using namespace tsylib;
using namespace tsytest;

namespace {

std::time_t utc(int year, int month, int day, int hour, int minute, int second) {
    std::tm t = tsytest::calendarTime(year, month, day, hour, minute, second);
    return timegm(&t);
}

// Local time is UTC while a test runs, so dates and times are fixed texts.
class TemplateCodes : public ::testing::Test {
protected:
    TempDir dir;
    FixedClock clock{utc(2021, 11, 5, 17, 4, 9)};
    ScopedZone zone{"UTC0"};
    ScopedClock installed{&clock};
    std::unique_ptr<ExtrasConverter> converter;
    std::string input = dir / "input.txt";

    void SetUp() override {
        tsytest::writeFile(input, "text\n");
        const struct timespec times[2] = {{utc(2004, 3, 7, 9, 5, 0), 0}, {utc(2004, 3, 7, 9, 5, 0), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, input.c_str(), times, 0), 0);
        prepare();
    }
    // A converter in the middle of page 12 of Reports\2004\March.
    ExtrasConverter& prepare() {
        converter = std::make_unique<ExtrasConverter>();
        ExtrasConverter& c = *converter;
        c.useDefaults();
        c.openDocument();
        c.outputName = "/out/dir/report.pdf";
        c.currentTitle = "Reports\\2004\\March";
        c.currentFileName = input;
        c.statistics->pageNumber = 12;
        c.document->setInfo("Author", "Ann");
        c.document->setInfo("Subject", "R&D");
        return c;
    }
};

TEST_F(TemplateCodes, EveryCode) {
    const struct {
        const char* templ;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"no codes at all", "no codes at all"},
        {"&&", "&"},
        {"&&p", "&p"},
        {"&&&p", "&12"},
        {"&A", "March"},
        {"&D", "2021-11-05"},
        {"&T", "17:04:09"},
        {"&d", "2004-03-07"},
        {"&t", "09:05:00"},
        {"&f", "report.pdf"},
        {"&p", "12"},
        {"&r", "xii"},
        {"&R", "XII"},
        {"&a", "Ann"},
        {"&s &p", "R&D 12"}, // inserted text is not expanded again
        {"&w", "report.pdf"},
        {"&x&p", "12"},
        {"&P&F&S&W", ""},
        {"page &p of &f.", "page 12 of report.pdf."},
        {"end&", "end"},
        {"&A ... &p", "March ... 12"},
    };
    for (const auto& t : cases)
        EXPECT_EQ(converter->expandPlaceholders(t.templ), t.expected) << "template " << t.templ;
}

TEST_F(TemplateCodes, ValuesFromTheConverter) {
    const struct {
        const char* name;
        std::function<void(ExtrasConverter&)> setup;
        const char* templ;
        const char* expected;
    } cases[] = {
        {"no author", [](ExtrasConverter& x) { x.document->info->put("Author", nullptr); }, "by &a.", "by ."},
        {"title entry", [](ExtrasConverter& x) { x.document->setInfo("Title", "Annual (draft)"); }, "&w",
         "Annual (draft)"},
        {"title key in lower case", [](ExtrasConverter& x) { x.document->setInfo("title", "t"); }, "&w",
         "report.pdf"},
        {"author not a string", [](ExtrasConverter& x) { x.document->info->put("Author", new PdfNumber(3)); },
         "[&a]", "[]"},
        {"no document", [](ExtrasConverter& x) { x.document.reset(); }, "&a&s&w", "report.pdf"},
        {"page 4", [](ExtrasConverter& x) { x.statistics->pageNumber = 4; }, "&r &R", "iv IV"},
        {"page 0", [](ExtrasConverter& x) { x.statistics->pageNumber = 0; }, "[&r&R&p]", "[0]"},
        {"empty last level", [](ExtrasConverter& x) { x.currentTitle = "A\\B\\"; }, "&A", "B"},
        {"slash delimiter", [](ExtrasConverter& x) { x.set({{"bookmarkdelimiter", "/"}}); x.currentTitle = "A\\B"; },
         "&A", "A\\B"},
        {"no title", [](ExtrasConverter& x) { x.currentTitle.clear(); }, "&A", "report"},
        {"no title, extension",
         [](ExtrasConverter& x) {
             x.currentTitle.clear();
             x.set({{"bookmarkfilenameextension", "true"}});
         },
         "&A", "report.pdf"},
        {"no title, no output", [](ExtrasConverter& x) { x.currentTitle.clear(); x.outputName.clear(); }, "[&A][&f]",
         "[][]"},
        {"apostrophe in title", [](ExtrasConverter& x) { x.currentTitle = "docs\\O'Brien.txt"; }, "&A", "O'Brien.txt"},
        {"quotes in title", [](ExtrasConverter& x) { x.currentTitle = "Bob's \"notes"; }, "&A", "Bob's \"notes"},
        {"ampersand in title", [](ExtrasConverter& x) { x.currentTitle = "R&D\\&p"; }, "&A", "&p"},
        {"output without folder", [](ExtrasConverter& x) { x.outputName = "plain.pdf"; }, "&f", "plain.pdf"},
    };
    for (const auto& t : cases) {
        ExtrasConverter& c = prepare();
        t.setup(c);
        EXPECT_EQ(c.expandPlaceholders(t.templ), t.expected) << t.name;
    }
}

TEST_F(TemplateCodes, FileTimeNeedsTheInputFile) {
    ExtrasConverter& c = *converter;
    for (const char* code : {"&d", "&t"}) {
        for (const std::string& name : {std::string(), dir / "gone.txt"}) {
            c.currentFileName = name;
            try {
                c.expandPlaceholders(std::string("x ") + code);
                ADD_FAILURE() << code << " with " << name;
            } catch (const Exception& e) {
                EXPECT_EQ(e.message, "error reading text file information");
                EXPECT_EQ(e.code, 1000);
            }
        }
    }
    c.currentFileName.clear();
    EXPECT_EQ(c.expandPlaceholders("&p"), "12"); // other codes need no file
}

TEST(RomanNumeral, Table) {
    const struct {
        int32_t n;
        const char* numeral;
    } cases[] = {
        {1, "I"},         {3, "III"},       {4, "IV"},
        {9, "IX"},        {14, "XIV"},      {40, "XL"},
        {90, "XC"},       {400, "CD"},      {900, "CM"},
        {1994, "MCMXCIV"}, {3888, "MMMDCCCLXXXVIII"}, {4000, "MMMM"},
        {8887, "MMMMMMMMDCCCLXXXVII"}, // 19 letters, the longest kept
        {8888, ""},       {9000, "MMMMMMMMM"}, {19999, ""},
        {0, ""},          {-4, ""},         {INT_MAX, ""},
        {INT_MIN, ""},
    };
    for (const auto& t : cases)
        EXPECT_EQ(Converter::romanNumeral(t.n), t.numeral) << t.n;
}

TEST(BookmarkTitle, Levels) {
    const struct {
        const char* title;
        const char* delimiter;
        const char* expected;
    } cases[] = {
        {"Reports\\2004\\March", "\\", "March"},
        {"notes.txt", "\\", "notes.txt"},
        {"\\Reports\\", "\\", "Reports"},
        {"a/b|c", "/|", "c"},
        {"\\\\", "\\", ""},
        {"one level", "", "one level"},
        {"it's 'quoted", "\\", "it's 'quoted"},
    };
    for (const auto& t : cases) {
        ExtrasConverter c;
        c.useDefaults();
        c.set({{"bookmarkdelimiter", t.delimiter}});
        c.currentTitle = t.title;
        EXPECT_EQ(c.bookmarkTitle(), t.expected) << t.title;
    }
}

} // namespace
