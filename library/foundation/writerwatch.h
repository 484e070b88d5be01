// Which files of the folders a watch loop scans are still being written,
// whoever writes them, told by the folders' own events (inotify).
//
// The read lease of InputHold sees a writer only where the system grants it:
// a loop run by another user than the writer's (a service account beside a
// scanner's user) gets none. A folder's events reach any user who may read
// the folder: a write (IN_MODIFY) marks the file as being written, a close
// after writing (IN_CLOSE_WRITE) as settled, and a file renamed into the
// folder (IN_MOVED_TO) is whole. So:
//   - writing: written since the watch began and not closed since; the loop
//     neither converts, deletes nor moves it, however long the writer pauses;
//   - settled: closed after its last write, or renamed in;
//   - unknown: no event to go by (the file was there when its folder was
//     first watched, was created or linked without a write since, or the
//     events were lost: a full queue, the watch limit, no inotify at all);
//     the loop asks the lease of such a file where the system grants it,
//     and otherwise lets it wait one more unchanged scan.
// What no event shows: a writer that closes the file and opens it again
// later (settled in between), writes through a memory map, and writes made
// on another machine to a network file system (unknown).
//
// A folder made or moved in below a watched one, where the walk goes, is
// watched the moment its event is read (while the loop waits, at once), with
// the subfolders it already holds: a writer who writes there after that
// moment is seen. Its files written before are unknown.
//
// Memory stays bounded: one watch per folder, dropped when the folder goes;
// marks only for files that had events since, dropped when the file is
// deleted or renamed away, and all forgotten (unknown) past a fixed number,
// as after a lost queue; folders that appear are taken in at most
// maxFoldersAtOnce at a time, without recursion (the rest when a scan walks
// them). One per run, used from one thread; nothing is opened before the
// first folder.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tsylib {

class WriterWatch {
public:
    enum class Seen { settled, writing, unknown };

    WriterWatch() = default;
    ~WriterWatch();
    WriterWatch(const WriterWatch&) = delete;
    WriterWatch& operator=(const WriterWatch&) = delete;

    // Watches `folder` from now on; called at each scan before it is listed,
    // so a folder put in the place of another is watched anew. The walk goes
    // `levelsBelow` levels of subfolders below it: a folder that appears
    // there is watched at once.
    void watchFolder(const std::string& folder, int levelsBelow = 0);
    // What the events so far say of the file `path`; its folder is watched
    // from now on when it was not (its files are unknown until they have
    // events).
    Seen look(const std::string& path);
    // Waits `time` at most, taking the events in as they come, so that a
    // folder made meanwhile is watched the moment it appears. A signal ends
    // the wait early. With nothing watched it only waits.
    void wait(std::chrono::milliseconds time);

    // Past this many marks every mark is forgotten.
    static constexpr size_t maxMarks = 1 << 16;
    // At most this many folders that appeared (and their subfolders) are
    // watched from one reading of the events.
    static constexpr size_t maxFoldersAtOnce = 256;

private:
    struct Folder {
        std::unordered_map<std::string, Seen> marks;
        int paths = 0;       // names in paths_ that lead to it
        std::string path;    // one of them, for the folders that appear in it
        int levelsBelow = 0; // how deep the walk goes below it
    };
    // A folder that appeared, and how deep the walk goes below it.
    using Appeared = std::vector<std::pair<std::string, int>>;

    int fd_ = -1;
    bool broken_ = false;                        // no inotify instance could be had
    std::unordered_map<int, Folder> folders_;    // by watch descriptor
    std::unordered_map<std::string, int> paths_; // folder path -> watch descriptor
    size_t markCount_ = 0;

    // Opens the instance when none is; false when none can be had.
    bool open();
    // Adds (or renews) the watch of the folder `key` (folderKey); its watch
    // descriptor, or -1 when it is not watched.
    int addWatch(const std::string& key, int levelsBelow, uint32_t lookupFlags);
    void readEvents();
    void watchAppeared(Appeared appeared);
    void mark(Folder& folder, const std::string& name, Seen seen);
    void unmark(Folder& folder, const std::string& name);
    void forgetMarks();
    void dropFolder(int wd);
    void unlinkPath(const std::string& path);
};

} // namespace tsylib
