#include "foundation/writerwatch.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

std::string inFolder(const std::string& folder, const std::string& name) {
    return folder == "/" ? folder + name : folder + "/" + name;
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

void WriterWatch::watchFolder(const std::string& folder, int levelsBelow) {
    if (!open())
        return;
    // What came before belongs to the folder that was there then.
    readEvents();
    addWatch(folderKey(folder), levelsBelow, 0);
}

int WriterWatch::addWatch(const std::string& key, int levelsBelow, uint32_t lookupFlags) {
    const int wd = ::inotify_add_watch(fd_, key.c_str(), folderEvents | lookupFlags);
    if (const auto known = paths_.find(key); known != paths_.end()) {
        if (known->second == wd) {
            Folder& folder = folders_[wd];
            folder.levelsBelow = std::max(folder.levelsBelow, levelsBelow);
            return wd;
        }
        unlinkPath(key);
    }
    // Not watched (gone, the watch limit): its files stay unknown.
    if (wd < 0)
        return -1;
    // A folder first seen has no marks: all its files are unknown.
    Folder& folder = folders_[wd];
    ++folder.paths;
    folder.path = key; // the name it was last reached by: an older one may be gone
    folder.levelsBelow = std::max(folder.levelsBelow, levelsBelow);
    paths_[key] = wd;
    return wd;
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

void WriterWatch::wait(std::chrono::milliseconds time) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + time;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            return;
        // Without an instance (fd_ -1) the descriptor is passed over: poll only waits.
        struct pollfd ready{fd_, POLLIN, 0};
        const int got = ::poll(&ready, 1, static_cast<int>(std::min<decltype(left)>(left, 60 * 1000)));
        if (got < 0)
            return; // a signal: the caller sees why
        if (got > 0)
            readEvents();
    }
}

void WriterWatch::readEvents() {
    alignas(struct inotify_event) char buffer[1 << 16];
    Appeared appeared;
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got <= 0)
            break; // EAGAIN: nothing more for now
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
            // A folder renamed is watched anew under its new name: at once
            // where the walk goes, else when a scan walks it there.
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                ::inotify_rm_watch(fd_, event->wd);
                dropFolder(event->wd);
                continue;
            }
            if (event->len == 0)
                continue;
            const std::string name(event->name, ::strnlen(event->name, event->len));
            if (event->mask & IN_ISDIR) {
                // Watched once every event read so far is taken in: a rename
                // within the watch ends with the moved folder's own event,
                // which would drop a watch added before it.
                if ((event->mask & (IN_CREATE | IN_MOVED_TO)) && folder->second.levelsBelow > 0 &&
                    appeared.size() < maxFoldersAtOnce)
                    appeared.emplace_back(inFolder(folder->second.path, name), folder->second.levelsBelow - 1);
                continue;
            }
            if (event->mask & (IN_DELETE | IN_MOVED_FROM | IN_CREATE))
                unmark(folder->second, name); // gone, or new with nothing written yet
            else if (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO))
                mark(folder->second, name, Seen::settled);
            else if (event->mask & IN_MODIFY)
                mark(folder->second, name, Seen::writing);
        }
    }
    if (!appeared.empty())
        watchAppeared(std::move(appeared));
}

void WriterWatch::watchAppeared(Appeared appeared) {
    // Breadth first through a list of our own, never longer than the bound:
    // how deep the folders lie never drives recursion.
    for (size_t next = 0; next < appeared.size(); ++next) {
        const std::string path = appeared[next].first;
        const int levelsBelow = appeared[next].second;
        // Not through a link put in its place since the event.
        if (addWatch(path, levelsBelow, IN_DONT_FOLLOW) < 0 || levelsBelow <= 0)
            continue;
        // Subfolders made before its watch was: no event tells of them.
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            continue;
        }
        while (const dirent* entry = ::readdir(dir)) {
            if (appeared.size() >= maxFoldersAtOnce)
                break;
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            struct stat st{};
            if (entry->d_type == DT_DIR ||
                (entry->d_type == DT_UNKNOWN && ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISDIR(st.st_mode)))
                appeared.emplace_back(inFolder(path, name), levelsBelow - 1);
        }
        ::closedir(dir);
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
    if (folder == folders_.end())
        return;
    if (--folder->second.paths <= 0) {
        ::inotify_rm_watch(fd_, wd);
        dropFolder(wd);
    } else if (folder->second.path == path) {
        const auto other =
            std::find_if(paths_.begin(), paths_.end(), [&](const auto& entry) { return entry.second == wd; });
        folder->second.path = other != paths_.end() ? other->first : std::string();
    }
}

} // namespace tsylib
