#include "gui/platform/startenvironment.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/ostools.h"

namespace tsylib::gui {

namespace {

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

void setProgramEnvironment(const std::string& programFolder) {
    const std::string path = environmentValue("PATH");
    const std::string newPath = path.empty() ? programFolder : programFolder + ":" + path;
    ::setenv("PATH", newPath.c_str(), 1);
    ::setenv("TTHOME", programFolder.c_str(), 1);
}

std::string createTempFile(const std::string& prefix) {
    std::string folder = environmentValue("TMP");
    if (folder.empty())
        folder = environmentValue("TMPDIR");
    if (folder.empty())
        folder = "/tmp";
    std::string name = endAsDirectory(folder) + prefix + "XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return std::string();
    ::close(fd);
    return name;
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
    std::string name = endAsDirectory(base) + "wtessaly-XXXXXX";
    if (::mkdtemp(name.data())) {
        path_ = name;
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
    const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR* dir = ::fdopendir(fd)) {
            // Names first: unlinking while reading the listing may skip entries.
            std::vector<std::string> names;
            while (const dirent* entry = ::readdir(dir)) {
                struct stat st {};
                if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
                    names.emplace_back(entry->d_name);
            }
            for (const std::string& name : names)
                ::unlinkat(fd, name.c_str(), 0);
            ::closedir(dir);
        } else {
            ::close(fd);
        }
    }
    ::rmdir(path_.c_str());
    path_.clear();
}

} // namespace tsylib::gui
