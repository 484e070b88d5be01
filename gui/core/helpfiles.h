// The front end's help: the folder "docs" beside the program's folder
// (programs in /opt/tessaly/bin/ have their help in /opt/tessaly/docs), and
// what the user is told when a help page or the home page cannot be shown.
#pragma once

#include <string>

namespace tsylib::gui {

// The help folder for a program folder that ends with '/'; no closing '/'.
std::string helpFolder(const std::string& programFolder);

// The help's start page: the first of index.html, index.htm, default.html and
// default.htm in the help folder. Throws Exception (1000) "Help folder "
// followed by the folder and " does not exist", or "Can not find help file".
std::string helpIndexFile(const std::string& programFolder);

// One named file of the help folder, with the same failures.
std::string helpFile(const std::string& programFolder, const std::string& name);

// What the user is told when the desktop could not open a help page: its
// path, to open it by hand, and why.
std::string helpPageNotShown(const std::string& page, const std::string& reason);
// The same for the maker's home page, by its address.
std::string homePageNotShown(const std::string& address, const std::string& reason);

} // namespace tsylib::gui
