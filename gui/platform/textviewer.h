// The text viewer of a first start, in place of the system's own notepad: the
// first graphical text editor of a short list that is installed on PATH.
// Only editors are listed: a general opener such as xdg-open could hand a
// command file back to the front end, which shows it in the viewer again.
#pragma once

#include <string>

namespace tsylib::gui {

// The editors looked for, in this order.
inline constexpr const char* textEditors[] = {
    "gnome-text-editor", "gedit", "kate", "kwrite", "mousepad", "pluma", "xed", "featherpad", "leafpad", "geany"};

// The full path of the first of textEditors that PATH holds as an executable
// file; empty when none is installed.
std::string installedTextViewer();

// The executable file of that name in the first folder of PATH that holds
// one; empty when none does. A name holding '/' is no name on PATH.
std::string findOnPath(const std::string& name);

} // namespace tsylib::gui
