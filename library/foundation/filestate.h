// A file's state as a run compares it from one look to the next, and the
// hold a run takes on an input before it deletes or moves it.
//
// A scanner or a network copy writes a file slowly; a run that converts it
// meanwhile holds only part of it. Such an input may be deleted or moved only
// while it is still the file that was read: the same state as when its
// conversion began, and no other process holding it open for writing. The
// second is asked of the system with a read lease (fcntl F_SETLEASE F_RDLCK),
// which it refuses with EAGAIN while the file is open for writing anywhere;
// where no lease can be taken (a file of another owner without CAP_LEASE, a
// file system without leases) the state alone decides.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "foundation/filedescriptor.h"

namespace tsylib {

// Which file it is (device, inode), its size, and its modification and change
// times to the nanosecond. A file rewritten, grown, touched, given other
// permissions or put in its place (also with an older time) has another
// state. A name of nothing has the empty state (all zero).
struct FileState {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified{};
    struct timespec changed{};

    FileState() = default;
    explicit FileState(const struct stat& st)
        : device(st.st_dev), inode(st.st_ino), size(st.st_size), modified(st.st_mtim), changed(st.st_ctim) {}
    // The state of what `path` names now, links followed; empty when nothing.
    static FileState of(const std::string& path);

    bool operator==(const FileState& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

// `a` comes before `b`, to the nanosecond.
inline bool earlier(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

// An input held while it is deleted or moved. The constructor opens it
// (read-only, never blocking), takes a read lease when the system gives one
// and compares its state with the one it had when it was read; the
// destructor gives the lease up. While the lease is held, a process that
// opens the file for writing waits (at most the system's lease-break time)
// and breaks the lease, which whole() sees: so the last look, right before
// the unlink or rename, misses no writer that came meanwhile. The break's
// notice goes to a signal ignored by default (SIGURG), never SIGIO, whose
// default would end the program.
class InputHold {
public:
    enum class Verdict {
        whole,        // the file that was read, and nobody writes it
        changed,      // another state than the one read (or gone)
        beingWritten, // open for writing elsewhere
    };

    InputHold(const std::string& path, const FileState& asRead);
    ~InputHold();
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

    // Looks again: the path still names the file read, in the state read,
    // and no writer has it open or waits for it.
    Verdict verdict() const;
    bool whole() const { return verdict() == Verdict::whole; }
    // Whether a lease is held (false where the state alone decides).
    bool leased() const { return leased_; }
    // The file as it was opened (-1 when it could not be): a copy reads it
    // from here, so it copies the file held.
    int descriptor() const { return file_.get(); }

    // Whether this process is granted the lease on a file of any owner
    // (CAP_LEASE), not only on those of its own user.
    static bool leasesAnyFile();

private:
    std::string path_;
    FileState asRead_;
    FileDescriptor file_;
    bool leased_ = false;
    bool writerAtStart_ = false;
};

} // namespace tsylib
