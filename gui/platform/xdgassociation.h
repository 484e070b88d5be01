// The command-file association on a freedesktop.org desktop, in place of the
// registry keys of the system this front end follows. It is three files of the
// user's own:
//   $XDG_DATA_HOME/mime/packages/tessaly-command-file.xml
//       the MIME type application/x-tessaly-command-file for "*.tkf";
//   $XDG_DATA_HOME/applications/tessaly-wtessaly.desktop
//       the front end's desktop entry: a double click shows a command file
//       ("-e", the text viewer), its action Execute runs it;
//   $XDG_CONFIG_HOME/mimeapps.list
//       the line that makes that entry the type's default application.
// ($XDG_DATA_HOME is ~/.local/share and $XDG_CONFIG_HOME ~/.config when
// unset.) The default line stands for the key ".tkf": it exists when some
// application is the type's default, and it is the front end's own when it
// names exactly the front end's entry. Every file is replaced whole through a
// temporary file; mimeapps.list keeps every other line, and a link in its
// place stays a link. After a change the desktop's caches are rebuilt with
// update-mime-database and update-desktop-database, whose failures are ignored.
#pragma once

#include <string>

#include "gui/core/association.h"

namespace tsylib::gui {

class XdgCommandFileAssociation : public CommandFileAssociation {
public:
    static constexpr const char* mimeType = "application/x-tessaly-command-file";
    static constexpr const char* description = "Tessaly Tools Command File";
    static constexpr const char* desktopFileName = "tessaly-wtessaly.desktop";
    static constexpr const char* packageFileName = "tessaly-command-file.xml";
    // A larger mimeapps.list is not read, and so never replaced.
    static constexpr size_t maxListSize = 1024 * 1024;

    // The folders as the environment names them now.
    XdgCommandFileAssociation();

    bool exists() const override;
    bool isOwn() const override;
    std::string registeredProgram() const override;
    // Throws EFCreateError "Could not write " and the path when a file cannot
    // be written or mimeapps.list cannot be read, and Exception (1000) when
    // the user's folders are unknown (neither the variables nor HOME are set).
    void write(const std::string& program) override;
    void remove() override;

    const std::string& packageFile() const { return packageFile_; }
    const std::string& desktopFile() const { return desktopFile_; }
    const std::string& mimeAppsFile() const { return mimeAppsFile_; }

private:
    std::string defaultApplication() const;
    // Rebuilds the MIME database and the desktop entries' cache.
    void tellDesktop() const;

    std::string dataFolder_;
    std::string packageFile_;
    std::string desktopFile_;
    std::string mimeAppsFile_;
};

} // namespace tsylib::gui
