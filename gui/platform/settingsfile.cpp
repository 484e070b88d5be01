/*
 * Each call works on its own SettingsValues, which load fills by parsing the whole file. The read
 * methods give the same false for a failed load as for a path that is not there, while writeValues
 * throws on one before it touches the disk.
 */
#include "gui/platform/settingsfile.h"

#include "foundation/exception.h"
#include "foundation/filepattern.h"
#include "foundation/inputfile.h"
#include "foundation/ostools.h"
#include "gui/core/atomicfile.h"

namespace tsylib::gui {

std::string SettingsFile::defaultPath() {
    const std::string folder = userConfigDirectory();
    // The name is appended as it is, so the folder has to end with '/'.
    return folder.empty() ? std::string() : folder + fileName;
}

bool SettingsFile::load(SettingsValues& values) const {
    // Emptied first, so a failed load leaves nothing of the caller's earlier values.
    values = SettingsValues();
    std::string text;
    if (!readFileWhole(path_, maxFileSize, text))
        return false;
    values = SettingsValues::parse(text);
    return true;
}

bool SettingsFile::readValue(const std::string& path, std::string& value) const {
    SettingsValues values;
    return load(values) && values.read(path, value);
}

bool SettingsFile::keyExists(const std::string& path) const {
    SettingsValues values;
    return load(values) && values.keyExists(path);
}

void SettingsFile::writeValue(const std::string& path, const std::string& text) { writeValues({{path, text}}); }

void SettingsFile::writeValues(const std::vector<std::pair<std::string, std::string>>& changes) {
    SettingsValues values;
    if (path_.empty() || !load(values))
        throw EFCreateError("Could not write settings file " + path_);
    for (const auto& [path, text] : changes)
        values.write(path, text);
    // On a first write the folder may not exist yet.
    makeDirectory(directoryPart(path_).c_str(), true);
    if (!writeFileAtomically(path_, values.format()))
        throw EFCreateError("Could not write settings file " + path_);
}

} // namespace tsylib::gui
