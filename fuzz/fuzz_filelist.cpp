// The file list's order and name masks on arbitrary names and masks (a
// folder's names and a filter typed by the user): every comparison is an
// order (antisymmetric, transitive, the same read backwards) and every match
// ends in time proportional to name times pattern.
#include "gui/core/filelistmask.h"
#include "gui/core/filelistorder.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace tsylib::gui;

namespace {

int sign(int value) { return (value > 0) - (value < 0); }

void checkOrder(const std::string& a, const std::string& b, const std::string& c) {
    const int ab = naturalCompare(a, b, 1), ba = naturalCompare(b, a, 1);
    if (naturalCompare(a, a, 1) != 0 || sign(ab) != -sign(ba) || naturalCompare(a, b, -1) != -ab)
        std::abort();
    if (ab <= 0 && naturalCompare(b, c, 1) <= 0 && naturalCompare(a, c, 1) > 0)
        std::abort();

    // The list's items by name and by their size texts.
    const FileListItemKeys x{a.size() % 2 == 0, a, {CalculateSize(a.size() * 999983)}};
    const FileListItemKeys y{b.size() % 3 == 0, b, {CalculateSize(b.size() * 1031)}};
    for (const FileListSortState state : {FileListSortState{0, 1, false}, FileListSortState{1, -1, true},
                                          FileListSortState{1, 1, false}, FileListSortState{7, 1, false}})
        if (sign(compareListItems(x, y, state)) != -sign(compareListItems(y, x, state)))
            std::abort();
}

void checkMask(const std::string& name, const std::string& mask) {
    const std::vector<std::string> patterns = splitMask(mask);
    if (patterns.empty())
        std::abort();
    const bool matches = maskMatches(name, patterns);
    // A pattern of the name itself, its letters in the other case, matches it.
    std::string same = name;
    for (char& ch : same)
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
    const bool plain = name.find_first_of("*?;") == std::string::npos;
    if (plain && name.find(' ') == std::string::npos && !patternMatches(name, same))
        std::abort();
    if (!patternMatches(name, "*") || (patterns.size() == 1 && patterns[0] == "*" && !matches))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end; parts.size() < 2 && (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    parts.push_back(text.substr(start));
    while (parts.size() < 3)
        parts.push_back(std::string());
    checkOrder(parts[0], parts[1], parts[2]);
    checkOrder(parts[2], parts[0], parts[1]);
    checkMask(parts[0], parts[1]);
    checkMask(parts[1], parts[2]);
    return 0;
}
