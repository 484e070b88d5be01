// Opening files and web addresses for the user with the programs the desktop
// associates with them, and starting a program of the user's choice beside
// the front end. What happens then is the desktop's: the front end examines
// the result only where the user would otherwise be left with nothing (a
// help page, the home page). Tests record the requests instead.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tsylib::gui {

class DesktopLauncher {
public:
    virtual ~DesktopLauncher() = default;
    // A local file or folder, by its path.
    virtual void openFile(const std::string& path) = 0;
    // The same, watched: `ended` runs later on the GUI thread once the
    // desktop's opener has ended, with what went wrong when it could not be
    // started or ended with a status other than 0, else with an empty text.
    // Without an opener to watch: as openFile, and `ended` does not run.
    virtual void openFileWatched(const std::string& path, std::function<void(const std::string&)> ended) {
        (void)ended;
        openFile(path);
    }
    // A web address such as "https://tessaly.example/".
    virtual void openAddress(const std::string& address) = 0;
    // The same, watched as openFileWatched watches a file's opening.
    virtual void openAddressWatched(const std::string& address, std::function<void(const std::string&)> ended) {
        (void)ended;
        openAddress(address);
    }
    // Starts the program (a path, or a name looked up on PATH) with the
    // arguments, never through a shell, in the folder, and lets it run on
    // alone: it outlives the front end.
    virtual void startProgram(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& folder) = 0;
};

} // namespace tsylib::gui
