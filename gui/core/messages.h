// The front end's message boxes: four kinds, each with its caption, icon and
// buttons, shown modally through the Prompts interface so that the logic never
// blocks on a dialog itself (tests record what would be shown), and the fixed
// texts of the boxes.
#pragma once

#include <cstdint>
#include <string>

namespace tsylib::gui {

enum class MessageKind : uint8_t {
    warning,     // "Tessaly Tools Warning", warning icon, OK
    error,       // "Tessaly Tools Error", error icon, OK
    question,    // "Tessaly Tools Question", question icon, Yes and No
    information, // "Tessaly Tools Information", information icon, OK
};

// The caption of a box of that kind.
const char* messageCaption(MessageKind kind);
// Whether a box of that kind asks Yes or No (else it has OK alone).
bool asksYesOrNo(MessageKind kind);

// Shows modal message boxes; the GUI implements it with its dialogs.
class Prompts {
public:
    virtual ~Prompts() = default;
    // Shows the text in a modal box of the kind, raised above other windows
    // when `foreground` is set; returns true when the user answered Yes (a
    // question) and false for No; a box with OK alone returns true.
    virtual bool showMessageBox(MessageKind kind, const std::string& text, bool foreground) = 0;
};

void showWarning(Prompts& prompts, const std::string& message, bool foreground);
void showError(Prompts& prompts, const std::string& message, bool foreground);
void showInformation(Prompts& prompts, const std::string& message, bool foreground);
// True when the user answered Yes.
bool askQuestion(Prompts& prompts, const std::string& question, bool foreground);

// Texts of the front end's boxes.
namespace messages {
inline constexpr const char* programAlreadyRunning =
    "A program is already running. Please cancel it or wait until it is finished before starting another program.";
inline constexpr const char* noCommandSpecified = "No command specified";
inline constexpr const char* programFinished = "Program finished";
inline constexpr const char* noTipsAvailable = "No tips are available";
inline constexpr const char* terminateAndExit =
    "A program is currently running. Do you want to terminate the program and exit?";
inline constexpr const char* deleteAllFromList = "Are you sure you want to delete all files from the conversion list?";
inline constexpr const char* deleteModeWarning =
    "Selecting this option will delete your original file after it has been converted.";
inline constexpr const char* associateCommandFiles =
    "Do you want to associate files ending in \".tkf\" to \"Tessaly Tools\" ?\n"
    "(You can disable this check in the Edit | Preferences menu option in the Viewer tab.)";
inline constexpr const char* otherVersionAssociated =
    "Another version of Tessaly Tools is assigned to the TKF extension. Do you wish to use this version instead?";
inline constexpr const char* otherProgramAssociated =
    "Another program is assigned to the TKF extension. Do you wish to have Tessaly Tools assigned instead?";
} // namespace messages

} // namespace tsylib::gui
