// Line layout: the wrap modes, the justifications, the operators each piece
// is written with, and lines that cannot be placed.
#include "layoutrig.h"

#include "fonts/fontmetrics.h"
#include "fonts/fontresources.h"
#include "foundation/exception.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using namespace layouttest;

namespace {

// A 144 by 200 point page with 36 point margins: one column of 72 points,
// ten Courier 12 characters, and ten lines.
void narrowPage(LayoutRig& rig, const char* wrap, const char* justification = "left")
{
    rig.set({{"paper", "custom 144 200"}, {"wrapmode", wrap}, {"justification", justification}});
}

std::vector<std::string> placeLines(LayoutRig& rig, const std::vector<std::string>& lines)
{
    rig.startInput();
    for (const std::string& line : lines)
        rig.tc.layoutLine(line);
    rig.finishInput();
    std::vector<std::string> shown;
    for (size_t i = 0; i < rig.pages().size(); ++i)
        for (std::string& s : LayoutRig::shownTexts(rig.content(i)))
            shown.push_back(std::move(s));
    return shown;
}

struct WrapCase {
    const char* name;
    const char* wrap;
    std::vector<std::string> lines;
    std::vector<std::string> shown;
};

} // namespace

TEST(LineLayout, WrapModes)
{
    const std::vector<WrapCase> cases = {
        {"word: two words too wide together", "word", {"aaaa bbbbbbb"}, {"aaaa", "bbbbbbb"}},
        {"word: the hyphen stays before the break", "word", {"aaaa-bbbbbbb"}, {"aaaa-", "bbbbbbb"}},
        {"word: one word wider than the column is cut", "word", {"abcdefghijklmno"}, {"abcdefghij", "klmno"}},
        {"word: blanks at the break vanish", "word", {"aaaa    bbbbbbbbb"}, {"aaaa", "bbbbbbbbb"}},
        {"word: exactly the column width still breaks", "word", {"abcd efghi"}, {"abcd", "efghi"}},
        {"word: a line that fits is kept whole", "word", {"abc def"}, {"abc def"}},
        {"word: trailing blanks of the last piece stay", "word", {"abc  "}, {"abc  "}},
        {"word: empty line in an open column", "word", {"x", "", "y"}, {"x", "", "y"}},
        {"word: empty line before any column is dropped", "word", {"", "x"}, {"x"}},
        {"truncate: one piece however long", "truncate", {"abcdefghijklmnopqrst uvw"}, {"abcdefghij"}},
        {"margin: cut at the edge, blank starts the rest", "margin", {"abcdefghij klmno"}, {"abcdefghij", " klmno"}},
        {"margin: cut inside a word", "margin", {"abcdefghijklm"}, {"abcdefghij", "klm"}},
        {"legacy: control byte shows as a blank", "legacy", {"+abc", " def"}, {" abc", " def"}},
        {"legacy: 0 inserts one blank line", "legacy", {"xa", "0abc"}, {" a", "", " abc"}},
        {"legacy: - inserts two blank lines", "legacy", {"xa", "-abc"}, {" a", "", "", " abc"}},
        {"legacy: the rest beyond the column is dropped", "legacy", {"xabcdefghijklm"}, {" abcdefghi"}},
        {"legacy: empty line", "legacy", {"xa", ""}, {" a", ""}},
    };
    for (const WrapCase& c : cases) {
        LayoutRig rig;
        narrowPage(rig, c.wrap);
        EXPECT_EQ(placeLines(rig, c.lines), c.shown) << c.name;
    }
}

TEST(LineLayout, OperatorForms)
{
    struct FormCase {
        const char* wrap;
        const char* expected;
    };
    const std::vector<FormCase> cases = {
        {"truncate", "(a\\(b\\)) '\n"},
        {"margin", "(a\\(b\\)) '\n"},
        {"legacy", "( \\(b\\)) '\n"},
        {"word", "(a\\(b\\))'\n"},
    };
    for (const FormCase& c : cases) {
        LayoutRig rig;
        narrowPage(rig, c.wrap);
        placeLines(rig, {"a(b)"});
        EXPECT_NE(rig.content(0).find(std::string("Td\n") + c.expected), std::string::npos)
            << c.wrap << ": " << rig.content(0);
    }
}

TEST(LineLayout, LegacyPageControlStartsANewPage)
{
    LayoutRig rig;
    narrowPage(rig, "legacy");
    placeLines(rig, {"xfirst", "1second"});
    ASSERT_EQ(rig.pages().size(), 2u);
    EXPECT_EQ(LayoutRig::shownTexts(rig.content(1)), (std::vector<std::string>{" second"}));

    // As the first line of an input the page it leaves is blank, and front
    // trimming keeps a single page.
    LayoutRig trimmed;
    narrowPage(trimmed, "legacy");
    trimmed.set({{"pagetrim", "front"}});
    placeLines(trimmed, {"1first"});
    EXPECT_EQ(trimmed.pages().size(), 1u);
    EXPECT_EQ(trimmed.tc.statistics->pagesInPdf, 1);
}

TEST(LineLayout, BlankLinesFillingTheColumnMoveTheText)
{
    // Ten lines per page: after eight lines, "-" adds two blank lines that
    // fill the page, and the text goes to the top of the next one.
    LayoutRig rig;
    narrowPage(rig, "legacy");
    placeLines(rig, {"x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8", "-abc"});
    ASSERT_EQ(rig.pages().size(), 2u);
    EXPECT_EQ(LayoutRig::shownTexts(rig.content(0)).size(), 10u);
    EXPECT_EQ(LayoutRig::shownTexts(rig.content(1)), (std::vector<std::string>{" abc"}));
}

TEST(LineLayout, FullJustification)
{
    // Letter paper, 36 point margins, Courier 12: a 540 point column. Three
    // leading blanks (21.6 points), 67 bytes holding 24 blanks: 36 points
    // to spread over 24 blanks.
    const std::string body = "ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab a a a a a a a";
    ASSERT_EQ(body.size(), 67u);
    struct Case {
        const char* name;
        bool narrow; // the 72 point column of narrowPage, else letter paper
        std::vector<std::string> lines;
        std::vector<std::string> written;   // pieces of the content
        std::vector<std::string> shown;     // the strings shown, when given
    };
    const std::vector<Case> cases = {
        {"the blanks take the room, the last piece is flush left after a reset", false,
         {"   " + body + " xxxxxxxxx tail"},
         {"\n21.6 0 Td 1.5 0(" + body + ")\" -21.6 0 Td \n", "\n 0 Tw(xxxxxxxxx tail)'\n"},
         {}},
        // Nine letters and the hyphen fill the column exactly: no spacing left over.
        {"no blanks, nothing left over", true, {"abcdefghi-jkl"}, {"\n0 0(abcdefghi-)\"\n"}, {}},
        // 9 bytes of 7.2 points in 72: 7.2 points over 9 bytes.
        {"no blanks: the letters take the room", true, {"abcdefgh-jkl", "next"},
         {"\n0 0.8(abcdefgh-)\"\n", "\n 0 Tc(jkl)'\n"}, {}},
        // An indented first word wider than the column: the piece before the
        // break holds only blanks and is written flush left.
        {"nothing to spread", true, {"   abcdefghijklm"}, {"\n(  )'\n"}, {"  ", "abcdefghij", "klm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutRig rig;
        if (c.narrow)
            narrowPage(rig, "word", "full");
        else
            rig.set({{"wrapmode", "word"}, {"justification", "full"}});
        const std::vector<std::string> shown = placeLines(rig, c.lines);
        if (!c.shown.empty()) {
            EXPECT_EQ(shown, c.shown);
        }
        const std::string content = rig.content(0);
        for (const std::string& piece : c.written)
            EXPECT_NE(content.find(piece), std::string::npos) << piece << "\n" << content;
        EXPECT_EQ(content.find("nan"), std::string::npos);
        EXPECT_EQ(content.find("inf"), std::string::npos);
    }
}

TEST(LineLayout, CentredPiecesCentreInTheirColumn)
{
    LayoutRig rig;
    rig.set({{"wrapmode", "word"}, {"justification", "center"}, {"columns", "2"}});
    rig.startInput();
    rig.tc.layoutLine("abc");
    rig.tc.endColumn();
    rig.tc.layoutLine("abc");
    rig.finishInput();
    const std::string content = rig.content(0);
    // Column width 262.8; "abc" is 21.6 wide.
    EXPECT_NE(content.find(" ET BT 156.6 756 Td (abc)'\n"), std::string::npos) << content;
    EXPECT_NE(content.find(" ET BT 433.8 756 Td (abc)'\n"), std::string::npos) << content;
}

TEST(LineLayout, ColumnTooSmall)
{
    LayoutRig rig;
    rig.set({{"paper", "custom 144 200"}, {"leftmargin", "37"}});
    rig.startInput();
    for (const std::string line : {"", "x"}) {
        try {
            rig.tc.layoutLine(line);
            FAIL() << "no exception for '" << line << "'";
        } catch (const Exception& e) {
            EXPECT_EQ(e.code, 1000);
            EXPECT_EQ(e.message, "Page column is too small, try decreasing margins");
        }
    }
    EXPECT_TRUE(rig.pages().empty());
}

TEST(LineLayout, EveryLineMakesProgress)
{
    // Metrics whose capitals measure nothing pass the ten-capital test in
    // a column narrower than a single wide glyph.
    for (const char* wrap : {"truncate", "margin", "word", "legacy"}) {
        LayoutRig rig;
        rig.set({{"paper", "custom 100 200"}, {"wrapmode", wrap}, {"justification", "full"}});
        VFontMetrics* metrics = getFontMetrics(*rig.tc.document, rig.tc.font);
        for (char c = 'A'; c <= 'J'; ++c)
            metrics->entries[static_cast<unsigned char>(c)].width = 0;
        metrics->entries['W'].width = 100000;
        rig.startInput();
        try {
            rig.tc.layoutLine("Wxx");
            FAIL() << wrap << ": no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message, "Page column is too small, try decreasing margins") << wrap;
        }
        // Glyphs of no width all fit at once.
        EXPECT_NO_THROW(rig.tc.layoutLine(std::string(500, 'B') + " " + std::string(500, 'C'))) << wrap;
    }
}

TEST(LineLayout, PageBlankFollowsTheText)
{
    struct BlankCase {
        const char* wrap;
        std::vector<std::string> lines;
        bool blank;
    };
    const std::vector<BlankCase> cases = {
        {"word", {"   ", ""}, true},
        {"word", {"  x"}, false},
        {"margin", {"    "}, true},
        {"truncate", {"          x"}, false},  // the text beyond the column still counts
        {"legacy", {"x   "}, true},           // the control byte is not text
        {"legacy", {"x  y"}, false},
    };
    for (const BlankCase& c : cases) {
        LayoutRig rig;
        narrowPage(rig, c.wrap);
        rig.startInput();
        for (const std::string& line : c.lines)
            rig.tc.layoutLine(line);
        EXPECT_EQ(rig.tc.pageBlank, c.blank) << c.wrap << " '" << c.lines[0] << "'";
    }
}

TEST(LineLayout, LinksCoverOnlyThePrintedPart)
{
    LayoutRig rig;
    narrowPage(rig, "word", "full");
    rig.set({{"weblink", "true"}});
    placeLines(rig, {"see www.example.com/x"});
    auto* annots = dynamic_cast<PdfArray*>(rig.pages()[0]->get("Annots"));
    ASSERT_NE(annots, nullptr);
    ASSERT_EQ(annots->size(), 1u);
    auto* link = dynamic_cast<PdfDict*>(annots->at(0));
    auto* action = dynamic_cast<PdfDict*>(link->get("A"));
    EXPECT_EQ(*dynamic_cast<PdfString*>(action->get("URI")), "http://www.exampl");
    auto* rect = dynamic_cast<PdfArray*>(link->get("Rect"));
    EXPECT_FLOAT_EQ(dynamic_cast<PdfFloat*>(rect->at(0))->value, 36.0f);
}

TEST(LineLayout, NumbersNeverUseExponents)
{
    // Tiny spreads and sizes stay in fixed notation.
    LayoutRig rig;
    rig.set({{"wrapmode", "word"}, {"justification", "full"}, {"fontsize", "0.5"}, {"leading", "0.02"},
             {"columns", "3"}, {"columnlinewidth", "0.00001"}});
    std::string line;
    for (int i = 0; i < 300; ++i)
        line += "word" + std::to_string(i % 10) + (i % 7 ? " " : "  ");
    placeLines(rig, {line, line});
    const std::regex exponent("[0-9.][eE][-+]?[0-9]");
    for (size_t i = 0; i < rig.pages().size(); ++i)
        EXPECT_FALSE(std::regex_search(rig.content(i), exponent)) << rig.content(i);
}

// A line placed in one call and the same line handed over in parts, as a
// long paragraph streams in, give the same pages.
TEST(LineLayout, LineInPartsMatchesTheWholeLine)
{
    const std::vector<std::string> samples = {
        "aaaa bbbbbbb cc-dd eeeeeeeeeeeeeeeeeeeee f g h",
        "x" + std::string(45, ' ') + "y z",
        std::string(30, ' ') + "word  www.example.com/path " + std::string(25, ' '),
        "     abcdefghijklmnopq rs" + std::string(40, ' '),
        std::string(50, ' '),
        "a-b-c-d-e-f-g-h-i-j-k-l-m-n-o-p-q-r-s",
        "xyz" + std::string(70, ' ') + "tail text here",
        std::string(150, ' ') + "tail",
    };
    const char* modes[][2] = {{"truncate", "left"}, {"margin", "left"}, {"word", "left"},
                              {"word", "center"},   {"word", "full"},   {"legacy", "left"}};
    for (const auto& mode : modes) {
        LayoutRig whole;
        narrowPage(whole, mode[0], mode[1]);
        whole.set({{"pagetrim", "both"}, {"weblink", "true"}});
        LayoutRig parts;
        narrowPage(parts, mode[0], mode[1]);
        parts.set({{"pagetrim", "both"}, {"weblink", "true"}});
        // Without a line before it, the line's first page is open to front trimming.
        for (const std::string& line : samples) {
            for (const std::string first : {"first", ""}) {
                whole.open();
                placeLines(whole, {first, line, ""});
                const std::string expected = whole.allContent();

                for (size_t chunk : {1u, 2u, 5u, 16u}) {
                    parts.open();
                    parts.startInput();
                    parts.tc.layoutLine(first);
                    TextConverter::LineProgress progress;
                    std::string buffer;
                    for (size_t k = 0; k < line.size(); k += chunk) {
                        buffer += line.substr(k, chunk);
                        const size_t used = parts.tc.layoutPart(progress, buffer, false);
                        ASSERT_LE(used, buffer.size());
                        if (progress.blankTail < buffer.size()) {
                            ASSERT_GE(progress.blankTail, used);
                            buffer.resize(progress.blankTail);
                        }
                        buffer.erase(0, used);
                    }
                    parts.tc.layoutPart(progress, buffer, true);
                    parts.tc.layoutLine("");
                    parts.finishInput();
                    EXPECT_EQ(parts.allContent(), expected)
                        << mode[0] << "/" << mode[1] << " chunk " << chunk << " line '" << line << "'";
                }
            }
        }
    }
}
