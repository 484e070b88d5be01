/*
 * Lists a folder through one open directory stream and renames an entry without overwriting
 * another. The listing tests names before it stats them, then derives attributes and filters by
 * those. The rename checks the new name, asks the kernel for a non-replacing rename and turns to
 * the fallback only where that is unsupported; failures travel in errno until they become an
 * exception. No state is kept between calls.
 */
#include "gui/platform/folderlisting.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "foundation/exception.h"
#include "gui/core/filelistmask.h"

namespace tsylib::gui {

namespace {

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

int32_t attributesOf(const std::string& name, const struct stat& st) {
    namespace fa = fileattributes;
    // The bits add up: a folder named ".git" gets hidden and folder. A plain file without a
    // leading dot gets 0.
    int32_t attributes = name[0] == '.' ? fa::hidden : 0;
    if (S_ISDIR(st.st_mode))
        attributes |= fa::folder;
    else if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        attributes |= fa::systemFile;
    return attributes;
}

std::string cannotRename(const std::string& oldName, const std::string& newName, const std::string& reason) {
    return "Cannot rename \"" + oldName + "\" to \"" + newName + "\": " + reason;
}

// rename(2) that refuses to replace, where the file system cannot say so
// itself: a hard link claims the new name for a file; a folder (or a file
// system without hard links) is checked first, leaving a short race.
int renameFallback(const char* from, const char* to) {
    struct stat st {};
    // lstat, not stat, so that a link leading nowhere still counts as a taken name.
    if (::lstat(to, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    // link fails with EEXIST if the name has appeared since the check, so a file is never
    // overwritten here.
    if (::link(from, to) == 0) {
        if (::unlink(from) == 0)
            return 0;
        // Saved because the unlink that takes the new name back may overwrite errno, which the
        // caller reports.
        const int error = errno;
        ::unlink(to);
        errno = error;
        return -1;
    }
    // These errors are final. Others, such as EPERM for a folder, mean that hard links do not work
    // here, so plain rename is tried.
    if (errno == EEXIST || errno == ENOENT || errno == EACCES || errno == EROFS || errno == ENAMETOOLONG)
        return -1;
    return ::rename(from, to);
}

} // namespace

bool folderExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<FolderEntry> listFolder(const std::string& folder, const std::vector<std::string>& patterns,
                                    int32_t searchAttributes) {
    std::vector<FolderEntry> entries;
    const std::unique_ptr<DIR, DirCloser> dir(folder.empty() ? nullptr : ::opendir(folder.c_str()));
    if (!dir)
        return entries;
    // The stream owns this descriptor; closing it separately would break the reads that follow.
    const int fd = ::dirfd(dir.get());
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || !maskMatches(name, patterns))
            continue;
        struct stat own {};
        if (::fstatat(fd, e->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone since the folder was read
        FolderEntry entry{name, 0, S_ISLNK(own.st_mode), 0};
        struct stat target {};
        // If the target cannot be reached, the link's own data stands in, so the entry is still
        // listed.
        const struct stat& st = entry.symbolicLink && ::fstatat(fd, e->d_name, &target, 0) == 0 ? target : own;
        entry.attributes = attributesOf(name, st);
        if (!attributesAccepted(entry.attributes, searchAttributes))
            continue;
        if (!(entry.attributes & fileattributes::folder) && st.st_size > 0)
            entry.size = static_cast<uint64_t>(st.st_size);
        entries.push_back(std::move(entry));
    }
    return entries;
}

void renameWithoutReplacing(const std::string& folder, const std::string& oldName, const std::string& newName) {
    // A '/' would move the entry to another folder, and c_str() would cut the name at a NUL:
    // "a\0b" would become "a".
    if (newName.find('/') != std::string::npos || newName.find('\0') != std::string::npos) {
        std::string shown = newName;
        for (char& c : shown)
            c = c == '\0' ? '?' : c;
        throw Exception("Invalid file name \"" + shown + "\": a name cannot hold '/' or a NUL character");
    }
    if (newName.empty() || newName == "." || newName == "..")
        throw Exception("Invalid file name \"" + newName + "\"");
    const std::string from = folder + oldName;
    const std::string to = folder + newName;
    int result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS))
        result = renameFallback(from.c_str(), to.c_str());
    if (result == 0)
        return;
    // Taken before the message is built, since building strings may change errno.
    const int error = errno;
    throw Exception(cannotRename(oldName, newName,
                                 error == EEXIST || error == ENOTEMPTY ? "a file or folder of that name already exists"
                                                                       : std::strerror(error)));
}

} // namespace tsylib::gui
