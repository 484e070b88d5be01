// Pages, bands and columns: the header and footer bands, page sides, forced
// parity, front and back trimming, column rules and article threads.
#include "layoutrig.h"

#include "foundation/exception.h"
#include "text/barwizard.h"
#include "support/pdftools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace layouttest;

namespace {

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// 144 by 200 points, 36 point margins: ten lines of ten Courier characters.
void narrowPage(LayoutRig& rig)
{
    rig.set({{"paper", "custom 144 200"}, {"wrapmode", "truncate"}});
}

std::string blankLines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "  \n";
    return text;
}

template <class T>
T* entry(PdfDict* dict, const char* key)
{
    return dict ? dynamic_cast<T*>(dict->get(key)) : nullptr;
}

std::vector<std::string> keysOf(PdfDict* dict)
{
    std::vector<std::string> keys;
    for (const PdfDictPair* pair : *dict)
        keys.push_back(pair->key());
    return keys;
}

} // namespace

TEST(TextPages, HeaderWorkedExample)
{
    LayoutRig rig;
    rig.set({{"header", "true"}});
    rig.convert("text");
    const std::string content = rig.content(0);
    EXPECT_EQ(content.rfind("q\nBT\n/F0 12 Tf \n288 744 Td \n(- 1 -) Tj\nET\n", 0), 0u) << content;
}

TEST(TextPages, ColumnWorkedExample)
{
    LayoutRig rig;
    rig.set({{"topmargin", "72"}, {"leftmargin", "72"}});
    rig.convert("text");
    EXPECT_TRUE(contains(rig.content(0), "\nq BT\n/F0 12 Tf 12 TL 72 720 Td\n(text) '\nET Q\n")) << rig.content(0);
}

TEST(TextPages, FooterBandAndRules)
{
    LayoutRig rig;
    rig.set({{"header", "true"}, {"footer", "true"}, {"headerlinewidth", "0.5"}, {"footerlinewidth", "0.5"}});
    rig.convert("text");
    const std::string content = rig.content(0);
    // Header rule below the band at the body font's descender depth.
    EXPECT_TRUE(contains(content, "ET\nq 0.5 w 36 739.884 m 576 739.884 l S Q\nq BT\n/F0 12 Tf 12 TL 36 732 Td\n"))
        << content;
    // Footer: text at the bottom margin, its rule above it, then the page's Q.
    EXPECT_TRUE(contains(content, "ET Q\nBT\n/F0 12 Tf \n288 36 Td \n(- 1 -) Tj\nET\nq 0.5 w 36 54 m 576 54 l S Q\nQ\n"))
        << content;
}

TEST(TextPages, ThinRuleIsDrawnWithoutReservingALine)
{
    LayoutRig rig;
    rig.set({{"header", "true"}, {"headerlinewidth", "0.0005"}});
    rig.convert("text");
    const std::string content = rig.content(0);
    EXPECT_TRUE(contains(content, "q 0.0005 w 36 ")) << content;
    EXPECT_TRUE(contains(content, "12 TL 36 744 Td\n")) << content;
}

TEST(TextPages, SplitTemplate)
{
    struct SplitCase {
        std::string pattern;
        std::array<std::string, 3> parts;
    };
    const std::vector<SplitCase> cases = {
        {"|- &p -", {"", "- 1 -", ""}},
        {"a|b|c|d", {"a", "b", "c"}},
        {"all left", {"all left", "", ""}},
        {"||", {"", "", ""}},
        {"a|", {"a", "", ""}},
        {"", {"", "", ""}},
        {"&p|&p&p|x&p", {"1", "11", "x1"}},
    };
    LayoutRig rig;
    for (const SplitCase& c : cases)
        EXPECT_EQ(rig.tc.splitTemplate(c.pattern), c.parts) << c.pattern;
}

TEST(TextPages, BandPartsAndSides)
{
    // Duplex: page 2 is a left-hand page, its margins swap and it takes the
    // left templates.
    LayoutRig rig;
    rig.set({{"leftmargin", "72"}, {"duplex", "true"}, {"header", "true"}, {"leftheaderstring", "L|c|r"},
             {"rightheaderstring", "R|c|r"}});
    rig.convert("one\ftwo");
    ASSERT_EQ(rig.pages().size(), 2u);
    const std::string right = rig.content(0);
    const std::string left = rig.content(1);
    // Courier 12: one character is 7.2 wide.
    EXPECT_TRUE(contains(right, "72 744 Td \n(R) Tj")) << right;
    EXPECT_TRUE(contains(right, "320.4 744 Td \n(c) Tj")) << right;
    EXPECT_TRUE(contains(right, "568.8 744 Td \n(r) Tj")) << right;
    EXPECT_TRUE(contains(right, "12 TL 72 744 Td")) << right;
    EXPECT_TRUE(contains(left, "36 744 Td \n(L) Tj")) << left;
    EXPECT_TRUE(contains(left, "284.4 744 Td \n(c) Tj")) << left;
    EXPECT_TRUE(contains(left, "532.8 744 Td \n(r) Tj")) << left;
    EXPECT_TRUE(contains(left, "12 TL 36 744 Td")) << left;
}

TEST(TextPages, OnlyTheRightTemplateSwitchesTheBand)
{
    LayoutRig noHeader;
    noHeader.set({{"duplex", "true"}, {"header", "true"}, {"headerlinewidth", "1"}, {"headerstring", ""},
                  {"leftheaderstring", "x"}});
    ASSERT_EQ(noHeader.tc.rightHeaderString, "");
    noHeader.convert("one\ftwo");
    for (size_t i = 0; i < 2; ++i)
        EXPECT_FALSE(contains(noHeader.content(i), "BT\n/F0 12 Tf \n") || contains(noHeader.content(i), " l S Q"));

    LayoutRig leftEmpty;
    leftEmpty.set({{"duplex", "true"}, {"header", "true"}, {"headerlinewidth", "1"}, {"headerfont", "Helvetica"},
                   {"headerstring", "x"}});
    leftEmpty.tc.setLeftHeaderString("");
    leftEmpty.convert("one\ftwo");
    const std::string left = leftEmpty.content(1);
    EXPECT_FALSE(contains(left, "Tj")) << left;
    EXPECT_TRUE(contains(left, "q 1 w 36 ")) << left;
    auto* resources = entry<PdfDict>(leftEmpty.pages()[1], "Resources");
    auto* fonts = entry<PdfDict>(resources, "Font");
    ASSERT_NE(fonts, nullptr);
    EXPECT_EQ(fonts->size(), 2u);
}

TEST(TextPages, ForcedParityAddsOneBlankPage)
{
    struct ParityCase {
        const char* force;
        int pagesBefore;
        bool blank;
    };
    const std::vector<ParityCase> cases = {
        {"odd", 3, true}, {"odd", 2, false}, {"even", 0, true}, {"even", 2, true}, {"even", 1, false},
        {"none", 3, false},
    };
    for (const ParityCase& c : cases) {
        LayoutRig rig;
        rig.set({{"forcepage", c.force}, {"header", "true"}, {"resetpagenumber", "true"}});
        if (c.pagesBefore > 0) {
            rig.tc.forcePage = 0;
            std::string text = "p";
            for (int i = 1; i < c.pagesBefore; ++i)
                text += "\fp";
            rig.convert(text);
            rig.apply();
        }
        IPdfDict* first = rig.convert("body");
        const size_t expected = static_cast<size_t>(c.pagesBefore) + (c.blank ? 2 : 1);
        ASSERT_EQ(rig.pages().size(), expected) << c.force << " " << c.pagesBefore;
        EXPECT_EQ(first, rig.pages().back());
        EXPECT_EQ(rig.tc.statistics->pagesInPdf, static_cast<int32_t>(expected));
        if (c.blank) {
            IPdfDict* blank = rig.pages()[expected - 2];
            EXPECT_EQ(blank->get("Contents"), nullptr);
            // The page number starts again after the blank page.
            EXPECT_TRUE(contains(rig.content(expected - 1), "(- 1 -) Tj")) << rig.content(expected - 1);
        }
    }
}

// Front and back trimming: the inputs go in turn; what the last one returns,
// the pages and counters it leaves, and what each case checks of its own.
TEST(TextPages, PageTrimming)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> settings;
        std::vector<std::string> inputs;
        bool returnsAPage;  // the last input returns its first page, else null
        int32_t pagesInPdf;
        int32_t totalPages;
        int32_t pageNumber; // 0: not judged
        std::vector<std::string> contentHolds;
        std::function<void(LayoutRig&)> more;
    };
    const std::vector<Case> cases = {
        // Fifteen blank lines fill one page and a half; the text lands on the
        // same page object, which is counted once and numbered 1.
        {"front trimming keeps one page object",
         {{"pagetrim", "front"}, {"header", "true"}, {"forcepage", "even"}},
         {blankLines(15) + "text"}, true, 1, 1, 2, {"(- 1 -) Tj", "(text) '"}, nullptr},
        {"front trimming of an all-blank input", {{"pagetrim", "front"}, {"articles", "true"}}, {blankLines(25)},
         true, 1, 1, 0, {},
         [](LayoutRig& rig) {
             // The page's beads are those of its last fill only, and the thread
             // runs through them.
             auto* pageBeads = entry<PdfArray>(rig.pages()[0], "B");
             ASSERT_NE(pageBeads, nullptr);
             ASSERT_EQ(pageBeads->size(), 1u);
             auto* threads = entry<PdfArray>(rig.tc.document->catalog, "Threads");
             ASSERT_NE(threads, nullptr);
             ASSERT_EQ(threads->size(), 1u);
             EXPECT_EQ(entry<PdfDict>(dynamic_cast<PdfDict*>(threads->at(0)), "F"), pageBeads->at(0));

             TempDir folder("tsylayout-");
             rig.write(folder / "front.pdf");
             expectQpdfClean(folder / "front.pdf");
             // The beads of the earlier fills went with the contents they framed.
             const CommandResult objects =
                 run("qpdf --qdf --object-streams=disable " + quote(folder / "front.pdf") + " - | grep -c '/P '");
             EXPECT_EQ(objects.output, "1\n");
         }},
        {"back trimming drops trailing blank pages", {{"pagetrim", "back"}, {"articles", "true"}},
         {"text\n" + blankLines(25)}, true, 1, 1, 2, {"(text) '"},
         [](LayoutRig& rig) {
             EXPECT_EQ(rig.tc.statistics->pagesInFile, 1);
             EXPECT_TRUE(rig.tc.document->garbageCollection);
             // The ring of beads holds the remaining page's bead only.
             auto* threads = entry<PdfArray>(rig.tc.document->catalog, "Threads");
             ASSERT_EQ(threads->size(), 1u);
             auto* bead = entry<PdfDict>(dynamic_cast<PdfDict*>(threads->at(0)), "F");
             ASSERT_NE(bead, nullptr);
             EXPECT_EQ(bead->get("P"), rig.pages()[0]);
             EXPECT_EQ(bead->get("N"), bead);
             EXPECT_EQ(bead->get("V"), bead);

             TempDir folder("tsylayout-");
             rig.write(folder / "trim.pdf");
             expectQpdfClean(folder / "trim.pdf");
         }},
        // Blank pages only: every page of this input goes, never an earlier
        // one, and the input reports no first page.
        {"back trimming of an all-blank input", {{"pagetrim", "both"}, {"articles", "true"}},
         {"earlier", blankLines(25)}, false, 1, 1, 0, {"(earlier) '"},
         [](LayoutRig& rig) {
             EXPECT_EQ(entry<PdfArray>(rig.tc.document->catalog, "Threads")->size(), 1u);
             IPdfDict* earlier = rig.pages()[0];
             rig.set({{"pagetrim", "back"}});
             EXPECT_EQ(rig.convert(blankLines(25)), nullptr);
             ASSERT_EQ(rig.pages().size(), 1u);
             EXPECT_EQ(rig.pages()[0], earlier);
             EXPECT_EQ(rig.tc.statistics->pagesInPdf, 1);
             EXPECT_EQ(rig.tc.statistics->pageNumber, 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutRig rig;
        narrowPage(rig);
        rig.set(c.settings);
        IPdfDict* firstOfInput = nullptr;
        IPdfDict* last = nullptr;
        for (const std::string& input : c.inputs) {
            last = rig.convert(input);
            if (!firstOfInput)
                firstOfInput = last;
        }
        ASSERT_EQ(rig.pages().size(), 1u);
        EXPECT_EQ(rig.pages()[0], firstOfInput); // an earlier input's page stays
        EXPECT_EQ(last, c.returnsAPage ? rig.pages()[0] : nullptr);
        const ConverterStats& stats = *rig.tc.statistics;
        EXPECT_EQ(stats.pagesInPdf, c.pagesInPdf);
        EXPECT_EQ(stats.totalPages, c.totalPages);
        if (c.pageNumber != 0) {
            EXPECT_EQ(stats.pageNumber, c.pageNumber);
        }
        const std::string content = rig.content(0);
        for (const std::string& piece : c.contentHolds)
            EXPECT_TRUE(contains(content, piece)) << piece << "\n" << content;
        if (c.more)
            c.more(rig);
    }
}

TEST(TextPages, ColumnRuleBetweenColumns)
{
    LayoutRig rig;
    rig.set({{"columns", "2"}, {"columnlinewidth", "1"}});
    rig.convert("a\vb");
    const std::string content = rig.content(0);
    EXPECT_TRUE(contains(content, "ET Q\nq 1 w 306 757.884 m 306 36 l S Q\nq BT\n/F0 12 Tf 12 TL 313.2 756 Td\n"))
        << content;
    EXPECT_EQ(content.find(" l S Q"), content.rfind(" l S Q")) << "one rule only";

    // With both bands ruled, the column rule runs between the band rules.
    LayoutRig banded;
    banded.set({{"columns", "2"}, {"columnlinewidth", "1"}, {"header", "true"}, {"footer", "true"},
                {"headerlinewidth", "0.5"}, {"footerlinewidth", "0.5"}});
    banded.convert("a\vb");
    EXPECT_TRUE(contains(banded.content(0), "q 1 w 306 739.884 m 306 54 l S Q\n")) << banded.content(0);
}

TEST(TextPages, WideColumnRuleWidensTheGap)
{
    LayoutRig rig;
    rig.set({{"columns", "2"}, {"columnlinewidth", "20"}});
    rig.convert("a\vb");
    EXPECT_FLOAT_EQ(rig.tc.columnMargin, 20.0f);
    EXPECT_TRUE(contains(rig.content(0), "q 20 w 306 757.884 m 306 36 l S Q\nq BT\n/F0 12 Tf 12 TL 316 756 Td\n"))
        << rig.content(0);
}

TEST(TextPages, ClosingTwiceWritesOnce)
{
    LayoutRig rig;
    rig.startInput();
    rig.tc.layoutLine("x");
    rig.tc.endColumn();
    rig.tc.endColumn();
    rig.tc.endPage();
    rig.tc.endPage();
    const std::string content = rig.content(0);
    EXPECT_EQ(content.find("ET Q"), content.rfind("ET Q"));
    EXPECT_EQ(content.substr(content.size() - 7), "ET Q\nQ\n");
    EXPECT_EQ(rig.tc.statistics->pagesInPdf, 1);
}

TEST(TextPages, ArticleThreadAndBeads)
{
    LayoutRig rig;
    rig.set({{"articles", "true"}, {"articlemargin", "2"}, {"columns", "2"}});
    rig.convert("a\vb\vc", "folder\\Chapter One");
    auto* threads = entry<PdfArray>(rig.tc.document->catalog, "Threads");
    ASSERT_NE(threads, nullptr);
    ASSERT_EQ(threads->size(), 1u);
    auto* thread = dynamic_cast<PdfDict*>(threads->at(0));
    EXPECT_EQ(keysOf(thread), (std::vector<std::string>{"F", "I"}));
    EXPECT_EQ(*entry<PdfString>(entry<PdfDict>(thread, "I"), "Title"), "Chapter One");

    std::vector<PdfDict*> ring;
    auto* bead = entry<PdfDict>(thread, "F");
    for (int i = 0; i < 5 && bead && (ring.empty() || bead != ring.front()); ++i) {
        ring.push_back(bead);
        bead = entry<PdfDict>(bead, "N");
    }
    ASSERT_EQ(ring.size(), 3u);
    EXPECT_EQ(keysOf(ring[0]), (std::vector<std::string>{"T", "P", "R", "N", "V"}));
    EXPECT_EQ(keysOf(ring[1]), (std::vector<std::string>{"V", "P", "R", "N"}));
    EXPECT_EQ(ring[0]->get("V"), ring[2]);
    EXPECT_EQ(ring[2]->get("N"), ring[0]);
    EXPECT_EQ(ring[1]->get("V"), ring[0]);
    EXPECT_EQ(ring[0]->get("P"), rig.pages()[0]);
    EXPECT_EQ(ring[2]->get("P"), rig.pages()[1]);
    EXPECT_EQ(entry<PdfArray>(rig.pages()[0], "B")->size(), 2u);

    // Column 0 of page 1 after one line: baseline 744, Courier's descender 0.157 em.
    auto* rect = entry<PdfArray>(ring[0], "R");
    const float expected[] = {34.0f, 731.884f, 300.8f, 758.0f};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(dynamic_cast<PdfFloat*>(rect->at(i))->value, expected[i], 0.001f) << i;
}

TEST(TextPages, SingleBeadRingsItself)
{
    LayoutRig rig;
    rig.set({{"articles", "true"}});
    rig.convert("only");
    auto* thread = dynamic_cast<PdfDict*>(entry<PdfArray>(rig.tc.document->catalog, "Threads")->at(0));
    auto* bead = entry<PdfDict>(thread, "F");
    ASSERT_NE(bead, nullptr);
    EXPECT_EQ(bead->get("V"), bead);
    EXPECT_EQ(bead->get("N"), bead);
    EXPECT_EQ(bead->get("T"), thread);

    // Each input of the document gets a thread of its own; one that places
    // nothing leaves none behind.
    rig.convert("more");
    rig.convert("");
    EXPECT_EQ(entry<PdfArray>(rig.tc.document->catalog, "Threads")->size(), 2u);
}

TEST(TextPages, BarBackgroundUnderEveryPage)
{
    LayoutRig rig;
    rig.set({{"barwizard", "true"}});
    rig.convert("one\ftwo");
    IPdfStream* background = rig.tc.barWizardObject->backgroundStream;
    ASSERT_NE(background, nullptr);
    const std::string numberResource = rig.tc.barWizardObject->numberResource;
    ASSERT_FALSE(numberResource.empty());
    for (IPdfDict* page : rig.pages()) {
        auto* list = entry<PdfArray>(page, "Contents");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->size(), 2u);
        EXPECT_EQ(list->at(0), background);
        auto* fonts = entry<PdfDict>(entry<PdfDict>(page, "Resources"), "Font");
        auto* numberFont = entry<PdfDict>(fonts, numberResource.c_str());
        ASSERT_NE(numberFont, nullptr);
        EXPECT_EQ(*entry<PdfName>(numberFont, "BaseFont"), "Helvetica-Bold");
    }
}

// A finished page keeps no stream object: its streams are parked on the
// document's store, with every byte still there.
TEST(TextPages, FinishedPagesKeepNoOpenStream)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> settings;
        std::string text;
        size_t pages;
    };
    const std::string threePages = "one\ftwo\fthree";
    const std::vector<Case> cases = {
        {{}, threePages, 3},
        {{{"compression", "true"}}, threePages, 3},
        {{{"barwizard", "true"}}, threePages, 3},
        {{{"barwizard", "true"}, {"compression", "true"}, {"columns", "2"}}, threePages, 3},
        // The kept blank page of front trimming, finished when text reaches
        // it or when the input ends.
        {{{"pagetrim", "front"}, {"paper", "custom 144 200"}}, blankLines(15) + "text", 1},
        {{{"pagetrim", "front"}, {"paper", "custom 144 200"}}, blankLines(25), 1},
        {{{"forcepage", "even"}}, "odd", 2},
    };
    for (const auto& c : cases) {
        LayoutRig rig;
        rig.set(c.settings);
        rig.convert(c.text);
        ASSERT_EQ(rig.pages().size(), c.pages);
        for (IPdfDict* page : rig.pages()) {
            PdfObject* contents = page->get("Contents");
            std::vector<IPdfStream*> streams;
            if (auto* single = dynamic_cast<IPdfStream*>(contents))
                streams.push_back(single);
            else if (auto* list = dynamic_cast<PdfArray*>(contents))
                for (PdfObject* element : *list)
                    streams.push_back(dynamic_cast<IPdfStream*>(element));
            for (IPdfStream* stream : streams) {
                ASSERT_NE(stream, nullptr);
                EXPECT_FALSE(stream->isOpen());
                EXPECT_GT(stream->size(), 0);
            }
        }
        if (c.settings.empty()) {
            EXPECT_TRUE(contains(rig.content(2), "(three)"));
        }
    }
}

TEST(TextPages, FooterLinkStandsWhereItsTextIs)
{
    LayoutRig rig;
    rig.set({{"footer", "true"}, {"footerstring", "www.a.com|x"}, {"weblink", "true"}, {"columns", "2"}});
    rig.convert("a\vb");
    auto* annots = entry<PdfArray>(rig.pages()[0], "Annots");
    ASSERT_NE(annots, nullptr);
    ASSERT_EQ(annots->size(), 1u);
    auto* rect = entry<PdfArray>(dynamic_cast<PdfDict*>(annots->at(0)), "Rect");
    EXPECT_FLOAT_EQ(dynamic_cast<PdfFloat*>(rect->at(0))->value, 36.0f);
    EXPECT_NEAR(dynamic_cast<PdfFloat*>(rect->at(1))->value, 36.0f - 0.157f * 12.0f, 0.001f);
}

TEST(TextPages, EveryPageStartWritesADot)
{
    LayoutRig rig;
    testing::internal::CaptureStdout();
    rig.convert("a\fb\fc");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "...");

    LayoutRig badBand;
    badBand.set({{"header", "true"}});
    badBand.tc.headerFont = "NoSuchFont ";
    testing::internal::CaptureStdout();
    EXPECT_THROW(badBand.convert("a"), Exception);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ".");
}
