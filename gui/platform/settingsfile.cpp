#include "gui/platform/settingsfile.h"


#include "foundation/exception.h"
#include "foundation/filepattern.h"
#include "foundation/inputfile.h"
#include "foundation/ostools.h"
#include "gui/core/atomicfile.h"

namespace tsylib::gui {

std::string SettingsFile::defaultPath() {
    const std::string folder = userConfigDirectory();
    return folder.empty() ? std::string() : folder + fileName;
}

bool SettingsFile::load(SettingsValues& values) const {
    values = SettingsValues();
    if (!fileExists(path_))
        return true;
    InputFile in;
    if (!in.open(path_))
        return false;
    std::string text;
    std::string chunk(65536, '\0');
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        text.append(chunk, 0, static_cast<size_t>(in.gcount()));
        if (text.size() > maxFileSize)
            return false;
    }
    if (in.bad())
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

void SettingsFile::writeValue(const std::string& path, const std::string& text) {
    SettingsValues values;
    if (path_.empty() || !load(values))
        throw EFCreateError("Could not write settings file " + path_);
    values.write(path, text);
    makeDirectory(directoryPart(path_).c_str(), true);
    if (!writeFileAtomically(path_, values.format()))
        throw EFCreateError("Could not write settings file " + path_);
}

} // namespace tsylib::gui
