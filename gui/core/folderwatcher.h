// Watching one folder for entries that are created, deleted or given new
// names (changes of a file's contents, and anything below its sub-folders,
// do not count). The watcher does not call back: its owner polls
// descriptor() from its own event loop and takes the changes there, so
// nothing runs on another thread and a watcher stopped or destroyed reports
// nothing more. A folder that is deleted or moved away reports one change and
// is no longer watched; watch() takes it up again once it exists.
#pragma once

#include <string>

namespace tsylib::gui {

class FolderWatcher {
public:
    virtual ~FolderWatcher() = default;

    // Watches the folder in place of the one watched before; changes waiting
    // for that one are dropped. False when the system gives no notification
    // for it (it does not exist, cannot be read, or no watch is left): then
    // nothing is watched.
    virtual bool watch(const std::string& folder) = 0;
    // Watches nothing; changes waiting are dropped.
    virtual void stop() = 0;
    // The folder watched, empty when none.
    virtual const std::string& folder() const = 0;
    // A descriptor that polls readable while changes wait; -1 when there is none.
    virtual int descriptor() const = 0;
    // Takes every change waiting, without blocking. True when the folder's
    // entries changed or the folder itself went away.
    virtual bool takeChanges() = 0;
};

} // namespace tsylib::gui
