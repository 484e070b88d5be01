// Ending the front end when the session or the user asks it to (SIGTERM,
// SIGHUP, SIGINT), whatever dialog is open: the handler itself only writes
// one byte to a pipe; the GUI thread reads it, even inside a dialog's own
// event loop, runs the stop action once (the main window stops its program,
// removes its temporary folder and saves what it can) and then ends every
// event loop, the dialogs' included, without asking any window to close.
#pragma once

#include <functional>

class QCoreApplication;

namespace tsylib::gui {

// Installs the handlers for the application's lifetime and makes `stop` the
// action of the next signal (none: only the event loops end); a later call
// replaces the action. False when the pipe or a handler could not be set up
// (the signals then end the program as usual).
bool quitOnTerminationSignals(QCoreApplication& application, std::function<void()> stop = {});

// Whether a signal has ended the event loops: the program then starts no
// event loop of its own and ends.
bool terminationRequested();

} // namespace tsylib::gui
