#include "foundation/writerwatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "foundation/ostools.h"

namespace tsylib {

namespace {

constexpr uint32_t folderEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// One spelling for each folder: absolute, without a trailing '/'.
std::string folderKey(const std::string& folder) {
    std::string key = absolutePath(folder.empty() ? std::string(".") : folder);
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return key;
}

} // namespace

WriterWatch::~WriterWatch() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool WriterWatch::open() {
    if (fd_ < 0 && !broken_) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        broken_ = fd_ < 0;
    }
    return fd_ >= 0;
}

void WriterWatch::watchFolder(const std::string& folder) {
    if (!open())
        return;
    // What came before belongs to the folder that was there then.
    readEvents();
    const std::string key = folderKey(folder);
    const int wd = ::inotify_add_watch(fd_, key.c_str(), folderEvents);
    if (const auto known = paths_.find(key); known != paths_.end()) {
        if (known->second == wd)
            return;
        unlinkPath(key);
    }
    // Not watched (gone, the watch limit): its files stay unknown.
    if (wd < 0)
        return;
    // A folder first seen has no marks: all its files are unknown.
    ++folders_[wd].paths;
    paths_[key] = wd;
}

WriterWatch::Seen WriterWatch::look(const std::string& path) {
    if (!open())
        return Seen::unknown;
    readEvents();
    const std::string absolute = absolutePath(path);
    const std::string key = folderKey(directoryPart(absolute));
    const auto known = paths_.find(key);
    if (known == paths_.end()) {
        watchFolder(key);
        return Seen::unknown;
    }
    const auto folder = folders_.find(known->second);
    if (folder == folders_.end())
        return Seen::unknown;
    const auto found = folder->second.marks.find(fileNamePart(absolute));
    return found == folder->second.marks.end() ? Seen::unknown : found->second;
}

void WriterWatch::readEvents() {
    alignas(struct inotify_event) char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got <= 0)
            return; // EAGAIN: nothing more for now
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                forgetMarks();
                continue;
            }
            const auto folder = folders_.find(event->wd);
            if (folder == folders_.end())
                continue;
            if (event->mask & IN_IGNORED) {
                dropFolder(event->wd);
                continue;
            }
            // A folder renamed is watched again under its new name when a
            // scan walks it there.
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                ::inotify_rm_watch(fd_, event->wd);
                dropFolder(event->wd);
                continue;
            }
            if (event->len == 0 || (event->mask & IN_ISDIR))
                continue;
            const std::string name(event->name, ::strnlen(event->name, event->len));
            if (event->mask & (IN_DELETE | IN_MOVED_FROM | IN_CREATE))
                unmark(folder->second, name); // gone, or new with nothing written yet
            else if (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO))
                mark(folder->second, name, Seen::settled);
            else if (event->mask & IN_MODIFY)
                mark(folder->second, name, Seen::writing);
        }
    }
}

void WriterWatch::mark(Folder& folder, const std::string& name, Seen seen) {
    const auto [entry, added] = folder.marks.try_emplace(name, seen);
    entry->second = seen;
    if (added && ++markCount_ > maxMarks)
        forgetMarks();
}

void WriterWatch::unmark(Folder& folder, const std::string& name) {
    if (folder.marks.erase(name) > 0)
        --markCount_;
}

void WriterWatch::forgetMarks() {
    for (auto& [wd, folder] : folders_)
        folder.marks.clear();
    markCount_ = 0;
}

void WriterWatch::dropFolder(int wd) {
    const auto folder = folders_.find(wd);
    if (folder == folders_.end())
        return;
    markCount_ -= folder->second.marks.size();
    folders_.erase(folder);
    std::erase_if(paths_, [&](const auto& entry) { return entry.second == wd; });
}

void WriterWatch::unlinkPath(const std::string& path) {
    const auto known = paths_.find(path);
    if (known == paths_.end())
        return;
    const int wd = known->second;
    paths_.erase(known);
    const auto folder = folders_.find(wd);
    if (folder != folders_.end() && --folder->second.paths <= 0) {
        ::inotify_rm_watch(fd_, wd);
        dropFolder(wd);
    }
}

} // namespace tsylib
