// A converter's profiles offered in a box, as the main window and the
// watch-folder wizard both offer them, and the description shown for one.
#pragma once

#include <string>

#include "gui/core/frontendconfig.h"
#include "gui/core/profilelist.h"

class QComboBox;
class QLabel;

namespace tsylib::gui {

// Reads the profiles of the converter's profile file (none for a converter
// wtessaly.ini does not list) into `profiles` and offers them in the box, all
// but the hidden ones whose names begin with '_', the one named DEFAULT (any
// letter case) chosen. True when there is such a profile. A profile file that
// cannot be read throws, and the box is left empty.
bool fillProfileBox(const FrontEndConfig& config, const std::string& programFolder, const std::string& converter,
                    IniProfileList& profiles, QComboBox* box);

// Shows the chosen converter's title and profile's description in `label`:
// "Title: description"; clears it while no profile is chosen.
void showProfileDescription(const FrontEndConfig& config, const IniProfileList& profiles, const QComboBox* converterBox,
                            const QComboBox* profileBox, QLabel* label);

} // namespace tsylib::gui
