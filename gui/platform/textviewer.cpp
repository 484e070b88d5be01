/*
 * Finds an installed editor by trying each listed name in turn on all the folders of PATH, so the
 * order of the list outweighs the order of the folders.
 */
#include "gui/platform/textviewer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "foundation/ostools.h"

namespace tsylib::gui {

std::string findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (name.empty() || name.find('/') != std::string::npos || !path)
        return std::string();
    std::string_view folders = path;
    while (true) {
        const auto colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        // An empty entry would mean the current folder, which nobody chose.
        if (!folder.empty()) {
            const std::string candidate = endAsDirectory(std::string(folder)) + name;
            struct stat st {};
            // A folder can carry the execute bit too, hence the test for a regular file.
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos)
            return std::string();
        // For "/a:/b" the colon is at 2: three characters go, and the next turn tests /b.
        folders.remove_prefix(colon + 1);
    }
}

std::string installedTextViewer() {
    for (const char* editor : textEditors)
        if (std::string found = findOnPath(editor); !found.empty())
            return found;
    return std::string();
}

} // namespace tsylib::gui
