#include "gui/qt/quitonsignal.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <utility>

namespace tsylib::gui {

namespace {

int wakeUp[2] = {-1, -1};
std::function<void()> stopAction;
bool requested = false;

void onSignal(int) {
    const int savedErrno = errno; // the interrupted code may be about to read it
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeUp[1], &byte, 1);
    errno = savedErrno;
}

void stopOnce() {
    char bytes[16];
    while (::read(wakeUp[0], bytes, sizeof bytes) > 0) {
    }
    if (requested)
        return;
    requested = true;
    // Taken out first: the action cannot run twice, even from a loop it starts.
    const std::function<void()> stop = std::exchange(stopAction, {});
    if (stop)
        stop();
    // exit() ends the loops of open dialogs too; quit() would ask the windows
    // to close, and a window may ask the user first.
    QCoreApplication::exit(0);
}

} // namespace

bool quitOnTerminationSignals(QCoreApplication& application, std::function<void()> stop) {
    static bool piped = false;
    stopAction = std::move(stop);
    requested = false;
    if (!piped) {
        if (::pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
        piped = true;
        auto* notifier = new QSocketNotifier(wakeUp[0], QSocketNotifier::Read, &application);
        QObject::connect(notifier, &QSocketNotifier::activated, &application, stopOnce);
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool ok = true;
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        ok = ::sigaction(signal, &action, nullptr) == 0 && ok;
    return ok;
}

bool terminationRequested() { return requested; }

} // namespace tsylib::gui
