/*
 * Writes file sizes as text and orders list items by name, size or another column. FileListSort
 * turns header clicks into a sort state, which compareListItems applies to the keys of two items,
 * leaving the texts to naturalCompare. The size column is ordered by its text and not by a byte
 * count, so the unit words of CalculateSize and the comparison depend on each other.
 */
#include "gui/core/filelistorder.h"

#include <algorithm>
#include <climits>

namespace tsylib::gui {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int sign(int value) { return (value > 0) - (value < 0); }

// The whole units and the remainder in hundreds: "1", "1.5", "1.10".
std::string unitsText(uint64_t units, uint64_t remainder) {
    std::string text = std::to_string(units);
    // With a remainder below 1024 this is 0 to 10: 1999 bytes give "1.9" and 2047 give "1.10".
    // Natural order still puts 9 before 10, as it compares digit runs by length first.
    if (const uint64_t hundreds = remainder / 100) {
        text += '.';
        text += std::to_string(hundreds);
    }
    return text;
}

// The first letter of the unit, or '\0' when no text follows a blank. 'B', 'K' and 'M' happen to
// rise with the size of the unit.
char unitLetter(const std::string& sizeText) {
    const size_t blank = sizeText.find(' ');
    return blank == std::string::npos || blank + 1 >= sizeText.size() ? '\0' : sizeText[blank + 1];
}

} // namespace

std::string CalculateSize(uint64_t size) {
    if (size < 1024)
        return std::to_string(size) + " Bytes";
    const uint64_t kilobytes = size / 1024;
    if (size < 1048576)
        return unitsText(kilobytes, size % 1024) + " Kb";
    // The remainder now counts kilobytes: 1572864 bytes are 1536 kilobytes, hence 1 and 512, "1.5
    // Mb".
    return unitsText(kilobytes / 1024, kilobytes % 1024) + " Mb";
}

int compareIgnoringCase(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto fold = [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
        };
        if (const int d = static_cast<int>(fold(a[i])) - static_cast<int>(fold(b[i])))
            return d;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int32_t leadingRunLength(std::string_view text, bool& digits) {
    if (text.empty()) {
        digits = false;
        return 0;
    }
    digits = isDigit(text[0]);
    size_t length = 1;
    while (length < text.size() && isDigit(text[length]) == digits)
        ++length;
    // A run longer than an int32_t can count is cut; the rest is a run of its own.
    return static_cast<int32_t>(std::min<size_t>(length, INT32_MAX - 1)) + 1;
}

// No run is converted to a number, so its length cannot overflow an integer type.
int compareDigitRuns(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return sign(a.compare(b));
}

// Compares run by run until one pair differs: "file2" and "file10" share "file", then "2" is
// shorter than "10", giving -1. The direction is applied once, at the end.
int naturalCompare(std::string_view a, std::string_view b, int32_t direction, const RunComparison& compareRuns) {
    int result = 0;
    for (;;) {
        bool digitsA = false, digitsB = false;
        const int32_t runA = leadingRunLength(a, digitsA);
        const int32_t runB = leadingRunLength(b, digitsB);
        // Relies on the extra one in the run length: 0 means used up, so the shorter text sorts
        // first and two used-up texts are equal.
        if (runA == 0 || runB == 0) {
            result = sign(runA - runB);
            break;
        }
        if (digitsA != digitsB) {
            result = digitsA ? -1 : 1;
            break;
        }
        const std::string_view partA = a.substr(0, static_cast<size_t>(runA - 1));
        const std::string_view partB = b.substr(0, static_cast<size_t>(runB - 1));
        result = sign(digitsA ? compareDigitRuns(partA, partB) : compareRuns(partA, partB));
        if (result != 0)
            break;
        // Each text drops its own run, since compareRuns may call runs of different lengths equal.
        // A run has at least one character, so the loop ends.
        a.remove_prefix(partA.size());
        b.remove_prefix(partB.size());
    }
    return result * (direction < 0 ? -1 : 1);
}

int compareListItems(const FileListItemKeys& a, const FileListItemKeys& b, const FileListSortState& state,
                     const RunComparison& compareRuns) {
    const std::string* textA = &a.caption;
    const std::string* textB = &b.caption;
    if (state.column != 0) {
        const auto index = static_cast<size_t>(state.column - 1);
        // A column that either item lacks makes the two equal.
        if (state.column < 0 || index >= a.subItems.size() || index >= b.subItems.size())
            return 0;
        textA = &a.subItems[index];
        textB = &b.subItems[index];
    } else if (a.isFolder != b.isFolder) {
        // Returned without the direction, which keeps folders on top in a descending list too.
        return a.isFolder ? -1 : 1;
    }
    const int direction = state.direction < 0 ? -1 : 1;
    if (state.bySize) {
        if (a.isFolder || b.isFolder)
            return a.isFolder == b.isFolder ? 0 : a.isFolder ? -1 : 1;
        // The unit decides before the number, so "900 Bytes" sorts below "1 Kb" although 900 is
        // the larger number.
        const int units =
            static_cast<unsigned char>(unitLetter(*textA)) - static_cast<unsigned char>(unitLetter(*textB));
        if (units != 0)
            return sign(units) * direction;
    }
    return naturalCompare(*textA, *textB, direction, compareRuns);
}

// Each column starts at 1 and is reversed before use, so its first click gives -1 and its second
// +1. Other columns keep their direction meanwhile, and a negative column leaves the state as it
// was.
void FileListSort::ColClick(int32_t column, bool sizeColumn) {
    if (column < 0)
        return;
    while (FColumnOrder.size() <= static_cast<size_t>(column))
        FColumnOrder.push_back(1);
    int32_t& order = FColumnOrder[static_cast<size_t>(column)];
    order = -order;
    state_ = {column, order, sizeColumn};
}

} // namespace tsylib::gui
