// The environment that the front end hands down to every program it starts,
// and its private folder for temporary files.
#pragma once

#include <string>

namespace tsylib::gui {

// Puts the program folder (ending with '/') in front of PATH, so the tools
// find the programs beside the front end first, and sets TTHOME to it. TTHOME
// holds no quotes: programs are started with argument vectors, never a shell.
void setProgramEnvironment(const std::string& programFolder);

// A new empty file for the front end's temporary command files: the prefix and
// six random characters, mode 0600, in the folder named by TMP, else TMPDIR,
// else /tmp. Empty when none can be made.
std::string createTempFile(const std::string& prefix);

// A folder for the temporary files of one run of the front end, "wtessaly-"
// and six random characters, made with mode 0700 in the folder named by TMP,
// else TEMP, else TMPDIR, else /tmp. TMP is then pointed at it, so the
// converters' temporary files and the front end's command files land in it,
// and at the end only this folder is emptied and removed: the shared
// temporary folder and other programs' files in it are never touched.
class PrivateTempFolder {
public:
    PrivateTempFolder() = default;
    ~PrivateTempFolder() { remove(); }
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

    // Makes the folder and sets TMP to it. When it cannot be made, TMP is set
    // to TEMP only when TMP is missing and TEMP is not. Returns the value TMP
    // was given, empty when it was left alone.
    std::string create();
    // The folder, empty when none was made.
    const std::string& path() const { return path_; }
    // Deletes every entry of the folder that is no folder (a link as the link
    // itself) and then the folder when it is empty; nothing when none was made.
    void remove();

private:
    std::string path_;
};

} // namespace tsylib::gui
