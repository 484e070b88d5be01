// Which converter and which of its profiles the front end offers for a job:
// the converter that takes a newly added file, and the profile file whose
// profiles the profile box lists.
#pragma once

#include <string>

#include "gui/core/frontendconfig.h"

namespace tsylib::gui {

// The patterns of a converter's "files" value ("Text files|*.txt;*.asc"):
// blanks and one double quote at each end are stripped, and the part after
// the first '|' is taken (the whole value when it has none).
std::string inputPatterns(const std::string& files);

// The converter of the converter box whose patterns match the whole path
// (letter case ignored, '*' one or more characters) with the highest
// priority; among equal priorities the first in name order, and one with a
// negative priority never. Empty when none matches. An entry whose text does
// not parse throws EStringError, as reading it does elsewhere.
std::string converterForFile(const FrontEndConfig& config, const std::string& path);

// The profile file of a converter entry's "ini" value, looked up as the
// converters look up their own (WINDIR, the user's configuration folder, the
// program folder); empty when the entry names none.
std::string converterProfileFile(const std::string& entryText, const std::string& programFolder);

} // namespace tsylib::gui
