/*
 * Checks how bingo settings go from text to stored values, and how those values place the cards on
 * a page. Changed settings go through apply(), which hands a refusal back as a code and a message;
 * the layout test passes settings accepted that way on to layoutCards(). The profile tests start a
 * step earlier, from ini files, and so also fix which folder's file and which section win. The
 * order of the checks is tested too: where several values are bad, only the first failure is
 * reported.
 */
#include "quorbel/bingosettings.h"

#include "generators/generatortest.h"
#include "pdf/pdfobject.h"
#include "quorbel/cardlayout.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

using namespace tsylib;
using gentest::Settings;
using gentest::Thrown;
using gentest::thrownBy;

namespace {

// Applies the changes on top of the built-in defaults, so a case names only what it alters. Code 0
// means that nothing was refused.
Thrown apply(const Settings& changes, BingoBase& settings)
{
    return gentest::applyChanged(setBingoDefaults, applyBingoSettings, changes, settings);
}

const std::string leftRange = "Left margin setting must be between 0 and 7200";
const std::string noWidth = "Left and right margins are too big for page";
const std::string noHeight = "Top and bottom margins are too big for page";
// The count must be one of a set, not within a range, so 3 and 5 fail just as 10 does. Text
// without a number reads as 0, which is not in the set, and gets this same message.
const std::string cardsMessage = "Cards per page setting must be 1, 2, 4, 6, 8 or 9";
const std::string media = "Invalid media type specified";

TEST(BingoSettings, EachFailureHasItsMessage)
{
    // Each row gives the changed settings, the code and the message. Values out of range and lack
    // of room share code 1000, so only the message tells them apart; a bad boolean has 2101. Room
    // is judged with the other defaults in place: left 300 and right 312 use up Letter's 612
    // points exactly. A grid margin of 540 is the whole width between margins of 36, with two
    // columns to fit. A single card has no neighbour, so there even 3000 passes.
    gentest::expectOutcomes({
        {{{"paper", " a4"}}, 1000, media},
        {{{"paper", "a4 "}}, 1000, media},
        {{{"paper", "custom"}}, 1000, media},
        {{{"paper", "A11"}}, 1000, media},
        {{{"paper", ""}}, 1000, media},
        {{{"leftmargin", "7200.5"}}, 1000, leftRange},
        {{{"leftmargin", "-0.5"}}, 1000, leftRange},
        {{{"leftmargin", "1e999"}}, 1000, leftRange},
        {{{"rightmargin", "-1"}}, 1000, "Right margin setting must be between 0 and 7200"},
        {{{"topmargin", "7201"}}, 1000, "Top margin setting must be between 0 and 7200"},
        {{{"bottommargin", "-3"}}, 1000, "Bottom margin setting must be between 0 and 7200"},
        {{{"gridmargin", "9000"}}, 1000, "Grid margin setting must be between 0 and 7200"},
        {{{"cardsperpage", "3"}}, 1000, cardsMessage},
        {{{"cardsperpage", "0"}}, 1000, cardsMessage},
        {{{"cardsperpage", "10"}}, 1000, cardsMessage},
        {{{"cardsperpage", "-1"}}, 1000, cardsMessage},
        {{{"cardsperpage", "abc"}}, 1000, cardsMessage},
        {{{"cardsperpage", "4294967300"}}, 1000, cardsMessage},  // would wrap to 4
        {{{"linewidth", "10.1"}}, 1000, "LineWidth setting must be between 0.0 and 10.0"},
        {{{"borderlinewidth", "11"}}, 1000, "BorderLineWidth setting must be between 0.0 and 10.0"},
        {{{"borderlinewidth", "-1"}}, 1000, "BorderLineWidth setting must be between 0.0 and 10.0"},
        {{{"borderlinewidth", "2"}}, 1000, "Border line width setting must be between 0.0 and 1.0"},
        // The cell size is checked before the border's second test.
        {{{"borderlinewidth", "2"}, {"cellsize", "0.5"}}, 1000, "Cell size setting must be between 1 and 100"},
        {{{"cellsize", "100.5"}}, 1000, "Cell size setting must be between 1 and 100"},
        {{{"compression", "1"}}, 2101, "Invalid value for 'compression', try 'True' or 'False'"},
        {{{"sequential", "maybe"}}, 2101, "Invalid value for 'sequential', try 'True' or 'False'"},
        // The first bad value in the reader's order is the one reported.
        {{{"leftmargin", "-1"}, {"paper", "legalese"}}, 1000, media},
        {{{"gridmargin", "-1"}, {"cardsperpage", "5"}}, 1000, "Grid margin setting must be between 0 and 7200"},
        // Room on the paper, checked last: none at all is refused as well.
        {{{"leftmargin", "7200"}}, 1000, noWidth},
        {{{"leftmargin", "300"}, {"rightmargin", "312"}}, 1000, noWidth},
        {{{"topmargin", "396"}, {"bottommargin", "396"}}, 1000, noHeight},
        {{{"gridmargin", "540"}}, 1000, "Grid margin setting leaves no room for the cards"},
        {{{"gridmargin", "3000"}, {"cardsperpage", "1"}, {"paper", "a10"}}, 0, ""},
    }, [](const Settings& changes) {
        // Each call has its own settings, so a value stored before a refusal can't reach another
        // row.
        BingoBase settings;
        return apply(changes, settings);
    });
}

TEST(BingoSettings, ValuesAsStored)
{
    BingoBase settings;
    ASSERT_EQ(apply({}, settings).code, 0) << "the built-in defaults must pass their own checks";
    EXPECT_EQ(settings.paperCode, 1);
    EXPECT_EQ(settings.cardsPerPage, 4);
    EXPECT_EQ(settings.cellSize, 95.0f);
    // The expected values need the f suffix: 0.05 and 0.1 have no exact binary form, and the
    // double would not equal the stored float.
    EXPECT_EQ(settings.lineWidth, 0.05f);
    EXPECT_EQ(settings.borderLineWidth, 0.1f);
    EXPECT_EQ(settings.gridMargin, 18.0f);
    EXPECT_FALSE(settings.compression);
    EXPECT_TRUE(settings.sequential);
    EXPECT_EQ(settings.cardColors, "");

    // These fix how lenient the reading is. Names of settings and papers ignore case, a number
    // ends at the first character that doesn't fit (36pt is 36), text with no number is 0, and a
    // card count loses its fraction. Colour names are not checked here, so an unknown one is
    // stored as written. Margins of 1000 each pass on A0 but would leave no width on Letter.
    const struct {
        Settings changes;
        std::function<bool(const BingoBase&)> holds;
        const char* what;
    } cases[] = {
        {{{"PAPER", "a4"}}, [](const BingoBase& s) { return s.paperCode == 14; }, "a4 is 14"},
        {{{"paper", "Letter"}}, [](const BingoBase& s) { return s.paperCode == 1; }, "Letter is 1"},
        {{{"leftmargin", "36pt"}}, [](const BingoBase& s) { return s.leftMargin == 36.0f; }, "36pt"},
        {{{"leftmargin", "abc"}}, [](const BingoBase& s) { return s.leftMargin == 0.0f; }, "abc is 0"},
        {{{"leftmargin", "0"}}, [](const BingoBase& s) { return s.leftMargin == 0.0f; }, "0"},
        {{{"cardsperpage", "6.9"}}, [](const BingoBase& s) { return s.cardsPerPage == 6; }, "6.9 is 6"},
        {{{"linewidth", "10"}}, [](const BingoBase& s) { return s.lineWidth == 10.0f; }, "linewidth 10"},
        {{{"borderlinewidth", "1"}}, [](const BingoBase& s) { return s.borderLineWidth == 1.0f; }, "border 1"},
        {{{"cellsize", "1"}}, [](const BingoBase& s) { return s.cellSize == 1.0f; }, "cellsize 1"},
        {{{"cellsize", "100"}}, [](const BingoBase& s) { return s.cellSize == 100.0f; }, "cellsize 100"},
        {{{"compression", "on"}}, [](const BingoBase& s) { return s.compression; }, "on"},
        {{{"compression", "Y"}}, [](const BingoBase& s) { return s.compression; }, "Y"},
        {{{"compression", "enable"}}, [](const BingoBase& s) { return s.compression; }, "enable"},
        {{{"sequential", "no"}}, [](const BingoBase& s) { return !s.sequential; }, "no"},
        {{{"cardcolor", "red, nosuchcolour"}},
         [](const BingoBase& s) { return s.cardColors == "red, nosuchcolour"; }, "colours unchanged"},
        {{{"paper", "a0"}, {"leftmargin", "1000"}, {"rightmargin", "1000"}},
         [](const BingoBase& s) { return s.leftMargin == 1000.0f; }, "A0 has room"},
    };
    for (const auto& c : cases) {
        BingoBase s;
        const Thrown thrown = apply(c.changes, s);
        EXPECT_EQ(thrown.code, 0) << c.what << ": " << thrown.message;
        EXPECT_TRUE(c.holds(s)) << c.what;
    }
    // 7200.0001 is 7200 as a float: no range error, only no room.
    BingoBase s;
    // Floats near 7200 lie about 0.0005 apart, so the extra 0.0001 is lost before the range is
    // checked.
    EXPECT_EQ(apply({{"leftmargin", "7200.0001"}}, s).message, noWidth);
    // The margin is stored even though the call was refused, because room is checked after the
    // values are set. Settings from a failed call are therefore partly changed.
    EXPECT_EQ(s.leftMargin, 7200.0f);
}

TEST(BingoSettings, ColourLists)
{
    const std::vector<std::string> two = splitColorList("red,#00FF00");
    ASSERT_EQ(two.size(), 2u);
    const char* expected[] = {"red", "#00FF00", "red", "#00FF00"};
    // Card numbers start at 0 and the list repeats: with two colours, card 2 is red again and card
    // 3 is #00FF00.
    for (int card = 0; card < 4; ++card) {
        const std::string* colour = colorForCard(two, card);
        // Stops the test before a null pointer is dereferenced below.
        ASSERT_NE(colour, nullptr);
        EXPECT_EQ(*colour, expected[card]);
    }
    // Commas only name no colour: the card keeps its own.
    for (const char* empty : {"", ",", ",,,"}) {
        const std::vector<std::string> none = splitColorList(empty);
        EXPECT_TRUE(none.empty()) << empty;
        EXPECT_EQ(colorForCard(none, 3), nullptr) << empty;
    }
}

// The placements of the cards on Letter paper with margins of 36 and a grid
// margin of 18, as the pages write them: scale, then each card's corner.
TEST(CardLayout, PlacementsOnLetter)
{
    // A card is 1.2 times as high as wide, as large as fits, and the block of cards is centred in
    // the space left over. Four cards: (540 - 18) / 2 = 261 wide, so 313.2 high; two rows and the
    // gap take 644.4 of 720, and half the rest, 37.8, puts the lower row at 36 + 37.8 = 73.8. With
    // 2, 6 and 8 cards the page lies on its side, 792 wide. For six the height is the limit: 261
    // high, 217.5 wide, so the spare 31.5 is split left and right, giving x = 51.75.
    const struct {
        int32_t cards;
        const char* scale;
        std::vector<std::pair<const char*, const char*>> corners;
    } cases[] = {
        {1, "648", {{"36", "72"}}},
        {2, "421.2", {{"36", "95.4"}, {"405", "95.4"}}},
        {4, "313.2", {{"36", "405"}, {"315", "405"}, {"36", "73.8"}, {"315", "73.8"}}},
        {6, "261", {{"51.75", "315"}, {"287.25", "315"}, {"522.75", "315"},
                    {"51.75", "36"}, {"287.25", "36"}, {"522.75", "36"}}},
        {8, "199.8", {{"36", "315"}, {"220.5", "315"}, {"405", "315"}, {"589.5", "315"},
                      {"36", "97.2"}, {"220.5", "97.2"}, {"405", "97.2"}, {"589.5", "97.2"}}},
        {9, "201.6", {{"36", "514.8"}, {"222", "514.8"}, {"408", "514.8"},
                      {"36", "295.2"}, {"222", "295.2"}, {"408", "295.2"},
                      {"36", "75.6"}, {"222", "75.6"}, {"408", "75.6"}}},
    };
    for (const auto& c : cases) {
        BingoBase settings;
        ASSERT_EQ(apply({{"cardsperpage", std::to_string(c.cards)}}, settings).code, 0);
        const CardLayout layout = layoutCards(settings);
        EXPECT_EQ(PdfFloat::toText(layout.cardHeight), c.scale) << c.cards;
        // Guards the indexing below: a row with too few corners would be read past its end.
        ASSERT_EQ(static_cast<size_t>(c.cards), c.corners.size());
        // Cards run left to right, top row first. y is measured from the bottom of the page, so
        // the first cards have the larger values.
        for (int32_t i = 0; i < c.cards; ++i) {
            EXPECT_EQ(PdfFloat::toText(layout.cardX(i)), c.corners[i].first) << c.cards << " card " << i;
            EXPECT_EQ(PdfFloat::toText(layout.cardY(i)), c.corners[i].second) << c.cards << " card " << i;
        }
    }
}

class BingoProfile : public gentest::ProfileFolders {
protected:
    Thrown read(const std::string& profileName, BingoBase& settings)
    {
        // The program folder must be set before reading, since it is one of the places searched
        // for the file.
        settings.programDirectory = programDir();
        settings.profileFileName = "quorbel.ini";
        IniProfile profile;
        return thrownBy([&] { readBingoSettings(profile, profileName, settings); });
    }
};

TEST_F(BingoProfile, FileLookup)
{
    // The two files name different papers, so the paper code shows which one was read: 14 is a4,
    // from the program folder.
    tsytest::writeFile(programDir() + "quorbel.ini", "[default]\npaper=a4\n");
    tsytest::writeFile(work() + "/quorbel.ini", "[default]\npaper=legal\n");
    tsytest::ScopedCwd cwd(work());
    BingoBase settings;
    // The current folder is never read by itself.
    ASSERT_EQ(read("default", settings).code, 0);
    EXPECT_EQ(settings.paperCode, 14);

    tsytest::ScopedEnvVar windows("WINDIR", windir().c_str());
    // Now both folders hold a file, and WINDIR's must win. [default] sets only the paper, so
    // ledger (4) replaces a5 while the 9 cards still come from _common.
    tsytest::writeFile(windir() + "/quorbel.ini", "[_common]\npaper=a5\ncardsperpage=9\n[default]\npaper=ledger\n[other]\n");
    ASSERT_EQ(read("default", settings).code, 0);
    EXPECT_EQ(settings.paperCode, 4) << "WINDIR's file, its named section over _common";
    EXPECT_EQ(settings.cardsPerPage, 9);
    // An empty section still counts as a profile and takes all it has from _common, here a5 (15).
    // The settings are reused, so this also shows that the ledger of the read before is replaced.
    ASSERT_EQ(read("other", settings).code, 0);
    EXPECT_EQ(settings.paperCode, 15);

    // The file is found but has no such section, which has its own code, apart from the 2001 of a
    // missing file.
    const Thrown missing = read("nosuchprofile", settings);
    EXPECT_EQ(missing.code, 2100);
    EXPECT_NE(missing.message.find("\"nosuchprofile\""), std::string::npos) << missing.message;
}

TEST_F(BingoProfile, NoFileNamesTheProgramDirectory)
{
    tsytest::ScopedEnvVar windows("WINDIR", windir().c_str());
    tsytest::ScopedCwd cwd(work());
    // The only file written is in the current folder, where it must not be picked up. WINDIR is
    // set but its folder has none, so the search ends at the program folder, and that path is the
    // one reported.
    tsytest::writeFile(work() + "/quorbel.ini", "[default]\n");
    BingoBase settings;
    const Thrown thrown = read("default", settings);
    EXPECT_EQ(thrown.code, 2001);
    EXPECT_EQ(thrown.message, "Could not open initialization file " + programDir() + "quorbel.ini");
}

TEST(BingoProfileShipped, EveryProfilePasses)
{
    // Runs the reader on the profiles that come with the program, each call with new settings and
    // a new IniProfile, so that no profile passes on values left by another.
    gentest::expectShippedProfilesPass("quorbel.ini", [](const std::string& folder, const std::string& section) {
        BingoBase settings;
        settings.programDirectory = folder;
        settings.profileFileName = "quorbel.ini";
        IniProfile profile;
        return thrownBy([&] { readBingoSettings(profile, section, settings); });
    });
}

} // namespace
