// Reading a text stream: line ends, tabs, ignored bytes, column and page
// breaks, paragraph joining, and what a conversion leaves when it starts or
// stops early.
#include "layoutrig.h"

#include "foundation/interrupt.h"
#include "foundation/exception.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

using namespace layouttest;

namespace {

// Everything the pages of the document show, page after page.
std::vector<std::string> shownLines(LayoutRig& rig)
{
    // Page boundaries are lost in this flat list, so the test of column and page breaks compares
    // shownTexts page by page instead.
    std::vector<std::string> all;
    for (size_t i = 0; i < rig.pages().size(); ++i)
        for (std::string& text : LayoutRig::shownTexts(rig.content(i)))
            all.push_back(std::move(text));
    return all;
}

// Truncate mode on a wide page shows every line as exactly one piece.
LayoutRig& plainRig(LayoutRig& rig)
{
    // The same rig is returned, so a test can chain further settings onto the call.
    rig.set({{"wrapmode", "truncate"}, {"paper", "ledger"}, {"orientation", "landscape"}});
    return rig;
}

// The input is a std::string because it may hold NUL bytes, which need the constructor that takes
// a length.
struct StreamCase {
    const char* name;
    std::string input;
    std::vector<std::string> lines;
};

} // namespace

TEST(TextStream, LineEndsTabsAndIgnoredBytes)
{
    // Only CR directly followed by LF counts as one line end. In LF CR the LF ends x and the CR
    // ends an empty line, and a NUL between CR and LF parts the pair in the same way. A tab fills
    // up to the next multiple of eight: after one byte it adds 7 blanks, after eight bytes 8, and
    // two tabs after one byte give 7 + 8 = 15.
    const std::vector<StreamCase> cases = {
        {"CR", "x\ry", {"x", "y"}},
        {"LF", "x\ny", {"x", "y"}},
        {"CR LF", "x\r\ny", {"x", "y"}},
        {"LF CR", "x\n\ry", {"x", "", "y"}},
        {"final line end gives an empty line", "x\r\n", {"x", ""}},
        {"NUL between CR and LF", std::string("x\r\0\ny", 5), {"x", "", "y"}},
        {"NUL vanishes", std::string("a\0b", 3), {"ab"}},
        // Courier's own encoding: ß at 0xFB, no euro sign.
        {"other control bytes and high bytes are characters", bytes({'a', 1, 8, 14, 0x1B, 0x7F, 0x80, 0xDF}),
         {bytes({'a', '?', '?', '?', '?', '?', '?', 0xFB})}},
        {"tab at the start", "\tb", {"        b"}},
        {"tab after one byte", "a\tb", {"a       b"}},
        {"tab after eight bytes", "12345678\tb", {"12345678        b"}},
        {"two tabs", "a\t\tb", {"a               b"}},
        {"tab column restarts each line", "abc\nd\te", {"abc", "d       e"}},
        {"escaped bytes", "(a\\b)", {"(a\\b)"}},
        {"empty lines at the top are dropped", "\n\nx\n\ny", {"x", "", "y"}},
    };
    for (const StreamCase& c : cases) {
        // A new rig for each case keeps pages and settings of the previous one out of the result.
        LayoutRig rig;
        plainRig(rig);
        rig.convert(c.input);
        EXPECT_EQ(shownLines(rig), c.lines) << c.name;
    }
}

TEST(TextStream, TabWidthSetting)
{
    LayoutRig rig;
    plainRig(rig).set({{"tabspace", "4"}});
    // With stops every 4 characters, ab is followed by 2 blanks, and a tab at the line start gives
    // 4.
    rig.convert("ab\tc\n\td");
    EXPECT_EQ(shownLines(rig), (std::vector<std::string>{"ab  c", "    d"}));
}

TEST(TextStream, HugeTabWidthStaysBounded)
{
    for (const char* mode : {"truncate", "margin", "word"}) {
        LayoutRig rig;
        rig.set({{"wrapmode", mode}});
        // Filling up to a multiple of this width would take about two billion blanks per tab, so
        // the layout has to stop at the column width instead.
        rig.tc.setTabSpace(INT32_MAX);
        rig.convert("a\tb\t\tc");
        size_t shown = 0;
        for (const std::string& s : shownLines(rig))
            shown += s.size();
        // A tab adds no more blanks than it takes to cross a 540 point column
        // of 7.2 point blanks.
        EXPECT_LE(shown, 3u + 3u * 76u) << mode;
        // Guards against the opposite error: if the text were cut right after the a, only one
        // character would show.
        EXPECT_GT(shown, 2u) << mode;
    }
}

TEST(TextStream, ColumnAndPageBreaks)
{
    struct BreakCase {
        const char* name;
        bool paragraphs;
        std::string input;
        std::vector<std::vector<std::string>> pages;  // shown texts per page
    };
    // With two columns the first VT stays on the page and the second opens a new one, while FF
    // leaves the page from either column. A line end just before FF has already opened an empty
    // line, which still shows on the old page. Two FFs in a row make no blank page. In paragraph
    // mode a break also ends the paragraph, so bb is joined to aa but cc is not joined to bb.
    const std::vector<BreakCase> cases = {
        {"VT starts the next column", false, "a\vb", {{"a", "b"}}},
        {"VT in the last column starts a page", false, "a\vb\vc", {{"a", "b"}, {"c"}}},
        {"FF starts a page", false, "a\fb", {{"a"}, {"b"}}},
        {"FF after a line end", false, "a\n\fb", {{"a", ""}, {"b"}}},
        {"two breaks in a row", false, "a\f\fb", {{"a"}, {"b"}}},
        {"paragraph with the line before FF joined", true, "aa\nbb\fcc", {{"aa bb"}, {"cc"}}},
        {"indented line before FF stays apart", true, "aa\n  bb\fcc", {{"aa", "  bb"}, {"cc"}}},
        {"VT in paragraph mode", true, "aa\nbb\vcc", {{"aa bb", "cc"}}},
    };
    for (const BreakCase& c : cases) {
        LayoutRig rig;
        rig.set({{"wrapmode", "truncate"}, {"columns", "2"}, {"paragraphwizard", c.paragraphs ? "true" : "false"}});
        rig.convert(c.input);
        // This has to stop the test on a mismatch, because the loop below asks for the content of
        // every expected page.
        ASSERT_EQ(rig.pages().size(), c.pages.size()) << c.name;
        for (size_t p = 0; p < c.pages.size(); ++p)
            EXPECT_EQ(LayoutRig::shownTexts(rig.content(p)), c.pages[p]) << c.name << " page " << p;
    }
}

TEST(TextStream, VerticalTabClosesTheColumn)
{
    LayoutRig rig;
    rig.set({{"wrapmode", "truncate"}, {"columns", "2"}});
    rig.convert("a\vb");
    // The exact operators are compared because the shown texts alone would not tell a new column
    // from a new line. The quote operator moves down by the leading before it shows, so from 756
    // the first baseline lies at 744.
    const std::string body = rig.content(0);
    // Two text objects, the second at the second column's left edge.
    EXPECT_NE(body.find("q BT\n/F0 12 Tf 12 TL 36 756 Td\n(a) '\nET Q\n"), std::string::npos) << body;
    // Same height as the first column, but 277.2 points further right.
    EXPECT_NE(body.find("q BT\n/F0 12 Tf 12 TL 313.2 756 Td\n(b) '\nET Q\n"), std::string::npos) << body;
}

TEST(TextStream, ParagraphJoining)
{
    // A line is joined to the one before unless it is empty or begins with a blank or tab. The
    // joining blank is added to whatever is there: two trailing blanks after aa become three
    // before bb, and a line of two blanks opens a paragraph that continues as three blanks and bb.
    // An empty line ends the paragraph and is shown itself, except at the top, where it is
    // dropped.
    const std::vector<StreamCase> cases = {
        {"two lines join with one blank", "aa\nbb", {"aa bb"}},
        {"final line end adds the gap line", "aa\nbb\n", {"aa bb", ""}},
        {"empty line separates paragraphs", "aa\n\nbb", {"aa", "", "bb"}},
        {"two empty lines", "aa\n\n\nbb", {"aa", "", "", "bb"}},
        {"indented line opens a paragraph", "aa\n  bb\ncc", {"aa", "  bb cc"}},
        {"tab indents too", "aa\n\tbb", {"aa", "        bb"}},
        {"trailing blanks stay", "aa  \nbb", {"aa   bb"}},
        {"line of blanks opens a paragraph", "aa\n  \nbb", {"aa", "   bb"}},
        {"last line indented without line end", "aa\nbb\n  cc", {"aa bb", "  cc"}},
        {"CR LF line ends", "aa\r\nbb\r\n\r\ncc", {"aa bb", "", "cc"}},
        {"leading empty lines", "\n\naa\nbb", {"aa bb"}},
    };
    for (const StreamCase& c : cases) {
        LayoutRig rig;
        plainRig(rig).set({{"paragraphwizard", "true"}});
        rig.convert(c.input);
        EXPECT_EQ(shownLines(rig), c.lines) << c.name;
    }
}

TEST(TextStream, EmptyInputMakesNoPage)
{
    LayoutRig rig;
    rig.set({{"pagetrim", "back"}});
    // A real page comes first, so the checks below show that an empty input leaves existing pages
    // and the page count as they were.
    EXPECT_NE(rig.convert("first input"), nullptr);
    // Three kinds of nothing: no bytes, line ends only, and NULs only, which need the explicit
    // length.
    for (const std::string& input : std::vector<std::string>{"", "\n\n\r\n", std::string("\0\0", 2)}) {
        EXPECT_EQ(rig.convert(input), nullptr);
        EXPECT_EQ(rig.pages().size(), 1u);
        EXPECT_EQ(rig.tc.statistics->pagesInPdf, 1);
    }
}

TEST(TextStream, ReturnsTheInputsFirstPage)
{
    LayoutRig rig;
    // The form feed makes two pages, so returning the last page instead of the first would be
    // noticed.
    IPdfDict* first = rig.convert("one\ftwo");
    ASSERT_EQ(rig.pages().size(), 2u);
    EXPECT_EQ(first, rig.pages()[0]);
    EXPECT_EQ(rig.convert("three"), rig.pages()[2]);
    // Both flags have to be set again once an input has ended, so that the next one opens a page
    // of its own.
    EXPECT_TRUE(rig.tc.noPage);
    EXPECT_TRUE(rig.tc.noColumn);
}

TEST(TextStream, FailedStreamIsAnOpenError)
{
    LayoutRig rig;
    std::istringstream in("text");
    // Puts the stream in the state a file stream has after its file could not be opened.
    in.setstate(std::ios::failbit);
    try {
        rig.tc.convertStream(in, "the title");
        FAIL() << "no exception";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.code, 2001);
        EXPECT_EQ(e.message, "Could not open input file");
    }
    // The title is taken over before the stream is checked, so it is set even though the
    // conversion failed.
    EXPECT_EQ(rig.tc.currentTitle, "the title");
    EXPECT_TRUE(rig.pages().empty());
}

TEST(TextStream, StreamIsReadFromItsStart)
{
    LayoutRig rig;
    plainRig(rig);
    // Extracting one word leaves the stream behind abc. Without a rewind in convertStream that
    // first line would be missing.
    std::istringstream in("abc\ndef");
    std::string skipped;
    in >> skipped;
    rig.tc.convertStream(in, "t");
    EXPECT_EQ(shownLines(rig), (std::vector<std::string>{"abc", "def"}));
}

TEST(TextStream, InterruptStopsAtThePageStart)
{
    LayoutRig rig;
    // The request is made before the conversion, so it is already pending when the first page is
    // due.
    requestInterrupt();
    // Stays false both when nothing is thrown and when the console class arrives, so the one check
    // below covers both failures.
    bool baseClass = false;
    try {
        rig.convert("text");
    } catch (const EConsoleInterruptError&) {
        // must not be the console class: only the base sees it
    } catch (const Exception& e) {
        baseClass = true;
        EXPECT_EQ(e.code, 1000);
        EXPECT_EQ(e.message, "program cancelled by user");
    }
    // The request does not belong to the rig. Left pending, it would also stop the second
    // conversion below and could reach later tests in the same process.
    clearInterrupt();
    EXPECT_TRUE(baseClass);
    EXPECT_TRUE(rig.pages().empty());

    // The next input starts clean.
    EXPECT_NE(rig.convert("again"), nullptr);
    EXPECT_EQ(rig.pages().size(), 1u);
}

TEST(TextStream, BadFontIsReportedBeforeAnyPage)
{
    LayoutRig rig;
    // The assignment stands outside EXPECT_THROW, so the error has to come from the conversion
    // itself.
    rig.tc.font = "NoSuchFont ";
    EXPECT_THROW(rig.convert("text"), Exception);
    EXPECT_TRUE(rig.pages().empty());
}

TEST(TextStream, LongParagraphIsLaidOutAsItArrives)
{
    // Joined lines of more than a megabyte: laid out in parts while being
    // read, with the same result as placing the paragraph at once.
    std::string input;
    std::string paragraph;
    // The size of the input ends the loop, not a line count, so the text passes 1.5 million bytes
    // whatever the length of a line.
    for (int i = 0; input.size() < 1500000; ++i) {
        const std::string line = "line " + std::to_string(i) + " holds a few words of text";
        input += line + "\n";
        // Builds the joined form by hand: one blank between lines and none at either end.
        paragraph += (paragraph.empty() ? "" : " ") + line;
    }
    // Full justification makes blank widths depend on where lines break, so a line broken
    // elsewhere changes the content. The small font puts more text on a page and keeps the page
    // count down.
    const std::vector<std::pair<std::string, std::string>> settings = {
        {"paragraphwizard", "true"}, {"wrapmode", "word"}, {"justification", "full"}, {"fontsize", "3"}};

    LayoutRig streamed;
    streamed.set(settings);
    streamed.convert(input);

    LayoutRig whole;
    whole.set(settings);
    // Going straight to layoutLine bypasses reading and joining, so the calls that start and
    // finish an input have to be made by hand.
    whole.startInput();
    whole.tc.layoutLine(paragraph);
    // Stands for the gap line that the final line end of the streamed input adds, as in the
    // joining case of aa, bb and a last line end.
    whole.tc.layoutLine("");
    whole.finishInput();

    // With a single page the comparison would say nothing about page breaks.
    ASSERT_GT(whole.pages().size(), 1u);
    EXPECT_EQ(streamed.pages().size(), whole.pages().size());
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of page content.
    EXPECT_TRUE(streamed.allContent() == whole.allContent());
}
