// The Output tab's console component: a program started from an argument
// vector shows its output as it comes and its end once; a cancelled one stops
// with its whole process group, and one whose write outlasts the first
// interrupt removes its temporary output on the second.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTest>

#include <signal.h>

#include <chrono>
#include <functional>
#include <string>

#include "gui/qt/dosmemo.h"
#include "support/testsupport.h"

using namespace tsylib::gui;
using namespace tsytest;
using namespace std::chrono_literals;

namespace {

// Alive and not a zombie waiting for a parent that may never reap it.
bool alive(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

class DosMemoTest : public ::testing::Test {
protected:
    TempDir dir;
    TDOSMemo memo;
    QSignalSpy completions{&memo, &TDOSMemo::OnCompletion};

    // Waits for the end of the run and gives its exit code and status.
    std::pair<int, QProcess::ExitStatus> end() {
        if (completions.isEmpty() && !completions.wait(20000))
            return {-2, QProcess::CrashExit};
        const QList<QVariant> args = completions.takeFirst();
        return {args.at(0).toInt(), args.at(1).value<QProcess::ExitStatus>()};
    }
};

TEST_F(DosMemoTest, ShowsOutputAndErrorsAsTheyComeAndReportsTheExitCode) {
    memo.SetWorkingDirectory(QString::fromStdString(dir.path()));
    ASSERT_TRUE(memo.executeCommand(QStringLiteral("/bin/sh"),
                                    {QStringLiteral("-c"), QStringLiteral("printf 'one\\n'; printf 'two\\r\\n' >&2; "
                                                                          "printf 'in %s\\n' \"$(pwd)\"; exit 3")}));
    EXPECT_TRUE(memo.isRunning());
    EXPECT_EQ(end(), std::make_pair(3, QProcess::NormalExit));
    EXPECT_FALSE(memo.isRunning());
    EXPECT_EQ(memo.toPlainText(), QString::fromStdString("one\ntwo\nin " + dir.path() + "\n"));
    memo.appendLine(QString());
    memo.appendLine(QStringLiteral("Program finished"));
    EXPECT_TRUE(memo.toPlainText().endsWith(QStringLiteral("\n\nProgram finished\n")));
    EXPECT_TRUE(completions.isEmpty());
}

// A name in Windows-1252 beside UTF-8 text shows its characters, as every
// text is read: each UTF-8 sequence as its character, other bytes as their
// Windows-1252 ones.
TEST_F(DosMemoTest, ShowsUtf8AndWindows1252AsTheirCharacters) {
    ASSERT_TRUE(
        memo.executeCommand(QStringLiteral("/bin/printf"), {QStringLiteral("lat\\351.txt caf\\303\\251 \\200\\n")}));
    EXPECT_EQ(end().first, 0);
    EXPECT_EQ(memo.toPlainText(), QString::fromUtf8("lat\xC3\xA9.txt caf\xC3\xA9 \xE2\x82\xAC\n"));
}

TEST_F(DosMemoTest, ArgumentsReachTheProgramAsTheyAreWithoutAShell) {
    const QString odd = QStringLiteral("a b \"c\" $HOME ; `id` 'd'");
    ASSERT_TRUE(memo.executeCommand(QStringLiteral("/bin/echo"), {odd}));
    EXPECT_EQ(end().first, 0);
    EXPECT_EQ(memo.toPlainText(), odd + QLatin1Char('\n'));
    // A line appended after output without a line end starts a line of its own.
    ASSERT_TRUE(memo.executeCommand(QStringLiteral("/bin/printf"), {QStringLiteral("no end")}));
    end();
    memo.appendLine(QStringLiteral("Program finished"));
    EXPECT_TRUE(memo.toPlainText().endsWith(QStringLiteral("no end\nProgram finished\n")));
}

TEST_F(DosMemoTest, AProgramThatCannotStartEndsAfterTheCallReturns) {
    ASSERT_TRUE(memo.executeCommand(QString::fromStdString(dir / "missing"), {}));
    EXPECT_TRUE(completions.isEmpty()); // never from within executeCommand
    EXPECT_EQ(end().second, QProcess::CrashExit);
    EXPECT_TRUE(memo.toPlainText().startsWith(QString::fromStdString("Could not start " + (dir / "missing"))));
    EXPECT_FALSE(memo.isRunning());
}

TEST_F(DosMemoTest, OneProgramAtATime) {
    ASSERT_TRUE(memo.executeCommand(QStringLiteral("/bin/sleep"), {QStringLiteral("30")}));
    EXPECT_FALSE(memo.executeCommand(QStringLiteral("/bin/echo"), {QStringLiteral("second")}));
    memo.ThrowSignal();
    EXPECT_EQ(end().second, QProcess::CrashExit);
    EXPECT_TRUE(completions.isEmpty());
    EXPECT_FALSE(memo.toPlainText().contains(QStringLiteral("second")));
}

// A program that ignores the interrupt is killed after the grace period, and
// so is every program it started.
TEST_F(DosMemoTest, CancelStopsTheWholeProcessGroup) {
    memo.setGracePeriod(200ms);
    const std::string pidFile = dir / "child.pid";
    ASSERT_TRUE(memo.executeCommand(
        QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromStdString("trap '' INT; sleep 30 & echo $! > '" +
                                                                                 pidFile + "'; echo started; wait")}));
    for (int i = 0; i < 200 && !memo.toPlainText().contains(QStringLiteral("started")); ++i)
        QTest::qWait(25);
    const auto begun = std::chrono::steady_clock::now();
    memo.ThrowSignal();
    EXPECT_EQ(end().second, QProcess::CrashExit);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 10s);
    const pid_t child = std::stoi(readFile(pidFile));
    for (int i = 0; i < 200 && alive(child); ++i)
        QTest::qWait(25);
    EXPECT_FALSE(alive(child)) << "the program's own child still runs";
}

// A program in the middle of a long write notes the first interrupt and goes
// on; the second, well before the grace period ends, makes it remove its
// temporary output and end. It is never killed with the output left behind:
// a kill would leave the temporary output, and it ends with its own status.
// (A single cancel: RunTest, through the window's Cancel.) The time it takes
// is no measure of that on a busy machine: the bound below only says that it
// ends, and that a second cancel sends its interrupt itself, long before the
// grace period would.
TEST_F(DosMemoTest, AWriteLongerThanTheGracePeriodLeavesNoTemporaryOutput) {
    struct Case {
        const char* name;
        std::chrono::milliseconds gracePeriod;
        std::function<void(TDOSMemo&)> stop;
    };
    const Case cases[] = {
        {"cancel twice: the second interrupt at once", 120s,
         [](TDOSMemo& m) {
             m.ThrowSignal();
             // Once the first has arrived: two signals sent together may merge into one.
             EXPECT_TRUE(QTest::qWaitFor(
                 [&m] { return m.toPlainText().contains(QStringLiteral("Control-C detected")); }, 20000));
             m.ThrowSignal();
         }},
        {"an ending front end", 5s, [](TDOSMemo& m) { m.stopAndWait(); }},
    };
    const std::string pdf = dir / "out.pdf";
    ScopedEnvVar output("SLOW_OUTPUT", pdf.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memo.clear();
        memo.setGracePeriod(c.gracePeriod);
        ASSERT_TRUE(memo.executeCommand(QStringLiteral(TSY_SLOW_WRITER), {}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return memo.toPlainText().contains(QStringLiteral("writing")); }, 20000));
        ASSERT_TRUE(exists(pdf + ".tmp"));
        const auto begun = std::chrono::steady_clock::now();
        c.stop(memo);
        if (memo.isRunning()) {
            EXPECT_EQ(end(), std::make_pair(130, QProcess::NormalExit)) << "not killed";
        }
        EXPECT_LT(std::chrono::steady_clock::now() - begun, 60s);
        EXPECT_FALSE(memo.isRunning());
        EXPECT_TRUE(memo.toPlainText().contains(QStringLiteral("Control-C detected"))) << memo.toPlainText().toStdString();
        EXPECT_TRUE(listDir(dir.path()).empty());
    }
}

// The view follows the output to its last line, also through one line that
// wraps over many screens (a long input's progress marks), unless the user
// scrolls away from the end during the run: then it stays where the user put
// it, until the user goes back to the end or starts the next run.
TEST_F(DosMemoTest, TheViewFollowsTheOutputUnlessTheUserScrolledUp) {
    memo.resize(480, 240);
    memo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo));
    memo.SetWorkingDirectory(QString::fromStdString(dir.path()));
    // Many short lines, one line of dots some 40 screens long, written in
    // pieces as progress is, then a summary; with a pause until the file
    // "go" is there, when asked.
    const auto job = [](bool pause) {
        const std::string dots = "i=0; while [ $i -lt 300 ]; do printf '%s' '" + std::string(100, '.') +
                                 "'; i=$((i+1)); done; echo; ";
        return QString::fromStdString("i=0; while [ $i -lt 300 ]; do echo \"file $i\"; i=$((i+1)); done; " + dots +
                                      (pause ? "echo halfway; while [ ! -e go ]; do sleep 0.02; done; " + dots : "") +
                                      "echo 'processed 300 files'");
    };
    const auto start = [&](bool pause) {
        ASSERT_TRUE(memo.executeCommand(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), job(pause)}));
    };
    const auto finish = [&] {
        EXPECT_EQ(end().first, 0);
        memo.appendLine(QString());
        memo.appendLine(QStringLiteral("Program finished"));
        QTest::qWait(0); // whatever the view leaves for later
    };
    const auto lastLineShown = [&](const QString& line) {
        QTextCursor last(memo.document()->lastBlock().previous());
        EXPECT_EQ(last.block().text(), line);
        last.movePosition(QTextCursor::EndOfBlock);
        return memo.viewport()->rect().contains(memo.cursorRect(last));
    };
    QScrollBar* bar = memo.verticalScrollBar();

    start(false);
    finish();
    EXPECT_TRUE(lastLineShown(QStringLiteral("Program finished")));

    start(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return memo.toPlainText().endsWith(QStringLiteral("halfway\n")); }, 20000));
    EXPECT_TRUE(lastLineShown(QStringLiteral("halfway")));
    QTest::keyClick(memo.viewport(), Qt::Key_PageUp);
    QTest::keyClick(memo.viewport(), Qt::Key_PageUp);
    const int scrolledTo = bar->value();
    ASSERT_LT(scrolledTo, bar->maximum());
    writeFile(dir / "go", "");
    finish();
    EXPECT_EQ(bar->value(), scrolledTo);
    EXPECT_FALSE(lastLineShown(QStringLiteral("Program finished")));

    QTest::keyClick(memo.viewport(), Qt::Key_End);
    memo.appendLine(QStringLiteral("Program finished"));
    EXPECT_TRUE(lastLineShown(QStringLiteral("Program finished")));

    QTest::keyClick(memo.viewport(), Qt::Key_PageUp);
    start(false);
    finish();
    EXPECT_TRUE(lastLineShown(QStringLiteral("Program finished")));
}

} // namespace
