// File-name patterns and the directory helpers of the directory walk.
//
// None of these throws (beyond running out of memory) or prints: every failure
// is a false result.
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

// Creates the directory; with `recursive`, the missing directories above it
// too, top first. True only when this call created the directory, so a path
// that already exists gives false.
bool makeDirectory(const char* path, bool recursive);

// Removes one empty directory.
bool removeDirectory(std::string path);

// True when the path is a directory with no entries or, with `recursive`,
// holding nothing but directories that are empty in this sense. A symbolic
// link inside the tree counts as a file, never as the folder it points to.
bool isEmptyDirectory(std::string path, bool recursive);

// Removes the directory and every directory below it, deepest first, when the
// tree holds no file. Anything else in the tree (a file, a symbolic link, an
// entry that cannot be read) makes it fail; directories already removed stay
// removed, and nothing outside the tree is touched. The path itself must not
// be a symbolic link.
bool removeDirectoryTree(std::string path);

} // namespace tsylib
