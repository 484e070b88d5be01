// The main window's dialogs beside the job, answered by the test: the
// watch-folder wizard running the built calvora on a watched folder until
// Cancel, its checks and saved file; a Tools entry running the built quorbel;
// Preferences, About and the tips; and what a restart keeps.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <sys/stat.h>

#include <memory>
#include <optional>

#include "foundation/maker.h"
#include "foundation/ostools.h"
#include "gui/core/logfile.h"
#include "gui/core/settingsstore.h"
#include "gui/core/watchcommandfile.h"
#include "gui/platform/settingsfile.h"
#include "gui/qt/dosmemo.h"
#include "gui/qt/formabout.h"
#include "gui/qt/formgetnumber.h"
#include "gui/qt/formmain.h"
#include "gui/qt/formpreferences.h"
#include "gui/qt/formtip.h"
#include "gui/qt/formwatchwizard.h"
#include "gui/qt/radiogroup.h"
#include "guiqt/formhelpers.h"
#include "support/guifakes.h"
#include "support/pdftools.h"
#include "support/testsupport.h"

using namespace tsylib;
using namespace tsylib::gui;
using namespace tsytest;

namespace {

using Words = std::vector<std::string>;

// Gives the Output tab's whole text so far, for conditions that poll it and as the message of a
// failed check.
std::string output(const TFormMain& form) { return form.DOSMemo->toPlainText().toStdString(); }

// The fixture that every test of the dialogs uses. The form gets plain pointers to the fakes, the
// log and the settings file, so these must outlive it; they do, because each test holds its form
// in a local variable that is gone before the fixture's members. Several starts within one test
// share the same settings file, which is how the restart tests see what an earlier form stored.
class ToolsTest : public ::testing::Test, protected FrontEndEnvironment {
protected:
    // Optional because the folder to enter exists only once SetUp has made it. Members are
    // destroyed before the base classes, so this one ends while the temporary folder is still
    // there.
    std::optional<ScopedCwd> cwd;
    // Ends in a slash, so file names are appended to it directly; work has none and needs one
    // added.
    const std::string program = dir / "bin/";
    const std::string work = dir / "work";
    LogFile log;
    SettingsFile settings; // below the temporary XDG_CONFIG_HOME
    RecordingPrompts prompts;
    RecordingDialogs dialogs;
    RecordingDesktop desktop;
    ScriptedModal modal;

    void SetUp() override {
        // The names config and tmp must match those that FormSandbox puts into XDG_CONFIG_HOME and
        // TMP. A failed assertion in SetUp keeps the test body from running.
        for (const char* folder : {"config", "tmp", "bin", "work", "in", "out"})
            ASSERT_EQ(::mkdir((dir / folder).c_str(), 0755), 0) << folder;
        std::string ini = readFile(std::string(TSY_BIN_DIR) + "/wtessaly.ini");
        // Replaces everything from the [tips] section on with three known tips, so the tests do
        // not depend on the real texts. The keys are already in text order, where tip10 comes
        // before tip2; TipsGoOnInKeyOrderAcrossStarts relies on that.
        ini = ini.substr(0, ini.find("\n[tips]\n")) + "\n[tips]\ntip1=First\ntip10=Tenth\ntip2=Second\n";
        writeFile(program + "wtessaly.ini", ini);
        for (const char* name : {"calvora", "quorbel"}) {
            // Each program gets a copy of its own ini file and a link to the built binary, so the
            // front end finds both in its program folder, and command lines in the log begin with
            // that folder.
            writeFile(program + name + ".ini", readFile(std::string(TSY_BIN_DIR) + "/" + name + ".ini"));
            ASSERT_EQ(::symlink((std::string(TSY_BIN_DIR) + "/" + name).c_str(), (program + name).c_str()), 0);
        }
        // Must follow the mkdir calls. Relative file names on the command line and the folder
        // first offered for saving depend on this working directory.
        cwd.emplace(work);
        int32_t level = 0;
        log.openLog(level, {"wtessaly"}, dir / "wtessaly.log");
    }

    // Builds the main window as a program start would, with optional files after the options. The
    // program folder is passed separately, so the ini file comes from the temporary bin folder and
    // not from beside the path in the first argument. A second call in a test acts as a restart,
    // since the stored settings stay.
    std::unique_ptr<TFormMain> start(const Words& files = {}) {
        Words arguments{"/opt/wtessaly", "-d"};
        arguments.insert(arguments.end(), files.begin(), files.end());
        auto form = std::make_unique<TFormMain>(
            arguments, program,
            FormServices{&log, &settings, &prompts, &dialogs, &desktop, nullptr, nullptr, &modal});
        form->FormCreate();
        // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
        // The text of the first message box, if there is one, explains the failure.
        EXPECT_FALSE(form->startupFailed()) << (prompts.boxes.empty() ? "" : prompts.boxes[0].text);
        return form;
    }

    // Waits until the condition holds, at most a minute.
    static bool waitFor(const std::function<bool()>& condition) {
        // 600 rounds of 100 ms make the minute. qWait keeps the event loop going, without which
        // the output and the end of a child process would never reach the form. The condition is
        // tested before each wait and once more on return, so it must bear being called
        // repeatedly.
        for (int i = 0; i < 600 && !condition(); ++i)
            QTest::qWait(100);
        return condition();
    }

    bool logged(const std::string& line) const {
        // The message must fill its line from the ": " up to the line end, so a longer message
        // that merely contains it does not count. The log is opened once in SetUp, so this
        // searches the lines of all starts in the test.
        return readFile(dir / "wtessaly.log").find(": " + line + "\n") != std::string::npos;
    }

    // Finds a Tools entry by its exact caption, with ampersand and dots. A missing entry is
    // recorded as a failure and gives null, so callers assert before they use the pointer.
    QAction* tool(const TFormMain& form, const QString& caption) {
        for (const auto& [action, line] : form.toolEntries)
            if (action->text() == caption)
                return action;
        ADD_FAILURE() << caption.toStdString();
        return nullptr;
    }
};

// Without the " (Exception)" that the message box adds; the comparisons append it.
constexpr const char* waitRefused =
    "The seconds between two checks must be a whole number from 1 to 2147483647";

// The wizard's fields for a watch of dir/in by calvora into dir/out.
void fillWatch(TFormWatchWizard& w, RecordingDialogs& dialogs, const std::string& in, const std::string& out) {
    // The fake dialog hands out this answer when the button opens it, so it must be set before the
    // click. File dialogs take the same field, so a test that goes on to save must set it again.
    dialogs.answer = in;
    w.ButtonAdd->click();
    // The choice of converter also selects its profile, so no profile is set here.
    choose(w.ComboBoxConverter, "calvora");
    // The smallest pause the wizard accepts, so a new file is noticed soon.
    w.EditWaitTime->setText("1");
    w.EditOutDirectory->setText(QString::fromStdString(out));
    w.EditTitle->setText("Scans");
}

TEST_F(ToolsTest, TheWizardRunsCalvoraOnTheWatchedFolderUntilCancelled) {
    auto form = start();
    // The script stands in for the dialog's own event loop. It returns the result that the click
    // on the button gave the dialog instead of a fixed one, so the job starts only if the wizard
    // itself accepted its fields.
    modal.answer = [&](QDialog& d) {
        fillWatch(static_cast<TFormWatchWizard&>(d), dialogs, dir / "in", dir / "out");
        static_cast<TFormWatchWizard&>(d).BitBtn1->click();
        EXPECT_FALSE(d.isVisible());
        return d.result();
    };
    // Connected before the start, so that the end of the program cannot be missed.
    QSignalSpy ended(form->DOSMemo, &TDOSMemo::OnCompletion);
    form->WatchFolderWizard1->trigger();
    EXPECT_EQ(modal.shown, Words{"FormWatchWizard"});
    EXPECT_EQ(dialogs.folderTitles, Words{"Select a folder to watch:"});
    ASSERT_TRUE(form->running) << output(*form);
    // Copied now, because the path is needed after the program has ended to see that the file is
    // gone.
    const std::string commandFile = form->tempCommandFile;
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with". The
    // next check uses the same idiom for the folder, which must lie below TMP.
    EXPECT_EQ(fileNamePart(commandFile).rfind("TKF", 0), 0u);
    EXPECT_EQ(directoryPart(commandFile).rfind(dir / "tmp/", 0), 0u);
    std::string expected;
    // The expected text is built from the wizard's values by the same function the front end
    // offers for it, each line closed by a newline. The comparison thus shows that the file is
    // complete on disk while the converter reads it.
    for (const std::string& line : watchCommandFileLines(form->FormWatchWizard->values()))
        expected += line + "\n";
    EXPECT_EQ(readFile(commandFile), expected);
    EXPECT_NE(expected.find("profile default\n"), std::string::npos);
    EXPECT_TRUE(logged("WatchFolderWizard()"));

    // A file dropped into the watched folder becomes a PDF while the watch runs.
    writeFile(dir / "in/arrived.txt", "Arrived while watched\n");
    ASSERT_TRUE(waitFor([&] { return output(*form).find("arrived.pdf") != std::string::npos; })) << output(*form);
    // The name can turn up in the output before the PDF is completely written, so the file itself
    // is polled until qpdf accepts it.
    ASSERT_TRUE(waitFor([&] { return qpdfFindsNothingWrong(dir / "out/arrived.pdf"); }));
    EXPECT_NE(run("pdftotext " + quote(dir / "out/arrived.pdf") + " -").output.find("Arrived while watched"),
              std::string::npos);
    // "Scans" is the title that fillWatch entered; finding it in the PDF shows that the wizard's
    // document fields reach the converter.
    EXPECT_NE(run("pdfinfo " + quote(dir / "out/arrived.pdf")).output.find("Scans"), std::string::npos);
    EXPECT_TRUE(fileExists(dir / "in/arrived.txt")); // kept
    EXPECT_TRUE(form->running);

    form->ToolButtonCancel->trigger();
    // The watch has no end of its own, so the signal must come from Cancel. wait() counts only
    // signals that arrive after it is called, so nothing that runs the event loop may stand
    // between the trigger and this line.
    ASSERT_TRUE(ended.wait(60000));
    EXPECT_FALSE(form->running);
    EXPECT_EQ(form->StatusBar->text(), "Program terminated");
    EXPECT_FALSE(exists(commandFile));
}

TEST_F(ToolsTest, TheWizardChecksSavesAndResets) {
    auto form = start();
    // The wizard exists from the start of the form and keeps its fields between openings, so the
    // test can fill it and click its buttons without showing it.
    TFormWatchWizard& w = *form->FormWatchWizard;
    EXPECT_EQ(itemsOf(w.ComboBoxConverter), (QStringList{"calvora", "dolvex", "ombrix", "sandrel"}));
    // No converter is chosen at first, which is what makes the first check below fail.
    EXPECT_EQ(w.ComboBoxConverter->currentIndex(), -1);
    EXPECT_EQ(w.ComboBoxDeleteMode->currentText(), "Kept (do nothing)");

    // Each check in its order, before any dialog.
    dialogs.answer = dir / "watch.tkf";
    // Clicks Save and returns the first message, or an empty string if the save went through. The
    // boxes are cleared first so that an earlier refusal is not read again. The answer set above
    // stays, so each accepted save writes the same watch.tkf.
    const auto save = [&] {
        prompts.boxes.clear();
        w.BitBtnSaveTKF->click();
        return prompts.boxes.empty() ? std::string() : prompts.boxes[0].text;
    };
    EXPECT_EQ(save(), "Converter not specified (Exception)");
    choose(w.ComboBoxConverter, "calvora");
    EXPECT_EQ(w.ComboBoxProfile->currentText(), "default");
    EXPECT_EQ(save(), "No folders specified to watch (Exception)");
    // The command file holds one entry per line, so this folder name would put "goto x" on a line
    // of its own. The wizard has to refuse it before anything is written.
    w.ListBoxWatchFolders->addItem(QString::fromStdString(dir / "in\ngoto x"));
    EXPECT_NE(save().find("must not hold a line break"), std::string::npos);
    w.ListBoxWatchFolders->clear();
    // This folder is never created: the checks look at what was entered, not at whether the folder
    // exists. Its last part, in lower case, returns below in the proposed file name.
    w.ListBoxWatchFolders->addItem(QString::fromStdString(dir / "Scans/Incoming"));
    w.ComboBoxProfile->setCurrentIndex(-1);
    EXPECT_EQ(save(), "Profile not specified (Exception)");
    // Everything refused so far was refused before the user was asked for a file name.
    EXPECT_TRUE(dialogs.fileDialogs.empty());
    choose(w.ComboBoxProfile, "default");
    // A pause that is no whole number of seconds would make the converter scan without end.
    EXPECT_EQ(w.EditWaitTime->text(), "15");
    for (const char* wait : {"0", ""}) {
        w.EditWaitTime->setText(wait);
        EXPECT_EQ(save(), std::string(waitRefused) + " (Exception)") << wait;
    }
    EXPECT_TRUE(dialogs.fileDialogs.empty());
    EXPECT_FALSE(exists(dir / "watch.tkf"));
    w.EditWaitTime->setText("15");

    EXPECT_EQ(save(), "");
    ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
    // Without an output folder, the name comes from the watched folder: "Scans/Incoming" gives
    // "watch incoming.tkf", and the dialog starts in the working directory.
    EXPECT_EQ(dialogs.fileDialogs[0].fileName, "watch incoming.tkf");
    EXPECT_EQ(dialogs.fileDialogs[0].initialFolder, work);
    EXPECT_EQ(readFile(dir / "watch.tkf").rfind("#! calvora\n", 0), 0u);
    w.EditOutDirectory->setText(QString::fromStdString(dir / "PDF"));
    EXPECT_EQ(save(), "");
    // With an output folder, the proposal is that path cut at its last slash: "PDF" becomes the
    // name and the part before it, slash included, the folder to start in.
    EXPECT_EQ(dialogs.fileDialogs[1].fileName, "PDF");
    EXPECT_EQ(dialogs.fileDialogs[1].initialFolder, dir.path() + "/");

    // "Deleted" warns each time it is chosen; the others say nothing.
    prompts.boxes.clear();
    choose(w.ComboBoxDeleteMode, "Deleted");
    // Moves the choice away, so that the next line is a new choice of "Deleted". Three choices
    // must give two warnings.
    choose(w.ComboBoxDeleteMode, "Moved to the PDF folder");
    choose(w.ComboBoxDeleteMode, "Deleted");
    ASSERT_EQ(prompts.boxes.size(), 2u);
    EXPECT_EQ(prompts.boxes[0].caption, "Tessaly Tools Warning");
    EXPECT_EQ(prompts.boxes[0].text,
              "Selecting this option will delete your original file after it has been converted.");

    w.EditKeywords->setText("kept");
    w.EditWaitTime->setText("99");
    // Only part of the wizard goes back to its defaults: the pause from 99 to 15, the output
    // folder from dir/PDF to empty and the delete mode from "Deleted" to the first item. The
    // keywords, the watched folder and the converter stay.
    w.resetFields();
    EXPECT_EQ(w.EditWaitTime->text(), "15");
    EXPECT_EQ(w.EditKeywords->text(), "kept");
    EXPECT_EQ(w.ListBoxWatchFolders->count(), 1);
    EXPECT_TRUE(w.EditOutDirectory->text().isEmpty());
    EXPECT_EQ(w.ComboBoxDeleteMode->currentIndex(), 0);
    EXPECT_EQ(w.ComboBoxConverter->currentText(), "calvora");

    // Cancel runs nothing. "&Run" with a refused job says why while the
    // wizard stays open with what was typed; it runs nothing and leaves no file.
    form->WatchFolderWizard1Click();
    EXPECT_FALSE(form->running);
    // Opens the wizard, clicks Run on a job that must be refused and then cancels. Visibility is
    // checked inside the script, since only there is the dialog still open. The box count is
    // checked again afterwards, to show that cancelling adds no second message.
    const auto runRefused = [&](const std::string& message) {
        prompts.boxes.clear();
        modal.answer = [&](QDialog& d) {
            static_cast<TFormWatchWizard&>(d).BitBtn1->click();
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(prompts.boxes.size(), 1u);
            return static_cast<int>(QDialog::Rejected);
        };
        form->WatchFolderWizard1->trigger();
        ASSERT_EQ(prompts.boxes.size(), 1u);
        EXPECT_EQ(prompts.boxes[0].text, message + " (Exception)");
        EXPECT_FALSE(form->running);
        // The lock file of the private temporary folder may remain; a command file would have a
        // different name and fail here.
        for (const std::string& file : filesBelow(dir / "tmp"))
            EXPECT_EQ(fileNamePart(file), privateFolderLockName); // no command file
    };
    w.EditWaitTime->setText("0");
    runRefused(waitRefused);
    EXPECT_EQ(w.EditWaitTime->text(), "0");
    EXPECT_EQ(w.ListBoxWatchFolders->count(), 1);
    // The pause has to be valid again, so that the empty folder list is the only thing left to
    // refuse.
    w.EditWaitTime->setText("15");
    w.ListBoxWatchFolders->selectAll();
    w.ButtonDelete->click();
    EXPECT_EQ(w.ListBoxWatchFolders->count(), 0);
    runRefused("No folders specified to watch");
}

TEST_F(ToolsTest, TheBingoToolAsksForTheCardsAndRunsQuorbel) {
    auto form = start();
    ASSERT_NE(form->ToolsMenu, nullptr);
    QAction* bingo = tool(*form, "&Bingo Cards...");
    ASSERT_NE(bingo, nullptr);
    ASSERT_TRUE(bingo->isEnabled());
    // The space in the name makes the test cover the quoting of the output file on the command
    // line.
    const std::string cards = dir / "out/my cards.pdf";
    // An old file at the output path shows when it is deleted: it must survive a cancel and a
    // refused run, and be replaced by a real one.
    writeFile(cards, "an old file");
    dialogs.answer = cards;

    // Cancelled at the number: nothing asked further, nothing deleted or run.
    std::vector<int> startValues;
    // Each script notes the number the prompt opens with, so startValues tells what was remembered
    // from one opening to the next.
    modal.answer = [&](QDialog& d) {
        auto& prompt = static_cast<TFormGetNumber&>(d);
        startValues.push_back(prompt.CSpinEdit->value());
        EXPECT_EQ(prompt.windowTitle(), "Tessaly Tools");
        EXPECT_TRUE(titleFits(prompt));
        EXPECT_EQ(prompt.LabelString->text(), "Number of pages of bingo cards:");
        EXPECT_EQ(prompt.CSpinEdit->minimum(), 1);
        EXPECT_EQ(prompt.CSpinEdit->maximum(), 1000);
        return static_cast<int>(QDialog::Rejected);
    };
    bingo->trigger();
    // The number is asked for before the output file, so a cancel here must leave the file dialog
    // unopened.
    EXPECT_TRUE(dialogs.fileDialogs.empty());
    EXPECT_EQ(readFile(cards), "an old file");
    EXPECT_FALSE(form->running);

    modal.answer = [&](QDialog& d) {
        auto& prompt = static_cast<TFormGetNumber&>(d);
        startValues.push_back(prompt.CSpinEdit->value());
        prompt.CSpinEdit->setValue(3);
        return static_cast<int>(QDialog::Accepted);
    };
    QSignalSpy ended(form->DOSMemo, &TDOSMemo::OnCompletion);
    // Lets the finished PDF be opened, which the recording desktop notes instead of starting a
    // viewer.
    form->openFile = true;
    bingo->trigger();
    ASSERT_TRUE(form->running) << output(*form);
    EXPECT_EQ(form->StatusBar->text(), "Running Bingo Cards...");
    ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
    EXPECT_TRUE(dialogs.fileDialogs[0].save);
    EXPECT_EQ(dialogs.fileDialogs[0].fileName, "bingo.pdf");
    // The log line holds the command, the output file and the status text, separated by commas.
    // The path is quoted in the command because of its space but bare in the second place, and 3
    // is the number entered above.
    EXPECT_TRUE(
        logged("runCommand(" + program + "quorbel -o \"" + cards + "\" 3," + cards + ",Running Bingo Cards...)"));
    ASSERT_TRUE(ended.wait(60000));
    EXPECT_EQ(form->StatusBar->text(), "Program finished") << output(*form);
    // The text written at the start is no PDF, so passing qpdf proves that quorbel replaced it.
    expectQpdfClean(cards);
    EXPECT_EQ(desktop.opened, Words{cards});

    // The next click starts from what this one entered.
    modal.answer = nullptr;
    // Without a script the prompt is shown and cancelled, and nothing is added to startValues. The
    // two entries are the first opening, at the default 1, and the second, which still began at 1
    // because a cancelled prompt stores nothing.
    bingo->trigger();
    EXPECT_EQ(startValues, (std::vector<int>{1, 1}));
    EXPECT_EQ(modal.shown.back(), "FormGetNumber");
    modal.answer = [&](QDialog& d) {
        startValues.push_back(static_cast<TFormGetNumber&>(d).CSpinEdit->value());
        return static_cast<int>(QDialog::Rejected);
    };
    bingo->trigger();
    // The 3 entered for the finished run is offered again, even though another prompt was
    // cancelled in between.
    EXPECT_EQ(startValues.back(), 3);
    EXPECT_EQ(dialogs.fileDialogs.size(), 1u);

    // While a program runs: the prompts, then the warning; the output file
    // stays, and the values entered are remembered.
    writeFile(cards, "kept");
    modal.answer = [&](QDialog& d) {
        static_cast<TFormGetNumber&>(d).CSpinEdit->setValue(4);
        return static_cast<int>(QDialog::Accepted);
    };
    prompts.boxes.clear();
    // Only the flag is set, with no process behind it, so the menu entry stays enabled and the
    // click reaches the check for a running program. With a real program the entry is off, as the
    // next test shows.
    form->running = true;
    bingo->trigger();
    form->running = false;
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].text, "A program is already running. Please cancel it or wait until it is finished "
                                     "before starting another program.");
    EXPECT_EQ(readFile(cards), "kept");
    // The second file dialog shows that both prompts came before the warning, while the kept file
    // shows that the old output is deleted only after that check.
    EXPECT_EQ(dialogs.fileDialogs.size(), 2u);
    modal.answer = [&](QDialog& d) {
        startValues.push_back(static_cast<TFormGetNumber&>(d).CSpinEdit->value());
        return static_cast<int>(QDialog::Rejected);
    };
    bingo->trigger();
    EXPECT_EQ(startValues.back(), 4);
}

// While a program runs, what would start a second one is off before it asks
// anything, as Run is; a tool that starts beside the front end stays on.
TEST_F(ToolsTest, WhatWouldStartASecondProgramIsOffWhileOneRuns) {
    std::string ini = readFile(program + "wtessaly.ini");
    const std::string section = "[toolsmenu]\n";
    // Adds a tool directly below the section header. The backslash in the title, doubled only for
    // C++, splits it into the submenu "Notes" and the entry "&Editor". EXE marks a program that
    // runs beside the front end and not in its Output tab.
    ini.insert(ini.find(section) + section.size(), "tool0=title:\"Notes\\&Editor\",EXE:kate\n");
    writeFile(program + "wtessaly.ini", ini);
    auto form = start();
    ASSERT_NE(form->ToolsMenu, nullptr);
    QAction* bingo = tool(*form, "&Bingo Cards...");
    QAction* editor = tool(*form, "&Editor");
    ASSERT_TRUE(bingo && editor);
    // Finds the entry of the Tools menu whose submenu holds the item directly; it does not look
    // further down.
    const auto submenuOf = [&](QAction* item) -> QAction* {
        for (QAction* entry : form->ToolsMenu->actions())
            if (entry->menu() && entry->menu()->actions().contains(item))
                return entry;
        return nullptr;
    };
    QAction* generators = submenuOf(bingo);
    QAction* notes = submenuOf(editor);
    ASSERT_TRUE(generators && notes);
    // Menu entries and their tool buttons are separate actions, so both are listed. The submenu
    // with the generators belongs here as well: it goes off together with the entries in it, while
    // "Notes" stays on.
    const std::vector<QAction*> starters{form->RunMenuItem,
                                         form->ToolButtonRun,
                                         form->RunCFMenuItem,
                                         form->ToolButtonTKFRun,
                                         form->WatchFolderWizard1,
                                         form->ToolButtonWatchFolder,
                                         bingo,
                                         tool(*form, "&Mazes..."),
                                         generators};
    const auto expectOn = [&](bool on) {
        for (QAction* action : starters)
            EXPECT_EQ(action->isEnabled(), on) << action->text().toStdString();
        EXPECT_TRUE(editor->isEnabled());
        EXPECT_TRUE(notes->isEnabled());
        // Cancel is the opposite of the others: available exactly while a program runs.
        EXPECT_EQ(form->ToolButtonCancel->isEnabled(), !on);
    };
    expectOn(true);

    QSignalSpy ended(form->DOSMemo, &TDOSMemo::OnCompletion);
    // A real process that prints nothing and lasts long enough to be cancelled; setting the
    // running flag by hand would not switch the actions.
    form->runCommand(ProgramCommand{"/bin/sleep", {"60"}}, {}, {});
    ASSERT_TRUE(form->running);
    expectOn(false);
    form->ToolButtonCancel->trigger();
    ASSERT_TRUE(ended.wait(60000));
    expectOn(true);
}

TEST_F(ToolsTest, PreferencesOkKeepsAndCancelDiscards) {
    // Has to come before start(), because the form takes the editor it finds on PATH as its text
    // viewer from the beginning.
    const std::string editor = onlyEditorOnPath(dir / "editors");
    auto form = start();
    // A first start shows the family that the fixed-width alias resolves to, an item of the list.
    const QString fixed = QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
    // Checks what the dialog shows and then changes every field it checked. It is used for Cancel
    // first and OK second, so its opening checks pass the second time only if the cancelled
    // changes were really dropped.
    const auto edit = [&](QDialog& d) {
        auto& p = static_cast<TFormPreferences&>(d);
        EXPECT_EQ(p.ComboBoxFonts->currentText(), fixed);
        EXPECT_EQ(p.ComboBoxFonts->itemText(p.ComboBoxFonts->currentIndex()), fixed);
        EXPECT_EQ(p.CSpinEditFontSize->value(), 8);
        EXPECT_EQ(p.EditTextViewer->text().toStdString(), editor);
        EXPECT_TRUE(p.CheckBoxCheckTKF->isChecked());
        EXPECT_FALSE(p.EditSoundFile->isEnabled() || p.SpeedButtonFileDialog->isEnabled());
        p.ComboBoxFonts->setCurrentText("DejaVu Sans Mono");
        // The spin box cuts the value to its maximum, so the 100 arrives in the form as 72.
        p.CSpinEditFontSize->setValue(100); // beyond the field's bounds
        p.CheckBoxAlert->setChecked(true);
        p.CheckBoxPlaySound->setChecked(true);
        EXPECT_TRUE(p.EditSoundFile->isEnabled() && p.SpeedButtonFileDialog->isEnabled());
        p.EditSoundFile->setText("/sounds/bell.wav");
        // Switching the sound off disables the field but does not empty it, so the form gets the
        // path together with playSound false.
        p.CheckBoxPlaySound->setChecked(false); // the field's text is still taken
        p.CheckBoxOpenFile->setChecked(true);
        p.EditTextViewer->clear();
        p.CheckBoxCheckTKF->setChecked(false);
    };
    modal.answer = [&](QDialog& d) {
        edit(d);
        return static_cast<int>(QDialog::Rejected);
    };
    form->Preferences1->trigger();
    EXPECT_EQ(form->consoleFontName, fixed.toStdString());
    EXPECT_EQ(form->DOSMemo->font().pointSize(), 8);
    EXPECT_FALSE(form->alertBox || form->playSound || form->openFile);
    EXPECT_EQ(form->soundFile, "");
    EXPECT_EQ(form->textViewer, editor);
    EXPECT_TRUE(form->tkfStartupCheck);

    modal.answer = [&](QDialog& d) {
        edit(d);
        return static_cast<int>(QDialog::Accepted);
    };
    form->Preferences1->trigger();
    EXPECT_EQ(form->consoleFontName, "DejaVu Sans Mono");
    EXPECT_EQ(form->consoleFontSize, 72);
    EXPECT_EQ(form->DOSMemo->font().pointSize(), 72);
    EXPECT_TRUE(form->alertBox && form->openFile);
    EXPECT_FALSE(form->playSound);
    EXPECT_EQ(form->soundFile, "/sounds/bell.wav");
    EXPECT_EQ(form->textViewer, "");
    EXPECT_FALSE(form->tkfStartupCheck);

    // An empty viewer is offered the installed editor again; choosing a
    // program puts it in the field.
    modal.answer = [&](QDialog& d) {
        auto& p = static_cast<TFormPreferences&>(d);
        EXPECT_EQ(p.EditTextViewer->text().toStdString(), editor);
        EXPECT_EQ(p.EditSoundFile->text(), "/sounds/bell.wav");
        // Set before the click, since the fake dialog answers at once and the path goes straight
        // into the field.
        dialogs.answer = "/usr/local/bin/myview";
        p.SpeedButtonApplicationDialog->click();
        p.ComboBoxFonts->setCurrentText("");
        return static_cast<int>(QDialog::Accepted);
    };
    form->Preferences1Click();
    EXPECT_EQ(form->textViewer, "/usr/local/bin/myview");
    EXPECT_EQ(form->consoleFontName, "DejaVu Sans Mono"); // an empty font box keeps the font
    // The file dialog was opened while the field still held the installed editor, so it proposes
    // that program's name without its folder.
    EXPECT_EQ(dialogs.fileDialogs.back().fileName, editor.substr(editor.rfind('/') + 1));
}

// A font chosen in Preferences comes back as chosen at the next start, the
// desktop's aliases too: "Monospace" follows the desktop's choice of font
// rather than becoming the family it stood for on the day. A name the desktop
// lacks shows the family that the Output tab really uses.
TEST_F(ToolsTest, TheChosenFontComesBackAsChosen) {
    const QString fixed = QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
    const struct {
        QString chosen;
        QString shown;
    } cases[] = {
        {"Monospace", "Monospace"},
        {"Serif", "Serif"},
        {"DejaVu Sans Mono", "DejaVu Sans Mono"},
        {"No Such Family", fixed},
    };
    // The cases share one settings file, so the first form of each starts with the font the
    // previous case left behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        {
            // The inner block destroys this form before the next one starts, so the second can
            // know the font only from what close() stored.
            auto form = start();
            form->show();
            modal.answer = [&](QDialog& d) {
                auto& p = static_cast<TFormPreferences&>(d);
                // A listed family is picked as a user would pick it; a name that is not in the
                // list is typed into the editable box.
                if (p.ComboBoxFonts->findText(c.chosen) >= 0)
                    choose(p.ComboBoxFonts, c.chosen);
                else
                    p.ComboBoxFonts->setCurrentText(c.chosen);
                return static_cast<int>(QDialog::Accepted);
            };
            form->Preferences1->trigger();
            // An unknown name is kept as typed for this session. It gives way to the family really
            // used only at the next start.
            EXPECT_EQ(form->consoleFontName, c.chosen.toStdString());
            form->close();
        }
        auto form = start();
        EXPECT_EQ(form->consoleFontName, c.shown.toStdString());
        // The Output tab uses what the name stands for, not the fixed-width fallback.
        EXPECT_EQ(QFontInfo(form->DOSMemo->font()).family().toStdString(),
                  QFontInfo(QFont(c.shown)).family().toStdString());
        modal.answer = [&](QDialog& d) {
            const auto& p = static_cast<TFormPreferences&>(d);
            EXPECT_EQ(p.ComboBoxFonts->currentText().toStdString(), c.shown.toStdString());
            // The current index must point at an item with the shown name, so the aliases are
            // entries of the list and not just text in the box.
            EXPECT_EQ(p.ComboBoxFonts->itemText(p.ComboBoxFonts->currentIndex()).toStdString(), c.shown.toStdString());
            return static_cast<int>(QDialog::Rejected);
        };
        form->Preferences1->trigger();
    }
}

// The font list names each family once: the database's foundry variants and
// spellings that differ only in letter case are one family.
TEST(FontFamiliesTest, EachFamilyOnceWithoutFoundries) {
    // "C059 [urw]" and "C059" become one entry, as do both "Foo" variants, and of "bar" and "Bar"
    // the first spelling stays. "Odd [x" has no closing bracket, so it names no foundry and is
    // left whole. The order ignores case; otherwise "bar" would come last.
    EXPECT_EQ(fontFamilies({"Nimbus Mono PS", "C059 [urw]", "C059", "Foo [a]", "Foo [b]", "bar", "Bar", "Odd [x"}),
              (QStringList{"bar", "C059", "Foo", "Nimbus Mono PS", "Odd [x"}));
}

TEST_F(ToolsTest, AboutShowsTheVersionAndOpensTheHomePage) {
    auto form = start();
    modal.answer = [&](QDialog& d) {
        auto& about = static_cast<TFormAbout&>(d);
        EXPECT_EQ(about.windowTitle(), "About Tessaly Tools");
        EXPECT_EQ(about.LabelVersion->text(), "3.0.1 April 4, 2005");
        EXPECT_NE(about.LabelSiteLabel->text().indexOf(makerWebAddress), -1);
        // The link text "site" is no address. The home page must open all the same, so the handler
        // uses its own constant and not what the link carries.
        emit about.LabelSiteLabel->linkActivated("site");
        return static_cast<int>(QDialog::Accepted);
    };
    form->About->trigger();
    EXPECT_EQ(modal.shown, Words{"FormAbout"});
    EXPECT_EQ(desktop.opened, Words{makerWebAddress});
    EXPECT_TRUE(logged("Show About Window"));
}

TEST_F(ToolsTest, TipsGoOnInKeyOrderAcrossStarts) {
    std::vector<QString> seen;
    // Reads the tip on screen, steps once with "&Next Tip", closes with OK.
    modal.answer = [&](QDialog& d) {
        auto& tip = static_cast<TFormTip&>(d);
        seen.push_back(tip.LabelTip->text());
        tip.BitBtnNextTip->click();
        seen.push_back(tip.LabelTip->text());
        tip.CheckBoxTipStartup->setChecked(false);
        tip.BitBtnOK->click();
        return static_cast<int>(QDialog::Accepted);
    };
    {
        auto form = start();
        EXPECT_FALSE(form->FormTip->CheckBoxTipStartup->isChecked()); // not stored yet: off
        form->TipoftheDay1->trigger();
    }
    // The first start showed tip1 and tip10, so the stored key is the one after them. The second
    // start begins there and wraps round from "Second" to "First".
    EXPECT_EQ(readSetting(settings, settings::nextTip), "tip2");
    EXPECT_FALSE(readSetting(settings, settings::startupTips));
    {
        auto form = start();
        // The tool button opens the same dialog as the menu entry above.
        form->ToolButtonHome->trigger();
    }
    EXPECT_EQ(seen, (std::vector<QString>{"First", "Tenth", "Second", "First"}));

    // Shown at the first paint when the box was left checked.
    writeSetting(settings, settings::startupTips, true);
    modal.answer = nullptr;
    // Forgets the two earlier dialogs; otherwise the wait below would succeed at once without a
    // new one.
    modal.shown.clear();
    auto form = start();
    form->show();
    // The tip comes from the event loop after the window is painted, not from within show(), so it
    // has to be waited for.
    ASSERT_TRUE(waitFor([&] { return !modal.shown.empty(); }));
    EXPECT_EQ(modal.shown, Words{"FormTip"});
    form->hide();
}

TEST_F(ToolsTest, NoTipsAreReported) {
    const std::string ini = readFile(program + "wtessaly.ini");
    // Leaves the section in place but empty, written before start() because the form reads the ini
    // file there.
    writeFile(program + "wtessaly.ini", ini.substr(0, ini.find("\n[tips]\n")) + "\n[tips]\n");
    auto form = start();
    form->TipoftheDay1->trigger();
    EXPECT_TRUE(modal.shown.empty());
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].caption, "Tessaly Tools Error");
    EXPECT_EQ(prompts.boxes[0].text, "No tips are available");
}

TEST_F(ToolsTest, FormContentsSurviveARestart) {
    {
        auto form = start();
        form->show();
        form->EditTitle->setText("Minutes");
        form->EditAuthor->setText("Clerk");
        // The keywords are filled in to prove that they are left out of the stored form: the
        // restart must show them empty.
        form->EditKeywords->setText("never kept");
        form->EditDirectory->setText(QString::fromStdString(dir / "out"));
        form->RadioGroupConvertMode->setItemIndex(1);
        form->RadioGroupBookmark->setItemIndex(0);
        form->CheckBoxForce->setChecked(true);
        choose(form->ComboBoxConverter, "calvora");
        form->consoleFontSize = 12;
        TFormWatchWizard& w = *form->FormWatchWizard;
        fillWatch(w, dialogs, dir / "in", dir / "out");
        // Chosen to show that a mode which removes the originals from their folder does not return
        // at the next start.
        w.ComboBoxDeleteMode->setCurrentIndex(2); // moved
        form->close();
    }
    EXPECT_TRUE(exists(dir / "config/tessaly/wtessaly.conf"));
    EXPECT_TRUE(filesBelow(dir / "config/tessaly").size() == 1u); // no temporary file left
    {
        auto form = start();
        // The font size is already there after start(); the fields of the form are checked after
        // show(), when the stored values have been loaded.
        EXPECT_EQ(form->consoleFontSize, 12);
        form->show();
        EXPECT_TRUE(logged("loadDefaults()"));
        EXPECT_EQ(form->EditTitle->text(), "Minutes");
        EXPECT_EQ(form->EditAuthor->text(), "Clerk");
        EXPECT_TRUE(form->EditKeywords->text().isEmpty());
        EXPECT_EQ(form->EditDirectory->text().toStdString(), dir / "out");
        EXPECT_EQ(form->RadioGroupConvertMode->itemIndex(), 1);
        // The stored mode must also take effect: in mode 1 the folder field is on show, not just
        // filled.
        EXPECT_TRUE(form->EditDirectory->isVisible());
        EXPECT_EQ(form->RadioGroupBookmark->itemIndex(), 0);
        // Never touched before the close, so this is the default coming back unchanged.
        EXPECT_EQ(form->RadioGroupThumbnail->itemIndex(), 2);
        EXPECT_TRUE(form->CheckBoxForce->isChecked());
        EXPECT_EQ(form->ComboBoxConverter->currentText(), "calvora");
        EXPECT_EQ(form->ComboBoxProfile->currentText(), "default");
        const TFormWatchWizard& w = *form->FormWatchWizard;
        EXPECT_EQ(w.ComboBoxConverter->currentText(), "calvora");
        EXPECT_EQ(w.ComboBoxProfile->currentText(), "default");
        EXPECT_EQ(w.EditTitle->text(), "Scans");
        EXPECT_EQ(w.EditWaitTime->text(), "1");
        EXPECT_EQ(w.EditOutDirectory->text().toStdString(), dir / "out");
        EXPECT_EQ(w.ListBoxWatchFolders->count(), 0); // the folders are not kept
        // Nor is a delete or move: the originals stay unless it is chosen anew.
        EXPECT_EQ(w.ComboBoxDeleteMode->currentText(), "Kept (do nothing)");
        form->hide();
    }
}

TEST_F(ToolsTest, AStoredPauseThatIsNoWaitTimeKeepsTheWizardsFifteenSeconds) {
    // A first close stores the empty pause that older versions showed.
    for (const char* stored : {"", "0", "abc"}) {
        // Written before each start, so that the form meets the bad value while loading. None of
        // the three is a whole number from 1 up, so the wizard's own 15 has to stand.
        writeSetting(settings, settings::watchWaitTime, stored);
        auto form = start();
        form->show();
        EXPECT_EQ(form->FormWatchWizard->EditWaitTime->text(), "15") << stored;
        form->hide();
    }
}

TEST_F(ToolsTest, NothingStoredKeepsTheConverterChosenForTheCommandLinesFile) {
    writeFile(work + "/notes.txt", "x");
    // The relative name is found because SetUp made work the current directory. The file's type
    // selects calvora during the start, and loading the empty settings at show() must not clear
    // that choice.
    auto form = start({"notes.txt"});
    form->show();
    EXPECT_TRUE(logged("loadDefaults()"));
    EXPECT_EQ(form->ComboBoxConverter->currentText(), "calvora");
    EXPECT_EQ(form->ComboBoxProfile->currentText(), "default");
    form->hide();
}

// The panes of the Files tab come back as they were, whether the tab was
// shown before the close or not, at every start.
TEST_F(ToolsTest, PaneSizesComeBackAsTheyWereClosed) {
    // FileSplitH is the height of the upper right pane and FileSplitV the width of the left one,
    // as the checks in the loop show.
    const std::string stored =
        "Left:0,Top:0,Width:760,Height:560,FileSplitH:243,FileSplitV:279,FileView:List,Maximize:false";
    writeSetting(settings, settings::window, stored);
    // In the first run the Files tab is never shown, so its panes have no real sizes and the close
    // must write back the loaded ones. The last run starts from what a run with the tab shown has
    // stored, so a drift of even one pixel would be seen.
    for (bool showFiles : {false, true, true}) {
        auto form = start();
        form->show();
        if (showFiles) {
            form->PageControlFiles->setCurrentIndex(1);
            EXPECT_EQ(form->PanelLeft->width(), 279);
            EXPECT_EQ(form->PanelTopRight->height(), 243);
        }
        form->close();
        EXPECT_EQ(readSetting(settings, settings::window), stored) << showFiles;
    }
}

// A pane size stored with a larger window does not fit: the panes are split
// as designed, not squeezed to the other pane's least size, and that split
// is what the close stores.
TEST_F(ToolsTest, PaneSizesLargerThanTheWindowGiveTheDesignedSplit) {
    // Starts with the given split, measures both panes with the Files tab on show, and returns the
    // sizes together with the text that the close stored.
    const auto panes = [&](const std::string& splits) {
        writeSetting(settings, settings::window,
                     "Left:0,Top:0,Width:700,Height:500," + splits + ",FileView:Detail,Maximize:false");
        auto form = start();
        form->show();
        form->PageControlFiles->setCurrentIndex(1);
        const QSize sizes(form->PanelLeft->width(), form->PanelTopRight->height());
        form->close();
        return std::make_pair(sizes, readSetting(settings, settings::window));
    };
    // Zero stands for "no stored size" and gives the designed split, the measure for the oversized
    // cases.
    const auto [designed, designedText] = panes("FileSplitH:0,FileSplitV:0");
    // Makes sure that the reference itself is not a squeezed split, which would let the
    // comparisons below pass for the wrong reason.
    EXPECT_GT(designed.width(), 150);
    EXPECT_GT(designed.height(), 150);
    // One size that does not fit is enough: each case must give the designed sizes for both panes.
    for (const char* oversized : {"FileSplitH:5000,FileSplitV:5000", "FileSplitH:5000,FileSplitV:0",
                                  "FileSplitH:0,FileSplitV:5000"}) {
        const auto [sizes, stored] = panes(oversized);
        EXPECT_EQ(sizes, designed) << oversized;
        EXPECT_EQ(stored, designedText) << oversized;
    }
}

// A window started maximized has had no normal bounds of its own: the stored
// ones are kept for the close and for the first un-maximize.
TEST_F(ToolsTest, AMaximizedStartKeepsTheStoredNormalBounds) {
    const std::string stored =
        "Left:50,Top:40,Width:500,Height:300,FileSplitH:0,FileSplitV:0,FileView:Detail,Maximize:true";
    writeSetting(settings, settings::window, stored);
    // The second run starts from the text the first one stored, so bounds that change only on the
    // way through a restart are found too.
    for (int run = 0; run < 2; ++run) {
        auto form = start();
        // Must come before show(), so that the window is never on screen in its normal size and
        // the stored bounds are the only source for it.
        form->setWindowState(form->startWindowState());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        ASSERT_TRUE(form->isMaximized());
        form->close();
        EXPECT_EQ(readSetting(settings, settings::window), stored) << run;
    }
    auto form = start();
    form->setWindowState(form->startWindowState());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->showNormal();
    // Lets the change of size arrive before the bounds are read.
    QApplication::processEvents();
    // pos() counts the window frame and size() does not, so the stored Left and Top are those of
    // the frame, while Width and Height are those of the area inside it.
    EXPECT_EQ(QRect(form->pos(), form->size()), QRect(50, 40, 500, 300));
    form->close();
    EXPECT_EQ(readSetting(settings, settings::window),
              "Left:50,Top:40,Width:500,Height:300,FileSplitH:0,FileSplitV:0,FileView:Detail,Maximize:false");
}

TEST_F(ToolsTest, APlacementOffEveryScreenComesBackOnScreen) {
    writeSetting(settings, settings::window,
                 "Left:9000,Top:9000,Width:500,Height:400,FileSplitH:0,FileSplitV:0,FileView:List,Maximize:false");
    auto form = start();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Each side is limited to the screen's, because a window larger than the screen could never
    // lie within it; on a larger screen the full 500 by 400 must fit. The form is not shown yet,
    // so the placement is already corrected during start().
    EXPECT_TRUE(screen.contains(
        QRect(form->pos(), QSize(std::min(form->width(), screen.width()), std::min(form->height(), screen.height())))))
        << form->x() << "," << form->y();
    // Moving the window back must not discard the rest of the stored entry, such as the view of
    // the file list.
    EXPECT_EQ(form->FileListView->viewStyle(), FileViewStyle::list);
}

} // namespace
