// Replacing a file's contents in one step, for the small texts the front end
// writes (command files, its settings file, the desktop's association files),
// and reading such a text back whole.
//
// The bytes go to a new temporary file beside the target (created exclusively,
// so it is never a file that already exists), every write is checked, and the
// file is synced and closed before it is renamed onto the target. On any
// failure the temporary file is removed and the target stays as it was.
#pragma once

#include <string>

namespace tsylib::gui {

// True when the target now holds exactly `contents`. An existing target keeps
// its permission bits; a new one gets the usual ones (0666 less the umask).
bool writeFileAtomically(const std::string& target, const std::string& contents);

// Reads a small text file whole. True with its contents, or with the empty
// text when nothing of that name exists; false when something exists that
// cannot be read whole: not a regular file, unreadable, or larger than
// maxSize. A caller that would replace the file then leaves it alone.
bool readFileWhole(const std::string& path, size_t maxSize, std::string& text);

} // namespace tsylib::gui
