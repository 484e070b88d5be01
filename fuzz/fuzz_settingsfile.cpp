// The front end's settings file on arbitrary bytes: it is read without
// failing, what it reads is written out and read back the same, and a stored
// window placement never lands off the screen.
#include "gui/core/frontendsettings.h"
#include "gui/core/settingsstore.h"
#include "gui/core/windowplacement.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace tsylib;
using namespace tsylib::gui;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    MemorySettingsStore store;
    store.values = SettingsValues::parse(text);
    const std::string written = store.values.format();
    if (SettingsValues::parse(written).format() != written)
        std::abort();

    const FrontEndPreferences p = readPreferences(store, "editor");
    if (p.consoleFontSize <= 0 || p.consoleFontName.empty())
        std::abort();
    store.readSettingBool("Settings\\AlertBox");

    // A stored window placement is read or refused, and what is read fits the screen.
    try {
        if (const auto placement = parseWindowPlacement(store.readSetting("Settings\\Window"))) {
            const WindowPlacement fit = fitToScreen(*placement, 1024, 768);
            if (fit.left < 0 || fit.top < 0 || fit.width > 1024 || fit.height > 768 ||
                (fit.width >= 0 && fit.left + fit.width > 1024) || (fit.height >= 0 && fit.top + fit.height > 768))
                std::abort();
        }
    } catch (const Exception&) {
    }
    store.settingExists("Defaults\\Main\\Title");

    // Any text is stored and comes back unchanged.
    try {
        store.writeSetting("Defaults\\Main\\Title", text);
        writePreferences(store, p);
    } catch (const Exception&) {
        std::abort();
    }
    std::string back;
    const SettingsValues again = SettingsValues::parse(store.values.format());
    if (!again.read("Defaults\\Main\\Title", back) || back != text)
        std::abort();
    return 0;
}
