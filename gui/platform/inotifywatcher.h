// The folder watcher on Linux: one inotify instance of its own, read without
// blocking by whoever polls its descriptor. Only events of the folder watched
// now count; those still queued for a folder watched before are passed over.
// An overflowing event queue counts as a change.
#pragma once

#include <string>

#include "gui/core/folderwatcher.h"

namespace tsylib::gui {

class InotifyWatcher : public FolderWatcher {
public:
    InotifyWatcher();
    ~InotifyWatcher() override;
    InotifyWatcher(const InotifyWatcher&) = delete;
    InotifyWatcher& operator=(const InotifyWatcher&) = delete;

    bool watch(const std::string& folder) override;
    void stop() override;
    const std::string& folder() const override { return folder_; }
    int descriptor() const override { return descriptor_; }
    bool takeChanges() override;

private:
    void drain(bool& changed);

    int descriptor_ = -1;
    int watch_ = -1; // the folder's watch descriptor, -1 for none
    std::string folder_;
};

} // namespace tsylib::gui
