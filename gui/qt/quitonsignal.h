// Ending the front end cleanly when the session or the user asks it to
// (SIGTERM, SIGHUP, SIGINT): the event loop ends and the main window is
// destroyed as at a normal exit, so the running program is stopped and the
// private temporary folder removed. The handler itself only writes one byte
// to a pipe; the GUI thread reads it and quits.
#pragma once

class QCoreApplication;

namespace tsylib::gui {

// Installs the handlers for the application's lifetime; false when the pipe
// or a handler could not be set up (the signals then end the program as usual).
bool quitOnTerminationSignals(QCoreApplication& application);

} // namespace tsylib::gui
