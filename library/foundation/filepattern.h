// File-name patterns of the directory walk.
//
// None of these throws (beyond running out of memory) or prints.
#pragma once

#include <string>

namespace tsylib {

// Case-sensitive match of a whole name. '?' stands for exactly one character,
// '*' for one or more (never none); every other byte must match itself.
// A null pointer reads as the empty text.
bool wildcardMatch(const char* name, const char* pattern);

// True when the name matches at least one pattern of the list, ignoring ASCII
// case. The list is split at every occurrence of the separator; each piece is
// trimmed of blanks, and empty pieces stay (they match only the empty name).
// An empty separator leaves the list as one pattern.
bool matchFilePatterns(std::string name, std::string patterns, std::string separator);

// True when the file-name part of the path holds '*' or '?'; wildcards in the
// directory part do not count.
bool hasWildcards(std::string path);

} // namespace tsylib
