#include "converter/runfiles.h"

#include <sys/stat.h>

#include "foundation/ostools.h"

namespace tsylib {

namespace {

// A regular file's device and inode; false for anything else.
bool identify(const std::string& path, std::pair<dev_t, ino_t>& identity) {
    struct stat st{};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    identity = {st.st_dev, st.st_ino};
    return true;
}

} // namespace

void RunFiles::add(const std::string& path, const char* what) {
    Identity identity{};
    if (!identify(path, identity))
        return;
    const std::string absolute = absolutePath(path);
    // A watch loop names the same file at every scan; one replaced since
    // gives way to the file that now has its name.
    const auto named = byPath_.find(absolute);
    if (named != byPath_.end() && named->second != identity) {
        const auto earlier = files_.find(named->second);
        if (earlier != files_.end() && earlier->second.path == absolute)
            files_.erase(earlier);
    }
    byPath_[absolute] = identity;
    files_.try_emplace(identity, Entry{what + path, absolute});
}

std::string RunFiles::clash(const std::string& name) const {
    struct stat st{};
    if (files_.empty() || name.empty() || ::stat(name.c_str(), &st) != 0)
        return std::string();
    const auto found = files_.find({st.st_dev, st.st_ino});
    if (found == files_.end())
        return std::string();
    struct stat now{};
    if (::stat(found->second.path.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino)
        return std::string();
    return "it is " + found->second.what;
}

} // namespace tsylib
