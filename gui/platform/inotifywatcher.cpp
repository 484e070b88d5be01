#include "gui/platform/inotifywatcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tsylib::gui {

namespace {

// Entries that appear, go or are renamed, and the folder itself going.
constexpr uint32_t watchedEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t folderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

} // namespace

InotifyWatcher::InotifyWatcher() : descriptor_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

InotifyWatcher::~InotifyWatcher() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

bool InotifyWatcher::watch(const std::string& folder) {
    stop();
    if (descriptor_ < 0 || folder.empty())
        return false;
    const int added = ::inotify_add_watch(descriptor_, folder.c_str(), watchedEvents);
    if (added < 0)
        return false;
    watch_ = added;
    folder_ = folder;
    return true;
}

void InotifyWatcher::stop() {
    if (watch_ >= 0)
        ::inotify_rm_watch(descriptor_, watch_);
    watch_ = -1;
    folder_.clear();
    bool ignored = false;
    drain(ignored);
}

bool InotifyWatcher::takeChanges() {
    bool changed = false;
    drain(changed);
    return changed;
}

void InotifyWatcher::drain(bool& changed) {
    if (descriptor_ < 0)
        return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(descriptor_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return; // EAGAIN: nothing more waits
        size_t at = 0;
        while (at + sizeof(inotify_event) <= static_cast<size_t>(got)) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            at += sizeof(inotify_event) + event.len;
            if (event.mask & IN_Q_OVERFLOW) {
                changed = watch_ >= 0;
                continue;
            }
            if (event.wd != watch_ || watch_ < 0)
                continue; // a folder watched before
            changed = true;
            if (event.mask & folderGone) {
                // The watch follows a moved folder to its new place; the
                // folder of this name is the one to show, so it goes.
                if (!(event.mask & IN_IGNORED))
                    ::inotify_rm_watch(descriptor_, watch_);
                watch_ = -1;
                folder_.clear();
            }
        }
    }
}

} // namespace tsylib::gui
