// A termination signal ends the event loop, so the program ends as it does
// when its window closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <signal.h>

#include "gui/qt/quitonsignal.h"

using namespace tsylib::gui;

namespace {

TEST(QuitOnSignalTest, TerminationEndsTheEventLoop) {
    ASSERT_TRUE(quitOnTerminationSignals(*QCoreApplication::instance()));
    bool timedOut = false;
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    QTimer limit; // stops with the test, so it never fires into a later one
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&timedOut] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    limit.start(10000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(timedOut);
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        ::signal(signal, SIG_DFL);
}

} // namespace
