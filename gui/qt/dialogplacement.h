// Dialogs of the front end placed over the main window and on its screen.
#pragma once

class QWidget;

namespace tsylib::gui {

// Moves the dialog so it is centred over the owner and whole on the screen
// (centredStart); nothing without an owner.
void centreOver(QWidget* dialog, const QWidget* owner);

} // namespace tsylib::gui
