/*
 * Picks the log file's path by testing permissions, without opening or creating the file itself;
 * only the fallback folder may be made on the way.
 */
#include "gui/platform/logpath.h"

#include <unistd.h>

#include "foundation/filepattern.h"
#include "foundation/ostools.h"
#include "gui/core/logfile.h"

namespace tsylib::gui {

std::string logFileLocation(const std::string& programFolder) {
    const std::string beside = programFolder + LogFile::fileName;
    // Both must allow writing: a read-only log in a writable folder also leads to the state
    // folder.
    const bool writable = !programFolder.empty() && ::access(programFolder.c_str(), W_OK) == 0 &&
                          (!fileExists(beside) || ::access(beside.c_str(), W_OK) == 0);
    if (writable)
        return beside;
    const std::string folder = userDirectory("XDG_STATE_HOME", ".local/state");
    if (folder.empty())
        return beside; // nowhere better: opening it reports the failure
    makeDirectory(folder.c_str(), true);
    return folder + LogFile::fileName;
}

} // namespace tsylib::gui
