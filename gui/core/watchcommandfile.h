// The command file of the watch-folder wizard: a job that never ends. The
// converter converts what is in the watched folders, pauses, and starts over
// ("watchloop:" ... "goto watchloop"), keeping, deleting or moving each file
// it has converted, until the user cancels it.
//
// The file is written only when the wizard's fields make a job that the
// command-file reader reads back as written: through a temporary file and a
// rename, so a refused job leaves no file and an earlier one untouched.
// Lines end with LF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tsylib::gui {

// What happens to a converted file, by the index of the wizard's delete-mode box.
enum class WatchDeleteMode : int32_t {
    none = -1,   // nothing selected: as kept
    kept = 0,    // "Kept (do nothing)"
    deleted = 1, // "Deleted"
    moved = 2,   // "Moved to the PDF folder"
};

// What the wizard's controls hold when the file is written.
struct WatchFormValues {
    std::string converter; // the selected converter's item; empty: none selected
    std::string profile;   // the selected profile's item
    bool profileSelected = false;
    std::string title, subject, author, keywords;
    std::vector<std::string> folders; // the watched folders, in list order
    std::string waitTime;             // seconds between two scans, as typed
    std::string outDirectory;         // the PDF folder; empty: beside each original
    WatchDeleteMode deleteMode = WatchDeleteMode::kept;
};

// The wizard's seconds field when nothing else is stored.
inline constexpr const char* defaultWaitTime = "15";

// Whether the text is a pause the converter can keep between two scans: a
// whole number of seconds from 1 to 2147483647, digits alone. Without one the
// converter would scan the folders again at once, for ever.
bool isWaitTime(const std::string& text);

// Checks the job; throws Exception (1000) with, in this order of checks:
// "Converter not specified", "No folders specified to watch", "Profile not
// specified", a text about the seconds between two checks when they are no
// wait time, then a text that names a value holding a line break, which would
// end its line early.
void checkWatchJob(const WatchFormValues& values);

// The lines of the watch command file, without line ends, for a checked job.
std::vector<std::string> watchCommandFileLines(const WatchFormValues& values);

// Checks the job and writes the file; "Error writing " and the file name when
// it cannot be written.
void writeWatchCommandFile(const WatchFormValues& values, const std::string& fileName);

// The name the wizard's save dialog proposes: the PDF folder when there is
// one, else "watch " and the lower-case last part of the first watched folder
// with ".tkf", else nothing.
std::string watchSaveName(const WatchFormValues& values);

} // namespace tsylib::gui
