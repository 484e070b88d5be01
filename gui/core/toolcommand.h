// The commands of the Tools menu: a line of wtessaly.ini's "toolsmenu" profile
// (a key/value list: title, EXE, PARAMS, INPUT, INPUTEXT, OPENFILE, OUTPUT,
// OUTPUTEXT, SAVEFILE, NUMBER) made into a program and its arguments.
//
// The "EXE" value is a template. Its placeholders are found in the template's
// own text only, in this order: the first "%n" with its options up to the
// next '%' (the number prompt), the first "%i%" (the input-file prompt), the
// first "%o%" (the output-file prompt), then every other pair of '%' around a
// name: "TTHOME" (any letter case) is the program folder without its closing
// '/', any other name the environment variable of that name in upper case, or
// nothing. A '%' without a partner stays. The template is split into words
// once, at blanks, commas, tabs and line breaks outside quotes ("..." or
// '...', a backslash before the quote character keeps it); each value
// entered or looked up becomes part of the word its placeholder stands in,
// as it is: a value is never split, never searched for placeholders, and
// never reaches a shell.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/core/filedialogs.h"
#include "gui/core/programrun.h"

namespace tsylib::gui {

// What a tool run asks the user; tests answer for the user.
class ToolPrompts {
public:
    virtual ~ToolPrompts() = default;
    // The number prompt: `value` comes in with the start value and goes out
    // with the number entered. False when the user cancelled.
    virtual bool askNumber(int32_t& value, int32_t lowest, int32_t highest, const std::string& label) = 0;
    // The input-file prompt (an open dialog) or the output-file prompt (a
    // save dialog); none when cancelled.
    virtual std::optional<std::string> chooseFile(const FileDialogOptions& dialog) = 0;
};

// How a tool's command runs.
enum class ToolRunKind : uint8_t {
    none,    // the command came out empty: nothing starts
    console, // PARAMS "console": in the Output tab
    viewer,  // PARAMS "edit": the text viewer opens the command's words
    shell,   // otherwise: a program started beside the front end, or a file or address opened by the desktop
};

// What the desktop does with a shell run's first word: a web address is
// opened, so is an existing folder or file that is not executable (taken in
// the start folder unless absolute); anything else is a program, started with
// the other words as its arguments (a name without '/' looked up on PATH).
enum class ShellTarget : uint8_t { program, document, address };
ShellTarget shellTarget(const std::string& word, const std::string& startFolder);

// What a tool run takes from the front end.
struct ToolContext {
    std::string programFolder; // ends with '/'
    std::string startFolder;   // where relative names of a shell run are taken
    std::string textViewer;    // empty: "edit" runs as the shell would
    // An environment variable's value; none when it is not set. Unset: getenv.
    std::function<std::optional<std::string>(const std::string&)> environment;
};

struct ToolRun {
    ToolRunKind kind = ToolRunKind::none;
    // What a shell run does with its command (see shellTarget).
    ShellTarget target = ShellTarget::program;
    // The program and its arguments; for a viewer run the text viewer and the
    // command's words; for a shell run's document or address its path (in
    // the start folder unless absolute) or address alone.
    ProgramCommand command;
    // The file chosen in the output-file prompt, else empty. The caller
    // deletes it just before the program starts, never earlier: a tool is
    // never handed an output file that exists.
    std::string outputFile;
    // A console run's file to open when the program has finished: the output
    // file with PARAMS "open".
    std::string fileToOpen;
    // A console run's status text: "Running " and the last part of the title
    // without its first '&'.
    std::string statusText;
    // The tool line with the values this run entered (NUMBER, OPENFILE,
    // SAVEFILE), for the next run once this one has got past its prompts.
    std::string entryText;
};

// The tool line's run, after its prompts; none when the user cancelled one.
// Before any prompt, throws Exception (1000) "Bad format for number
// parameter" for a "%n" without a closing '%', and EStringError for an
// unterminated quote in PARAMS, title or EXE. Throws Exception "The output
// file X is the input file" when the two prompts chose one file, which
// deleting the output would lose.
std::optional<ToolRun> prepareToolRun(const std::string& toolLine, ToolPrompts& prompts, const ToolContext& context);

// Whether the tool line's command runs in the Output tab (PARAMS "console"),
// where one program runs at a time. False for a line whose PARAMS cannot be
// split: running it reports why.
bool runsInOutputTab(const std::string& toolLine);

// The words of a command template with these values for its placeholders, by
// the rules above: for tests and for the error checks before any prompt.
struct ToolTemplateValues {
    std::optional<int32_t> number;
    std::string inputFile, outputFile;
};
std::vector<std::string> expandToolCommand(const std::string& exe, const ToolTemplateValues& values,
                                           const ToolContext& context);

} // namespace tsylib::gui
