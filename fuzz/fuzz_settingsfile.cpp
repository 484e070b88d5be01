// The front end's settings file on arbitrary bytes: it is read without
// failing, what it reads is written out and read back the same, and a stored
// window placement never lands off the screen.
#include "gui/core/formdefaults.h"
#include "gui/core/frontendsettings.h"
#include "gui/core/settingsstore.h"
#include "gui/core/windowplacement.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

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
            // On a second screen to the right that may have gone: whole on one of them.
            const std::vector<ScreenArea> screens{{0, 0, 1024, 768}, {1024, 0, 800, 600}};
            const WindowPlacement both = fitToScreens(*placement, screens);
            const bool onOne = std::any_of(screens.begin(), screens.end(), [&](const ScreenArea& s) {
                return both.left >= s.left && both.top >= s.top && both.width <= s.width && both.height <= s.height &&
                       (both.width < 0 || int64_t{both.left} + both.width <= int64_t{s.left} + s.width) &&
                       (both.height < 0 || int64_t{both.top} + both.height <= int64_t{s.top} + s.height);
            });
            if (!onOne)
                std::abort();
            // Written out, it reads back the same.
            const auto again = parseWindowPlacement(windowPlacementText(*placement));
            if (!again || windowPlacementText(*again) != windowPlacementText(*placement))
                std::abort();
        }
    } catch (const Exception&) {
    }
    store.settingExists("Defaults\\Main\\Title");
    // The form contents read back as the words they were stored as.
    const MainFormDefaults main = readMainDefaults(store);
    if (main.pdfMode < -1 || main.pdfMode > 2 || main.optimize < 0 || main.optimize > 2)
        std::abort();
    readWatchDefaults(store);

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
