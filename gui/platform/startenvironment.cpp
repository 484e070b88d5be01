/*
 * Changes this process's own environment, which the programs it starts inherit, and makes uniquely
 * named temporary files.
 */
#include "gui/platform/startenvironment.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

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
    // An empty PATH gets no colon, since an empty entry would mean the current folder.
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
    // The X's are replaced within name itself; O_CLOEXEC keeps the descriptor from programs
    // started meanwhile.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return std::string();
    ::close(fd);
    // The file stays on disk for the caller.
    return name;
}

} // namespace tsylib::gui
