// The main window's dialogs beside the job: the Tools menu with its prompts,
// the watch-folder wizard, Preferences, About and the tip of the day.
//
// A tool's output file is deleted only once every prompt has been answered,
// just before its program starts; a cancelled prompt or a program that may
// not start leaves it alone.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>

#include <limits>

#include "foundation/exception.h"
#include "foundation/ostools.h"
#include "gui/core/desktop.h"
#include "gui/core/logfile.h"
#include "gui/core/messages.h"
#include "gui/core/toolcommand.h"
#include "gui/qt/dosmemo.h"
#include "gui/qt/formabout.h"
#include "gui/qt/formgetnumber.h"
#include "gui/qt/formmain.h"
#include "gui/qt/formpreferences.h"
#include "gui/qt/formtip.h"
#include "gui/qt/formwatchwizard.h"
#include "gui/qt/qtext.h"
#include "gui/qt/qtservices.h"

namespace tsylib::gui {

namespace {

// The prompts of a tool run: the window's number prompt and its file dialogs.
class FormToolPrompts : public ToolPrompts {
public:
    explicit FormToolPrompts(TFormMain& form) : form_(form) {}
    // Changes value only when the user accepts the number; a cancelled prompt returns false and
    // leaves it alone.
    bool askNumber(int32_t& value, int32_t lowest, int32_t highest, const std::string& label) override {
        return form_.askNumber(value, lowest, highest, label);
    }
    std::optional<std::string> chooseFile(const FileDialogOptions& dialog) override {
        return form_.services().dialogs->chooseFile(dialog);
    }

private:
    TFormMain& form_;
};

} // namespace

// Needs config.iniFilePath to be set already, since the tip dialog reads its tips while it is
// being constructed.
void TFormMain::createForms() {
    writeLog("CreateForm(About)");
    FormAbout = new TFormAbout([this] { handled([this] { MenuWebPageClick(); }); }, this);
    writeLog("CreateForm(Tip)");
    FormTip = new TFormTip(config.iniFilePath, *services_.settings, this);
    writeLog("CreateForm(WatchWizard)");
    FormWatchWizard = new TFormWatchWizard(*this);
    writeLog("CreateForm(Preferences)");
    FormPreferences = new TFormPreferences(*services_.dialogs, this);
    writeLog("CreateForm(GetNumber)");
    FormGetNumber = new TFormGetNumber(this);
    // Enabled only here, once the dialogs these actions open exist.
    for (QAction* action : {ToolButtonWatchFolder, WatchFolderWizard1, ToolButtonHome, TipoftheDay1, About})
        action->setEnabled(true);
}

// Exceptions must not escape from a slot into Qt's event loop, and handlers such as runTool do
// throw, so each click is run through handled.
void TFormMain::connectToolHandlers() {
    for (QAction* watch : {ToolButtonWatchFolder, WatchFolderWizard1})
        connect(watch, &QAction::triggered, this, [this] { handled([this] { WatchFolderWizard1Click(); }); });
    connect(Preferences1, &QAction::triggered, this, [this] { handled([this] { Preferences1Click(); }); });
    connect(About, &QAction::triggered, this, [this] { handled([this] { AboutClick(); }); });
    for (QAction* tip : {ToolButtonHome, TipoftheDay1})
        connect(tip, &QAction::triggered, this, [this] { handled([this] { TipoftheDay1Click(); }); });
}

// Without a modal service the answer is Rejected, so callers take the same path as for a cancelled
// dialog.
int TFormMain::showModal(QDialog& dialog) {
    return services_.modal ? services_.modal->showModal(dialog) : static_cast<int>(QDialog::Rejected);
}

// The value goes in as the number first offered and comes back changed only when the result is
// true.
bool TFormMain::askNumber(int32_t& value, int32_t lowest, int32_t highest, const std::string& label) {
    if (!FormGetNumber)
        return false;
    // Bounds that leave no number between them bound nothing.
    if (lowest > highest) {
        // Limits of 10 and 5, for example, become the whole int32_t range.
        lowest = std::numeric_limits<int32_t>::min();
        highest = std::numeric_limits<int32_t>::max();
    }
    // The range goes first because a spin box clamps what it is given: with 0 to 99 left from an
    // earlier prompt, a value of 500 would turn into 99.
    FormGetNumber->CSpinEdit->setRange(lowest, highest);
    FormGetNumber->CSpinEdit->setValue(value);
    FormGetNumber->LabelString->setText(qtext(label));
    if (showModal(*FormGetNumber) != QDialog::Accepted)
        return false;
    // Takes in text that was typed but not yet turned into a value.
    FormGetNumber->CSpinEdit->interpretText();
    value = FormGetNumber->CSpinEdit->value();
    return true;
}

// Works in stages: prepareToolRun asks the prompts and builds the command, then the checks and the
// delete follow, and the program starts last. No result from prepareToolRun ends the run with the
// stored entry unchanged.
void TFormMain::runTool(QAction* sender) {
    const auto entry = toolEntries.find(sender);
    if (entry == toolEntries.end())
        return;
    FormToolPrompts prompts(*this);
    const ToolContext context{programFolder, startFolder, textViewer, {}};
    const std::optional<ToolRun> run = prepareToolRun(entry->second, prompts, context);
    if (!run)
        return;
    // Keeps the entry text that came back with the run, so the next use of this menu item starts
    // from it. It is also called when nothing is started, so answers already given are not lost.
    const auto remember = [&] { toolEntries[sender] = run->entryText; };
    if (run->kind == ToolRunKind::none) {
        remember();
        return;
    }
    // Only console tools compete for the Output tab; viewer and shell runs go ahead while a
    // program is running there.
    if (run->kind == ToolRunKind::console && (running || DOSMemo->isRunning())) {
        showWarning(*services_.prompts, messages::programAlreadyRunning, true);
        remember();
        return;
    }
    // A tool is never handed an output file that exists.
    if (!run->outputFile.empty()) {
        deleteFile(run->outputFile);
        // Success is judged by the file being gone. If it is still there, the exception stops the
        // run before the program starts and before the entry is updated.
        if (fileExists(run->outputFile))
            throw Exception("Can not delete file " + run->outputFile + " (may be in use or read only)");
    }
    remember();
    writeLog("runTool(" + run->command.displayText() + ")");
    switch (run->kind) {
    case ToolRunKind::console:
        runCommand(run->command, run->fileToOpen, run->statusText);
        break;
    case ToolRunKind::viewer:
        services_.desktop->startProgram(run->command.program, run->command.arguments, startFolder);
        break;
    case ToolRunKind::shell:
        // For an address or a document, command.program holds what is to be opened, not a program
        // to start.
        if (run->target == ShellTarget::address)
            services_.desktop->openAddress(run->command.program);
        else if (run->target == ShellTarget::document)
            services_.desktop->openFile(run->command.program);
        else
            services_.desktop->startProgram(run->command.program, run->command.arguments, startFolder);
        break;
    // Handled by the early return above.
    case ToolRunKind::none:
        break;
    }
}

namespace {

// On when any of the menu's entries is; a menu with no entries stays as it is.
bool showSubmenuState(QMenu* menu) {
    // Works from the bottom up: a submenu's own state is set from its entries before it counts
    // towards its parent. With one disabled tool and a submenu holding one enabled tool, the
    // submenu is enabled and the result is true. The loop does not stop at the first enabled
    // entry, since later submenus still need their state set.
    bool any = false, on = false;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        any = true;
        if (action->menu())
            action->setEnabled(showSubmenuState(action->menu()));
        on = on || action->isEnabled();
    }
    // Separators do not count as entries, so a menu holding nothing else keeps its state.
    return any ? on : menu->menuAction()->isEnabled();
}

} // namespace

// Disables the tools that need the Output tab while a program runs and enables them again
// afterwards. Other tools keep their state.
void TFormMain::showConsoleToolsState() {
    if (!ToolsMenu)
        return;
    for (const auto& [action, entry] : toolEntries)
        if (runsInOutputTab(entry))
            action->setEnabled(!running);
    // Must follow the loop, as submenu states are derived from the entries just set. The result
    // for the Tools menu itself is not used, so that menu stays as it is.
    showSubmenuState(ToolsMenu);
}

void TFormMain::WatchFolderWizard1Click() {
    writeLog("WatchFolderWizard()");
    if (!FormWatchWizard || showModal(*FormWatchWizard) != QDialog::Accepted)
        return;
    // The wizard writes its command file to the path it is handed here, from the answers still
    // held in the accepted dialog.
    runTemporaryCommandFile([this](const std::string& scriptFile) {
        FormWatchWizard->writeWatchCommandFile(scriptFile);
        return std::string();
    });
}

// Hands the current choices to the dialog, and takes them back from its widgets only when it is
// accepted; cancelling changes nothing in the window.
void TFormMain::Preferences1Click() {
    if (!FormPreferences)
        return;
    TFormPreferences& p = *FormPreferences;
    p.alertBox = alertBox;
    p.playSound = playSound;
    p.openFile = openFile;
    p.setSoundFile(soundFile);
    p.setFontName(consoleFontName);
    p.fontSize = consoleFontSize;
    p.setTextViewer(textViewer);
    p.tkfCheck = tkfStartupCheck;
    if (showModal(p) != QDialog::Accepted)
        return;
    // An empty font name or a size of 0 keeps the font setting in use, so the Output tab is not
    // given an unusable one.
    if (!p.ComboBoxFonts->currentText().isEmpty())
        consoleFontName = bytes(p.ComboBoxFonts->currentText());
    if (p.CSpinEditFontSize->value() > 0)
        consoleFontSize = p.CSpinEditFontSize->value();
    alertBox = p.CheckBoxAlert->isChecked();
    playSound = p.CheckBoxPlaySound->isChecked();
    openFile = p.CheckBoxOpenFile->isChecked();
    soundFile = bytes(p.EditSoundFile->text());
    // Called after both the name and the size are settled, so the Output tab changes font at once.
    DOSMemo->setConsoleFont(qtext(consoleFontName), consoleFontSize);
    textViewer = bytes(p.EditTextViewer->text());
    tkfStartupCheck = p.CheckBoxCheckTKF->isChecked();
}

void TFormMain::AboutClick() {
    writeLog("Show About Window");
    if (FormAbout)
        showModal(*FormAbout);
}

void TFormMain::TipoftheDay1Click() {
    // Without tips the user gets a message instead of a dialog with nothing to show.
    if (!FormTip || FormTip->tips().empty()) {
        showError(*services_.prompts, messages::noTipsAvailable, true);
        return;
    }
    showModal(*FormTip);
}

} // namespace tsylib::gui
