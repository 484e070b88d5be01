/*
 * Locates the help pages in the folder beside the program's own and words the messages for pages
 * that cannot be shown. Both lookups first make sure the help folder exists, so a missing folder
 * is reported by its path and a missing page by a separate message.
 */
#include "gui/core/helpfiles.h"

#include "foundation/exception.h"
#include "foundation/ostools.h"

namespace tsylib::gui {

namespace {

std::string existingHelpFolder(const std::string& programFolder) {
    const std::string folder = helpFolder(programFolder);
    if (!isDirectory(folder))
        throw Exception("Help folder " + folder + " does not exist");
    return folder;
}

bool isHelpFile(const std::string& path) { return fileExists(path) && !isDirectory(path); }

} // namespace

std::string helpFolder(const std::string& programFolder) {
    std::string folder = programFolder;
    // The closing '/' has to go first, so that directoryPart drops the last folder:
    // "/opt/tessaly/bin/" becomes "/opt/tessaly/bin", then "/opt/tessaly/", and ends as
    // "/opt/tessaly/docs".
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    return directoryPart(folder) + "docs";
}

std::string helpIndexFile(const std::string& programFolder) {
    const std::string folder = existingHelpFolder(programFolder);
    // The order is the preference: with both index.htm and default.html present, index.htm is
    // returned.
    for (const char* name : {"index.html", "index.htm", "default.html", "default.htm"})
        if (isHelpFile(folder + "/" + name))
            return folder + "/" + name;
    throw Exception("Can not find help file");
}

std::string helpFile(const std::string& programFolder, const std::string& name) {
    const std::string path = existingHelpFolder(programFolder) + "/" + name;
    if (!isHelpFile(path))
        throw Exception("Can not find help file");
    return path;
}

std::string helpPageNotShown(const std::string& page, const std::string& reason) {
    return "The help page " + page + " could not be shown: " + reason + ". Open it in a web browser.";
}

std::string homePageNotShown(const std::string& address, const std::string& reason) {
    return "The home page " + address + " could not be shown: " + reason + ". Open it in a web browser.";
}

} // namespace tsylib::gui
