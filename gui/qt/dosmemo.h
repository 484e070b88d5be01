// The Output tab's console output component: runs one program at a time and
// shows what it writes, read-only, while it runs.
//
// The program is started from an argument vector, never through a shell, in
// the working folder set before, with the front end's environment, its input
// from /dev/null, in a process group of its own. Its standard output and
// error are shown in the order they arrive (UTF-8, CRs dropped); the oldest
// lines go once maxLines are held, so a chatty program cannot fill the memory.
// OnCompletion is raised once after every run, on the GUI thread, after the
// last output is shown; never from within executeCommand.
#pragma once

#include <QPlainTextEdit>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>

#include <chrono>

namespace tsylib::gui {

class TDOSMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int maxLines = 100000;

    explicit TDOSMemo(QWidget* parent = nullptr);
    // A program still running is stopped as ThrowSignal does, waiting for
    // its end at most the grace period before it is killed.
    ~TDOSMemo() override;

    void SetWorkingDirectory(const QString& folder) { workingDirectory_ = folder; }
    // Starts the program and returns at once; its end comes as OnCompletion.
    // A program that cannot be started ends at once: a line says why, and
    // OnCompletion reports it as a crash. False, with nothing started, while
    // another program runs.
    bool executeCommand(const QString& program, const QStringList& arguments);
    bool isRunning() const { return running_; }
    // Stops the running program: SIGINT to its process group, so it can stop
    // cleanly, and SIGKILL once gracePeriod has passed. Its end is reported
    // by OnCompletion as any other.
    void ThrowSignal();
    void setGracePeriod(std::chrono::milliseconds period) { grace_.setInterval(period); }
    // Stops the running program as ThrowSignal does, but waits here for its
    // end (killing it once the grace period has passed) and reports nothing:
    // for an ending front end.
    void stopAndWait();

    // Appends the text as a line of its own below the output.
    void appendLine(const QString& text);
    // The family when the desktop has it, else its fixed-width font; a size
    // above 0 in points.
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

    QProcess* process_ = nullptr;
    QStringDecoder decoder_{QStringDecoder::Utf8};
    QString workingDirectory_;
    QTimer grace_;
    bool running_ = false;
};

} // namespace tsylib::gui
