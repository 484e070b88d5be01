// The front end's command line as its main window sorts it.
//
// Every argument after the program path is either an option word (exactly two
// characters, the first a '-') or an argument word (anything else: a path, or a
// longer text that begins with '-'). Options match exactly, letter case
// included, and option words that name no option are passed over.
#pragma once

#include <string>
#include <vector>

namespace tsylib::gui {

struct FrontEndArguments {
    std::vector<std::string> optionWords;
    std::vector<std::string> argumentWords;

    // True when an option word equals the option ("-m").
    bool hasOption(const std::string& option) const;
};

// Sorts the arguments after the first word, the program path, keeping their order.
FrontEndArguments sortArguments(const std::vector<std::string>& arguments);

// The command file that the command line asks to run: the one argument word
// when it is the only one and ends in ".tkf" with at least one character
// before it (any letter case); empty otherwise, when the words are files and
// folders to convert.
std::string commandFileToRun(const std::vector<std::string>& argumentWords);

// The path a command-line word names, as the conversion list keeps it: made
// absolute against `startFolder` (the folder the front end was started in),
// so a job written from it runs from any folder, without "." parts, repeated
// or trailing '/' ("letters/" and "letters" are one folder with one name). A
// ".." part is resolved on disk, as the system resolves it (through a link to
// a folder too), so the entry shows the folder's own name; the rest keeps
// the names as given. An empty word stays empty: it names nothing.
std::string commandLinePath(const std::string& word, const std::string& startFolder);

} // namespace tsylib::gui
