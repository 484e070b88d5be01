/*
 * Finds the marked letter of a menu caption and gives letters to captions that have none.
 * withAccelerators works in two passes over one menu, collecting the existing marks before it
 * hands out new ones.
 */
#include "gui/core/menuaccelerators.h"

#include <algorithm>

namespace tsylib::gui {

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool letterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

} // namespace

char acceleratorOf(const std::string& caption) {
    // Stops one short of the end, so a final '&' marks nothing and an empty caption is never
    // indexed.
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&')
            continue;
        if (caption[i + 1] != '&')
            return lowerAscii(caption[i + 1]);
        ++i; // "&&" shows a '&'
    }
    return 0;
}

std::vector<std::string> withAccelerators(std::vector<std::string> captions) {
    std::string used;
    for (const std::string& caption : captions)
        if (const char marked = acceleratorOf(caption))
            used += marked;
    for (std::string& caption : captions) {
        if (acceleratorOf(caption))
            continue;
        // For "&File", "Find" and "Filter", f is taken at the start, so the others become "F&ind"
        // and "Fi&lter".
        for (size_t i = 0; i < caption.size(); ++i) {
            if (caption[i] == '&') {
                ++i; // the second '&' of a "&&"
                continue;
            }
            if (letterOrDigit(caption[i]) && used.find(lowerAscii(caption[i])) == std::string::npos) {
                used += lowerAscii(caption[i]);
                caption.insert(i, 1, '&');
                break;
            }
        }
    }
    return captions;
}

} // namespace tsylib::gui
