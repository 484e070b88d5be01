// One conversion job as the main form describes it: converter, profile,
// document information, output and options, and the ordered files and folders
// to convert. The command-file writer fills it from a snapshot of the form and
// writes the command file from it; the record keeps the last job until the
// next write refills it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tsylib::gui {

// One "file" or "dir" line of the job.
struct CommandFileListItem {
    enum : int32_t { fileItem = 0, folderItem = 1 };

    // The line's arguments: the quoted path and, for a file whose displayed
    // name differs from the path's last part, a blank and that name quoted.
    std::string text;
    int32_t type = fileItem; // fileItem or folderItem; the writer refuses others

    CommandFileListItem(std::string itemText, int32_t itemType) : text(std::move(itemText)), type(itemType) {}
};

struct CommandFileData {
    // The three choices that may leave the output to the profile.
    enum : uint8_t { settingOn = 1, settingOff = 2, profileSetting = 3 };
    // One PDF for all files, for each file, for each folder.
    enum : uint8_t { allFilesMode = 1, eachFileMode = 2, eachFolderMode = 3 };

    std::string title;
    std::string subject;
    std::string author;
    std::string keywords;
    std::string converter;
    std::string profile = "default";
    std::string outputName; // the PDF (all files) or the output folder (the other modes)
    bool recurse = false;
    bool force = false;
    uint8_t mode = allFilesMode;
    uint8_t webOptimize = profileSetting;
    uint8_t bookmarks = profileSetting;
    uint8_t thumbnails = profileSetting;
    std::vector<CommandFileListItem> items;

    void setTitle(std::string text) { title = std::move(text); }
    void setSubject(std::string text) { subject = std::move(text); }
    void setAuthor(std::string text) { author = std::move(text); }
    void setKeywords(std::string text) { keywords = std::move(text); }
    void setConverter(std::string text) { converter = std::move(text); }
    void setProfile(std::string text) { profile = std::move(text); }
    void setOutputName(std::string text) { outputName = std::move(text); }

    void clearItems() { items.clear(); }
    void addItem(CommandFileListItem item) { items.push_back(std::move(item)); }
};

} // namespace tsylib::gui
