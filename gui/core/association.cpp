/*
 * Compares the registered handler of command files with the running program to choose one start-up
 * question, then gives that question's text and whether its box is raised.
 */
#include "gui/core/association.h"

#include "foundation/ostools.h"
#include "gui/core/messages.h"

namespace tsylib::gui {

namespace {

constexpr const char* frontEndProgramName = "wtessaly";

} // namespace

AssociationQuestion associationQuestion(const CommandFileAssociation& association, const std::string& program) {
    if (!association.exists())
        return AssociationQuestion::associate;
    const std::string registered = association.registeredProgram();
    if (registered == program)
        return AssociationQuestion::none;
    // Only the last path part is compared, so a copy in another folder counts as another version:
    // "/old/wtessaly" against "/opt/t/wtessaly". Comparing with the program's own name covers a
    // renamed front end. An empty registered program falls through to otherProgram.
    const std::string name = fileNamePart(registered);
    if (!registered.empty() && (name == frontEndProgramName || name == fileNamePart(program)))
        return AssociationQuestion::otherVersion;
    return AssociationQuestion::otherProgram;
}

const char* associationQuestionText(AssociationQuestion question) {
    switch (question) {
    case AssociationQuestion::associate:
        return messages::associateCommandFiles;
    case AssociationQuestion::otherVersion:
        return messages::otherVersionAssociated;
    case AssociationQuestion::otherProgram:
        return messages::otherProgramAssociated;
    case AssociationQuestion::none:
        break;
    }
    return "";
}

bool associationQuestionInForeground(AssociationQuestion question) {
    return question == AssociationQuestion::otherProgram;
}

} // namespace tsylib::gui
