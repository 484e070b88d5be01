/*
 * Drives BarWizard from option text to finished PDF stream and checks each stage. The drawing
 * tests hand a page geometry and a document to draw and compare the resulting stream body, mostly
 * character by character, with a data file or with text written out here. Other tests check which
 * font name the stream selects, which objects the document holds afterwards, and that a refused
 * draw leaves nothing behind. The option tests look at the wizard's fields after setOptions
 * succeeds or throws, and the last group covers the colour and hexadecimal parsers. Options stay
 * in a wizard between draws, so table-driven tests build a new one per case.
 */
#include "text/barwizard.h"

#include "fonts/fontbase.h"
#include "fonts/fontresources.h"
#include "foundation/exception.h"
#include "pdf/pdfbase.h"
#include "pdf/pdfindirect.h"
#include "pdf/pdfobject.h"
#include "support/pdfsupport.h"
#include "support/pdftools.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

using namespace tsylib;
using namespace tsytest;

namespace {

// A LETTER portrait page with 36-point margins and 12-point lines.
BarPageGeometry letter()
{
    BarPageGeometry g;
    g.pageWidth = 612;
    g.pageHeight = 792;
    g.leftMargin = g.rightMargin = g.topMargin = g.bottomMargin = 36;
    // The text area is 792 - 36 - 36 = 720 points high and holds 720 / 12 = 60 lines. The test of
    // the written page looks for that last number, 60.
    g.lineHeight = 12;
    return g;
}

// The text area is 100 - 10 - 10 = 80 points high, exactly four lines of 20. With duplex on,
// finished decides the side: 0 makes the next page a right-hand one, 1 a left-hand one whose
// margins are swapped.
BarPageGeometry smallPage(float left, float right, bool duplex, int32_t finished)
{
    BarPageGeometry g;
    g.pageWidth = 200;
    g.pageHeight = 100;
    g.leftMargin = left;
    g.rightMargin = right;
    g.topMargin = g.bottomMargin = 10;
    g.lineHeight = 20;
    g.duplex = duplex;
    g.finishedPages = finished;
    return g;
}

// Members are destroyed in reverse order, so the registry has to be declared before the document
// that receives its address.
class BarDrawing : public ::testing::Test {
protected:
    VFontBase fonts;
    PdfBase doc{&fonts, 1024, 8, 20, 4};
    BarWizard bars;
};

TEST_F(BarDrawing, LetterPageWithDefaultsMatchesTheReferenceStream)
{
    IPdfStream* stream = bars.draw(doc, letter());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(bars.backgroundStream, stream);
    // The wizard must hold the metrics the registry itself hands out for this font and encoding,
    // not some of its own.
    EXPECT_EQ(bars.numberMetrics, fonts.getMetrics("Helvetica-Bold", "Default"));
    EXPECT_EQ(streamBody(stream), readFile(std::string(TSY_TEST_DATA) + "/text/bar_letter_default.txt"));
}

// One draw. The expected text is the whole stream body, so operator order, spacing and rounding
// all count.
struct DrawCase {
    const char* name;
    const char* options;
    BarPageGeometry geometry;
    const char* expected;
};

// Header and footer space shrink the text area as margins do: 200 - 10 - 14 - 15 - 12 = 149 points
// are left, and the width is 300 - 20 - 30 = 250.
BarPageGeometry headerFooterPage()
{
    BarPageGeometry g;
    g.pageWidth = 300;
    g.pageHeight = 200;
    g.leftMargin = 20;
    g.rightMargin = 30;
    g.topMargin = 10;
    g.bottomMargin = 15;
    g.headerSpace = 14;
    g.footerSpace = 12;
    g.lineHeight = 10;
    return g;
}

// For margins of 10 and 40 the text is 150 wide. Bars stick out one point on each side: x = 9,
// width 152. The area is lowered by 0.207 of the line height, 4.14, so it runs from 85.86 down to
// 5.86. A bar of 30, a gap of 30 and a bar cut to 20 fill its 80 points. Numbers are set at three
// quarters of the line height, 15, in boxes 16.68 wide that touch the bars at 9 and 161. The
// colours are DF = 223 / 255 = 0.8745 and BF = 191 / 255 = 0.749.
const char* const smallNumbers =
    "q\n1 w\n0.8745 1 0.8745  rg 0.749 0.8745 0.749  RG\n"
    "9 55.86 152 30 re B\n9 5.86 152 20 re B\n"
    "1 1 1  rg\n-7.68 5.86 16.68 80 re B\n161 5.86 16.68 80 re B\n"
    "-7.68 65.86 m 9 65.86 l\n161 65.86 m 177.68 65.86 l\n"
    "-7.68 45.86 m 9 45.86 l\n161 45.86 m 177.68 45.86 l\n"
    "-7.68 25.86 m 9 25.86 l\n161 25.86 m 177.68 25.86 l\n"
    "S\nq 0.749 0.8745 0.749  rg \n/F0 15 Tf\n"
    "BT -3.18 70 Td(1) Tj ET\nBT 165.5 70 Td(1) Tj ET\n"
    "BT -3.18 50 Td(2) Tj ET\nBT 165.5 50 Td(2) Tj ET\n"
    "BT -3.18 30 Td(3) Tj ET\nBT 165.5 30 Td(3) Tj ET\n"
    "BT -3.18 10 Td(4) Tj ET\nBT 165.5 10 Td(4) Tj ET\n"
    "Q\nQ\n";

// The same drawing with a left margin of 40 instead of 10: each x is 30 greater, as in 9 to 39 and
// -3.18 to 26.82, while heights and widths stay.
const char* const smallNumbersSwapped =
    "q\n1 w\n0.8745 1 0.8745  rg 0.749 0.8745 0.749  RG\n"
    "39 55.86 152 30 re B\n39 5.86 152 20 re B\n"
    "1 1 1  rg\n22.32 5.86 16.68 80 re B\n191 5.86 16.68 80 re B\n"
    "22.32 65.86 m 39 65.86 l\n191 65.86 m 207.68 65.86 l\n"
    "22.32 45.86 m 39 45.86 l\n191 45.86 m 207.68 45.86 l\n"
    "22.32 25.86 m 39 25.86 l\n191 25.86 m 207.68 25.86 l\n"
    "S\nq 0.749 0.8745 0.749  rg \n/F0 15 Tf\n"
    "BT 26.82 70 Td(1) Tj ET\nBT 195.5 70 Td(1) Tj ET\n"
    "BT 26.82 50 Td(2) Tj ET\nBT 195.5 50 Td(2) Tj ET\n"
    "BT 26.82 30 Td(3) Tj ET\nBT 195.5 30 Td(3) Tj ET\n"
    "BT 26.82 10 Td(4) Tj ET\nBT 195.5 10 Td(4) Tj ET\n"
    "Q\nQ\n";

// In the first case two skipped lines take 20 of the 149 points, and 129 remain: three bars and
// three gaps of 20, then a last bar cut to 9. Its top is 200 - 10 - 14 - 20 - 2.07 = 153.93, hence
// the first y of 133.93. Four skipped lines of 20 use up all 80 points of the small page and leave
// a bar and number boxes of height 0. Five leave -20: the boxes keep that negative height, but no
// bar is drawn. Neither of these two prints a number.
const std::vector<DrawCase> drawCases = {
    {"bands, skipped lines and colours without numbers",
     "color:red,linecolor:blue,lineskip:2,barheight:20,linenumbers:no",
     headerFooterPage(),
     "q\n1 w\n1 0 0  rg 0 0 1  RG\n"
     "19 133.93 252 20 re B\n19 93.93 252 20 re B\n19 53.93 252 20 re B\n19 24.93 252 9 re B\n"
     "Q\n"},
    {"right-hand first page keeps the margins", "barheight:30", smallPage(10, 40, true, 0), smallNumbers},
    {"duplex off keeps the margins", "barheight:30", smallPage(10, 40, false, 1), smallNumbers},
    {"left-hand first page swaps the margins", "barheight:30", smallPage(10, 40, true, 1), smallNumbersSwapped},
    {"skipped lines fill the text area", "barheight:30,lineskip:4", smallPage(10, 40, false, 0),
     "q\n1 w\n0.8745 1 0.8745  rg 0.749 0.8745 0.749  RG\n9 5.86 152 0 re B\n"
     "1 1 1  rg\n0.66 5.86 8.34 0 re B\n161 5.86 8.34 0 re B\n"
     "S\nq 0.749 0.8745 0.749  rg \n/F0 15 Tf\nQ\nQ\n"},
    {"skipped lines overflow the text area", "barheight:30,lineskip:5", smallPage(10, 40, false, 0),
     "q\n1 w\n0.8745 1 0.8745  rg 0.749 0.8745 0.749  RG\n"
     "1 1 1  rg\n0.66 5.86 8.34 -20 re B\n161 5.86 8.34 -20 re B\n"
     "S\nq 0.749 0.8745 0.749  rg \n/F0 15 Tf\nQ\nQ\n"},
};

TEST_F(BarDrawing, StreamsOfSmallPages)
{
    for (const DrawCase& c : drawCases) {
        SCOPED_TRACE(c.name);
        // A new registry and document per case make the font names start afresh, which the /F0 in
        // the expected texts relies on. A new wizard keeps one case's options out of the next.
        VFontBase registry;
        PdfBase document(&registry, 1024, 8, 20, 4);
        BarWizard wizard;
        wizard.setOptions(c.options);
        EXPECT_EQ(streamBody(wizard.draw(document, c.geometry)), c.expected);
    }
}

TEST_F(BarDrawing, EachDrawMakesANewStreamThatTheDocumentOwns)
{
    IPdfStream* first = bars.draw(doc, letter());
    // Copied before the second draw, so that the comparison below is with the number the first
    // stream had at that time.
    const int32_t numberAfterFirst = first->number;
    IPdfStream* second = bars.draw(doc, letter());
    EXPECT_NE(first, second);
    EXPECT_GT(second->number, numberAfterFirst);
    EXPECT_EQ(bars.backgroundStream, second);
    // Equal bodies also mean that the second draw selects the number font under the same resource
    // name as the first.
    EXPECT_EQ(streamBody(first), streamBody(second));
    // Both stay among the document's objects.
    int found = 0;
    for (PdfIndirect* object : doc.objects)
        found += (object == first || object == second) ? 1 : 0;
    // Each stream must be listed exactly once: a missing one or a double entry changes the sum.
    EXPECT_EQ(found, 2);
}

// The numbers must select the number font, whatever fonts the document
// already holds under document-assigned names.
TEST_F(BarDrawing, NumbersSelectTheirOwnFontNameAndTheWrittenPageShowsThem)
{
    IPdfDict* page = doc.newPage(612, 792);
    // Courier goes in first with no name given, so the document picks one. A wizard that assumed a
    // fixed name could then select Courier for its numbers.
    addFontToPage(doc, page, "Courier", "");
    const std::string courier = findFontResourceName(doc, "Courier");
    ASSERT_FALSE(courier.empty());

    IPdfStream* background = bars.draw(doc, letter());
    ASSERT_FALSE(bars.numberResource.empty());
    EXPECT_NE(bars.numberResource, courier);
    EXPECT_EQ(bars.numberResource, findFontResourceName(doc, bars.numberFont));
    const std::string text = streamBody(background);
    // The size is three quarters of the 12-point line height, 9.
    EXPECT_NE(text.find("\n/" + bars.numberResource + " 9 Tf\n"), std::string::npos);
    EXPECT_EQ(text.find("/" + courier + " "), std::string::npos);

    // The background stream only mentions the font by name. The page's own resources must map that
    // same name to the font, or a viewer cannot resolve it.
    IPdfDict* numberFontDict = addFontToPage(doc, page, bars.numberFont, bars.numberResource);
    auto* fontResources = dynamic_cast<PdfDict*>(dynamic_cast<PdfDict*>(page->get("Resources"))->get("Font"));
    ASSERT_NE(fontResources, nullptr);
    EXPECT_EQ(fontResources->get(bars.numberResource), numberFontDict);
    auto* base = dynamic_cast<PdfName*>(numberFontDict->get("BaseFont"));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(static_cast<const std::string&>(*base), "Helvetica-Bold");

    auto* own = new IPdfStream(&doc);
    own->body() << "q BT /" << courier << " 12 Tf 72 700 Td (Body text) Tj ET Q\n";
    auto* contents = new PdfArray();
    // Content streams are painted in array order, so the background comes first and the body text
    // lies on top of the bars.
    contents->add(background);
    contents->add(own);
    page->put("Contents", contents);

    TempDir folder("barpdf");
    ASSERT_FALSE(folder.path().empty());
    const std::string file = folder / "bars.pdf";
    writeDocument(doc, file);
    expectQpdfClean(file);
    const CommandResult shown = run("pdftotext -layout '" + file + "' -");
    EXPECT_EQ(shown.status, 0) << shown.output;
    EXPECT_NE(shown.output.find("Body text"), std::string::npos) << shown.output;
    EXPECT_TRUE(std::regex_search(shown.output, std::regex("\\b60\\b.*\\b60\\b"))) << shown.output;
}

TEST_F(BarDrawing, LineNumbersOffNeedNoFont)
{
    bars.setOptions("linenumbers:off");
    const std::string text = streamBody(bars.draw(doc, letter()));
    EXPECT_TRUE(bars.numberResource.empty());
    // With numbers off, draw must not register a font in the document at all, not merely leave it
    // unselected.
    EXPECT_TRUE(doc.fontDictionaries.empty());
    EXPECT_EQ(text.find("Tf"), std::string::npos);
    // The stream ends right after the last bar's fill: no number boxes, no stroke and no text
    // block follow.
    EXPECT_EQ(text.substr(text.size() - 4), "B\nQ\n");
}

// Numbers printed with the stream's own formatting never take the exponent form.
TEST_F(BarDrawing, NoExponentNotationForTinyOrHugeNumbers)
{
    struct Case {
        const char* name;
        BarPageGeometry geometry;
    } cases[] = {
        // The text area is a hair over two bar heights: the third slot is a few millionths high.
        {"tiny last bar", [] {
             BarPageGeometry g = letter();
             g.pageHeight = 100;
             g.topMargin = 10;
             g.bottomMargin = 17.99999f;
             return g;
         }()},
        {"huge page width", [] {
             BarPageGeometry g = letter();
             // Default stream formatting with six significant digits would print this width as
             // 2.5e+06, which is not a valid PDF number.
             g.pageWidth = 2.5e6f;
             return g;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = streamBody(bars.draw(doc, c.geometry));
        // Looks for an e between a digit or point and another digit, as in 1e-06. The re operator
        // does not match, because a space stands before it.
        EXPECT_FALSE(std::regex_search(text, std::regex("[0-9.][eE][-+]?[0-9]"))) << text;
        // A tiny negative value rounded for printing must not come out as minus zero either.
        EXPECT_EQ(text.find("-0 "), std::string::npos);
    }
}

TEST_F(BarDrawing, BackgroundsTooDenseToDrawAreRefusedBeforeAnythingIsMade)
{
    struct Case {
        const char* name;
        const char* options;
        BarPageGeometry geometry;
    } cases[] = {
        {"millions of bars", "barheight:1", [] {
             BarPageGeometry g = letter();
             // One-point bars alternate with one-point gaps over nearly 3 million points, which
             // asks for about 1.5 million bars.
             g.pageHeight = 3e6f;
             return g;
         }()},
        {"millions of numbers", "linenumbers:on", [] {
             BarPageGeometry g = letter();
             // 720 / 0.001 gives 720,000 lines, each numbered on both sides.
             g.lineHeight = 0.001f;
             return g;
         }()},
        {"no line height", "", [] {
             BarPageGeometry g = letter();
             g.lineHeight = 0;
             return g;
         }()},
        {"negative line height", "", [] {
             BarPageGeometry g = letter();
             g.lineHeight = -12;
             return g;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BarWizard wizard;
        wizard.setOptions(c.options);
        // The document is shared by the cases, so the count is taken anew before each draw. An
        // unchanged count shows that neither a stream nor a font was added before the refusal.
        const std::size_t before = doc.objects.size();
        try {
            wizard.draw(doc, c.geometry);
            ADD_FAILURE() << "drawn";
        } catch (const Exception& e) {
            EXPECT_EQ(e.code, 1000);
            EXPECT_NE(e.message.find("too many bars or line numbers"), std::string::npos) << e.message;
        }
        EXPECT_EQ(doc.objects.size(), before);
        EXPECT_EQ(wizard.backgroundStream, nullptr);
    }
}

TEST(BarDrawingWithoutFonts, DocumentWithoutRegistryFailsWithTheFontError)
{
    // Line numbers are on by default, so this draw needs font metrics, and there is no registry to
    // supply them.
    PdfBase document(nullptr, 1024, 8, 20, 4);
    BarWizard wizard;
    try {
        wizard.draw(document, letter());
        FAIL() << "drawn";
    } catch (const EFontError& e) {
        EXPECT_EQ(e.code, 2400);
    }
    EXPECT_EQ(wizard.backgroundStream, nullptr);
}

// ---------------------------------------------------------------------------

struct OptionsCase {
    const char* options;
    float barHeight;
    int32_t lineSkip;
    const char* barColor;
    const char* lineColor;
    const char* numberColor;
    bool lineNumbers;
};

TEST(BarOptions, AcceptedOptions)
{
    // Names match in either case, unknown names and tokens without a colon are ignored, and the
    // last setting of a name wins. A space before a name makes it unknown, so " BARHEIGHT:24"
    // changes nothing. Numbers may have a leading space or trailing text: "12.5pt" gives 12.5, and
    // "2.9" lines become 2. Colours given through options are stored in upper case, and both color
    // and barcolor set the bar colour.
    const std::vector<OptionsCase> cases = {
        {"", 36, 0, "#DFFFDF", "#BFDFBF", "#BFDFBF", true},
        {"no colon here,nor here", 36, 0, "#DFFFDF", "#BFDFBF", "#BFDFBF", true},
        {"barheight:24,LineNumbers:off,color:lightyellow", 24, 0, "LIGHTYELLOW", "#BFDFBF", "#BFDFBF",
         false},
        {"BARHEIGHT:36,BARHEIGHT:18", 18, 0, "#DFFFDF", "#BFDFBF", "#BFDFBF", true},
        {"BARHEIGHT:1", 1, 0, "#DFFFDF", "#BFDFBF", "#BFDFBF", true},
        {"BARHEIGHT: 24", 24, 0, "#DFFFDF", "#BFDFBF", "#BFDFBF", true},
        {"BARHEIGHT:12.5pt", 12.5f, 0, "#DFFFDF", "#BFDFBF", "#BFDFBF", true},
        {"LINESKIP:0", 36, 0, "#DFFFDF", "#BFDFBF", "#BFDFBF", true},
        {"LINESKIP:2.9", 36, 2, "#DFFFDF", "#BFDFBF", "#BFDFBF", true},
        {"lineskip: +7", 36, 7, "#DFFFDF", "#BFDFBF", "#BFDFBF", true},
        {" BARHEIGHT:24, LINENUMBERS: off", 36, 0, "#DFFFDF", "#BFDFBF", "#BFDFBF", true},
        {"FOO:1,BARHEIGHT", 36, 0, "#DFFFDF", "#BFDFBF", "#BFDFBF", true},
        {"barcolor:#00ff00,linecolor:Navy,numbercolor:#123abc", 36, 0, "#00FF00", "NAVY", "#123ABC",
         true},
        {"linenumbers:N,,,linenumbers:yes", 36, 0, "#DFFFDF", "#BFDFBF", "#BFDFBF", true},
    };
    for (const OptionsCase& c : cases) {
        SCOPED_TRACE(c.options);
        BarWizard bars;
        bars.setOptions(c.options);
        EXPECT_EQ(bars.barHeight, c.barHeight);
        EXPECT_EQ(bars.lineSkip, c.lineSkip);
        EXPECT_EQ(bars.barColor, c.barColor);
        EXPECT_EQ(bars.lineColor, c.lineColor);
        EXPECT_EQ(bars.numberColor, c.numberColor);
        EXPECT_EQ(bars.lineNumbers, c.lineNumbers);
        EXPECT_EQ(bars.lineWidth, 1.0f);
        EXPECT_EQ(bars.numberFont, "Helvetica-Bold");
    }
}

struct OptionErrorCase {
    const char* options;
    int32_t code;
    // Null leaves the message unchecked; only the code is compared then.
    const char* message;
    // Settings after the failure: the tokens before the bad one stay applied.
    float barHeight;
    int32_t lineSkip;
    const char* barColor;
    bool lineNumbers;
};

TEST(BarOptions, RefusedOptions)
{
    // Tokens are applied from left to right and the first bad one stops the work:
    // "lineskip:3,barheight:abc,lineskip:5" leaves 3. 4294967296 is 2 to the power 32, too large
    // for an int32_t, and 1e99 is too large for a float. Unlike a number, a yes-or-no value may
    // not start with a space, so ": off" is refused although the earlier "off" stays in force.
    // Colour messages quote the text in upper case.
    const std::vector<OptionErrorCase> cases = {
        {"BARHEIGHT:18,BARHEIGHT:0.5", 1000,
         "Problem in BarWizardOptions with optionBarHeight: bar height must be at least 1 point", 18, 0, "#DFFFDF",
         true},
        {"BARHEIGHT:0.99", 1000,
         "Problem in BarWizardOptions with optionBarHeight: bar height must be at least 1 point", 36, 0, "#DFFFDF",
         true},
        {"lineskip:3,barheight:abc,lineskip:5", 1000,
         "Problem in BarWizardOptions with optionBarHeight: invalid number", 36, 3, "#DFFFDF", true},
        {"barheight:", 1000, "Problem in BarWizardOptions with optionBarHeight: invalid number", 36, 0, "#DFFFDF",
         true},
        {"barheight:1e99", 1000, "Problem in BarWizardOptions with optionBarHeight: invalid number", 36, 0,
         "#DFFFDF", true},
        {"barheight:nan", 1000, "Problem in BarWizardOptions with optionBarHeight: invalid number", 36, 0,
         "#DFFFDF", true},
        {"LINESKIP:-1", 1000, "Problem in BarWizardOptions with optionLineSkip: number must be non-negative", 36, 0,
         "#DFFFDF", true},
        {"LINESKIP:x", 1000, "Problem in BarWizardOptions with optionLineSkip: invalid number", 36, 0, "#DFFFDF",
         true},
        {"LINESKIP:4294967296", 1000, "Problem in BarWizardOptions with optionLineSkip: invalid number", 36, 0,
         "#DFFFDF", true},
        {"linenumbers:off,LINENUMBERS: off", 2101, "Invalid value for 'lineNumbers', try 'True' or 'False'", 36, 0,
         "#DFFFDF", false},
        {"barheight:20,color:nocolor,barheight:30", 1000, "NOCOLOR is not a valid color name", 20, 0, "#DFFFDF",
         true},
        {"color:", 1000, " is not a valid color name", 36, 0, "#DFFFDF", true},
        {"color:#FFF", 1000, "#FFF is not a valid color name", 36, 0, "#DFFFDF", true},
        {"color:DFFFDF", 1000, "DFFFDF is not a valid color name", 36, 0, "#DFFFDF", true},
        {"color:#DFFFDF0", 1000, "#DFFFDF0 is not a valid color name", 36, 0, "#DFFFDF", true},
        {"color:'red", 2600, nullptr, 36, 0, "#DFFFDF", true},
    };
    for (const OptionErrorCase& c : cases) {
        SCOPED_TRACE(c.options);
        BarWizard bars;
        try {
            bars.setOptions(c.options);
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.code, c.code);
            if (c.message) {
                EXPECT_EQ(e.message, c.message);
            }
        }
        EXPECT_EQ(bars.barHeight, c.barHeight);
        EXPECT_EQ(bars.lineSkip, c.lineSkip);
        EXPECT_EQ(bars.barColor, c.barColor);
        EXPECT_EQ(bars.lineNumbers, c.lineNumbers);
    }
}

TEST(BarOptions, BadNumbersNeverLeakTheInnerException)
{
    BarWizard bars;
    try {
        bars.setOptions("barheight:0");
        FAIL();
    } catch (const BarException&) {
        FAIL() << "inner exception escaped";
    } catch (const Exception& e) {
        EXPECT_EQ(e.code, 1000);
    }
}

TEST(BarOptions, ColourSettersKeepTheOldTextOnFailure)
{
    BarWizard bars;
    bars.setLineColor("teal");
    // Called directly, the setter keeps the text as given; setOptions would have stored TEAL.
    EXPECT_EQ(bars.lineColor, "teal");
    // The text must be checked before it is stored, since a failed call has to leave the earlier
    // colour in place.
    EXPECT_THROW(bars.setLineColor("#12345"), Exception);
    EXPECT_EQ(bars.lineColor, "teal");
    EXPECT_THROW(bars.setNumberColor(""), Exception);
    EXPECT_EQ(bars.numberColor, "#BFDFBF");
    EXPECT_THROW(bars.setBarColor("#"), Exception);
    EXPECT_EQ(bars.barColor, "#DFFFDF");
}

// ---------------------------------------------------------------------------

TEST(BarColours, ParseColor)
{
    struct Case {
        const char* text;
        int red, green, blue;  // byte values
    } cases[] = {
        {"#DFFFDF", 223, 255, 223}, {"#dfffdf", 223, 255, 223}, {"white", 255, 255, 255},
        {"WHITE", 255, 255, 255},   {"LightYellow", 255, 255, 224}, {"#000000", 0, 0, 0},
        {"#0a0B0c", 10, 11, 12},    {"navy", 0, 0, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const RGBColor color = parseColor(c.text);
        // Each channel is the byte divided by 255, so DF becomes 223 / 255, about 0.8745.
        EXPECT_FLOAT_EQ(color.red, c.red / 255.0f);
        EXPECT_FLOAT_EQ(color.green, c.green / 255.0f);
        EXPECT_FLOAT_EQ(color.blue, c.blue / 255.0f);
    }
}

TEST(BarColours, ParseColorRefusesAllButSixDigitsAfterTheHash)
{
    // Without a hash the text is taken as a colour name, so "FFFFFF" fails although its digits are
    // good. Names are not trimmed, and "#12 456" has the right length but a space among its
    // digits.
    for (const char* text : {"", "#", "#F", "#FFFFF", "FFFFFF", "#FFFFFFF", "#GG0000", "red ", " red", "#12 456"}) {
        SCOPED_TRACE(text);
        try {
            parseColor(text);
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.code, 1000);
            EXPECT_EQ(e.message, std::string(text) + " is not a valid color name");
        }
    }
}

TEST(BarColours, HexValues)
{
    // Empty text counts as 0 and a leading hash is skipped. Eight digits fill all 32 bits, so
    // FFFFFFFF comes back as -1 in the signed result.
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"", 0}, {"0", 0}, {"9", 9}, {"a", 10}, {"F", 15}, {"ff", 255}, {"DF", 223}, {"100", 256}, {"#1F", 31},
        {"7FFFFFFF", 0x7FFFFFFF}, {"FFFFFFFF", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(hexValue(c.text), c.value);
    }
    for (const char* bad : {"g", "1 2", "0x10", "-1"}) {
        SCOPED_TRACE(bad);
        try {
            hexValue(bad);
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.code, 1000);
            EXPECT_EQ(e.message, "Invalid format for hexidecimal number");
        }
    }
    // A null pointer is an error, unlike empty text, which gives 0.
    EXPECT_THROW(hexValue(nullptr), Exception);
}

TEST(BarColours, HexDigitValues)
{
    const std::string digits = "0123456789abcdefABCDEF";
    const int32_t values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
    for (std::size_t i = 0; i < digits.size(); ++i)
        EXPECT_EQ(hexDigitValue(digits[i]), values[i]) << digits[i];
    // Unlike hexValue, the digit function does not throw: characters that are no digit give 0, the
    // same as '0', so a caller has to check the character itself. '\xff' is negative where char is
    // signed.
    for (const char other : {'g', 'G', '#', ' ', '\0', '\xff'})
        EXPECT_EQ(hexDigitValue(other), 0) << int(other);
}

} // namespace
