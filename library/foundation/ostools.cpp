#include "foundation/ostools.h"

#include "foundation/streambuffer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

// The process's umask, read without changing it (umask(2) can only set it).
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "Umask:") == 0) {
            mode_t mask = 0;
            bool any = false;
            for (char c : line.substr(6)) {
                if (c >= '0' && c <= '7') {
                    mask = static_cast<mode_t>(mask * 8 + static_cast<mode_t>(c - '0'));
                    any = true;
                }
            }
            if (any)
                return mask & 0777;
        }
    }
    return 022;
}

bool writeAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t put = ::write(fd, data, n);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int f) : fd(f) {}
    ~FileDescriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    bool close() {
        int f = fd;
        fd = -1;
        return ::close(f) == 0;
    }
    int fd;
};

// Copies the regular file source onto target (already formed) through a temporary
// file in the target's directory; the target changes only when the copy is complete.
bool copyOnto(const std::string& source, const std::string& target) {
    if (sameFile(source, target))
        return false;
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0)
        return false;
    struct stat st {};
    if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;

    mode_t mode = 0666 & ~currentUmask();
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        mode = old.st_mode & 07777; // an existing target keeps its permissions

    std::string pattern = directoryPart(target) + "tmpsXXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    FileDescriptor out(::mkostemp(temp.data(), O_CLOEXEC));
    if (out.fd < 0)
        return false;

    bool ok = ::fchmod(out.fd, mode) == 0;
    StreamBuffer buffer(new char[copyBufferSize]);
    while (ok) {
        ssize_t got = ::read(in.fd, buffer.buffer, copyBufferSize);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        ok = writeAll(out.fd, buffer.buffer, static_cast<size_t>(got));
    }
    ok = ok && ::fsync(out.fd) == 0;
    ok = out.close() && ok;
    ok = ok && ::rename(temp.data(), target.c_str()) == 0;
    if (!ok)
        ::unlink(temp.data());
    return ok;
}

} // namespace

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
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

bool openRegularFile(std::ifstream& in, const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        in.setstate(std::ios::failbit);
        return false;
    }
    in.open(path, std::ios::in | std::ios::binary);
    return in.is_open();
}

bool deleteFile(const std::string& path) {
    return !path.empty() && ::unlink(path.c_str()) == 0;
}

bool renameFile(const std::string& source, const std::string& destination) {
    return ::rename(source.c_str(), destination.c_str()) == 0;
}

bool copyFile(const std::string& source, const std::string& destination) {
    return copyOnto(source, formTarget(source, destination));
}

bool moveFile(const std::string& source, const std::string& destination) {
    const std::string target = formTarget(source, destination);
    if (sameFile(source, target))
        return false;
    // rename(2) replaces an existing target in one step, so the old target is never
    // deleted before the new one is in place.
    if (renameFile(source, target))
        return true;
    if (errno != EXDEV || !copyOnto(source, target))
        return false;
    deleteFile(source);
    return true;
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

} // namespace tsylib

namespace tsylib {

std::string executableDirectory() {
    std::string buffer(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size())
        return std::string();
    buffer.resize(static_cast<size_t>(n));
    return directoryPart(buffer);
}

std::string userDirectory(const char* variable, const char* homeSubfolder) {
    const char* base = std::getenv(variable);
    const char* home = std::getenv("HOME");
    if (base && *base == '/')
        return endAsDirectory(base) + "tessaly/";
    if (home && *home)
        return endAsDirectory(home) + homeSubfolder + "/tessaly/";
    return std::string();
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
