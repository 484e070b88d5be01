// File, directory and path functions, and where a program finds its folder and its
// profile. This is the one place that knows the path separator ('/'): every split
// of a path into directory, file name and extension goes through here. None of them
// throws on a failing file operation or prints anything; failure is a false result
// or an empty string.
#pragma once

#include <iosfwd>
#include <string>

namespace tsylib {

// Something of that name exists (file or directory); an empty path does not.
bool fileExists(const std::string& path);
// Both names lead to the same file (one device, one inode), links followed;
// false when either does not exist.
bool sameFile(const std::string& a, const std::string& b);
// Both names lead to one place: the same file when both exist (links
// followed), otherwise the same file name in the same folder.
bool samePlace(const std::string& a, const std::string& b);
// The path names a directory that can be listed; false for any path holding '*' or
// '?'. An empty path is the current directory.
bool isDirectory(const std::string& path);
// Deletes a file (never a directory); false for an empty path.
bool deleteFile(const std::string& path);
// rename(2); true on success.
bool renameFile(const std::string& source, const std::string& destination);
// Renames `source` onto `destination` only when no file of that name exists:
// renameat2 with RENAME_NOREPLACE, or where the file system lacks it a hard
// link and the unlink of the source. False (errno EEXIST when the name is
// taken, EXDEV across file systems) when it did not move.
bool renameNoReplace(const std::string& source, const std::string& destination);
// The form renameNoReplace falls back to: a hard link, then the unlink of
// the source. When the source cannot be unlinked the link is removed again
// and the call fails with the unlink's errno, so the file never stands under
// both names after a failure.
bool renameByLink(const std::string& source, const std::string& destination);
// Copies the bytes of a regular file. A destination that is a directory receives the
// source's file name. The copy is written through a SafeOutputFile, so the target
// changes only when the copy is complete, and keeps its permissions; a target that
// is the source itself is refused (false). With replace false an existing target
// is left as it is and the copy fails. On failure errno holds the reason.
bool copyFile(const std::string& source, const std::string& destination, bool replace = true);
// Moves a file (into a destination directory under its own name), replacing an
// existing target. Renames; only across file systems it copies and then deletes the
// source. A failed copy leaves the source; a source that cannot be deleted after its
// copy takes the copy back (false, errno the delete's); a target that is the source
// is refused.
bool moveFile(const std::string& source, const std::string& destination);

// chdir(2); true on success.
bool changeDirectory(const std::string& path);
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

// The part after the last '/'; the whole path when it has none.
std::string fileNamePart(const std::string& path);
// The part up to and including the last '/'; empty when it has none.
std::string directoryPart(const std::string& path);
// Like directoryPart, but one trailing '/' is passed over unless the path is just "/".
std::string parentDirectory(const std::string& path);
// The path without the text from the last '.' of its file-name part on.
std::string stripExtension(const std::string& path);
// The path with a '/' appended unless it is empty or already ends in one.
std::string endAsDirectory(const std::string& path);
// The path made absolute against the working directory, with "." parts and
// repeated slashes dropped. Nothing is resolved on disk.
std::string absolutePath(const std::string& path);

// The full path of the running program's executable (from /proc/self/exe);
// empty when it cannot be read.
std::string executablePath();
// The folder of the running program's executable, ending with '/'; empty when
// it cannot be read.
std::string executableDirectory();
// One of the user's base folders, ending with '/': the folder that the
// environment variable names when it holds an absolute path, else ~/ followed
// by homeSubfolder; empty when neither variable helps.
// userBaseDirectory("XDG_DATA_HOME", ".local/share") is the data folder.
std::string userBaseDirectory(const char* variable, const char* homeSubfolder);
// A folder of the tools below one of the user's base folders, ending with '/':
// "tessaly/" in userBaseDirectory; empty when there is none. userDirectory("XDG_STATE_HOME", ".local/state") is the
// state folder.
std::string userDirectory(const char* variable, const char* homeSubfolder);
// The user's configuration folder of the tools: $XDG_CONFIG_HOME/tessaly/ or
// ~/.config/tessaly/.
std::string userConfigDirectory();
// Where a program's profile file is read from: the folder named by WINDIR when it is
// set and not empty, then the user's configuration folder ($XDG_CONFIG_HOME/tessaly/,
// ~/.config/tessaly/ when unset), then programDirectory. The first candidate that
// exists wins; when none does, the one in programDirectory is returned so the error
// names it. Never the current folder by itself: a profile decides which files are
// written and deleted, so one planted in a working folder must not take effect.
std::string findProfile(const std::string& fileName, const std::string& programDirectory);

} // namespace tsylib
