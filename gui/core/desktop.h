// Opening files and web addresses for the user with the programs the desktop
// associates with them. What happens then is the desktop's: the front end
// never examines the result. Tests record the requests instead.
#pragma once

#include <string>

namespace tsylib::gui {

class DesktopLauncher {
public:
    virtual ~DesktopLauncher() = default;
    // A local file or folder, by its path.
    virtual void openFile(const std::string& path) = 0;
    // A web address such as "https://tessaly.example/".
    virtual void openAddress(const std::string& address) = 0;
};

} // namespace tsylib::gui
