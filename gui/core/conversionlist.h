// What the main window's conversion list holds besides its captions: the two
// kinds of entry, and the status-bar text that counts them.
#pragma once

#include <cstdint>
#include <string>

namespace tsylib::gui {

// "No files or folders specified to convert", or the counts as in
// "3 files, 1 folder ready to convert".
std::string readyStatusText(int32_t files, int32_t folders);

} // namespace tsylib::gui
