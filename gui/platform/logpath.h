// Where the front end's log file "wtessaly.log" is kept on Linux: in the
// program folder when the program may write there, as on the system this front
// end follows; otherwise (an installed program in a system folder) in the
// user's state folder $XDG_STATE_HOME/tessaly/ (~/.local/state/tessaly/ when
// the variable is unset), which is created when missing.
#pragma once

#include <string>

namespace tsylib::gui {

// The log file's path for a program in `programFolder` (ending with '/').
std::string logFileLocation(const std::string& programFolder);

} // namespace tsylib::gui
