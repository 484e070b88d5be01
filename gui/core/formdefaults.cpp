/*
 * Moves the contents of the two forms between their structs and a settings store, one setting for
 * each field. Most values pass as they are, but the PDF mode and the three on/off choices are
 * stored as words through paired conversion functions. Writer and reader name the same settings,
 * so a field added to one must be added to the other to survive a restart.
 */
#include "gui/core/formdefaults.h"

#include "gui/core/frontendsettings.h"

namespace tsylib::gui {

namespace {

// The position is the mode number, so reordering the words would change the meaning of settings
// already stored. Both functions below also have the highest index, 2, written into them.
constexpr const char* pdfModeWords[] = {"All", "File", "Dir"};

} // namespace

// The range test guards the array. Mode -1 becomes an empty text, which parsePdfMode turns back
// into -1.
std::string pdfModeWord(int32_t mode) { return mode >= 0 && mode <= 2 ? pdfModeWords[mode] : std::string(); }

int32_t parsePdfMode(const std::string& word) {
    for (int32_t mode = 0; mode <= 2; ++mode)
        if (word == pdfModeWords[mode])
            return mode;
    return -1;
}

// An index other than 0 or 1 is stored as "None" and comes back as 2, so -1 does not survive the
// round trip.
std::string choiceWord(int32_t index) { return index == 0 ? "On" : index == 1 ? "Off" : "None"; }

int32_t parseChoiceWord(const std::string& word) { return word == "On" ? 0 : word == "Off" ? 1 : 2; }

void writeMainDefaults(SettingsStore& store, const MainFormDefaults& v) {
    using namespace settings;
    // The bare name is the setting from the settings namespace; the field of the same name needs
    // the "v." in front.
    writeSetting(store, selectedDirectory, v.selectedDirectory);
    writeSetting(store, tkfSaveDirectory, v.tkfSaveDirectory);
    writeSetting(store, tkfOpenDirectory, v.tkfOpenDirectory);
    writeSetting(store, mainTitle, v.title);
    writeSetting(store, mainSubject, v.subject);
    writeSetting(store, mainAuthor, v.author);
    writeSetting(store, mainPdfMode, pdfModeWord(v.pdfMode));
    writeSetting(store, mainOptimize, choiceWord(v.optimize));
    writeSetting(store, mainBookmark, choiceWord(v.bookmark));
    writeSetting(store, mainThumbnail, choiceWord(v.thumbnail));
    writeSetting(store, mainForce, v.force);
    writeSetting(store, mainRecursion, v.recursion);
    writeSetting(store, mainDirectoryName, v.directoryName);
    writeSetting(store, mainFileName, v.fileName);
    writeSetting(store, mainConverter, v.converter);
    writeSetting(store, mainProfile, v.profile);
}

void writeWatchDefaults(SettingsStore& store, const WatchFormDefaults& v) {
    using namespace settings;
    writeSetting(store, watchConverter, v.converter);
    writeSetting(store, watchProfile, v.profile);
    writeSetting(store, watchTitle, v.title);
    writeSetting(store, watchSubject, v.subject);
    writeSetting(store, watchAuthor, v.author);
    // The wait time is kept as text, and neither this function nor readWatchDefaults checks that
    // it is a number.
    writeSetting(store, watchWaitTime, v.waitTime);
    writeSetting(store, watchDirectoryName, v.directoryName);
    writeSetting(store, watchTkfSaveDirectory, v.tkfSaveDirectory);
}

// All fields are assigned, so the struct's initial values never show through; a missing setting
// gives whatever readSetting returns for it.
MainFormDefaults readMainDefaults(const SettingsStore& store) {
    using namespace settings;
    MainFormDefaults v;
    v.selectedDirectory = readSetting(store, selectedDirectory);
    v.tkfSaveDirectory = readSetting(store, tkfSaveDirectory);
    v.tkfOpenDirectory = readSetting(store, tkfOpenDirectory);
    v.title = readSetting(store, mainTitle);
    v.subject = readSetting(store, mainSubject);
    v.author = readSetting(store, mainAuthor);
    v.fileName = readSetting(store, mainFileName);
    v.directoryName = readSetting(store, mainDirectoryName);
    // An unknown stored word is not an error: the mode falls back to -1 here, and the choices
    // below to 2.
    v.pdfMode = parsePdfMode(readSetting(store, mainPdfMode));
    v.optimize = parseChoiceWord(readSetting(store, mainOptimize));
    v.bookmark = parseChoiceWord(readSetting(store, mainBookmark));
    v.thumbnail = parseChoiceWord(readSetting(store, mainThumbnail));
    v.force = readSetting(store, mainForce);
    v.recursion = readSetting(store, mainRecursion);
    v.converter = readSetting(store, mainConverter);
    v.profile = readSetting(store, mainProfile);
    return v;
}

// The order differs from that of writeWatchDefaults without effect, as each setting is read by its
// own name.
WatchFormDefaults readWatchDefaults(const SettingsStore& store) {
    using namespace settings;
    WatchFormDefaults v;
    v.title = readSetting(store, watchTitle);
    v.subject = readSetting(store, watchSubject);
    v.author = readSetting(store, watchAuthor);
    v.waitTime = readSetting(store, watchWaitTime);
    v.directoryName = readSetting(store, watchDirectoryName);
    v.tkfSaveDirectory = readSetting(store, watchTkfSaveDirectory);
    v.converter = readSetting(store, watchConverter);
    v.profile = readSetting(store, watchProfile);
    return v;
}

} // namespace tsylib::gui
