// Dialogs of the front end placed over the main window and on its screen,
// and wide enough for their titles.
#pragma once

class QLayout;
class QString;
class QWidget;

namespace tsylib::gui {

// Moves the dialog so it is centred over the owner and whole on the screen
// (centredStart); nothing without an owner.
void centreOver(QWidget* dialog, const QWidget* owner);

// The least width of a window whose title bar shows the whole title: title
// bars draw it in a bold font of their own beside the window's icon and its
// buttons, each more than a line high and wide with their padding.
int titleBarWidth(const QString& title);
// Makes the layout (a box or grid layout) at least that wide, so a dialog
// sized to its contents shows its whole title.
void fitTitle(QLayout* layout, const QString& title);

} // namespace tsylib::gui
