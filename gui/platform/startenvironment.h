// The environment that the front end hands down to every program it starts,
// and its temporary command files. Its private folder for temporary files:
// privatetempfolder.h.
#pragma once

#include <string>

namespace tsylib::gui {

// Puts the program folder (ending with '/') in front of PATH, so the tools
// find the programs beside the front end first, and sets TTHOME to it. TTHOME
// holds no quotes: programs are started with argument vectors, never a shell.
void setProgramEnvironment(const std::string& programFolder);

// A new empty file for the front end's temporary command files: the prefix and
// six random characters, mode 0600, in the folder named by TMP, else TMPDIR,
// else /tmp. Empty when none can be made.
std::string createTempFile(const std::string& prefix);

} // namespace tsylib::gui
