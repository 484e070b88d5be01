/*
 * Gives each kind of message its caption and sends messages to the Prompts object. The show
 * functions and askQuestion differ only in the kind they pass on and in whether the answer is
 * returned.
 */
#include "gui/core/messages.h"

namespace tsylib::gui {

const char* messageCaption(MessageKind kind) {
    switch (kind) {
    case MessageKind::warning:
        return "Tessaly Tools Warning";
    case MessageKind::error:
        return "Tessaly Tools Error";
    case MessageKind::question:
        return "Tessaly Tools Question";
    // Leaves the switch for the return below it, which also covers a value outside the listed
    // kinds.
    case MessageKind::information:
        break;
    }
    return "Tessaly Tools Information";
}

bool asksYesOrNo(MessageKind kind) { return kind == MessageKind::question; }

void showWarning(Prompts& prompts, const std::string& message, bool foreground) {
    prompts.showMessageBox(MessageKind::warning, message, foreground);
}

void showError(Prompts& prompts, const std::string& message, bool foreground) {
    prompts.showMessageBox(MessageKind::error, message, foreground);
}

void showInformation(Prompts& prompts, const std::string& message, bool foreground) {
    prompts.showMessageBox(MessageKind::information, message, foreground);
}

bool askQuestion(Prompts& prompts, const std::string& question, bool foreground) {
    // Only here does the box's result matter; the show functions discard it.
    return prompts.showMessageBox(MessageKind::question, question, foreground);
}

} // namespace tsylib::gui
