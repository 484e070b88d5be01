/*
 * Checks how the maze settings are read, refused and turned into a fit on the page. Most tests lay
 * a few changed keys over the built-in defaults and apply them to a layout, then look at the error
 * code and message or at the stored fields. The page fit is worked out from a layout that has
 * already been filled this way. The profile tests go one step further back and read from files in
 * temporary folders, to show which folder is searched and how sections combine. No document is
 * needed for any of this, so the layouts are made with a null one.
 */
#include "vintrel/mazesettings.h"

#include "generators/generatortest.h"
#include "pdf/pdfobject.h"
#include "vintrel/maze.h"
#include "vintrel/pagefit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace tsylib;
using gentest::Settings;
using gentest::Thrown;
using gentest::thrownBy;

namespace {

// Applies the changes on top of the defaults, not on top of what the layout held before. Code 0 in
// the result means nothing was thrown.
Thrown apply(const Settings& changes, MazeLayout& layout)
{
    return gentest::applyChanged(setMazeDefaults, applyMazeSettings, changes, layout);
}

// Messages that several rows or checks share are named here; those used once stand in the table.
const std::string media = "Invalid media type specified";
const std::string widthMessage = "Width parameter must be at least 5";
const std::string orientationMessage = "Orientation must be set to either 'portrait' or 'landscape'";
const std::string leftMessage = "Left margin setting must be between 0 and 7200";
const std::string capMessage = "Width times height must be at most 4194304 cells";
const std::string noWidth = "Left and right margins are too big for page";

TEST(MazeSettings, EachFailureHasItsMessage)
{
    // Each row gives the changed keys, the code and the exact message. Several sit right at a
    // limit. 2048 by 2049 is one row of cells above the cap. Margins of 300 and 312 add up to
    // Letter's 612 points and leave a width of zero. Two arrows of 360 use up the 720 points
    // between the default margins. The a10 row gets through the margin checks and is refused
    // because its cells would be too small.
    gentest::expectOutcomes({
        {{{"paper", "A4 "}}, 1000, media},
        {{{"paper", "custom"}}, 1000, media},
        {{{"leftmargin", "7200.5"}}, 1000, leftMessage},
        {{{"leftmargin", "-1e999"}}, 1000, leftMessage},
        {{{"rightmargin", "-1"}}, 1000, "Right margin setting must be between 0 and 7200"},
        {{{"topmargin", "8000"}}, 1000, "Top margin setting must be between 0 and 7200"},
        {{{"bottommargin", "-0.01"}}, 1000, "Bottom margin setting must be between 0 and 7200"},
        {{{"width", "4.99"}}, 1000, widthMessage},
        {{{"width", "x20"}}, 1000, widthMessage},
        {{{"width", "-4294967291"}}, 1000, widthMessage},  // would wrap to 5
        {{{"height", "4"}}, 1000, "Height parameter must be at least 5"},
        {{{"width", "2048"}, {"height", "2049"}}, 1000, capMessage},
        {{{"width", "99999999999"}}, 1000, capMessage},
        {{{"width", "65536"}, {"height", "65536"}}, 1000, capMessage},  // 2^32 cells: 0 in 32 bits
        {{{"linewidth", "1.01"}}, 1000, "Cell line width setting must be between 0.0 and 1.0"},
        {{{"borderlinewidth", "-0.1"}}, 1000, "Border line width setting must be between 0.0 and 1.0"},
        {{{"orientation", "landscape "}}, 1000, orientationMessage},
        {{{"orientation", "sideways"}}, 1000, orientationMessage},
        {{{"compression", "1"}}, 2101, "Invalid value for 'compression', try 'True' or 'False'"},
        {{{"solution", "1"}}, 2101, "Invalid value for 'solution', try 'True' or 'False'"},
        {{{"arrow", "sure"}}, 2101, "Invalid value for 'arrow', try 'True' or 'False'"},
        {{{"arrowsize", "0.5"}}, 1000, "Arrow size setting must be between 1 and 7200"},
        {{{"arrowsize", "7200.5"}}, 1000, "Arrow size setting must be between 1 and 7200"},
        // The first bad value in the reader's order is the one reported.
        {{{"width", "2"}, {"paper", "B5"}}, 1000, media},
        {{{"arrowsize", "0"}, {"leftmargin", "-5"}}, 1000, leftMessage},
        // Room on the page, checked last; none at all is refused as well.
        {{{"leftmargin", "7200"}}, 1000, noWidth},
        {{{"leftmargin", "300"}, {"rightmargin", "312"}}, 1000, noWidth},
        {{{"topmargin", "400"}, {"bottommargin", "392"}}, 1000, "Top and bottom margins are too big for page"},
        {{{"arrow", "true"}, {"arrowsize", "360"}}, 1000,
         "Top and bottom margins or arrow size are too big for page"},
        {{{"paper", "a10"}, {"leftmargin", "36.4999"}, {"rightmargin", "36.5"}, {"width", "2048"}, {"height", "5"}},
         1000, "Maze is too large to draw on this page"},
    }, [](const Settings& changes) {
        // A new layout for each row, so a refused one leaves nothing behind for the next.
        MazeLayout layout(nullptr);
        return apply(changes, layout);
    });
}

TEST(MazeSettings, ValuesAsStored)
{
    MazeLayout layout(nullptr);
    // Read before any settings are applied, to tell the constructor's value from the profile
    // default checked further down.
    EXPECT_EQ(layout.arrowSize, 18.0f);
    // Fatal, since the values below mean nothing if the defaults themselves are refused.
    ASSERT_EQ(apply({}, layout).code, 0);
    EXPECT_EQ(layout.paperCode, 1);
    EXPECT_TRUE(layout.portrait);
    EXPECT_EQ(layout.leftMargin, 36.0f);
    EXPECT_EQ(layout.topMargin, 36.0f);
    EXPECT_EQ(layout.width, 20);
    EXPECT_EQ(layout.height, 20);
    EXPECT_EQ(layout.lineWidth, 0.05f);
    EXPECT_EQ(layout.borderLineWidth, 0.1f);
    EXPECT_FALSE(layout.compression);
    EXPECT_FALSE(layout.solution);
    EXPECT_FALSE(layout.arrow);
    EXPECT_EQ(layout.arrowSize, 24.0f) << "the profile default replaces the constructor's";

    // Each case holds a predicate, because the fields checked differ in type. The accepted values
    // lie on the inner side of the limits: a line width of exactly 0 or 1, an arrow of 1, and 2048
    // by 2048 cells, which is the cap itself. Fractions of a cell are cut off, so 5.9 passes the
    // minimum as 5, and a margin without a number reads as 0.
    const struct {
        Settings changes;
        std::function<bool(const MazeLayout&)> holds;
        const char* what;
    } cases[] = {
        {{{"orientation", "landscape"}}, [](const MazeLayout& l) { return !l.portrait; }, "landscape"},
        {{{"orientation", "Landscape"}}, [](const MazeLayout& l) { return !l.portrait; }, "Landscape"},
        {{{"orientation", "LANDSCAPE"}}, [](const MazeLayout& l) { return !l.portrait; }, "LANDSCAPE"},
        {{{"paper", "a4"}}, [](const MazeLayout& l) { return l.paperCode == 14; }, "a4"},
        {{{"width", "5.9"}}, [](const MazeLayout& l) { return l.width == 5; }, "5.9 is 5"},
        {{{"leftmargin", "none"}}, [](const MazeLayout& l) { return l.leftMargin == 0.0f; }, "none is 0"},
        {{{"linewidth", "1"}}, [](const MazeLayout& l) { return l.lineWidth == 1.0f; }, "linewidth 1"},
        {{{"linewidth", "0"}}, [](const MazeLayout& l) { return l.lineWidth == 0.0f; }, "linewidth 0"},
        {{{"arrowsize", "1"}}, [](const MazeLayout& l) { return l.arrowSize == 1.0f; }, "arrow 1"},
        {{{"solution", "yes"}}, [](const MazeLayout& l) { return l.solution; }, "yes"},
        {{{"solution", "ON"}}, [](const MazeLayout& l) { return l.solution; }, "ON"},
        {{{"width", "2048"}, {"height", "2048"}, {"paper", "a0"}},
         [](const MazeLayout& l) { return l.width == 2048; }, "the largest maze"},
    };
    for (const auto& c : cases) {
        MazeLayout l(nullptr);
        const Thrown thrown = apply(c.changes, l);
        // Not fatal, so one failing case does not hide those after it.
        EXPECT_EQ(thrown.code, 0) << c.what << ": " << thrown.message;
        EXPECT_TRUE(c.holds(l)) << c.what;
    }
}

// Builds the matrix line as it appears in the maze stream. Going through toText compares the
// rounded numbers that end up in the file: 540 / 20.1 is written as 26.8657.
std::string matrix(const MazePageFit& fit)
{
    return PdfFloat::toText(fit.cell) + " 0 0 " + PdfFloat::toText(fit.cell) + " " + PdfFloat::toText(fit.originX) +
           " " + PdfFloat::toText(fit.originY) + " cm";
}

// Letter portrait, margins 36, 20 by 20 cells, border 0.1: 540 by 720 points
// to fill, so the width decides: cells of 540 / 20.1.
TEST(MazePageFit, WorkedExamples)
{
    MazeLayout layout(nullptr);
    ASSERT_EQ(apply({}, layout).code, 0);
    MazePageFit fit = fitMazePage(layout);
    EXPECT_EQ(fit.usableWidth, 540.0f);
    EXPECT_EQ(fit.usableHeight, 720.0f);
    EXPECT_FLOAT_EQ(fit.cell, 540.0f / 20.1f);
    // The left origin is 36 plus half a border line, 0.05 * 26.8657 = 1.3433. Upwards, the maze
    // fills 540 of 720 points, so 90 are left below it: 36 + 90 + 1.3433 = 127.3433.
    EXPECT_EQ(matrix(fit), "26.8657 0 0 26.8657 37.3433 127.3433 cm");

    // Arrows take 2 * 24 points of height; the maze stays where it was.
    ASSERT_EQ(apply({{"arrow", "true"}}, layout).code, 0);
    fit = fitMazePage(layout);
    // The exit arrow lifts the area's lower edge by 24 while the space below the maze shrinks from
    // 90 to 66, so the sum, and with it the origin, is unchanged.
    EXPECT_EQ(fit.usableHeight, 672.0f);
    EXPECT_EQ(matrix(fit), "26.8657 0 0 26.8657 37.3433 127.3433 cm");

    // Landscape: the height decides.
    ASSERT_EQ(apply({{"orientation", "landscape"}}, layout).code, 0);
    fit = fitMazePage(layout);
    EXPECT_EQ(fit.usableWidth, 720.0f);
    EXPECT_EQ(fit.usableHeight, 540.0f);
    // The two origins have changed places, because the spare 180 points now lie across the page.
    EXPECT_EQ(matrix(fit), "26.8657 0 0 26.8657 127.3433 37.3433 cm");
}

// Fixture for reading real profile files from separate program, Windows and working folders.
class MazeProfile : public gentest::ProfileFolders {
protected:
    Thrown read(const std::string& profileName, MazeLayout& layout)
    {
        // Takes a path to the program itself; the part after the last separator is dropped, which
        // leaves programDir() in the layout.
        layout.setProgramDirectory(programDir() + "vintrel");
        layout.profileFileName = "vintrel.ini";
        // A new profile for each read, so keys from one section cannot linger into the next.
        IniProfile profile;
        return thrownBy([&] { readMazeSettings(profile, profileName, layout); });
    }
};

TEST_F(MazeProfile, FileLookup)
{
    tsytest::writeFile(programDir() + "vintrel.ini", "[default]\n");
    // A decoy: with the working folder made current, a width of 40 would reveal that this file had
    // been read.
    tsytest::writeFile(work() + "/vintrel.ini", "[default]\nwidth=40\n");
    tsytest::ScopedCwd cwd(work());
    MazeLayout layout(nullptr);
    ASSERT_EQ(read("default", layout).code, 0);
    EXPECT_EQ(layout.programDirectory, programDir());
    EXPECT_EQ(layout.width, 20) << "the current folder is never read by itself";
    EXPECT_EQ(layout.arrowSize, 24.0f);

    // Set only now, so the reads above had to use the program's folder. From here on the file in
    // the Windows folder is found first.
    tsytest::ScopedEnvVar windows("WINDIR", windir().c_str());
    tsytest::writeFile(windir() + "/vintrel.ini",
                       "[_common]\nLeftMargin=50\nheight=30\n[default]\nheight=25\n[wide]\norientation=landscape\n");
    ASSERT_EQ(read("default", layout).code, 0);
    EXPECT_EQ(layout.leftMargin, 50.0f) << "_common applies, whatever the key's case";
    EXPECT_EQ(layout.height, 25) << "the named section wins";
    // The height of 30 comes from _common. The 25 of the default section does not carry over to
    // another section, nor does it survive in the reused layout.
    ASSERT_EQ(read("wide", layout).code, 0);
    EXPECT_EQ(layout.height, 30);
    EXPECT_FALSE(layout.portrait);

    // The file exists but lacks the section, which has its own code, 2100. The message names the
    // file that was searched, here the one in the Windows folder.
    const Thrown missing = read("gone", layout);
    EXPECT_EQ(missing.code, 2100);
    EXPECT_EQ(missing.message, "Could not find profile \"gone\" in " + windir() + "/vintrel.ini file");
}

TEST_F(MazeProfile, NoFileNamesTheProgramDirectory)
{
    tsytest::ScopedCwd cwd(work());
    // A file in the current folder alone does not help: the read still fails with 2001, and the
    // message gives the path in the program's folder.
    tsytest::writeFile(work() + "/vintrel.ini", "[default]\n");
    MazeLayout layout(nullptr);
    const Thrown thrown = read("default", layout);
    EXPECT_EQ(thrown.code, 2001);
    EXPECT_EQ(thrown.message, "Could not open initialization file " + programDir() + "vintrel.ini");
}

TEST(MazeProfileShipped, EveryProfilePasses)
{
    // Runs the reader over the sections of the shipped file, one call for each folder and section
    // handed in. Each call starts from a new layout and profile, so one section cannot make
    // another pass.
    gentest::expectShippedProfilesPass("vintrel.ini", [](const std::string& folder, const std::string& section) {
        MazeLayout layout(nullptr);
        layout.setProgramDirectory(folder + "vintrel");
        layout.profileFileName = "vintrel.ini";
        IniProfile profile;
        return thrownBy([&] { readMazeSettings(profile, section, layout); });
    });
}

} // namespace
