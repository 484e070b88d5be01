// The front end's file and folder dialogs, behind an interface like its
// message boxes (messages.h): the forms never block on a dialog themselves,
// and tests answer for the user.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tsylib::gui {

// One file dialog as a form keeps it between showings.
struct FileDialogOptions {
    std::string title{};
    std::string defaultExtension{}; // without the dot; appended to a name without one
    std::string filter{};           // "description|pattern;pattern|description|pattern"
    std::string initialFolder{};
    std::string fileName{}; // the name proposed in the dialog
    bool save = false;      // a save dialog, else an open dialog
    bool confirmOverwrite = false;
    bool mustExist = false; // an open dialog takes only an existing file
};

// The filter's pairs as a dialog shows them, "description (pattern pattern)":
// a description that already ends in parentheses keeps only the text before
// them, and "*.*", which means every file, becomes "*". A description
// without its patterns is passed over.
std::vector<std::string> dialogNameFilters(const std::string& filter);

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The path the user chose, or none when the dialog was cancelled.
    virtual std::optional<std::string> chooseFile(const FileDialogOptions& options) = 0;
    // A folder chosen in a folder browser with that title, starting in the
    // initial folder; none when cancelled.
    virtual std::optional<std::string> chooseFolder(const std::string& title, const std::string& initialFolder) = 0;
};

} // namespace tsylib::gui
