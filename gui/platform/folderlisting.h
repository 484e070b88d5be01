// What the file list reads of a folder: its entries with their kind and size,
// and renaming one of them.
//
// An entry's kind follows a symbolic link: a link to a folder is a folder, a
// link to a device a system file; a link that leads nowhere is a file of the
// link's own size. A hidden entry is one whose name starts with '.'. Sizes
// come from stat(): no file is opened, so a pipe never blocks the list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tsylib::gui {

struct FolderEntry {
    std::string name;       // the bytes the folder holds
    int32_t attributes = 0; // fileattributes bits (filelistmask.h)
    bool symbolicLink = false;
    uint64_t size = 0; // 0 for a folder
};

// The path names a folder (links followed); false for the empty path.
bool folderExists(const std::string& path);

// The entries of the folder, without "." and "..", that match one of the
// patterns (splitMask) and that the search attributes admit, each once, in
// the order the folder gives them. A folder that cannot be read gives none.
std::vector<FolderEntry> listFolder(const std::string& folder, const std::vector<std::string>& patterns,
                                    int32_t searchAttributes);

// Renames the entry `oldName` of the folder (which ends with '/') to `newName`
// without ever replacing an entry of that name; a failure changes nothing.
// Throws Exception (1000) with a message for the user: "Invalid file name"
// followed by the name for a name that is empty, "." or "..", or holds '/'
// or a NUL character; "Cannot rename X to Y: " followed by "a file or folder
// of that name already exists" or the system's reason.
void renameWithoutReplacing(const std::string& folder, const std::string& oldName, const std::string& newName);

} // namespace tsylib::gui
