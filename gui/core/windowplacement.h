// The main window's stored placement, "Settings\Window": a key/value list
// such as Left:10,Top:20,Width:700,Height:450,FileSplitH:113,FileSplitV:185,
// FileView:Detail,Maximize:false, and how start-up fits it to the screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tsylib::gui {

// The file list's view styles, by the words the placement stores.
enum class FileViewStyle : uint8_t { largeIcon, smallIcon, list, detail };

// "LargeIcon", "SmallIcon", "List" or "Detail".
const char* viewStyleName(FileViewStyle style);
// The style of one of those words, compared exactly; any other text is detail.
FileViewStyle parseViewStyle(const std::string& word);

struct WindowPlacement {
    int32_t left = 0, top = 0, width = 0, height = 0;
    int32_t fileSplitH = 0; // height of the file list's pane; 0 keeps it
    int32_t fileSplitV = 0; // width of the folder tree's pane; 0 keeps it
    FileViewStyle fileView = FileViewStyle::detail;
    bool maximize = false;
};

// The stored text: "Left:", "Top:", "Width:", "Height:", "FileSplitH:",
// "FileSplitV:", "FileView:" and "Maximize:" with their values, joined by
// commas ("true" or "false" for maximize).
std::string windowPlacementText(const WindowPlacement& placement);

// The placement of a stored text; none for the empty text, which changes
// nothing. Absent or non-numeric numbers read as 0; a maximize word that is
// no boolean throws EProfileParameterError ("Invalid value for 'maximize',
// try 'True' or 'False'"), and an unterminated quote EStringError.
std::optional<WindowPlacement> parseWindowPlacement(const std::string& text);

// The placement moved and shrunk onto a screen of that size: a window that
// fits from its (non-negative) left or top keeps it, else it starts at 0,
// and no side is longer than the screen's.
WindowPlacement fitToScreen(WindowPlacement placement, int32_t screenWidth, int32_t screenHeight);

// Whether a splitter's pane can take the `stored` size of the `total` that it
// shares with one other pane, the other keeping at least `otherMinimum`. A
// size that does not fit (a window smaller than the one it was stored with)
// gives way to the designed split: squeezing the other pane to its least
// would leave it unusable.
bool paneSizeFits(int32_t stored, int32_t total, int32_t otherMinimum);

// The part of one screen that windows may take.
struct ScreenArea {
    int32_t left = 0, top = 0, width = 0, height = 0;
};
// The placement fitted as fitToScreen does onto the screen it overlaps most,
// or onto the first screen (the primary one) when it lies off every screen:
// a window whose screen has gone is never placed where no screen shows it.
// No screens: the placement as it is.
WindowPlacement fitToScreens(WindowPlacement placement, const std::vector<ScreenArea>& screens);

} // namespace tsylib::gui

namespace tsylib::gui {

// Where a dialog of `length` starts along one side when it is centred over
// its owner and kept on the screen: the centred start and the last start
// that leaves it whole on the screen, each at least 0, whichever is smaller.
int32_t centredStart(int32_t ownerStart, int32_t ownerLength, int32_t length, int32_t screen);

} // namespace tsylib::gui
