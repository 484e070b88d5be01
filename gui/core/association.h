// The command-file association: the desktop shows command files (".tkf") as
// such, opens them in the text viewer through the front end ("-e") and runs
// them with it. Start-up checks it and asks before (re)creating it; "-U"
// removes it. The store behind it is the platform's (gui/platform).
#pragma once

#include <cstdint>
#include <string>

namespace tsylib::gui {

class CommandFileAssociation {
public:
    virtual ~CommandFileAssociation() = default;

    // Some program is the desktop's handler of command files.
    virtual bool exists() const = 0;
    // That handler is the front end's own entry.
    virtual bool isOwn() const = 0;
    // The program that the front end's entry runs command files with; empty
    // when there is no entry or it names none.
    virtual std::string registeredProgram() const = 0;
    // Makes the front end at `program` (a full path) the handler of command
    // files and tells the desktop. Throws the library's exception when a file
    // cannot be written.
    virtual void write(const std::string& program) = 0;
    // Removes the association when it is the front end's own and tells the
    // desktop; touches nothing of another program's.
    virtual void remove() = 0;
};

// The question start-up asks about the association, if any.
enum class AssociationQuestion : uint8_t {
    none,         // the association is this program's
    associate,    // there is none
    otherVersion, // it runs another copy of the front end
    otherProgram, // it runs another program
};

// Which question start-up asks for the front end at `program` (a full path).
// The entry's program is compared byte for byte: on Linux the letter case of
// a path names another file.
AssociationQuestion associationQuestion(const CommandFileAssociation& association, const std::string& program);
// The question's text; empty for none.
const char* associationQuestionText(AssociationQuestion question);
// Whether the question's box is raised above other windows.
bool associationQuestionInForeground(AssociationQuestion question);

} // namespace tsylib::gui
