/*
 * Fills a MazeLayout from text settings and refuses values the program cannot draw.
 * readMazeSettings enters the defaults, loads the named profile and hands the result to
 * applyMazeSettings, which parses and checks it. Checks made directly here throw EDataVerifyError,
 * and a failure can leave the layout partly filled, so it should not be used after one.
 */
#include "vintrel/mazesettings.h"

#include "common/generatorsettings.h"
#include "foundation/exception.h"
#include "foundation/ostools.h"
#include "foundation/tsystring.h"
#include "vintrel/maze.h"
#include "vintrel/pagefit.h"

#include <utility>

namespace tsylib {

namespace {

void readSize(IniProfile& p, const char* key, int32_t& target, const char* message)
{
    // The target is overwritten before the check, so a refused size stays in the layout when this
    // throws.
    target = readTruncatedWhole(p[key]);
    if (target < 5)
        throw EDataVerifyError(message);
}

} // namespace

// Keeps only the directory part of path. A caller that already has a directory can assign the
// field directly.
void MazeLayout::setProgramDirectory(std::string path)
{
    programDirectory = directoryPart(path);
}

void setMazeDefaults(IniProfile& profile)
{
    // The defaults are text like any loaded setting, so they pass through the same parsing and
    // range checks in applyMazeSettings.
    enterDefaults(profile, {
        {"paper", "letter"},
        {"orientation", "portrait"},
        {"topmargin", "36"},
        {"bottommargin", "36"},
        {"leftmargin", "36"},
        {"rightmargin", "36"},
        {"width", "20"},
        {"height", "20"},
        {"compression", "false"},
        {"solution", "false"},
        {"arrow", "false"},
        {"arrowsize", "24"},
        {"linewidth", ".05"},
        {"borderlinewidth", ".1"},
    });
}

// The page fit comes last because it takes the whole layout, and so needs the paper, margins,
// sizes and orientation already in place.
void applyMazeSettings(IniProfile& p, MazeLayout& layout)
{
    layout.paperCode = generatorPaperCode(p["paper"]);
    readPageMargins(p, layout.leftMargin, layout.rightMargin, layout.topMargin, layout.bottomMargin);

    // Both sizes are known to be at least 5 before they are multiplied, so two negative ones
    // cannot pass as a positive product. 2048 by 2048 is exactly the limit and passes; 2049 by
    // 2048 is refused.
    readSize(p, "width", layout.width, "Width parameter must be at least 5");
    readSize(p, "height", layout.height, "Height parameter must be at least 5");
    // In 64 bits: the product of two 32-bit sizes may not fit 32.
    if (int64_t{layout.width} * layout.height > maze::maxCells)
        throw EDataVerifyError("Width times height must be at most " + std::to_string(maze::maxCells) +
                               " cells");

    readFloatSetting(p, "linewidth", layout.lineWidth, 0.0f, 1.0f,
                     "Cell line width setting must be between 0.0 and 1.0");
    readFloatSetting(p, "borderlinewidth", layout.borderLineWidth, 0.0f, 1.0f,
                     "Border line width setting must be between 0.0 and 1.0");

    // Upper case makes the comparison ignore letter case, so Landscape and landscape are the same;
    // anything else is refused, not defaulted.
    const std::string orientation = TSYString(p["orientation"]).toUpper();
    if (orientation == "PORTRAIT")
        layout.portrait = true;
    else if (orientation == "LANDSCAPE")
        layout.portrait = false;
    else
        throw EDataVerifyError("Orientation must be set to either 'portrait' or 'landscape'");

    layout.compression = parseBool("compression", p["compression"]);
    layout.solution = parseBool("solution", p["solution"]);
    layout.arrow = parseBool("arrow", p["arrow"]);
    readFloatSetting(p, "arrowsize", layout.arrowSize, 1.0f, 7200.0f,
                     "Arrow size setting must be between 1 and 7200");

    // Margins that leave no room are refused now, before any output exists.
    fitMazePage(layout);
}

void readMazeSettings(IniProfile& profile, std::string profileName, MazeLayout& layout)
{
    setMazeDefaults(profile);
    // The caller must have set profileFileName and programDirectory in the layout by now.
    loadGeneratorProfile(profile, layout.profileFileName, layout.programDirectory, profileName);
    applyMazeSettings(profile, layout);
}

} // namespace tsylib
