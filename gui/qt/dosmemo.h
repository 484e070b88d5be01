// The Output tab's console output component: runs one program at a time and
// shows what it writes, read-only, while it runs.
//
// The program is started from an argument vector, never through a shell, in
// the working folder set before, with the front end's environment, its input
// from /dev/null, in a process group of its own, and it is sent SIGINT when
// the front end dies, however that happens: no converter runs on as an
// orphan (a watch job would loop for ever). Its standard output and
// error are shown in the order they arrive, read as every text is (each
// UTF-8 sequence as its character, every other byte as its Windows-1252
// character; CRs dropped); the oldest lines go once maxLines are held, so a
// chatty program cannot fill the memory. The view follows the output to its
// last line unless the user has scrolled away from the end during the run.
// OnCompletion is raised once after every run, on the GUI thread, after the
// last output is shown; never from within executeCommand.
#pragma once

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTimer>

#include <chrono>
#include <cstdint>

#include "foundation/utf8.h"

namespace tsylib::gui {

// Whether the desktop offers the font family, letter case aside: one of its
// families, or of the aliases it lists beside them (Monospace, Sans Serif,
// Serif), which stand for the fonts the desktop's settings choose.
bool fontFamilyOffered(const QString& family);

class TDOSMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int maxLines = 100000;

    explicit TDOSMemo(QWidget* parent = nullptr);
    // A program still running is stopped as stopAndWait does.
    ~TDOSMemo() override;

    void SetWorkingDirectory(const QString& folder) { workingDirectory_ = folder; }
    // Starts the program and returns at once; its end comes as OnCompletion.
    // A program that cannot be started ends at once: a line says why, and
    // OnCompletion reports it as a crash. False, with nothing started, while
    // another program runs.
    bool executeCommand(const QString& program, const QStringList& arguments);
    bool isRunning() const { return running_; }
    // Stops the running program: SIGINT to its process group, so it can stop
    // cleanly; a second SIGINT when it has not ended before the last
    // finalPeriod of the grace period, on which the converters remove the
    // outputs they are writing and end at once, however long their write
    // would still take; SIGKILL only once the grace period has passed. A
    // second call while the first SIGINT is under way sends the second one
    // at once. Its end is reported by OnCompletion as any other.
    void ThrowSignal();
    // The time from the first SIGINT to SIGKILL (5 s unless set).
    void setGracePeriod(std::chrono::milliseconds period) { gracePeriod_ = period; }
    // Stops the running program as ThrowSignal does, but waits here for its
    // end and reports nothing: for an ending front end. A cancel already
    // under way keeps the steps and the time it has left.
    void stopAndWait();

    // Appends the text as a line of its own below the output.
    void appendLine(const QString& text);
    // The family when the desktop offers it (fontFamilyOffered), else its
    // fixed-width font; a size above 0 in points.
    void setConsoleFont(const QString& family, int pointSize);

signals:
    // exitCode counts only for a normal exit; a program that was killed by a
    // signal or could not start ends with CrashExit.
    void OnCompletion(int exitCode, QProcess::ExitStatus exitStatus);

private:
    void readOutput();
    void insertOutput(const QString& text);
    void finish(int exitCode, QProcess::ExitStatus exitStatus);
    void signalGroup(int signal);
    // Sends the stop's next signal and sets the time of the one after it.
    void nextStopStep();
    // The time from the first SIGINT at which the stop's next signal is due.
    std::chrono::milliseconds nextStepDue() const;

    // How a stop has gone so far: the signals sent.
    enum class StopStep : uint8_t { none, interrupted, interruptedTwice, killed };
    // The last part of the grace period, after the second SIGINT: a program
    // removes its temporary outputs and ends within it.
    static constexpr std::chrono::milliseconds finalPeriod{2000};

    QProcess* process_ = nullptr;
    utf8::PieceDecoder decoder_; // the output by the rule of every text
    QString workingDirectory_;
    std::chrono::milliseconds gracePeriod_{5000};
    QTimer stopTimer_;           // the stop's next step
    QElapsedTimer stopClock_;    // since the first SIGINT
    StopStep stopStep_ = StopStep::none;
    bool running_ = false;
    // The view shows the last line as output comes: until the user scrolls
    // away from the end, and again from the next run on.
    bool following_ = true;
};

} // namespace tsylib::gui
