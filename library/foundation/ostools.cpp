#include "foundation/ostools.h"

#include "foundation/filedescriptor.h"
#include "foundation/safeoutput.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tsylib {

namespace {

constexpr char separator = '/';
constexpr size_t copyBufferSize = 1048576;

std::string::size_type lastSeparator(const std::string& path) {
    return path.rfind(separator);
}

// A destination that is a directory receives the source's file name.
std::string formTarget(const std::string& source, const std::string& destination) {
    if (isDirectory(destination))
        return endAsDirectory(destination) + fileNamePart(source);
    return destination;
}

// Copies the regular file source onto target (already formed) through a
// SafeOutputFile; the target changes only when the copy is complete. On
// failure `error` holds the system's reason.
bool copyOntoOnce(const std::string& source, const std::string& target, bool replace, int& error) {
    if (sameFile(source, target)) {
        error = EINVAL;
        return false;
    }
    // Opened without waiting, so a pipe in the source's place cannot block.
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!in.isOpen()) {
        error = errno;
        return false;
    }
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) {
        error = errno;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = EINVAL;
        return false;
    }

    SafeOutputFile out(target);
    if (!out.isOpen()) {
        error = out.error();
        return false;
    }
    std::vector<char> buffer(copyBufferSize);
    for (;;) {
        const int64_t got = readAll(in.get(), buffer.data(), buffer.size());
        if (got < 0) {
            error = errno;
            return false;
        }
        if (got == 0)
            break;
        if (!out.stream().write(buffer.data(), static_cast<std::streamsize>(got))) {
            error = out.error();
            return false;
        }
    }
    if (out.commit(replace))
        return true;
    error = out.error();
    return false;
}

// The same, with the reason left in errno when it fails (the temporary file
// is gone by then, so nothing changes errno after it is set).
bool copyOnto(const std::string& source, const std::string& target, bool replace) {
    int error = 0;
    if (copyOntoOnce(source, target, replace, error))
        return true;
    errno = error != 0 ? error : EIO;
    return false;
}

std::string joinPath(const std::string& dir, const char* name) { return endAsDirectory(dir) + name; }

// Reads one directory and hands each entry other than "." and ".." to `visit`
// with whether it is a real directory. Entries are examined without following
// symbolic links, so a link to a folder is reported as not a directory. The
// directory itself is opened through a symbolic link only when `followLink`.
// False when the listing cannot be read or `visit` returns false.
template <typename Visit>
bool forEachEntry(const std::string& path, bool followLink, Visit&& visit) {
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (!followLink)
        flags |= O_NOFOLLOW;
    const int fd = ::open(path.empty() ? "." : path.c_str(), flags);
    if (fd < 0)
        return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            ok = errno == 0;
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            break;
        }
        if (!visit(name, S_ISDIR(st.st_mode))) {
            ok = false;
            break;
        }
    }
    ::closedir(dir);
    return ok;
}

// The path without trailing separators, so that lstat looks at the last
// component itself rather than at what a link there points to.
std::string withoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && fileNamePart(path).empty())
        path.pop_back();
    return path;
}

} // namespace

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool samePlace(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    const bool aExists = ::stat(a.c_str(), &sa) == 0, bExists = ::stat(b.c_str(), &sb) == 0;
    if (aExists && bExists)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    const std::string name = fileNamePart(a);
    return !name.empty() && name == fileNamePart(b) && sameFile(directoryPart(a).empty() ? "." : directoryPart(a),
                                                                directoryPart(b).empty() ? "." : directoryPart(b));
}

bool fileExists(const std::string& path) {
    return !path.empty() && ::access(path.c_str(), F_OK) == 0;
}

bool isDirectory(const std::string& path) {
    if (path.find_first_of("*?") != std::string::npos)
        return false;
    DIR* d = ::opendir(path.empty() ? "." : path.c_str());
    if (!d)
        return false;
    ::closedir(d);
    return true;
}

bool deleteFile(const std::string& path) {
    return !path.empty() && ::unlink(path.c_str()) == 0;
}

bool renameFile(const std::string& source, const std::string& destination) {
    return ::rename(source.c_str(), destination.c_str()) == 0;
}

bool renameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    return renameByLink(from, to);
}

bool renameByLink(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    if (::unlink(from.c_str()) == 0)
        return true;
    // The old name cannot go: the new one goes again, so that the file is not
    // left under both names while the caller believes it moved.
    const int error = errno;
    ::unlink(to.c_str());
    errno = error;
    return false;
}

bool copyFile(const std::string& source, const std::string& destination, bool replace) {
    return copyOnto(source, formTarget(source, destination), replace);
}

bool moveFile(const std::string& source, const std::string& destination) {
    const std::string target = formTarget(source, destination);
    if (sameFile(source, target))
        return false;
    // rename(2) replaces an existing target in one step, so the old target is never
    // deleted before the new one is in place.
    if (renameFile(source, target))
        return true;
    if (errno != EXDEV || !copyOnto(source, target, true))
        return false;
    if (deleteFile(source) || errno == ENOENT)
        return true;
    // A source that cannot go takes its copy back: the file stands in one place.
    const int error = errno;
    deleteFile(target);
    errno = error;
    return false;
}

std::string fileNamePart(const std::string& path) {
    auto s = lastSeparator(path);
    return s == std::string::npos ? path : path.substr(s + 1);
}

std::string directoryPart(const std::string& path) {
    auto s = lastSeparator(path);
    return s == std::string::npos ? std::string() : path.substr(0, s + 1);
}

std::string parentDirectory(const std::string& path) {
    if (path.size() > 1 && path.back() == separator) {
        auto s = path.rfind(separator, path.size() - 2);
        return s == std::string::npos ? std::string() : path.substr(0, s + 1);
    }
    return directoryPart(path);
}

std::string stripExtension(const std::string& path) {
    auto d = path.rfind('.');
    if (d == std::string::npos)
        return path;
    auto s = lastSeparator(path);
    if (s != std::string::npos && d < s)
        return path;
    return path.substr(0, d);
}

std::string endAsDirectory(const std::string& path) {
    if (path.empty() || path.back() == separator)
        return path;
    return path + separator;
}

bool changeDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0; }

std::string absolutePath(const std::string& path) {
    std::string joined;
    if (path.empty() || path[0] != separator) {
        std::string cwd(4096, '\0');
        while (!::getcwd(cwd.data(), cwd.size())) {
            if (errno != ERANGE || cwd.size() > (1u << 20))
                return path; // no working directory to resolve against
            cwd.resize(cwd.size() * 2);
        }
        cwd.resize(std::char_traits<char>::length(cwd.c_str()));
        joined = endAsDirectory(cwd) + path;
    } else {
        joined = path;
    }
    // Drop "." parts and empty parts; a trailing '/' stays.
    std::string out;
    size_t i = 0;
    while (i < joined.size()) {
        size_t j = joined.find(separator, i);
        if (j == std::string::npos)
            j = joined.size();
        const std::string part = joined.substr(i, j - i);
        if (!part.empty() && part != ".") {
            out.push_back(separator);
            out.append(part);
        }
        i = j + 1;
    }
    if (out.empty() || joined.back() == separator)
        out.push_back(separator);
    return out;
}

bool makeDirectory(const char* path, bool recursive) {
    if (!path)
        return false;
    // Walk up while the parent is what is missing, then create top down.
    std::vector<std::string> pending;
    std::string current = path;
    for (;;) {
        if (::mkdir(current.c_str(), 0777) == 0)
            break;
        if (!recursive || errno != ENOENT)
            return false;
        std::string parent = parentDirectory(current);
        if (parent.empty() || parent.size() >= current.size())
            return false;
        pending.push_back(std::move(current));
        current = std::move(parent);
    }
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
        if (::mkdir(it->c_str(), 0777) != 0)
            return false;
    }
    return true;
}

bool removeDirectory(std::string path) { return ::rmdir(path.c_str()) == 0; }

bool isEmptyDirectory(std::string path, bool recursive) {
    if (!isDirectory(path))
        return false;

    // Directories still to look into; an explicit stack, so a deep tree costs
    // memory rather than call depth.
    std::vector<std::string> pending;
    pending.push_back(std::move(path));
    bool top = true;
    while (!pending.empty()) {
        const std::string dir = std::move(pending.back());
        pending.pop_back();
        const bool ok = forEachEntry(dir, top, [&](const char* name, bool isDir) {
            if (!recursive || !isDir)
                return false;
            pending.push_back(joinPath(dir, name));
            return true;
        });
        if (!ok)
            return false;
        top = false;
    }
    return true;
}

bool removeDirectoryTree(std::string path) {
    if (path.empty())
        return false;
    // The tree is what the path names; a link there is not followed.
    struct stat st;
    if (::lstat(withoutTrailingSeparators(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;

    struct Frame {
        std::string path;
        std::vector<std::string> subdirectories;
        size_t next = 0;
    };
    auto list = [](Frame& frame) {
        return forEachEntry(frame.path, false, [&](const char* name, bool isDir) {
            if (!isDir)
                return false;
            frame.subdirectories.emplace_back(name);
            return true;
        });
    };

    std::vector<Frame> stack;
    stack.push_back(Frame{std::move(path), {}, 0});
    if (!list(stack.back()))
        return false;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next < frame.subdirectories.size()) {
            Frame child{joinPath(frame.path, frame.subdirectories[frame.next++].c_str()), {}, 0};
            if (!list(child))
                return false;
            stack.push_back(std::move(child));
        } else {
            if (!removeDirectory(frame.path))
                return false;
            stack.pop_back();
        }
    }
    return true;
}

} // namespace tsylib

namespace tsylib {

std::string executablePath() {
    std::string buffer(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size())
        return std::string();
    buffer.resize(static_cast<size_t>(n));
    return buffer;
}

std::string executableDirectory() {
    const std::string path = executablePath();
    return path.empty() ? std::string() : directoryPart(path);
}

std::string userBaseDirectory(const char* variable, const char* homeSubfolder) {
    const char* base = std::getenv(variable);
    const char* home = std::getenv("HOME");
    if (base && *base == '/')
        return endAsDirectory(base);
    if (home && *home)
        return endAsDirectory(home) + homeSubfolder + "/";
    return std::string();
}

std::string userDirectory(const char* variable, const char* homeSubfolder) {
    const std::string base = userBaseDirectory(variable, homeSubfolder);
    return base.empty() ? std::string() : base + "tessaly/";
}

std::string userConfigDirectory() { return userDirectory("XDG_CONFIG_HOME", ".config"); }

std::string findProfile(const std::string& fileName, const std::string& programDirectory) {
    std::vector<std::string> folders;
    const char* windir = std::getenv("WINDIR");
    if (windir && *windir)
        folders.push_back(endAsDirectory(windir));
    const std::string config = userConfigDirectory();
    if (!config.empty())
        folders.push_back(config);
    for (const std::string& folder : folders)
        if (fileExists(folder + fileName))
            return folder + fileName;
    return programDirectory + fileName;
}

} // namespace tsylib
