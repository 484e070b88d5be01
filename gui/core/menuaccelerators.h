// Accelerator letters of menu captions ("&File": Alt+F opens the menu, F
// chooses the item in an open menu). A '&' marks the letter after it; "&&"
// is a '&' shown as it is.
#pragma once

#include <string>
#include <vector>

namespace tsylib::gui {

// The marked character of the caption, in lower case (ASCII letters); 0 when
// it has none.
char acceleratorOf(const std::string& caption);

// The captions of one menu, each with an accelerator: a caption that has one
// keeps it; one without gets the first letter or digit that no caption of the
// menu uses yet (the marked ones first, so none is taken from them). A
// caption with no such character left stays as it is.
std::vector<std::string> withAccelerators(std::vector<std::string> captions);

} // namespace tsylib::gui
