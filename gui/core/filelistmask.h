// Which entries of a folder the file list shows: those whose name matches one
// part of its mask and whose kind its search attributes admit.
//
// A mask is a list of name patterns separated by ';' ("*.txt; *.pdf"), each
// trimmed of blanks. In a pattern '*' stands for any run of characters (none
// too), '?' for one character, and ASCII letters match either case; "*.*"
// and "*" match every name, and an empty mask is "*". Matching takes time in
// proportion to the name's length times the pattern's, whatever the input.
//
// Attributes: an entry that is a folder, hidden (its name starts with '.'),
// a system file (a device, pipe or socket) or a volume label is found only
// when each of those it has is among the search attributes; the read-only and
// archive bits make no difference, and other entries are always found.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tsylib::gui {

namespace fileattributes {
inline constexpr int32_t readOnly = 0x01;
inline constexpr int32_t hidden = 0x02;
inline constexpr int32_t systemFile = 0x04;
inline constexpr int32_t volumeLabel = 0x08;
inline constexpr int32_t folder = 0x10;
inline constexpr int32_t archive = 0x20;
inline constexpr int32_t any = 0x3F;
} // namespace fileattributes

// The mask's patterns in order.
std::vector<std::string> splitMask(const std::string& mask);
bool patternMatches(std::string_view name, std::string_view pattern);
// The name matches at least one of the patterns.
bool maskMatches(std::string_view name, const std::vector<std::string>& patterns);
// An entry with these attributes is found by a search for `searchAttributes`.
bool attributesAccepted(int32_t attributes, int32_t searchAttributes);

} // namespace tsylib::gui
