/*
 * Moves the front end's preferences between the settings store and a FrontEndPreferences. Most
 * values map one to one onto a setting, but the console font's name and size share one text, which
 * consoleFontText writes and readPreferences takes apart as a key/value list. Reading starts from
 * the first-start values and replaces them only where the store has something usable.
 */
#include "gui/core/frontendsettings.h"

#include "foundation/exception.h"
#include "foundation/numbers.h"
#include "gui/core/keyvaluelist.h"

namespace tsylib::gui {

std::string consoleFontText(const std::string& name, int32_t size) {
    // A name with a comma or a quote in it is quoted, so it reads back whole.
    const bool plain = name.find_first_of(",\"'") == std::string::npos;
    // Size 8 with the name MS Sans Serif gives name:MS Sans Serif,size:8. Unquoted, a name such as
    // A,B would be cut at its comma.
    return "name:" + (plain ? name : quoteWord(name)) + ",size:" + std::to_string(size);
}

FrontEndPreferences readPreferences(const SettingsStore& store, const std::string& firstStartViewer) {
    FrontEndPreferences p;
    p.textViewer = firstStartViewer;
    const std::string font = readSetting(store, settings::consoleFont);
    if (!font.empty()) {
        KeyValueMap items;
        try {
            // An unterminated quote throws before anything is added, so the list stays empty and
            // the default font remains.
            parseKeyValueList(items, font, ",");
        } catch (const EStringError&) {
        }
        const std::string name = valueOf(items, "name");
        const int32_t size = readWhole(valueOf(items, "size"));
        if (!name.empty())
            p.consoleFontName = name;
        if (size > 0)
            p.consoleFontSize = size;
    }
    p.alertBox = readSetting(store, settings::alertBox);
    p.playSound = readSetting(store, settings::playSound);
    p.soundFile = readSetting(store, settings::soundFile);
    p.openFile = readSetting(store, settings::openFile);
    // A missing boolean reads as false, but this one starts as true, so its presence must be
    // tested first. The text viewer needs the same test to keep firstStartViewer.
    if (store.settingExists(settings::tkfStartupCheck.path))
        p.tkfStartupCheck = readSetting(store, settings::tkfStartupCheck);
    if (store.settingExists(settings::textViewer.path))
        p.textViewer = readSetting(store, settings::textViewer);
    return p;
}

void writePreferences(SettingsStore& store, const FrontEndPreferences& p) {
    writeSetting(store, settings::consoleFont, consoleFontText(p.consoleFontName, p.consoleFontSize));
    writeSetting(store, settings::alertBox, p.alertBox);
    writeSetting(store, settings::playSound, p.playSound);
    writeSetting(store, settings::openFile, p.openFile);
    writeSetting(store, settings::soundFile, p.soundFile);
    writeSetting(store, settings::tkfStartupCheck, p.tkfStartupCheck);
    writeSetting(store, settings::textViewer, p.textViewer);
}

} // namespace tsylib::gui
