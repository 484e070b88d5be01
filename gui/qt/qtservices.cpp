/*
 * Carries out the front end's requests for messages, file choices and openings with Qt, converting
 * between byte strings and QString at the border. Message boxes and choosers block in their own
 * event loop until the user answers, and a cancelled chooser comes back as an empty optional.
 * Plain openings go to QDesktopServices, while watched ones share runOpener, which returns at once
 * and reports the outcome later through a callback.
 */
#include "gui/qt/qtservices.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include "gui/qt/dialogplacement.h"
#include "gui/qt/qtext.h"

namespace tsylib::gui {

namespace {

// Information shares the final return, which also covers a value outside the enum. Without a
// default case, compilers can warn about a kind that is not handled.
QMessageBox::Icon iconOf(MessageKind kind) {
    switch (kind) {
    case MessageKind::warning:
        return QMessageBox::Warning;
    case MessageKind::error:
        return QMessageBox::Critical;
    case MessageKind::question:
        return QMessageBox::Question;
    case MessageKind::information:
        break;
    }
    return QMessageBox::Information;
}

} // namespace

// The box has a Qt parent as well as the unique_ptr; deleting it through the pointer takes it off
// the parent's list, so it must go before its owner does.
std::unique_ptr<QMessageBox> makeMessageBox(MessageKind kind, const std::string& text, QWidget* owner) {
    const auto buttons = asksYesOrNo(kind) ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok;
    auto box = std::make_unique<QMessageBox>(iconOf(kind), QString::fromLatin1(messageCaption(kind)), qtext(text),
                                             buttons, owner);
    // The box takes the least width its layout allows, its text's alone.
    fitTitle(box->layout(), box->windowTitle());
    return box;
}

// For a question only Yes gives true, so closing the box counts as no. Other kinds return true
// however they are closed.
bool QtPrompts::showMessageBox(MessageKind kind, const std::string& text, bool foreground) {
    const std::unique_ptr<QMessageBox> box = makeMessageBox(kind, text, owner_);
    if (foreground) {
        // The box is not visible until exec() runs, so raising it waits for the first turn of that
        // event loop. The reference to the local box stays valid because exec() keeps this
        // function from returning.
        QTimer::singleShot(0, box.get(), [&box] {
            box->raise();
            box->activateWindow();
        });
    }
    const int answer = box->exec();
    return asksYesOrNo(kind) ? answer == QMessageBox::Yes : true;
}

std::optional<std::string> QtFileDialogs::chooseFile(const FileDialogOptions& options) {
    QFileDialog dialog(owner_, qtext(options.title), qtext(options.initialFolder));
    dialog.setAcceptMode(options.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving, or opening with mustExist off, accepts a name that does not exist yet; only opening
    // with mustExist on insists on an existing file.
    dialog.setFileMode(options.save || !options.mustExist ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Qt's option is the negative one, hence the inversion.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.confirmOverwrite);
    // Added to a name typed without a suffix: "watch" with the extension "tkf" comes back as
    // "watch.tkf".
    dialog.setDefaultSuffix(qtext(options.defaultExtension));
    QStringList filters;
    for (const std::string& filter : dialogNameFilters(options.filter))
        filters << qtext(filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (!options.fileName.empty())
        dialog.selectFile(qtext(options.fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return bytes(dialog.selectedFiles().constFirst());
}

std::optional<std::string> QtFileDialogs::chooseFolder(const std::string& title, const std::string& initialFolder) {
    const QString folder = QFileDialog::getExistingDirectory(owner_, qtext(title), qtext(initialFolder));
    // Qt reports a cancelled choice as an empty string, which becomes an empty optional here.
    if (folder.isEmpty())
        return std::nullopt;
    return bytes(folder);
}

void QtDesktopLauncher::openFile(const std::string& path) {
    // fromLocalFile keeps characters such as # and % as part of the file name, where parsing the
    // path as an address would give them a meaning.
    QDesktopServices::openUrl(QUrl::fromLocalFile(qtext(path)));
}

namespace {

// Runs xdg-open on a path or an address and reports its end.
void runOpener(const QString& target, std::function<void(const std::string&)> ended) {
    // No parent: an opener still running (it may wait for the viewer it
    // started) outlives the front end instead of being killed with it.
    auto* opener = new QProcess;
    opener->setProgram(QStringLiteral("xdg-open"));
    // The target is a single argument and passes through no shell, so spaces in it need no
    // quoting.
    opener->setArguments({target});
    // With all three streams on the null device, the opener and what it starts neither read from
    // nor write to the front end's terminal.
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    // Success is reported as an empty text. The process object is still emitting this signal, so
    // it is released with deleteLater rather than deleted on the spot.
    QObject::connect(opener, &QProcess::finished, opener, [opener, ended](int exitCode, QProcess::ExitStatus status) {
        opener->deleteLater();
        if (status != QProcess::NormalExit)
            ended("xdg-open ended abnormally");
        else if (exitCode != 0)
            ended("xdg-open ended with exit status " + std::to_string(exitCode));
        else
            ended(std::string());
    });
    // Only a failed start is reported here, as no finished signal follows it. A crash raises both
    // signals, and reporting it here too would call ended twice.
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, ended](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        opener->deleteLater();
        ended("xdg-open could not be started: " + bytes(opener->errorString()));
    });
    // Started after both connections are in place, so neither outcome can be missed.
    opener->start(QIODevice::NotOpen);
}

} // namespace

void QtDesktopLauncher::openFileWatched(const std::string& path, std::function<void(const std::string&)> ended) {
    runOpener(qtext(path), std::move(ended));
}

void QtDesktopLauncher::openAddress(const std::string& address) { QDesktopServices::openUrl(QUrl(qtext(address))); }

void QtDesktopLauncher::openAddressWatched(const std::string& address, std::function<void(const std::string&)> ended) {
    runOpener(qtext(address), std::move(ended));
}

// The program is detached and keeps running when the front end ends. Its arguments are passed as a
// list, each one whole, and folder becomes its working directory.
void QtDesktopLauncher::startProgram(const std::string& program, const std::vector<std::string>& arguments,
                                     const std::string& folder) {
    QStringList words;
    for (const std::string& argument : arguments)
        words << qtext(argument);
    QProcess::startDetached(qtext(program), words, qtext(folder));
}

} // namespace tsylib::gui
