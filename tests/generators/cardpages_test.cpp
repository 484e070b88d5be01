// The bingo cards as drawn: one card's content stream byte for byte, the
// colours, the pages' placement lines, seeds and colour lists, and the
// compression of a page's contents.
#include "quorbel/cardpages.h"

#include "fonts/fontbase.h"
#include "generators/generatortest.h"
#include "pdf/pdfbase.h"
#include "quorbel/bingosettings.h"
#include "quorbel/cardlayout.h"
#include "quorbel/quorbelcard.h"
#include "support/pdfsupport.h"
#include "support/pdftools.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sstream>
#include <string>
#include <vector>

using namespace tsylib;
using gentest::Settings;
using gentest::linesOf;
using gentest::Thrown;
using gentest::thrownBy;

namespace {

// How often a line occurs in the text.
size_t countLines(const std::string& text, const std::string& wanted)
{
    // The comparison is on the whole line and adds 0 or 1. Only the newline is stripped, so a
    // trailing space such as the one in "/F2 0.04 Tf " counts.
    size_t n = 0;
    for (const std::string& line : linesOf(text))
        n += line == wanted;
    return n;
}

// A document with fonts and one Letter page, the way the bingo program makes
// its pages.
class CardDocument : public ::testing::Test {
protected:
    // Drawing a card enters its fonts in the resources of document.lastPage, so a page has to
    // exist before a test calls draw().
    void SetUp() override { document.newPage(612, 792); }

    // The text one card draws with the given settings.
    std::string drawn(QuorbelCard& card)
    {
        std::ostringstream out;
        card.draw(out);
        return out.str();
    }

    // Sizes reach the drawing divided by 100: the border of 0.1 comes out as "0.001 w" and the
    // line of 0.05 as "0.0005 w". EveryCardPlacedAndDrawnInTurn compares this card byte for byte
    // with one made from the settings, where just cellsize is changed, so these two widths must
    // stay equal to the built-in defaults.
    QuorbelCard exampleCard(uint32_t seed)
    {
        QuorbelCard card(&document, seed);
        card.lineWidth = 0.05f;
        card.borderLineWidth = 0.1f;
        card.cellSize = 100.0f;
        return card;
    }

    // The order of these members matters: the scoped clock takes the address of clock, and the
    // document takes the address of fonts. Members are destroyed in reverse, so both users go
    // before what they point at.
    tsytest::FixedClock clock;
    tsytest::ScopedClock fixed{&clock};
    VFontBase fonts;
    PdfBase document{&fonts, 1024, 8, 20, 4};
};

// Checks the drawing twice: against the stored file for exact bytes, then against a readable list
// of lines that shows which part moved when the bytes differ.
TEST_F(CardDocument, DrawsTheDocumentedCard)
{
    QuorbelCard card = exampleCard(1);
    const std::string text = drawn(card);
    EXPECT_EQ(text, tsytest::readFile(std::string(TSY_TEST_DATA) + "/generators/card-seed1.txt"));

    // The values the card's description gives, in the order they are drawn.
    const std::vector<std::string> documented = {
        "q", "q", "1 1 1  rg", "0.001 w 0 0 0.8333 1 re f*", "Q",
        "q BT", "/F2 0.04 Tf ", "0.01 0.01 Td (00001) Tj", "ET Q",
        "q BT", "/F1 0.0286 Tf ",
        "0.0005 w q BT", "/F0 0.1333 Tf ", "0.0352 0.8867 Td (B) Tj",
        "0.2315 0.8867 Td (I) Tj", "0.3685 0.8867 Td (N) Tj", "0.5315 0.8867 Td (G) Tj",
        "0.6981 0.8867 Td (O) Tj",
        "q 1 1 1  rg", "0 0.04 0.1667 0.1667 re B Q", "BT", "/F1 0.1333 Tf ", "0.0092 0.0733 Td (11) Tj", "ET",
        "0 0.2067 0.1667 0.1667 re B Q", "BT", "/F1 0.1333 Tf ", "0.0463 0.24 Td (7) Tj",
        "0.3333 0.3733 0.1667 0.1667 re B Q", "BT", "/F1 0.0417 Tf ", "0.3611 0.4817 Td (FREE) Tj", "ET",
        "BT", "/F1 0.0417 Tf ", "0.346 0.4067 Td (SPACE) Tj", "ET",
        "q", "0.001 w 0 0 0.8333 1 re S", "Q", "Q",
    };
    const std::vector<std::string> lines = linesOf(text);
    // The position only moves forward, so the list has to occur in this order, though other lines
    // may lie between. Repeated entries such as "BT" and "ET" each need an occurrence of their
    // own.
    size_t at = 0;
    for (const std::string& line : documented) {
        while (at < lines.size() && lines[at] != line)
            ++at;
        ASSERT_LT(at, lines.size()) << "missing or out of order: " << line;
        ++at;
    }
    // The page's resources hold the three fonts under the names used.
    const std::string resources = [&] {
        std::ostringstream out;
        out << *document.lastPage->get("Resources");
        return out.str();
    }();
    EXPECT_NE(resources.find("/F0"), std::string::npos) << resources;
    EXPECT_NE(resources.find("/F2"), std::string::npos) << resources;
}

TEST_F(CardDocument, SmallerBoxesMoveInAndTheHeaderDrops)
{
    // At 90 percent the box side is 0.1667 * 0.9 = 0.15. Half of the lost 0.0167 goes to each
    // side, so the first box moves from 0, 0.04 to 0.0083, 0.0483. The letter B keeps its x of
    // 0.0352 and comes down from 0.8867 to 0.8833.
    QuorbelCard card = exampleCard(1);
    card.cellSize = 90.0f;
    const std::string text = drawn(card);
    EXPECT_EQ(countLines(text, "0.0083 0.0483 0.15 0.15 re B Q"), 1u) << text;
    EXPECT_EQ(countLines(text, "0.0352 0.8833 Td (B) Tj"), 1u) << text;
}

TEST_F(CardDocument, ColoursOfBackgroundAndLetters)
{
    // Components are bytes divided by 255 and rounded to four places: the 224 in lightyellow gives
    // 0.8784 and the 128 in navy gives 0.502. An empty card colour draws white, and an empty text
    // colour writes no colour line at all.
    const struct {
        const char* cardColor;
        const char* textColor;
        const char* background;  // the first colour line
        const char* letters;     // the seed's, footer's and letters' colour line, or none
    } cases[] = {
        {"", "", "1 1 1  rg", nullptr},
        {"#FF0000", "", "1 0 0  rg", nullptr},
        {"lightyellow", "navy", "1 1 0.8784  rg", "0 0 0.502  rg"},
    };
    for (const auto& c : cases) {
        QuorbelCard card = exampleCard(2);
        card.setCardColor(c.cardColor);
        card.setTextColor(c.textColor);
        const std::vector<std::string> lines = linesOf(drawn(card));
        // The drawing opens with two "q" lines, which puts the background colour at index 2. The
        // length is asserted first because the indexing below is unchecked.
        ASSERT_GT(lines.size(), 3u);
        EXPECT_EQ(lines[2], c.background) << c.cardColor;
        size_t letterLines = 0;
        size_t whiteBoxes = 0;
        for (size_t i = 3; i < lines.size(); ++i) {
            // This exact match has to come before the general one, since a box's line ends in "
            // rg" too and would otherwise be counted as a letter colour.
            if (lines[i] == "q 1 1 1  rg") {
                ++whiteBoxes;
            } else if (lines[i].ends_with(" rg")) {
                ++letterLines;
                EXPECT_EQ(lines[i], c.letters ? c.letters : "(none)");
            }
            // Numbers and the free space keep the page's fill colour.
            if (lines[i] == "BT" && i + 2 < lines.size()) {
                // A bare "BT" opens a number or a word of the free space, followed by the font
                // line and then the position. The seed, footer and letters open with "q BT" or
                // "0.0005 w q BT", so they don't get here, and a colour line two further on would
                // mean the number was coloured.
                EXPECT_FALSE(lines[i + 2].ends_with(" rg")) << i;
            }
        }
        // The grid is 5 by 5, and the free space in the middle gets a white box like the others.
        EXPECT_EQ(whiteBoxes, 25u);
        EXPECT_EQ(letterLines, c.letters ? 7u : 0u) << "seed, footer and five letters";
    }
}

TEST_F(CardDocument, ABadColourLeavesWhatWasWritten)
{
    // Setting a bad name does not throw; the name is looked up while drawing. The test keeps its
    // own stream because drawn() would lose the partial text when the exception passes through it.
    QuorbelCard card = exampleCard(1);
    card.setCardColor("nosuch");
    std::ostringstream out;
    Thrown thrown = thrownBy([&] { card.draw(out); });
    EXPECT_EQ(thrown.code, 1000);
    EXPECT_EQ(thrown.message, "nosuch is not a valid color name");
    EXPECT_EQ(out.str(), "q\nq\n");

    // The card colour has to be good again, or drawing would stop at the background and never
    // reach the text colour.
    card.setCardColor("");
    card.setTextColor("#12345G");
    out.str("");
    thrown = thrownBy([&] { card.draw(out); });
    EXPECT_EQ(thrown.message, "#12345G is not a valid color name");
    // The background is complete and closed by its Q here. The failure comes inside the seed's
    // text block, after its font line, so that block's q and BT stay open.
    EXPECT_EQ(out.str(), "q\nq\n1 1 1  rg\n0.001 w 0 0 0.8333 1 re f*\nQ\nq BT\n/F2 0.04 Tf \n");
}

// Pages made from the built-in settings with some keys changed.
class CardPages : public CardDocument {
protected:
    // The document is set before the settings are applied and the seed after, so 99 stands
    // whatever the apply step leaves there. The check is an EXPECT because an ASSERT can't be used
    // in a function that returns a value.
    BingoBase settingsWith(const Settings& changes)
    {
        BingoBase settings;
        settings.document = &document;
        const Thrown thrown = gentest::applyChanged(setBingoDefaults, applyBingoSettings, changes, settings);
        EXPECT_EQ(thrown.code, 0) << thrown.message;
        settings.seed = 99;
        return settings;
    }

    // Returns the bytes as the stream holds them, so after compressPageContents this is deflated
    // data and not drawing operators.
    static std::string contentsOf(IPdfDict* page)
    {
        return tsytest::streamBody(dynamic_cast<IPdfStream*>(page->get("Contents")));
    }
};

TEST_F(CardPages, EveryCardPlacedAndDrawnInTurn)
{
    // The placement lines on Letter with margins of 36 and a grid margin of 18.
    const struct {
        int32_t cards;
        const char* mediaBox;
        std::vector<const char*> placements;
    } cases[] = {
        {1, "612 792", {"648 0 0 648 36 72 cm "}},
        {2, "792 612", {"421.2 0 0 421.2 36 95.4 cm ", "421.2 0 0 421.2 405 95.4 cm "}},
        {4, "612 792", {"313.2 0 0 313.2 36 405 cm ", "313.2 0 0 313.2 315 405 cm ",
                        "313.2 0 0 313.2 36 73.8 cm ", "313.2 0 0 313.2 315 73.8 cm "}},
        {6, "792 612", {"261 0 0 261 51.75 315 cm ", "261 0 0 261 287.25 315 cm ", "261 0 0 261 522.75 315 cm ",
                        "261 0 0 261 51.75 36 cm ", "261 0 0 261 287.25 36 cm ", "261 0 0 261 522.75 36 cm "}},
        {8, "792 612", {"199.8 0 0 199.8 36 315 cm ", "199.8 0 0 199.8 220.5 315 cm ",
                        "199.8 0 0 199.8 405 315 cm ", "199.8 0 0 199.8 589.5 315 cm ",
                        "199.8 0 0 199.8 36 97.2 cm ", "199.8 0 0 199.8 220.5 97.2 cm ",
                        "199.8 0 0 199.8 405 97.2 cm ", "199.8 0 0 199.8 589.5 97.2 cm "}},
        {9, "612 792", {"201.6 0 0 201.6 36 514.8 cm ", "201.6 0 0 201.6 222 514.8 cm ",
                        "201.6 0 0 201.6 408 514.8 cm ", "201.6 0 0 201.6 36 295.2 cm ",
                        "201.6 0 0 201.6 222 295.2 cm ", "201.6 0 0 201.6 408 295.2 cm ",
                        "201.6 0 0 201.6 36 75.6 cm ", "201.6 0 0 201.6 222 75.6 cm ",
                        "201.6 0 0 201.6 408 75.6 cm "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cards);
        BingoBase settings = settingsWith({{"cardsperpage", std::to_string(c.cards)}, {"cellsize", "100"}});
        uint32_t seed = 500;
        IPdfDict* page = addCardPage(settings, seed);
        ASSERT_EQ(page, document.lastPage);
        std::ostringstream box;
        box << *page->get("MediaBox");
        EXPECT_EQ(box.str(), std::string("[ 0 0 ") + c.mediaBox + " ]");

        // Byte for byte: each card is "q", its placement, its drawing, "Q".
        std::string expected;
        // The seed of 0 is a placeholder, since generate() deals a new card in each round below.
        // Only the sizes set by exampleCard are kept.
        QuorbelCard card = exampleCard(0);
        card.cellSize = 100.0f;
        for (int32_t i = 0; i < c.cards; ++i) {
            card.generate(500 + static_cast<uint32_t>(i));
            expected += std::string("q\n") + c.placements[static_cast<size_t>(i)] + "\n" + drawn(card) + "Q\n";
        }
        EXPECT_EQ(contentsOf(page), expected);
        // The seed is passed by reference and comes back as the one for the next page: four cards
        // use 500 to 503 and leave 504.
        EXPECT_EQ(seed, 500u + static_cast<uint32_t>(c.cards));
    }
}

TEST_F(CardPages, SeedsRunOnFromCardToCardAndPageToPage)
{
    // Sequential seeds skip 0.
    BingoBase settings = settingsWith({{"cardsperpage", "4"}});
    // The start lies close enough to the end of the range that one page crosses it: the cards get
    // 32765, 32766, 1 and 2, which leaves 3 for the next page.
    uint32_t seed = 32765;
    IPdfDict* page = addCardPage(settings, seed);
    std::string text = contentsOf(page);
    for (const char* printed : {"(32765)", "(32766)", "(00001)", "(00002)"})
        EXPECT_NE(text.find(printed), std::string::npos) << printed;
    EXPECT_EQ(seed, 3u);
    // The next page's card object starts from the last card's next seed.
    BingoCard last(2);
    EXPECT_EQ(settings.seed, last.nextSeed);

    // Random seeds: each the next value of the generator the card before was
    // drawn with, so a page follows from its first seed alone.
    settings = settingsWith({{"cardsperpage", "2"}, {"sequential", "false"}});
    seed = 1234;
    text = contentsOf(addCardPage(settings, seed));
    BingoCard first(1234);
    // Constructing the card has already drawn its numbers from the generator, so this is the value
    // that follows them. Calling next() at any other point would give a different seed.
    const uint32_t second = static_cast<uint32_t>(first.random.next());
    BingoCard secondCard(second);
    char printed[16];
    // Seeds are printed with at least five digits, so 7 would appear as "(00007)".
    std::snprintf(printed, sizeof printed, "(%05u)", second);
    EXPECT_NE(text.find(printed), std::string::npos) << printed;
    EXPECT_EQ(seed, static_cast<uint32_t>(secondCard.random.next()));

    // A page seed of 0 is the time in seconds modulo 32767.
    settings = settingsWith({{"cardsperpage", "1"}});
    // The fixture's fixed clock makes this repeatable: the page and the expected value below read
    // the same time.
    seed = 0;
    text = contentsOf(addCardPage(settings, seed));
    std::snprintf(printed, sizeof printed, "(%05u)", static_cast<unsigned>(clock.when % 32767));
    EXPECT_NE(text.find(printed), std::string::npos) << printed;
}

TEST_F(CardPages, ColourListsRestartOnEveryPage)
{
    BingoBase settings = settingsWith({{"cardsperpage", "4"}, {"cardcolor", "red,blue"}});
    // The seed is not reset between the pages, so the second page has other cards than the first
    // while its colours are the same.
    uint32_t seed = 7;
    for (int pageNumber = 0; pageNumber < 2; ++pageNumber) {
        std::vector<std::string> backgrounds;
        // Leaves out the white of the number boxes. No text colour is set, so the lines that
        // remain are the cards' backgrounds, one for each card.
        for (const std::string& line : linesOf(contentsOf(addCardPage(settings, seed))))
            if (line.ends_with(" rg") && line != "q 1 1 1  rg")
                backgrounds.push_back(line);
        // The extra parentheses keep the macro from splitting the braced list at its commas.
        EXPECT_EQ(backgrounds, (std::vector<std::string>{"1 0 0  rg", "0 0 1  rg", "1 0 0  rg", "0 0 1  rg"}))
            << "page " << pageNumber;
    }
}

TEST_F(CardPages, CompressionDeflatesAtLevelNineOnce)
{
    BingoBase plain = settingsWith({{"cardsperpage", "1"}});
    uint32_t seed = 42;
    // The text is taken before the call below and serves as the input for the expected deflated
    // bytes further down.
    const std::string text = contentsOf(addCardPage(plain, seed));
    compressPageContents(plain, document.lastPage);
    EXPECT_EQ(document.lastPage->get("Contents")->isIndirect(), true);
    EXPECT_EQ(dynamic_cast<IPdfDict*>(document.lastPage->get("Contents"))->get("Filter"), nullptr);

    BingoBase packed = settingsWith({{"cardsperpage", "1"}, {"compression", "true"}});
    // The first page moved the seed on. Starting from 42 again gives the same card, and so the
    // same text to compress.
    seed = 42;
    IPdfDict* page = addCardPage(packed, seed);
    compressPageContents(packed, page);
    auto* stream = dynamic_cast<IPdfStream*>(page->get("Contents"));
    ASSERT_NE(stream, nullptr);
    std::ostringstream filter;
    filter << *stream->get("Filter");
    EXPECT_EQ(filter.str(), "[ /FlateDecode ]");
    std::vector<Bytef> expected(compressBound(text.size()));
    // On input this is the room in the buffer, on return the number of bytes written. The string
    // compared below is built with that length because deflated data may contain zero bytes.
    uLongf size = expected.size();
    ASSERT_EQ(compress2(expected.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size(), 9), Z_OK);
    const std::string deflated = tsytest::streamBody(stream);
    EXPECT_EQ(deflated, std::string(reinterpret_cast<const char*>(expected.data()), size));
    // A filtered stream is not compressed a second time.
    compressPageContents(packed, page);
    // Equal bytes show that the call above saw the Filter entry and left the stream alone. The
    // call after this one checks that a null page is accepted.
    EXPECT_EQ(tsytest::streamBody(stream), deflated);
    compressPageContents(packed, nullptr);
}

TEST_F(CardPages, NoRoomMeansNoPage)
{
    BingoBase settings = settingsWith({});
    // Together 800, more than either side of a Letter page, so neither orientation has room. The
    // margins are set after the settings were applied, which leaves the refusal to addCardPage.
    settings.leftMargin = 400.0f;
    settings.rightMargin = 400.0f;
    uint32_t seed = 1;
    // SetUp has already made one page, so the count is compared with its earlier value and not
    // with 0. The margins must be checked before a page is added for it to stay the same.
    const int32_t pagesBefore = static_cast<int32_t>(document.pages.size());
    const Thrown thrown = thrownBy([&] { addCardPage(settings, seed); });
    EXPECT_EQ(thrown.code, 1000);
    EXPECT_EQ(thrown.message, "Left and right margins are too big for page");
    EXPECT_EQ(static_cast<int32_t>(document.pages.size()), pagesBefore);
}

class CardFile : public tsytest::PdfFileTest {
protected:
    CardFile() : PdfFileTest("cards-") {}
};

TEST_F(CardFile, EveryLayoutPassesTheStandardCheck)
{
    // All six layouts go into one document as one page each, so the file mixes both page
    // orientations, compressed contents and cards with a text colour.
    VFontBase fonts;
    PdfBase document(&fonts, 1024, 8, 20, 4);
    for (const char* cards : {"1", "2", "4", "6", "8", "9"}) {
        BingoBase settings;
        settings.document = &document;
        const Thrown thrown = gentest::applyChanged(
            setBingoDefaults, applyBingoSettings,
            {{"cardsperpage", cards}, {"compression", "true"}, {"cardcolor", "lightblue,#FFE4C4"}, {"textcolor", "navy"}},
            settings);
        ASSERT_EQ(thrown.code, 0) << thrown.message;
        uint32_t seed = 0;
        compressPageContents(settings, addCardPage(settings, seed));
    }
    // The file is written after the last page is complete. The check concerns the structure of the
    // PDF and compares no card content, so the time-based seed does no harm.
    const std::string file = path("cards.pdf");
    tsytest::writeDocument(document, file);
    tsytest::expectQpdfClean(file);
}

} // namespace
