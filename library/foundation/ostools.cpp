#include "foundation/ostools.h"

#include "foundation/filedescriptor.h"
#include "foundation/safeoutput.h"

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

// Copies the regular file source onto target (already formed) through a
// SafeOutputFile; the target changes only when the copy is complete.
bool copyOnto(const std::string& source, const std::string& target, bool replace) {
    if (sameFile(source, target))
        return false;
    // Opened without waiting, so a pipe in the source's place cannot block.
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!in.isOpen())
        return false;
    struct stat st {};
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;

    SafeOutputFile out(target);
    if (!out.isOpen())
        return false;
    std::vector<char> buffer(copyBufferSize);
    for (;;) {
        const int64_t got = readAll(in.get(), buffer.data(), buffer.size());
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (!out.stream().write(buffer.data(), static_cast<std::streamsize>(got)))
            return false;
    }
    return out.commit(replace);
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

std::string findProfile(const std::string& fileName, const std::string& programDirectory) {
    std::vector<std::string> folders;
    const char* windir = std::getenv("WINDIR");
    if (windir && *windir)
        folders.push_back(endAsDirectory(windir));
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (config && *config == '/')
        folders.push_back(endAsDirectory(config) + "tessaly/");
    else if (home && *home)
        folders.push_back(endAsDirectory(home) + ".config/tessaly/");
    for (const std::string& folder : folders)
        if (fileExists(folder + fileName))
            return folder + fileName;
    return programDirectory + fileName;
}

} // namespace tsylib
