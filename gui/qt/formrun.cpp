// The main window's running of converter programs in the Output tab, the Run,
// Save to TKF, Run Command File and Cancel actions, and the command-file
// association.
//
// One program runs at a time. A run's temporary command file goes when the
// run ends, and on every path by which it never starts. Run deletes the old
// output PDF only once the job has been written and its converter found, just
// before the program starts, so a refused job keeps it; after the run the PDF
// is opened only when the exit status says the program wrote it.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>

#include <functional>
#include <iostream>

#include "foundation/exception.h"
#include "foundation/ostools.h"
#include "gui/core/association.h"
#include "gui/core/commandline.h"
#include "gui/core/desktop.h"
#include "gui/core/logfile.h"
#include "gui/core/messages.h"
#include "gui/core/sound.h"
#include "gui/platform/startenvironment.h"
#include "gui/qt/dosmemo.h"
#include "gui/qt/formmain.h"
#include "gui/qt/qtext.h"
#include "gui/qt/radiogroup.h"

namespace tsylib::gui {

namespace {

constexpr int outputPage = 2;

// Removes a temporary command file unless the run took it over.
class CommandFileGuard {
public:
    explicit CommandFileGuard(std::string path) : path_(std::move(path)) {}
    ~CommandFileGuard() { deleteFile(path_); }
    CommandFileGuard(const CommandFileGuard&) = delete;
    CommandFileGuard& operator=(const CommandFileGuard&) = delete;
    void release() { path_.clear(); }

private:
    std::string path_;
};

} // namespace

void TFormMain::connectRunHandlers() {
    for (QAction* run : {ToolButtonRun, RunMenuItem})
        connect(run, &QAction::triggered, this, [this] { handled([this] { runConverter(); }); });
    for (QAction* save : {ToolButtonSave, SavetoTKF1})
        connect(save, &QAction::triggered, this, [this] { handled([this] { saveCommandFile(); }); });
    for (QAction* runFile : {ToolButtonTKFRun, RunCFMenuItem})
        connect(runFile, &QAction::triggered, this, [this] { handled([this] { RunCFMenuItemClick(); }); });
    for (QAction* cancel : {ToolButtonCancel, CancelProgramMenuItem})
        connect(cancel, &QAction::triggered, this, [this] { handled([this] { terminateCommand(); }); });
    connect(DOSMemo, &TDOSMemo::OnCompletion, this, [this](int exitCode, QProcess::ExitStatus exitStatus) {
        handled([this, exitCode, exitStatus] { finishCommand(exitCode, exitStatus); });
    });
}

void TFormMain::executeScript(std::string commandFile, std::string openAfterRun) {
    writeLog("executeScript(" + commandFile + "," + openAfterRun + ")");
    const std::string converter = commandFileConverter(commandFile);
    ProgramCommand command = converterCommand(config, programFolder, converter, commandFile);
    runCommand(std::move(command), std::move(openAfterRun), runningStatusText(converter));
}

void TFormMain::runCommand(ProgramCommand command, std::string openAfterRun, std::string statusText) {
    if (running || DOSMemo->isRunning()) {
        showWarning(*services_.prompts, messages::programAlreadyRunning, true);
        return;
    }
    if (command.empty()) {
        showWarning(*services_.prompts, messages::noCommandSpecified, true);
        return;
    }
    writeLog("runCommand(" + command.displayText() + "," + openAfterRun + "," + statusText + ")");
    if (!outputToReplace_.empty() && fileExists(outputToReplace_) && !deleteFile(outputToReplace_))
        throw Exception("Could not delete PDF file " + outputToReplace_);
    fileToOpen = std::move(openAfterRun);
    DOSMemo->SetWorkingDirectory(qtext(startFolder));
    if (!statusText.empty())
        StatusBar->setText(qtext(statusText));
    PageControlFiles->setCurrentIndex(outputPage);
    QStringList arguments;
    for (const std::string& argument : command.arguments)
        arguments << qtext(argument);
    DOSMemo->executeCommand(qtext(command.program), arguments);
    running = true;
    showRunState();
}

void TFormMain::showRunState() {
    // Whatever would start a second program is off before its dialogs ask anything.
    for (QAction* start : {RunMenuItem, RunCFMenuItem, ToolButtonRun, ToolButtonTKFRun})
        start->setEnabled(!running);
    if (FormWatchWizard)
        for (QAction* watch : {ToolButtonWatchFolder, WatchFolderWizard1})
            watch->setEnabled(!running);
    showConsoleToolsState();
    for (QAction* cancel : {CancelProgramMenuItem, ToolButtonCancel})
        cancel->setEnabled(running);
    const QIcon& icon = running ? ImageTessalyRunIcon : ImageTessalyIcon;
    setWindowIcon(icon);
    QApplication::setWindowIcon(icon);
}

void TFormMain::terminateCommand() {
    writeLog("Main Form terminateCommand()");
    PageControlFiles->setCurrentIndex(outputPage);
    // Nothing runs: no cancel is left over to spoil the next run's end.
    if (!DOSMemo->isRunning())
        return;
    DOSMemo->ThrowSignal();
    terminated = true;
}

void TFormMain::finishCommand(int exitCode, QProcess::ExitStatus exitStatus) {
    if (stopping_)
        return;
    running = false;
    showRunState();
    const RunOutcome outcome = runOutcome(terminated, exitStatus == QProcess::NormalExit, exitCode);
    terminated = false;
    // The temporary command file goes first, whatever the notices below do.
    if (!tempCommandFile.empty()) {
        deleteFile(tempCommandFile);
        tempCommandFile.clear();
    }
    DOSMemo->appendLine(QString());
    DOSMemo->appendLine(qtext(outcome.text));
    StatusBar->setText(qtext(outcome.text));
    if (closeAfterRun_) {
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    if (outcome.end == RunEnd::terminated)
        return;
    if (playSound && !soundFile.empty() && services_.sound) {
        const QPointer<TFormMain> form(this);
        services_.sound->play(soundFile, [form](const std::string& message) {
            if (form)
                showError(*form->services_.prompts, message, true);
        });
    }
    if (alertBox) {
        if (outcome.end == RunEnd::finished)
            showInformation(*services_.prompts, outcome.text, true);
        else
            showWarning(*services_.prompts, outcome.text, true);
    }
    // A failed run may have left an older PDF of that name: it is never shown as new.
    if (openFile && outcome.wroteOutput() && !fileToOpen.empty() && fileExists(fileToOpen))
        services_.desktop->openFile(fileToOpen);
}

JobFormValues TFormMain::jobFormValues() const {
    JobFormValues form;
    form.title = bytes(EditTitle->text());
    form.subject = bytes(EditSubject->text());
    form.author = bytes(EditAuthor->text());
    form.keywords = bytes(EditKeywords->text());
    form.converterIndex = ComboBoxConverter->currentIndex();
    form.converter = bytes(ComboBoxConverter->currentText());
    form.profileIndex = ComboBoxProfile->currentIndex();
    form.profile = bytes(ComboBoxProfile->currentText());
    form.convertMode = RadioGroupConvertMode->itemIndex();
    form.fileName = bytes(EditFile->text());
    form.directoryName = bytes(EditDirectory->text());
    form.force = CheckBoxForce->isChecked();
    form.recursion = CheckBoxRecursion->isChecked();
    form.webOptimize = RadioGroupWebOptimize->itemIndex();
    form.bookmark = RadioGroupBookmark->itemIndex();
    form.thumbnail = RadioGroupThumbnail->itemIndex();
    form.entries = conversionListEntries();
    return form;
}

JobFormValues TFormMain::jobToWrite() const {
    JobFormValues form = jobFormValues();
    // As the entries are: a saved job writes where a Run from the window would,
    // whatever folder it is run from later. An empty name stays the converter's.
    form.fileName = commandLinePath(form.fileName, startFolder);
    form.directoryName = commandLinePath(form.directoryName, startFolder);
    return form;
}

void TFormMain::writeCommandFile(CommandFileData& data, std::string fileName) {
    const JobFormValues form = jobToWrite();
    gui::writeCommandFile(data, form, fileName);
    updateReadyStatus();
}

void TFormMain::runConverter() {
    const JobFormValues form = jobToWrite();
    runTemporaryCommandFile([&](const std::string& scriptFile) {
        gui::writeCommandFile(commandFile, form, scriptFile);
        updateReadyStatus();
        const std::string output = jobOutputFile(config, form, startFolder);
        outputToReplace_ = mayDeleteOldOutput(output, form.entries) ? output : std::string();
        return output;
    });
}

void TFormMain::runTemporaryCommandFile(const std::function<std::string(const std::string&)>& write) {
    if (running || DOSMemo->isRunning()) {
        showWarning(*services_.prompts, messages::programAlreadyRunning, true);
        return;
    }
    const std::string scriptFile = createTempFile("TKF");
    if (scriptFile.empty())
        throw Exception("Could not create a temporary command file");
    CommandFileGuard guard(scriptFile);
    try {
        const std::string output = write(scriptFile);
        tempCommandFile = scriptFile;
        executeScript(scriptFile, output);
    } catch (...) {
        outputToReplace_.clear();
        tempCommandFile.clear();
        throw;
    }
    outputToReplace_.clear();
    if (running)
        guard.release();
    else
        tempCommandFile.clear();
}

namespace {

// Shows a command-file dialog in the folder and with the name of the file
// chosen in it last time (at first in its kept folder, else the start folder) and remembers the
// file chosen now; none when the user cancels.
std::optional<std::string> chooseCommandFile(FileDialogs& dialogs, FileDialogOptions& dialog, std::string& chosen,
                                             const std::string& startFolder) {
    // A folder kept from an earlier run counts until a file is chosen here.
    if (!chosen.empty())
        dialog.initialFolder = directoryPart(chosen);
    else if (dialog.initialFolder.empty())
        dialog.initialFolder = startFolder;
    dialog.fileName = fileNamePart(chosen);
    auto file = dialogs.chooseFile(dialog);
    if (file)
        chosen = *file;
    return file;
}

} // namespace

void TFormMain::saveCommandFile() {
    if (const auto file = chooseCommandFile(*services_.dialogs, SaveDialogTKF, savedCommandFile_, startFolder))
        writeCommandFile(commandFile, *file);
}

void TFormMain::RunCFMenuItemClick() {
    if (const auto file = chooseCommandFile(*services_.dialogs, OpenDialogTKF, openedCommandFile_, startFolder))
        executeScript(*file, std::string());
}

bool TFormMain::actOnEndingOptions() {
    if (commandLine.hasOption("-U")) {
        endedAtStart_ = 0;
        if (services_.association) {
            try {
                services_.association->remove();
            } catch (const Exception& e) {
                // No window to show it in: the command line that asked hears of it.
                std::cerr << e.message << '\n';
                endedAtStart_ = 1;
            }
        }
        return true;
    }
    if (commandLine.hasOption("-e")) {
        std::vector<std::string> file;
        if (!commandLine.argumentWords.empty())
            file.push_back(commandLine.argumentWords.front());
        services_.desktop->startProgram(textViewer, file, startFolder);
        endedAtStart_ = 0;
        return true;
    }
    return false;
}

void TFormMain::checkCommandFileAssociation() {
    if (!services_.association)
        return;
    writeLog("TKF extension found in registry");
    const AssociationQuestion question = associationQuestion(*services_.association, programPath);
    if (question == AssociationQuestion::none)
        return;
    if (!askQuestion(*services_.prompts, associationQuestionText(question), associationQuestionInForeground(question)))
        return;
    if (question != AssociationQuestion::associate)
        writeLog("Assigning wtessaly.exe to the TKF extension");
    services_.association->write(programPath);
}

} // namespace tsylib::gui
