// The settings of the bingo program: one BingoBase per run, filled once by
// readBingoSettings from the built-in defaults and a profile of quorbel.ini
// before the first page is made. Every value is converted and checked in a
// fixed order; the first bad one ends the call with its exception, and only
// a record that passed every check (the room left for the cards included)
// reaches the pages.
#pragma once

#include "foundation/tsyini.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tsylib {

class PdfBase;

class BingoBase {
public:
    float leftMargin = 0.0f;     // page margins, points
    float rightMargin = 0.0f;
    float topMargin = 0.0f;
    float bottomMargin = 0.0f;
    float gridMargin = 0.0f;     // gap between neighbouring cards, points
    float cellSize = 0.0f;       // percentage of a cell its number box fills, 1 to 100
    std::string cardColors;      // comma-separated colour lists, as the profile gives them
    std::string textColors;
    uint32_t seed = 0;           // seed of the next page's card object
    int32_t cardsPerPage = 0;    // 1, 2, 4, 6, 8 or 9
    float borderLineWidth = 0.0f; // hundredths of the card height
    float lineWidth = 0.0f;
    bool compression = false;
    uint8_t paperCode = 0;       // 1-4, 10-20 (see generatorPaperCode)
    PdfBase* document = nullptr; // the output document; not owned
    std::string programDirectory; // ends with '/'
    std::string profileFileName;  // "quorbel.ini"
    bool sequential = false;      // consecutive seeds instead of random ones

    // Store the list unchanged and return a copy of it.
    std::string setCardColor(std::string colors);
    std::string setTextColor(std::string colors);
};

// Enters the fourteen keys' default texts into the profile.
void setBingoDefaults(IniProfile& profile);

// Converts, stores and checks every key of the profile in the program's order,
// then checks that the paper leaves room for the cards. Throws Exception
// (paper, room), EDataVerifyError (ranges) or EProfileParameterError
// (booleans); fields stored before a failure keep their values.
void applyBingoSettings(IniProfile& profile, BingoBase& settings);

// setBingoDefaults, the profile file settings.profileFileName found beside
// settings.programDirectory as every program finds its profile and loaded
// under profileName, then applyBingoSettings.
void readBingoSettings(IniProfile& profile, std::string profileName, BingoBase& settings);

// The names of a colour list: split at commas, empty pieces dropped. A text of
// commas only names no colour and is treated as an empty list.
std::vector<std::string> splitColorList(const std::string& colors);

// The colour of card number `card` of a page: entry card mod the list's
// length, or nullptr for an empty list (the card keeps its colour).
const std::string* colorForCard(const std::vector<std::string>& names, int32_t card);

} // namespace tsylib
