// The file list's "Size" texts and its order. A size is written in bytes,
// kilobytes or megabytes with one decimal part that counts the remainder in
// hundreds (2047 bytes is "1.10 Kb"). Names compare "naturally": runs of
// digits as numbers (file2 before file10, the longer run being the larger,
// so a10 before a007), other runs through a text comparison that ignores
// letter case; a text that is used up sorts first and a digit run before any
// other. A click on a column's header reverses that column's own direction,
// so the first click orders it descending. Folders stay above files in the
// name and size columns whichever the direction.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tsylib::gui {

// "0 Bytes", "1023 Bytes", "1 Kb", "1.5 Kb", "1023.10 Kb", "1 Mb", "5120 Mb".
std::string CalculateSize(uint64_t size);

// Compares two runs of other characters than digits: negative, 0 or positive.
using RunComparison = std::function<int(std::string_view, std::string_view)>;
// The ASCII letters compared without regard to case, every other byte by its value.
int compareIgnoringCase(std::string_view a, std::string_view b);

// 0 for an empty text; else the length of its leading run of digits or of
// other characters, plus one. `digits` tells which.
int32_t leadingRunLength(std::string_view text, bool& digits);
// Two runs of digits: the longer is the larger; runs of one length compare by
// their first differing digit, so leading zeros count.
int compareDigitRuns(std::string_view a, std::string_view b);
// The natural order of two texts, -1, 0 or 1, times `direction` (+1 or -1).
int naturalCompare(std::string_view a, std::string_view b, int32_t direction,
                   const RunComparison& compareRuns = compareIgnoringCase);

// The column the list is ordered by (0: the names), its direction (+1 or -1)
// and whether it is the size column.
struct FileListSortState {
    int32_t column = 0;
    int32_t direction = 1;
    bool bySize = false;
};

// What the order reads of one list item: whether it is a folder, its caption
// and the texts of its other columns (the first of them is column 1).
struct FileListItemKeys {
    bool isFolder = false;
    std::string caption;
    std::vector<std::string> subItems;
};

// -1, 0 or 1. By size, files compare by their unit ("Bytes" before "Kb"
// before "Mb" in direction +1) and then naturally by their texts.
int compareListItems(const FileListItemKeys& a, const FileListItemKeys& b, const FileListSortState& state,
                     const RunComparison& compareRuns = compareIgnoringCase);

// The order a list is in and the direction each column was last given.
class FileListSort {
public:
    // A click on the header of `column`, the size column when `sizeColumn`.
    void ColClick(int32_t column, bool sizeColumn);
    const FileListSortState& state() const { return state_; }

private:
    std::vector<int32_t> FColumnOrder{1}; // the direction last used for each column
    FileListSortState state_;
};

} // namespace tsylib::gui
