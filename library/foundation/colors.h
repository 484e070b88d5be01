// Named colours: the 140 web colour names (in any letter case) mapped to #RRGGBB.
#pragma once

#include "foundation/tsystring.h"

#include <map>
#include <string>

namespace tsylib {

// The process-wide table; empty until initColorNames.
const std::map<TSYCIString, std::string>& colorNames();

// Fills the table once per process; later calls change nothing. Safe to call
// from several threads at once, also while others look colours up.
void initColorNames();

// A colour name's "#RRGGBB", or the text itself when it is already '#' and six hex
// digits. Anything else throws Exception "<text> is not a valid color name".
std::string lookupColor(const std::string& text);

// True when the text, after one optional leading '#', holds only hex digits
// (no length test: "" and "#" count).
bool isHexColor(const char* text);

} // namespace tsylib
