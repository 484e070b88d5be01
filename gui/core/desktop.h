// Opening files and web addresses for the user with the programs the desktop
// associates with them, and starting a program of the user's choice beside
// the front end. What happens then is the desktop's: the front end never
// examines the result. Tests record the requests instead.
#pragma once

#include <string>
#include <vector>

namespace tsylib::gui {

class DesktopLauncher {
public:
    virtual ~DesktopLauncher() = default;
    // A local file or folder, by its path.
    virtual void openFile(const std::string& path) = 0;
    // A web address such as "https://tessaly.example/".
    virtual void openAddress(const std::string& address) = 0;
    // Starts the program (a path, or a name looked up on PATH) with the
    // arguments, never through a shell, in the folder, and lets it run on
    // alone: it outlives the front end.
    virtual void startProgram(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& folder) = 0;
};

} // namespace tsylib::gui
