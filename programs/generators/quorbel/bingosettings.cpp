/*
 * Fills a BingoBase from defaults overlaid by a profile file, and later splits its colour lists
 * for the pages. Values are stored as they are read, so a throw leaves the record partly filled.
 * The last step computes a complete page layout just to see whether it throws, which is why
 * margins, grid margin and card count have to be stored before it.
 */
#include "quorbel/bingosettings.h"

#include "common/generatorsettings.h"
#include "foundation/exception.h"
#include "foundation/tsystring.h"
#include "quorbel/cardlayout.h"

#include <utility>

namespace tsylib {

std::string BingoBase::setCardColor(std::string colors)
{
    cardColors = std::move(colors);
    return cardColors;
}

std::string BingoBase::setTextColor(std::string colors)
{
    textColors = std::move(colors);
    return textColors;
}

void setBingoDefaults(IniProfile& profile)
{
    enterDefaults(profile, {
        {"paper", "letter"},
        {"cardsperpage", "4"},
        {"topmargin", "36"},
        {"bottommargin", "36"},
        {"leftmargin", "36"},
        {"rightmargin", "36"},
        {"gridmargin", "18"},
        {"compression", "false"},
        {"linewidth", ".05"},
        {"borderlinewidth", ".1"},
        // A percentage of the cell: the box fills 95 % of it, so neighbouring
        // boxes keep a small gap. It must pass its own check below.
        {"cellsize", "95"},
        {"cardcolor", ""},
        {"textcolor", ""},
        {"sequential", "true"},
    });
}

void applyBingoSettings(IniProfile& p, BingoBase& settings)
{
    settings.paperCode = generatorPaperCode(p["paper"]);
    readPageMargins(p, settings.leftMargin, settings.rightMargin, settings.topMargin, settings.bottomMargin);
    readFloatSetting(p, "gridmargin", settings.gridMargin, 0.0f, 7200.0f,
                     "Grid margin setting must be between 0 and 7200");

    settings.cardsPerPage = readTruncatedWhole(p["cardsperpage"]);
    // Called only for its exception; the grid itself is worked out again by layoutCards. The count
    // is already cut to a whole number here, so "4.9" counts as 4 and passes, while "5" is
    // refused.
    cardGrid(settings.cardsPerPage);

    readFloatSetting(p, "linewidth", settings.lineWidth, 0.0f, 10.0f,
                     "LineWidth setting must be between 0.0 and 10.0");
    readFloatSetting(p, "borderlinewidth", settings.borderLineWidth, 0.0f, 10.0f,
                     "BorderLineWidth setting must be between 0.0 and 10.0");
    readFloatSetting(p, "cellsize", settings.cellSize, 1.0f, 100.0f,
                     "Cell size setting must be between 1 and 100");
    // The same key is held to a narrower range here, so the limit in effect is 1. A value of 12
    // stops at the earlier check and 5 stops at this one, each with its own message.
    readFloatSetting(p, "borderlinewidth", settings.borderLineWidth, 0.0f, 1.0f,
                     "Border line width setting must be between 0.0 and 1.0");

    settings.compression = parseBool("compression", p["compression"]);
    // The colour texts are stored without a check; a bad colour name shows only when a card is
    // drawn with it.
    settings.setCardColor(p["cardcolor"]);
    settings.setTextColor(p["textcolor"]);
    settings.sequential = parseBool("sequential", p["sequential"]);

    // Margins that leave no room are refused now, before any output exists.
    layoutCards(settings);
}

void readBingoSettings(IniProfile& profile, std::string profileName, BingoBase& settings)
{
    setBingoDefaults(profile);
    // The file must be loaded after the defaults, since entering defaults overwrites what the map
    // holds. The caller has to set profileFileName and programDirectory beforehand.
    loadGeneratorProfile(profile, settings.profileFileName, settings.programDirectory, profileName);
    applyBingoSettings(profile, settings);
}

std::vector<std::string> splitColorList(const std::string& colors)
{
    const TSYLineParse names(colors, ",", false);
    return {names.tokens.begin(), names.tokens.end()};
}

const std::string* colorForCard(const std::vector<std::string>& names, int32_t card)
{
    // An empty list has to be caught before the modulo, which would divide by zero. With three
    // names, card 4 takes entry 1. The returned pointer refers into names and is good only while
    // that vector lives unchanged.
    if (names.empty() || card < 0)
        return nullptr;
    return &names[static_cast<size_t>(card) % names.size()];
}

} // namespace tsylib
