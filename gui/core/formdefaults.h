// The last contents of the main form and of the watch-folder wizard, kept
// from one run of the front end to the next ("Defaults\Main\...",
// "Defaults\Watch\...", "Defaults\Directories\..."), and the words they are
// stored as. The keywords, the conversion list, the watched folders and the
// delete mode are not kept.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gui/core/settingsstore.h"

namespace tsylib::gui {

struct MainFormDefaults {
    std::string selectedDirectory; // the folder tree's selected folder
    std::string tkfSaveDirectory, tkfOpenDirectory;
    std::string title, subject, author, fileName, directoryName;
    int32_t pdfMode = -1; // "Create 1 PDF For:" 0 All Files, 1 Each File, 2 Each Folder; -1 none
    // "Web Optimize", "Bookmarks", "Image Thumbnails": 0 On, 1 Off, 2 Use Profile Setting.
    int32_t optimize = 2, bookmark = 2, thumbnail = 2;
    bool force = false, recursion = false;
    std::string converter, profile; // the selected items' texts
};

struct WatchFormDefaults {
    std::string title, subject, author, waitTime, directoryName, tkfSaveDirectory;
    std::string converter, profile;
};

// "All", "File" or "Dir" for a mode, the empty text for none; the mode of one
// of these words (letter case counts), -1 for any other.
std::string pdfModeWord(int32_t mode);
int32_t parsePdfMode(const std::string& word);
// "On" for 0, "Off" for 1, "None" otherwise; 0, 1 and, for any other word, 2.
std::string choiceWord(int32_t index);
int32_t parseChoiceWord(const std::string& word);

// In the order the main window's close writes them.
void writeMainDefaults(SettingsStore& store, const MainFormDefaults& values);
void writeWatchDefaults(SettingsStore& store, const WatchFormDefaults& values);
MainFormDefaults readMainDefaults(const SettingsStore& store);
WatchFormDefaults readWatchDefaults(const SettingsStore& store);

// A store that only collects writes, in order, so that many settings reach
// the real store in one go (SettingsStore::writeValues). It reads nothing.
class SettingsWrites : public SettingsStore {
public:
    bool readValue(const std::string&, std::string&) const override { return false; }
    bool keyExists(const std::string&) const override { return false; }
    void writeValue(const std::string& path, const std::string& text) override { values.emplace_back(path, text); }

    std::vector<std::pair<std::string, std::string>> values;
};

} // namespace tsylib::gui
