// The front end's private folder for temporary files: "wtessaly-" and six
// random characters, mode 0700, in the folder named by TMP, else TEMP, else
// TMPDIR, else /tmp. TMP is pointed at it, so the converters' temporary files
// and the front end's command files land in it; at the end only this folder
// is emptied and removed, never the shared temporary folder's other files.
//
// A front end that is killed cannot remove its folder, so each folder holds
// the file "wtessaly.lock", locked (flock) for as long as its front end runs,
// and each start removes the folders whose lock no one holds. A folder is
// never seen under its name without its lock file but unlocked for long: a
// start that takes the lock of a folder being made removes it, and the maker
// notices and makes another.
#pragma once

#include <string>
#include <vector>

#include "foundation/filedescriptor.h"

namespace tsylib::gui {

// The file in each private folder whose lock says its front end still runs.
inline constexpr const char* privateFolderLockName = "wtessaly.lock";

// Removes from `base` the private folders that no running front end holds:
// entries named "wtessaly-…" that are folders (not links to one) of this
// user, whose lock file exists and can be locked, and that hold nothing but
// their lock file, command files ("TKF…") and converter spill files
// ("tmps…"), all plain files. Anything else stays as it is: a folder still
// being made (no lock file yet), one with other content, another user's.
// Returns the paths of the folders removed.
std::vector<std::string> sweepPrivateFolders(const std::string& base);

class PrivateTempFolder {
public:
    PrivateTempFolder() = default;
    ~PrivateTempFolder() { remove(); }
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

    // Sweeps the temporary folder (sweepPrivateFolders), makes the folder,
    // locks it and sets TMP to it. When no folder can be made, TMP is set to
    // TEMP only when TMP is missing and TEMP is not. Returns the value TMP
    // was given, empty when it was left alone.
    std::string create();
    // The folder, empty when none was made.
    const std::string& path() const { return path_; }
    // The folders that create() swept away.
    const std::vector<std::string>& swept() const { return swept_; }
    // Deletes every entry of the folder that is no folder (a link as the link
    // itself), the lock file last, then the folder when it is empty, and lets
    // the lock go; nothing when none was made.
    void remove();

private:
    std::string path_;
    std::vector<std::string> swept_;
    // Open (close-on-exec, so the programs started never hold it) and locked
    // while the folder is ours.
    FileDescriptor lock_;
};

} // namespace tsylib::gui
