// The front end's settings file on arbitrary bytes: it is read without
// failing, and what it reads is written out and read back the same.
#include "gui/core/frontendsettings.h"
#include "gui/core/settingsstore.h"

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

    const FrontEndPreferences p = readPreferences(store);
    if (p.consoleFontSize <= 0 || p.consoleFontName.empty())
        std::abort();
    store.readSettingBool("Settings\\AlertBox");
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
