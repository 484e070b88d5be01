#include "gui/qt/dosmemo.h"

#include <algorithm>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QFontDatabase>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace tsylib::gui {

namespace {

// Runs in the child between fork and exec: only async-signal-safe calls.
void prepareChild(pid_t parent) {
    ::setpgid(0, 0);
    // An interrupt ignored by whoever started the front end must still reach the program.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    ::sigaction(SIGINT, &standard, nullptr);
    ::sigaction(SIGPIPE, &standard, nullptr);
    // Stopped as by a cancel when the front end dies, even by SIGKILL. A
    // front end that died before this line is no longer the parent.
    ::prctl(PR_SET_PDEATHSIG, SIGINT);
    if (::getppid() != parent)
        ::_exit(130);
}

} // namespace

TDOSMemo::TDOSMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setMaximumBlockCount(maxLines);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setUndoRedoEnabled(false);
    stopTimer_.setSingleShot(true);
    connect(&stopTimer_, &QTimer::timeout, this, &TDOSMemo::nextStopStep);
    // The user's own scrolling (bar, wheel, keys) says whether the view
    // follows: away from the end it stays, back at the end it follows again.
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QAbstractSlider::actionTriggered, this,
            [this, bar] { following_ = bar->sliderPosition() >= bar->maximum(); });
    // The range grows as the view lays out what came, in lines, not blocks:
    // a long wrapped line of progress marks grows it after the insert.
    connect(bar, &QAbstractSlider::rangeChanged, this, [this, bar](int, int maximum) {
        if (following_)
            bar->setValue(maximum);
    });
}

TDOSMemo::~TDOSMemo() { stopAndWait(); }

void TDOSMemo::stopAndWait() {
    if (!process_)
        return;
    process_->disconnect(this);
    stopTimer_.stop();
    if (running_ && process_->state() != QProcess::NotRunning) {
        if (stopStep_ == StopStep::none)
            nextStopStep();
        while (stopStep_ != StopStep::killed) {
            const auto left = nextStepDue() - std::chrono::milliseconds(stopClock_.elapsed());
            if (process_->waitForFinished(static_cast<int>(std::max<int64_t>(left.count(), 0))))
                break;
            nextStopStep();
        }
        if (stopStep_ == StopStep::killed)
            process_->waitForFinished(5000);
        stopTimer_.stop();
        readOutput(); // its last words, as it stopped
    }
    running_ = false;
    stopStep_ = StopStep::none;
}

bool TDOSMemo::executeCommand(const QString& program, const QStringList& arguments) {
    if (running_)
        return false;
    if (process_) {
        // This may run from the last run's completion, inside a signal of its process.
        process_->disconnect(this);
        process_->deleteLater();
    }
    process_ = new QProcess(this);
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->setStandardInputFile(QProcess::nullDevice());
    process_->setWorkingDirectory(workingDirectory_);
    process_->setChildProcessModifier([parent = ::getpid()] { prepareChild(parent); });
    decoder_.reset();
    connect(process_, &QProcess::readyReadStandardOutput, this, &TDOSMemo::readOutput);
    connect(process_, &QProcess::finished, this, &TDOSMemo::finish);
    connect(process_, &QProcess::errorOccurred, this, [this, program](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        appendLine(tr("Could not start %1: %2").arg(program, process_->errorString()));
        // Reported once executeCommand has returned, as every end is.
        QMetaObject::invokeMethod(
            this, [this] { finish(-1, QProcess::CrashExit); }, Qt::QueuedConnection);
    });
    running_ = true;
    stopStep_ = StopStep::none;
    following_ = true; // a new run is shown as it comes
    process_->start(program, arguments, QIODevice::ReadOnly);
    // The group exists before any signal is sent to it, whichever side runs first.
    if (const qint64 pid = process_->processId(); pid > 0)
        ::setpgid(static_cast<pid_t>(pid), static_cast<pid_t>(pid));
    return true;
}

void TDOSMemo::ThrowSignal() {
    if (!running_ || !process_ || process_->state() == QProcess::NotRunning)
        return;
    if (stopStep_ == StopStep::none || stopStep_ == StopStep::interrupted)
        nextStopStep();
}

std::chrono::milliseconds TDOSMemo::nextStepDue() const {
    return stopStep_ == StopStep::interrupted ? gracePeriod_ - std::min(finalPeriod, gracePeriod_ / 2) : gracePeriod_;
}

void TDOSMemo::nextStopStep() {
    switch (stopStep_) {
    case StopStep::none:
        stopClock_.start();
        signalGroup(SIGINT);
        stopStep_ = StopStep::interrupted;
        break;
    case StopStep::interrupted:
        signalGroup(SIGINT);
        stopStep_ = StopStep::interruptedTwice;
        break;
    case StopStep::interruptedTwice:
    case StopStep::killed:
        signalGroup(SIGKILL);
        stopStep_ = StopStep::killed;
        return;
    }
    const auto left = nextStepDue() - std::chrono::milliseconds(stopClock_.elapsed());
    stopTimer_.start(std::max(left, std::chrono::milliseconds(0)));
}

void TDOSMemo::signalGroup(int signal) {
    if (!process_ || process_->state() == QProcess::NotRunning)
        return; // reaped: the number may already name another process
    const auto pid = static_cast<pid_t>(process_->processId());
    if (pid <= 0)
        return;
    if (::kill(-pid, signal) != 0)
        ::kill(pid, signal);
}

void TDOSMemo::readOutput() {
    if (!process_)
        return;
    // A program that has ended says nothing more: a sequence its output
    // ends in the middle of is taken byte by byte.
    const QByteArray bytes = process_->readAllStandardOutput();
    const std::string text = decoder_.toUtf8(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                                             process_->state() == QProcess::NotRunning);
    insertOutput(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void TDOSMemo::insertOutput(const QString& text) {
    QString shown = text;
    shown.remove(QLatin1Char('\r'));
    if (shown.isEmpty())
        return;
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(shown);
    if (following_)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TDOSMemo::appendLine(const QString& text) {
    const bool atLineStart = document()->lastBlock().text().isEmpty();
    insertOutput((atLineStart ? QString() : QStringLiteral("\n")) + text + QLatin1Char('\n'));
}

void TDOSMemo::finish(int exitCode, QProcess::ExitStatus exitStatus) {
    if (!running_)
        return;
    readOutput();
    stopTimer_.stop();
    stopStep_ = StopStep::none;
    running_ = false;
    emit OnCompletion(exitCode, exitStatus);
}

bool fontFamilyOffered(const QString& family) {
    // The database does not count its aliases as families it has.
    return QFontDatabase::hasFamily(family) || QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

void TDOSMemo::setConsoleFont(const QString& family, int pointSize) {
    QFont font = fontFamilyOffered(family) ? QFont(family) : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (pointSize > 0)
        font.setPointSize(pointSize);
    setFont(font);
}

} // namespace tsylib::gui
