// The front end's settings store on Linux: the INI-style file
// $XDG_CONFIG_HOME/tessaly/wtessaly.conf (~/.config/tessaly/ when the variable
// is unset), in place of the registry.
//
// Nothing is cached: every read reads the file anew, and every write reads it,
// changes the one value and replaces the whole file through a temporary file
// and a rename, so a crash never leaves half a file. A file that is missing
// reads as empty; one that cannot be read whole (not a regular file, larger
// than maxFileSize, unreadable) reads as empty too but is never overwritten: a
// write then fails, as does one that cannot be written, with EFCreateError
// "Could not write settings file " and the path.
#pragma once

#include <string>

#include "gui/core/settingsstore.h"

namespace tsylib::gui {

class SettingsFile : public SettingsStore {
public:
    static constexpr const char* fileName = "wtessaly.conf";
    static constexpr size_t maxFileSize = 1024 * 1024;

    explicit SettingsFile(std::string path = defaultPath()) : path_(std::move(path)) {}

    // The file in the user's configuration folder; empty when there is none.
    static std::string defaultPath();
    const std::string& path() const { return path_; }

    bool readValue(const std::string& path, std::string& value) const override;
    bool keyExists(const std::string& path) const override;
    void writeValue(const std::string& path, const std::string& text) override;
    // One read and one replacement of the file for all of them; a path that
    // cannot be stored throws before the file changes.
    void writeValues(const std::vector<std::pair<std::string, std::string>>& values) override;

private:
    // The file's values; false when it exists but cannot be read whole.
    bool load(SettingsValues& values) const;

    std::string path_;
};

} // namespace tsylib::gui
