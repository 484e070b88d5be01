// The texts of the freedesktop.org files that make an association: the
// desktop entry of a program (Desktop Entry Specification 1.5), the list of
// default applications "mimeapps.list" (MIME Applications Associations 1.0.1)
// and a MIME package of the shared MIME-info database.
//
// mimeapps.list is the user's file, shared with every other program: it is
// changed line by line, and every line but the one of the MIME type in
// question stays byte for byte as it was. Texts are read as outside input:
// any bytes give a result, never a failure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tsylib::gui::desktopfiles {

// The value of the MIME type in the group [Default Applications] (its first
// line there); empty when there is none.
std::string defaultApplication(std::string_view mimeApps, std::string_view mimeType);
// The text with the MIME type's default set to the desktop file name: the
// type's first line in [Default Applications] is replaced and further ones are
// dropped; without one the line follows the group's header, and without the
// group the group is appended.
std::string withDefaultApplication(std::string_view mimeApps, std::string_view mimeType,
                                   std::string_view desktopFile);
// The text without any line of the MIME type in [Default Applications].
std::string withoutDefaultApplication(std::string_view mimeApps, std::string_view mimeType);

// The value of a key in a group of a desktop entry, escapes undone (\s, \n,
// \t, \r, \\); empty when missing. Localised keys ("Exec[de]") do not count.
std::string entryValue(std::string_view entry, std::string_view group, std::string_view key);

// The arguments of an Exec value whose escapes are undone: split at blanks,
// double-quoted arguments taken whole with their backslash escapes undone,
// "%%" as '%' and the field codes (%f, %F, %u, ...) dropped.
std::vector<std::string> execArguments(std::string_view exec);
// One argument as an Exec value holds it: in double quotes, with a backslash
// before each ", `, $ and backslash, when it holds a reserved character; '%'
// doubled. The text of a key's
// value (escapes for \ and the control characters) is made by escapeValue.
std::string execArgument(std::string_view argument);
std::string escapeValue(std::string_view value);

// The desktop entry of the front end at `program`: Open (the entry's own
// Exec, what a double click does) shows a command file with "-e", the action
// Execute runs it. Throws Exception (1000) for a program path holding a line
// break or another control character, which no entry can carry.
std::string frontEndEntry(const std::string& program, std::string_view mimeType);
// The MIME package that gives files "*.tkf" (any letter case) the type.
std::string commandFilePackage(std::string_view mimeType, std::string_view description);

} // namespace tsylib::gui::desktopfiles
