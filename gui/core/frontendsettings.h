// Every setting the front end keeps, by its path and type, and the
// preferences that start-up reads from them.
//
// A text setting that is missing reads as the empty text and a boolean one as
// false; the preferences below name the few settings whose missing value means
// something else.
#pragma once

#include <cstdint>
#include <string>

#include "gui/core/settingsstore.h"

namespace tsylib::gui {

struct TextSetting {
    const char* path;
};
struct BoolSetting {
    const char* path;
};

inline std::string readSetting(const SettingsStore& store, TextSetting s) { return store.readSetting(s.path); }
inline bool readSetting(const SettingsStore& store, BoolSetting s) { return store.readSettingBool(s.path); }
inline void writeSetting(SettingsStore& store, TextSetting s, const std::string& text) {
    store.writeSetting(s.path, text);
}
inline void writeSetting(SettingsStore& store, BoolSetting s, bool value) { store.writeSettingBool(s.path, value); }

namespace settings {
// Preferences and window.
inline constexpr TextSetting window{"Settings\\Window"};
inline constexpr TextSetting consoleFont{"Settings\\ConsoleFont"};
inline constexpr BoolSetting alertBox{"Settings\\AlertBox"};
inline constexpr BoolSetting playSound{"Settings\\PlaySound"};
inline constexpr BoolSetting openFile{"Settings\\OpenFile"};
inline constexpr TextSetting soundFile{"Settings\\SoundFile"};
inline constexpr BoolSetting tkfStartupCheck{"Settings\\TKFStartupCheck"};
inline constexpr TextSetting textViewer{"Settings\\TextViewer"};
inline constexpr TextSetting installDirectory{"Settings\\InstallDirectory"};
inline constexpr TextSetting nextTip{"Settings\\nexttip"};
inline constexpr BoolSetting startupTips{"Settings\\startuptips"};
// Folders of the folder tree and the command-file dialogs.
inline constexpr TextSetting selectedDirectory{"Defaults\\Directories\\SelectedDirectory"};
inline constexpr TextSetting tkfSaveDirectory{"Defaults\\Directories\\TKFSaveDirectory"};
inline constexpr TextSetting tkfOpenDirectory{"Defaults\\Directories\\TKFOpenDirectory"};
// The main form's fields ("All", "File" or "Dir"; "On", "Off" or "None").
inline constexpr TextSetting mainTitle{"Defaults\\Main\\Title"};
inline constexpr TextSetting mainSubject{"Defaults\\Main\\Subject"};
inline constexpr TextSetting mainAuthor{"Defaults\\Main\\Author"};
inline constexpr TextSetting mainFileName{"Defaults\\Main\\FileName"};
inline constexpr TextSetting mainDirectoryName{"Defaults\\Main\\DirectoryName"};
inline constexpr TextSetting mainPdfMode{"Defaults\\Main\\PdfMode"};
inline constexpr TextSetting mainOptimize{"Defaults\\Main\\Optimize"};
inline constexpr TextSetting mainBookmark{"Defaults\\Main\\Bookmark"};
inline constexpr TextSetting mainThumbnail{"Defaults\\Main\\Thumbnail"};
inline constexpr BoolSetting mainForce{"Defaults\\Main\\Force"};
inline constexpr BoolSetting mainRecursion{"Defaults\\Main\\Recursion"};
inline constexpr TextSetting mainConverter{"Defaults\\Main\\Converter"};
inline constexpr TextSetting mainProfile{"Defaults\\Main\\Profile"};
// The watch-folder wizard's fields.
inline constexpr TextSetting watchTitle{"Defaults\\Watch\\Title"};
inline constexpr TextSetting watchSubject{"Defaults\\Watch\\Subject"};
inline constexpr TextSetting watchAuthor{"Defaults\\Watch\\Author"};
inline constexpr TextSetting watchWaitTime{"Defaults\\Watch\\WaitTime"};
inline constexpr TextSetting watchDirectoryName{"Defaults\\Watch\\DirectoryName"};
inline constexpr TextSetting watchTkfSaveDirectory{"Defaults\\Watch\\TKFSaveDirectory"};
inline constexpr TextSetting watchConverter{"Defaults\\Watch\\Converter"};
inline constexpr TextSetting watchProfile{"Defaults\\Watch\\Profile"};
} // namespace settings

// What start-up takes from the settings; the initial values are those of a
// first start, when nothing is stored.
struct FrontEndPreferences {
    static constexpr const char* defaultFontName = "MS Sans Serif";
    static constexpr int32_t defaultFontSize = 8;

    std::string consoleFontName = defaultFontName;
    int32_t consoleFontSize = defaultFontSize;
    bool alertBox = false;
    bool playSound = false;
    std::string soundFile;
    bool openFile = false;
    bool tkfStartupCheck = true;
    std::string textViewer; // a first start's: the text editor installed (textviewer.h)
};

// The preferences as start-up reads them. The association check and the text
// viewer are read only once the key "Settings\" exists (after the first close);
// before that they are on and `firstStartViewer`. A console font that does not parse
// (an unterminated quote, no name, a size that is no whole number above 0)
// keeps the default's name or size.
FrontEndPreferences readPreferences(const SettingsStore& store, const std::string& firstStartViewer);
// Stores them as the main window's close does, in the same order.
void writePreferences(SettingsStore& store, const FrontEndPreferences& preferences);

// "name:" the font name ",size:" the size; a name holding a comma or a quote
// is written quoted, so the text reads back to the same name.
std::string consoleFontText(const std::string& name, int32_t size);

} // namespace tsylib::gui
