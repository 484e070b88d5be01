#include "gui/platform/privatetempfolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "foundation/ostools.h"

namespace tsylib::gui {

namespace {

constexpr const char* folderPrefix = "wtessaly-";

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `name` in the open folder `dir` is still the open file `fd`.
bool stillNamed(int dir, const char* name, int fd) {
    struct stat named {};
    struct stat open {};
    return ::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 && sameFile(named, open);
}

// The names in an open folder but "." and "..", read through a descriptor of
// its own; none when it cannot be read.
std::vector<std::string> entriesOf(int dir) {
    std::vector<std::string> names;
    const int own = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0)
        return names;
    DIR* listing = ::fdopendir(own);
    if (!listing) {
        ::close(own);
        return names;
    }
    while (const dirent* entry = ::readdir(listing))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    ::closedir(listing);
    return names;
}

// What a front end and its converters leave in their folder: plain files.
bool isOwnKind(int dir, const std::string& name) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return false;
    return name == privateFolderLockName || name.starts_with("TKF") || name.starts_with("tmps");
}

// Removes the entry `name` of the folder `base` when it is a private folder
// that no running front end holds.
bool sweepOne(int base, const std::string& name) {
    FileDescriptor dir(::openat(base, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat folder {};
    if (!dir.isOpen() || ::fstat(dir.get(), &folder) != 0 || folder.st_uid != ::geteuid())
        return false;
    // Without a lock file it may be a folder that a start has just made.
    FileDescriptor lock(::openat(dir.get(), privateFolderLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat lockFile {};
    if (!lock.isOpen() || ::fstat(lock.get(), &lockFile) != 0 || !S_ISREG(lockFile.st_mode) ||
        lockFile.st_uid != ::geteuid())
        return false;
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
        return false; // its front end runs, or another start sweeps it now
    // Another start may have swept it between the opening and the lock.
    struct stat named {};
    if (!stillNamed(dir.get(), privateFolderLockName, lock.get()) ||
        ::fstatat(base, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(named, folder))
        return false;
    const std::vector<std::string> entries = entriesOf(dir.get());
    for (const std::string& entry : entries)
        if (!isOwnKind(dir.get(), entry))
            return false;
    // The lock file last: a sweep cut short leaves a folder the next one takes.
    for (const std::string& entry : entries)
        if (entry != privateFolderLockName)
            ::unlinkat(dir.get(), entry.c_str(), 0);
    ::unlinkat(dir.get(), privateFolderLockName, 0);
    return ::unlinkat(base, name.c_str(), AT_REMOVEDIR) == 0;
}

} // namespace

std::vector<std::string> sweepPrivateFolders(const std::string& base) {
    std::vector<std::string> swept;
    const FileDescriptor dir(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.isOpen())
        return swept;
    for (const std::string& name : entriesOf(dir.get()))
        if (name.starts_with(folderPrefix) && sweepOne(dir.get(), name))
            swept.push_back(endAsDirectory(base) + name);
    return swept;
}

std::string PrivateTempFolder::create() {
    std::string base;
    for (const char* name : {"TMP", "TEMP", "TMPDIR"}) {
        base = environmentValue(name);
        if (!base.empty())
            break;
    }
    if (base.empty())
        base = "/tmp";
    swept_ = sweepPrivateFolders(base);
    // A start sweeping at the same time may take the lock of a folder made
    // here before it is locked: that folder goes, and another is made.
    for (int attempt = 0; attempt < 8 && path_.empty(); ++attempt) {
        std::string name = endAsDirectory(base) + folderPrefix + "XXXXXX";
        if (!::mkdtemp(name.data()))
            break;
        const FileDescriptor dir(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        FileDescriptor lock(dir.isOpen() ? ::openat(dir.get(), privateFolderLockName,
                                                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                                         : -1);
        if (lock.isOpen() && ::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
            if (!stillNamed(dir.get(), privateFolderLockName, lock.get()))
                continue; // swept before it was locked
            lock_ = std::move(lock);
        } else if (lock.isOpen()) {
            if (errno == EWOULDBLOCK)
                continue; // a sweep holds it and removes it
            // No locks here: without its lock file no start ever sweeps it.
            ::unlinkat(dir.get(), privateFolderLockName, 0);
        }
        path_ = name;
    }
    if (!path_.empty()) {
        ::setenv("TMP", path_.c_str(), 1);
        return path_;
    }
    const std::string temp = environmentValue("TEMP");
    if (environmentValue("TMP").empty() && !temp.empty()) {
        ::setenv("TMP", temp.c_str(), 1);
        return temp;
    }
    return std::string();
}

void PrivateTempFolder::remove() {
    if (path_.empty())
        return;
    const FileDescriptor dir(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.isOpen()) {
        bool hasLock = false;
        for (const std::string& name : entriesOf(dir.get())) {
            struct stat st {};
            if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
                continue;
            if (name == privateFolderLockName)
                hasLock = true;
            else
                ::unlinkat(dir.get(), name.c_str(), 0);
        }
        if (hasLock)
            ::unlinkat(dir.get(), privateFolderLockName, 0);
    }
    ::rmdir(path_.c_str());
    lock_.close();
    path_.clear();
}

} // namespace tsylib::gui
