// The main window: start-up from the configuration that ships, the choice of
// converter and profile, the conversion list's entries, start-up failures,
// the Settings tab's handlers, help, closing, and the temporary folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "gui/core/logfile.h"
#include "gui/core/settingsstore.h"
#include "gui/qt/dosmemo.h"
#include "gui/qt/formmain.h"
#include "gui/qt/formwatchwizard.h"
#include "gui/qt/qtservices.h"
#include "gui/qt/radiogroup.h"
#include "guiqt/formhelpers.h"
#include "support/guifakes.h"
#include "support/testsupport.h"

using namespace tsylib;
using namespace tsylib::gui;
using namespace tsytest;

namespace {

using Words = std::vector<std::string>;

// Gives the texts with their '&' marks and in menu order, so that a whole menu can be compared
// with one list.
QStringList titlesOf(const QList<QAction*>& actions) {
    QStringList titles;
    for (const QAction* action : actions)
        titles << action->text();
    return titles;
}

// Each test gets its window from start() and holds it in a local variable, so the window is gone
// before the services below and before the temporary folder of the base. That also lets a test
// change files, settings or the environment before start-up reads them.
class FormTest : public ::testing::Test, protected FrontEndEnvironment {
protected:
    // Optional because the folder to change to exists only once SetUp has made it. As a member it
    // is destroyed before the base's temporary folder.
    std::optional<ScopedCwd> cwd;
    // One level below "inst", because the window takes the parent of the program folder as the
    // installation folder: help is looked for in inst/docs.
    const std::string program = dir / "inst/bin/";
    LogFile log;
    MemorySettingsStore settings;
    RecordingPrompts prompts;
    RecordingDialogs dialogs;
    RecordingDesktop desktop;

    void SetUp() override {
        for (const char* folder : {"config", "tmp", "inst", "inst/bin", "work", "work/letters"})
            ASSERT_EQ(::mkdir((dir / folder).c_str(), 0755), 0) << folder;
        // The configuration that ships, and profile files of the other converters.
        for (const char* file : {"wtessaly.ini", "calvora.ini"})
            writeFile(program + file, readFile(std::string(TSY_BIN_DIR) + "/" + file));
        // These sections set up cases for the tests: ombrix has a hidden "_common" and no default
        // profile, and the description in dolvex.ini has blanks around it.
        writeFile(program + "ombrix.ini", "[_common]\n[Photo]\ndescription=Photos\n");
        writeFile(program + "dolvex.ini", "[Letter]\ndescription= Letter paper \n");
        writeFile(program + "sandrel.ini", "[Any]\n");
        for (const char* file : {"notes.txt", "scan.tif", "photo.JPG", "logo.bmp", "data.xyz"})
            writeFile(dir / (std::string("work/") + file), "x");
        // Relative names such as "notes.txt", on the command line or given to addListItem, are
        // found only from this folder.
        cwd.emplace(dir / "work");
        int32_t level = 0;
        // Opened before a window is made, so that the lines the constructor writes are in the file
        // too.
        log.openLog(level, {"wtessaly"}, dir / "wtessaly.log");
    }

    // The first word stands for the program's own path, as in argv, so a test passes only what
    // follows it. FormCreate is a separate call after construction; a start-up failure does not
    // come out as an exception but is read from startupFailed().
    std::unique_ptr<TFormMain> start(const Words& arguments = {}) {
        Words all{"/opt/wtessaly", "-d"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        auto form =
            std::make_unique<TFormMain>(all, program, FormServices{&log, &settings, &prompts, &dialogs, &desktop});
        form->FormCreate();
        return form;
    }

    std::string logText() const { return readFile(dir / "wtessaly.log"); }
    // The ": " in front and the line end behind make this a match of the whole message, so a line
    // that only contains or begins with the text does not count.
    bool logged(const std::string& line) const { return logText().find(": " + line + "\n") != std::string::npos; }
};

TEST_F(FormTest, StartUpFillsTheConverterBoxFilterAndToolsMenu) {
    // Has to come before start(), which looks for the text viewer along PATH.
    const std::string editor = onlyEditorOnPath(dir / "editors");
    const auto form = start();
    ASSERT_FALSE(form->startupFailed());
    EXPECT_TRUE(prompts.boxes.empty());
    // The first item is empty, so index 0 means that no converter is chosen.
    EXPECT_EQ(itemsOf(form->ComboBoxConverter), (QStringList{"", "calvora", "dolvex", "ombrix", "sandrel"}));
    EXPECT_EQ(form->ComboBoxConverter->currentIndex(), 0);
    EXPECT_EQ(form->ComboBoxProfile->count(), 0);
    EXPECT_EQ(form->FilterComboBox->itemText(0), "All files (*)");
    // The item's text is for the user, while its data holds the mask for the file list.
    EXPECT_EQ(form->FilterComboBox->itemData(1).toString(), "*.txt;*.text;*.log;*.bat;*.ini");
    EXPECT_EQ(form->FilterComboBox->count(), 5);

    EXPECT_EQ(titlesOf(form->menuBar()->actions()), (QStringList{"&File", "&Edit", "&Tools", "&Run", "&Help"}));
    ASSERT_NE(form->ToolsMenu, nullptr);
    const QList<QAction*> tools = form->ToolsMenu->actions();
    ASSERT_EQ(tools.size(), 1);
    ASSERT_NE(tools[0]->menu(), nullptr);
    EXPECT_EQ(tools[0]->text(), "&Generators");
    EXPECT_EQ(titlesOf(tools[0]->menu()->actions()), (QStringList{"&Bingo Cards...", "&Mazes..."}));
    // Counts the two generators themselves and not the submenu that holds them.
    EXPECT_EQ(form->toolEntries.size(), 2u);

    EXPECT_EQ(form->startFolder, dir / "work");
    EXPECT_EQ(form->windowTitle(), "Tessaly Tools");
    EXPECT_EQ(form->config.iniFilePath, program + "wtessaly.ini");
    // Start-up puts the program folder in front of the PATH it found, which here is the editor's
    // folder alone.
    EXPECT_EQ(std::getenv("PATH"), program + ":" + (dir / "editors"));
    EXPECT_STREQ(std::getenv("TTHOME"), program.c_str());
    const std::string temp = std::getenv("TMP");
    // What follows "wtessaly-" is not fixed, so only the beginning of the path is compared.
    EXPECT_EQ(temp.rfind(dir / "tmp/wtessaly-", 0), 0u) << temp;
    for (const char* line : {"FormMain() constructor", "Main Form FormCreate()"})
        EXPECT_TRUE(logged(line)) << line;
    EXPECT_TRUE(logged("Working Directory: " + (dir / "work")));
    EXPECT_TRUE(logged("set TMP=" + temp));
    // The forms made at start, in their order.
    size_t at = 0;
    // Each search begins where the one before was found, so a form that was made too early is not
    // found and the test fails. The loop's form is a name and hides the window of the same name.
    for (const char* form : {"About", "Tip", "WatchWizard", "Preferences", "GetNumber"}) {
        const size_t next = logText().find(std::string(": CreateForm(") + form + ")\n", at);
        ASSERT_NE(next, std::string::npos) << form;
        at = next;
    }

    // A first start: the preferences' defaults.
    // The designed "MS Sans Serif" is no font here: the family really used is
    // shown, the one the fixed-width alias resolves to.
    EXPECT_EQ(form->consoleFontName,
              QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family().toStdString());
    // QFontInfo tells which font is really in use, where font().family() would only repeat the one
    // that was asked for.
    EXPECT_EQ(QFontInfo(form->DOSMemo->font()).family().toStdString(), form->consoleFontName);
    EXPECT_EQ(form->consoleFontSize, 8);
    EXPECT_EQ(form->DOSMemo->font().pointSize(), 8);
    EXPECT_TRUE(form->tkfStartupCheck);
    EXPECT_EQ(form->textViewer, editor);
    EXPECT_EQ(form->startWindowState(), Qt::WindowNoState);
    EXPECT_FALSE(form->CheckBoxForce->isEnabled());
    EXPECT_EQ(form->LabelOutput->text(), "Output PDF File:");
    EXPECT_EQ(form->PageControlFiles->currentIndex(), 0);
}

TEST_F(FormTest, ChoosingAConverterListsItsProfilesWithDefaultChosen) {
    const auto form = start();
    // choose() also emits activated, which setCurrentIndex alone does not, and so the box's
    // handler runs and fills the profiles.
    choose(form->ComboBoxConverter, "calvora");
    EXPECT_EQ(itemsOf(form->ComboBoxProfile), (QStringList{"a4", "default", "landscape", "web"}));
    // The default profile is chosen by its name and not by its place: "a4" stands before it.
    EXPECT_EQ(form->ComboBoxProfile->currentText(), "default");
    // The text is put together from the converter's description, ": " and the profile's
    // description.
    EXPECT_EQ(form->LabelDescription->text(), "Text to PDF: Letter paper, portrait, Courier 12 point");
    choose(form->ComboBoxProfile, "web");
    EXPECT_EQ(form->LabelDescription->text(), "Text to PDF: Compressed and optimized for the web, with bookmarks");

    // No DEFAULT profile: none chosen and no description; names beginning
    // with '_' are not offered.
    choose(form->ComboBoxConverter, "ombrix");
    EXPECT_EQ(itemsOf(form->ComboBoxProfile), (QStringList{"Photo"}));
    // -1 means no item at all. Unlike the converter box, this one has no empty item to stand for
    // "none".
    EXPECT_EQ(form->ComboBoxProfile->currentIndex(), -1);
    EXPECT_EQ(form->LabelDescription->text(), "");
    choose(form->ComboBoxProfile, "Photo");
    EXPECT_EQ(form->LabelDescription->text(), "JPEG to PDF: Photos");

    // Finds the empty first item, so this is the user taking the choice of a converter back.
    choose(form->ComboBoxConverter, "");
    EXPECT_EQ(form->ComboBoxProfile->count(), 0);
    EXPECT_TRUE(form->profileList.empty());
    EXPECT_EQ(form->LabelDescription->text(), "");
    EXPECT_TRUE(prompts.boxes.empty());
}

TEST_F(FormTest, AProfileFileInTheWindirFolderComesFirst) {
    ASSERT_EQ(::mkdir((dir / "windir").c_str(), 0755), 0);
    // This file replaces the one in the program folder and is not merged with it: a4, landscape
    // and web are gone from the box. "[Default]" is still chosen as the default although it is
    // written with a capital, and the blanks before its description are dropped.
    writeFile(dir / "windir/calvora.ini", "[_common]\n[Default]\nDescription=  From WINDIR\n[Letter]\n");
    ScopedEnvVar set("WINDIR", (dir / "windir").c_str());
    const auto form = start();
    choose(form->ComboBoxConverter, "calvora");
    EXPECT_EQ(itemsOf(form->ComboBoxProfile), (QStringList{"Default", "Letter"}));
    EXPECT_EQ(form->LabelDescription->text(), "Text to PDF: From WINDIR");
}

// A converter whose profile file is missing is reported, and no profile of
// the converter chosen before stays offered for it.
TEST_F(FormTest, AMissingProfileFileIsAMessageNotACrash) {
    ::unlink((program + "sandrel.ini").c_str());
    const auto form = start();
    choose(form->ComboBoxConverter, "calvora");
    // Coming from calvora matters: its four profiles are in the box and must be cleared even
    // though reading the new file fails.
    choose(form->ComboBoxConverter, "sandrel");
    const std::string message = "Could not open initialization file " + program + "sandrel.ini";
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].caption, "Tessaly Tools Error");
    // The box adds " (Exception)" to the message. The log has the message twice, once plain after
    // "**Error: " and once with that ending after "AppException: ".
    EXPECT_EQ(prompts.boxes[0].text, message + " (Exception)");
    EXPECT_TRUE(logged("**Error: " + message));
    EXPECT_TRUE(logged("AppException: " + message + " (Exception)"));
    EXPECT_EQ(form->ComboBoxProfile->count(), 0);
    EXPECT_EQ(form->LabelDescription->text(), "");
    EXPECT_TRUE(form->profileList.empty());
}

TEST_F(FormTest, AddedFilesPickTheConverterByPatternAndPriority) {
    const auto form = start();
    const struct {
        std::string path;
        QString converter;
        QString profile;
    } cases[] = {
        {"notes.txt", "calvora", "default"}, // calvora (10) and sandrel (1) both take it
        {dir / "work/scan.tif", "sandrel", ""},
        {"photo.JPG", "ombrix", ""},
        {"logo.bmp", "dolvex", ""},
        {"data.xyz", "", ""},
        {"letters", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        prompts.boxes.clear();
        // chooseConverterForFile leaves a converter that is already chosen, so the box has to go
        // back to its empty item before each case. The conversion list is not emptied by this and
        // grows by one entry a case.
        form->resetFields();
        ASSERT_TRUE(form->addListItem(c.path));
        form->chooseConverterForFile(c.path);
        EXPECT_EQ(form->ComboBoxConverter->currentText(), c.converter);
        EXPECT_EQ(form->ComboBoxProfile->currentText(), c.profile);
    }
    // Once a converter is chosen, further files leave it and its profiles alone.
    choose(form->ComboBoxConverter, "calvora");
    choose(form->ComboBoxProfile, "web");
    // On its own photo.JPG would choose ombrix, as the table above shows.
    form->chooseConverterForFile("photo.JPG");
    EXPECT_EQ(form->ComboBoxConverter->currentText(), "calvora");
    EXPECT_EQ(form->ComboBoxProfile->currentText(), "web");

    const std::vector<ConversionListEntry> entries = form->conversionListEntries();
    // One entry for each of the six cases, in the table's order, so scan.tif is at 1 and letters
    // at 5.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[1].path, dir / "work/scan.tif");
    EXPECT_EQ(entries[1].caption, "scan.tif");
    EXPECT_EQ(entries[1].stateIndex, 0);
    // addListItem keeps a path as it was given: this one stays relative and scan.tif stays
    // absolute. Names from the command line are made absolute instead.
    EXPECT_EQ(entries[5].path, "letters");
    EXPECT_EQ(entries[5].stateIndex, 1);
    EXPECT_EQ(form->ListViewItems->topLevelItem(5)->data(0, TFormMain::imageIndexRole).toInt(), 2);
    EXPECT_EQ(form->ListViewItems->topLevelItem(0)->data(0, TFormMain::imageIndexRole).toInt(), 3);
    EXPECT_EQ(form->StatusBar->text(), "5 files, 1 folder ready to convert");

    // Nothing of that name: no entry and the status stays.
    form->StatusBar->clear();
    EXPECT_FALSE(form->addListItem("missing.txt"));
    EXPECT_FALSE(form->addListItem(""));
    EXPECT_EQ(form->ListViewItems->topLevelItemCount(), 6);
    EXPECT_EQ(form->StatusBar->text(), "");
}

TEST_F(FormTest, CommandLineFilesGoToTheListOrOneCommandFileIsRemembered) {
    writeFile(dir / "work/a.tkf", "#! calvora\n");
    writeFile(dir / "work/b.tkf", "#! calvora\n");
    {
        // Only two of the four words become entries: missing.txt does not exist and "-x" is taken
        // as an option. "letters/" loses its '/', without which its caption would be empty.
        const auto form = start({"notes.txt", "missing.txt", "letters/", "-x"});
        const auto entries = form->conversionListEntries();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].caption, "notes.txt");
        EXPECT_EQ(entries[0].path, dir / "work/notes.txt");
        EXPECT_EQ(entries[1].path, dir / "work/letters");
        EXPECT_EQ(entries[1].caption, "letters");
        EXPECT_EQ(form->ComboBoxConverter->currentText(), "calvora");
        EXPECT_EQ(form->ComboBoxProfile->currentText(), "default");
        EXPECT_TRUE(form->commandLineCommandFile.empty());
    }
    {
        // No file of this name was made, and yet it is remembered: start-up goes by the ending, in
        // capitals too, and does not put the name into the list.
        const auto form = start({"JOB.TKF"});
        EXPECT_EQ(form->commandLineCommandFile, "JOB.TKF");
        EXPECT_EQ(form->ListViewItems->topLevelItemCount(), 0);
        EXPECT_TRUE(logged("executing TKF file JOB.TKF found on command line"));
    }
    {
        // With more than one command file none is remembered, and both become ordinary entries of
        // the list.
        const auto form = start({"a.tkf", "b.tkf"});
        EXPECT_TRUE(form->commandLineCommandFile.empty());
        EXPECT_EQ(form->ListViewItems->topLevelItemCount(), 2);
    }
}

TEST_F(FormTest, StartUpFailuresAreShownAndEndTheProgram) {
    // The changes are functions so that each is made just before its own start. Made while the
    // table is built, all three would be in force at once and hide one another.
    const struct {
        std::string name;
        std::function<void()> arrange;
        std::string message;
    } cases[] = {
        {"no wtessaly.ini", [&] { ::unlink((program + "wtessaly.ini").c_str()); }, "Can not find wtessaly.ini file"},
        {"no converter profile", [&] { writeFile(program + "wtessaly.ini", "[tips]\n1=a\n"); },
         "Could not find profile \"converter\" in " + program + "wtessaly.ini file"},
        {"bad maximize word", [&] { settings.writeValue("Settings\\Window", "Left:10,Maximize:maybe"); },
         "Invalid value for 'maximize', try 'True' or 'False'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.boxes.clear();
        c.arrange();
        const auto form = start();
        EXPECT_TRUE(form->startupFailed());
        // One failure gives one box, so start-up stops at the first error and does not report what
        // follows from it.
        ASSERT_EQ(prompts.boxes.size(), 1u);
        EXPECT_EQ(prompts.boxes[0].caption, "Tessaly Tools Error");
        EXPECT_TRUE(prompts.boxes[0].foreground);
        EXPECT_TRUE(logged("**Error: " + prompts.boxes[0].text));
        EXPECT_EQ(prompts.boxes[0].text, c.message);
        // Both the settings and wtessaly.ini are put back, whichever of them the case changed, so
        // the next case starts with a single fault.
        settings.values = SettingsValues();
        writeFile(program + "wtessaly.ini", readFile(std::string(TSY_BIN_DIR) + "/wtessaly.ini"));
    }
}

TEST_F(FormTest, StoredPlacementAndMinimizeOption) {
    settings.writeValue("Settings\\Window", "Left:-50,Top:20,Width:500,Height:300,FileSplitV:150,FileView:List,"
                                            "Maximize:true");
    {
        const auto form = start();
        EXPECT_EQ(form->startWindowState(), Qt::WindowMaximized);
        // A negative Left is raised to 0 so that the window is not partly off the screen; Top,
        // which is in range, stays 20.
        EXPECT_EQ(form->pos(), QPoint(0, 20));
        EXPECT_EQ(form->size(), QSize(500, 300));
        EXPECT_TRUE(form->ListMenuItem->isChecked());
        EXPECT_FALSE(form->DetailsMenuItem->isChecked());
    }
    // The option wins over the stored placement, which asks for a maximized window.
    EXPECT_EQ(start({"-m"})->startWindowState(), Qt::WindowMinimized);
}

TEST_F(FormTest, FirstShowStoresTheInstallationFolder) {
    const auto form = start();
    form->show();
    // The program folder is inst/bin/; what is stored is its parent, with the closing '/'.
    EXPECT_EQ(settings.readSetting("Settings\\InstallDirectory"), dir / "inst/");
    EXPECT_TRUE(logged("Main FormShow()"));
    EXPECT_EQ(form->StatusBar->text(), "No files or folders specified to convert");
}

// The placement kept for the next start is the last one in the normal state.
TEST_F(FormTest, NormalBoundsFollowTheNormalWindowOnly) {
    const auto form = start();
    form->show();
    form->move(30, 40);
    form->resize(600, 400);
    // Moves, resizes and changes of state may reach the window as events later, so they are
    // processed before the bounds are read.
    QApplication::processEvents();
    const QRect normal(form->pos(), form->size());
    EXPECT_EQ(normal.topLeft(), QPoint(30, 40));
    EXPECT_EQ(form->normalBounds, normal);
    form->showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(form->isMaximized());
    // isMaximized() was asserted first: without the change of state, unchanged bounds would prove
    // nothing.
    EXPECT_EQ(form->normalBounds, normal);
    form->showNormal();
    form->move(-50, 40);
    QApplication::processEvents();
    // The move to -50 is not recorded, so the left edge of the last position on the screen, 30, is
    // kept.
    EXPECT_EQ(form->normalBounds.left(), 30);
}

TEST_F(FormTest, OutputModeDecidesTheOutputField) {
    const auto form = start();
    // A child of a hidden window is never visible, so without this the isVisible() checks below
    // would fail for the field that should be seen.
    form->show();
    const struct {
        int mode;
        QString label;
        bool fileShown, forceEnabled;
    } cases[] = {
        {1, "Output Folder:", false, true},
        {2, "Output Folder:", false, false},
        {0, "Output PDF File:", true, false},
    };
    // Mode 0, the one a window starts in, comes last, so the way back from the other two is
    // checked as well.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        form->RadioGroupConvertMode->setItemIndex(c.mode);
        // The handler takes no argument and has to find the new mode in the group, so the index is
        // set before it is called.
        form->RadioGroupConvertModeClick();
        EXPECT_EQ(form->LabelOutput->text(), c.label);
        EXPECT_EQ(form->EditFile->isVisible(), c.fileShown);
        EXPECT_EQ(form->EditDirectory->isVisible(), !c.fileShown);
        EXPECT_EQ(form->CheckBoxForce->isEnabled(), c.forceEnabled);
    }
}

TEST_F(FormTest, BrowseFillsTheOutputFieldUnlessCancelled) {
    const auto form = start();
    form->EditFile->setText("old.pdf");
    dialogs.answer = dir / "work/new.pdf";
    form->SpeedButtonBrowseClick();
    ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
    EXPECT_EQ(dialogs.fileDialogs[0].title, "PDF file to create:");
    // The field's present text is offered as the file name, and the dialog opens in the folder the
    // program was started from.
    EXPECT_EQ(dialogs.fileDialogs[0].fileName, "old.pdf");
    EXPECT_EQ(dialogs.fileDialogs[0].initialFolder, dir / "work");
    EXPECT_TRUE(dialogs.fileDialogs[0].save && dialogs.fileDialogs[0].confirmOverwrite);
    EXPECT_EQ(form->EditFile->text().toStdString(), dir / "work/new.pdf");

    form->RadioGroupConvertMode->setItemIndex(2);
    // An answer without a value stands for Cancel. The field must then keep its text and not
    // become empty.
    dialogs.answer.reset();
    form->EditDirectory->setText("kept");
    form->SpeedButtonBrowseClick();
    EXPECT_EQ(dialogs.folderTitles, (Words{"Select output folder:"}));
    EXPECT_EQ(form->EditDirectory->text(), "kept");
}

TEST_F(FormTest, ResetFieldsKeepsKeywordsAndTheList) {
    // The file on the command line also chooses calvora and its default profile, so there is a
    // converter for the reset to take back.
    const auto form = start({"notes.txt"});
    for (QLineEdit* field : {form->EditTitle, form->EditSubject, form->EditAuthor, form->EditKeywords, form->EditFile,
                             form->EditDirectory})
        field->setText("text");
    form->CheckBoxRecursion->setChecked(true);
    form->CheckBoxForce->setChecked(true);
    // Both groups are moved off the values the reset should give, 0 for the mode and 2 for the
    // bookmarks, so that a reset which leaves them out fails.
    form->RadioGroupConvertMode->setItemIndex(1);
    form->RadioGroupBookmark->setItemIndex(0);
    form->resetFields();
    // EditKeywords is missing from this list on purpose: it was filled with the others and is
    // checked for its kept text below.
    for (QLineEdit* field : {form->EditTitle, form->EditSubject, form->EditAuthor, form->EditFile, form->EditDirectory})
        EXPECT_EQ(field->text(), "") << field->objectName().toStdString();
    EXPECT_EQ(form->EditKeywords->text(), "text");
    EXPECT_EQ(form->ComboBoxConverter->currentIndex(), 0);
    EXPECT_EQ(form->ComboBoxProfile->count(), 0);
    EXPECT_FALSE(form->CheckBoxRecursion->isChecked() || form->CheckBoxForce->isChecked());
    EXPECT_EQ(form->RadioGroupConvertMode->itemIndex(), 0);
    EXPECT_EQ(form->LabelOutput->text(), "Output PDF File:");
    for (TRadioGroup* group : {form->RadioGroupWebOptimize, form->RadioGroupBookmark, form->RadioGroupThumbnail})
        EXPECT_EQ(group->itemIndex(), 2);
    EXPECT_EQ(form->ListViewItems->topLevelItemCount(), 1);
}

// Cut takes the selection alone: emptying the whole field would lose what
// the user did not select.
TEST_F(FormTest, EditMenuWorksOnTheFocusedField) {
    const auto form = start({"notes.txt"});
    form->show();
    // Other tests in the same program may have filled the clipboard, and Paste must be off at the
    // first check.
    QApplication::clipboard()->clear();
    form->EditTitle->setText("one two three");
    form->EditTitle->setFocus();
    // Position 4 and length 3 pick "two". Cutting it leaves the blanks on both sides, hence the
    // double blank in the result.
    form->EditTitle->setSelection(4, 3);
    // Stands for opening the Edit menu, which is when its items are switched on or off. It is
    // called again after each change of focus, as the states are not expected to follow by
    // themselves.
    form->Edit1Click();
    EXPECT_TRUE(form->Cut1->isEnabled() && form->Copy1->isEnabled());
    EXPECT_FALSE(form->Paste1->isEnabled());
    form->Cut1Click();
    EXPECT_EQ(QApplication::clipboard()->text(), "two");
    EXPECT_EQ(form->EditTitle->text(), "one  three");
    form->EditAuthor->setFocus();
    form->Edit1Click();
    EXPECT_TRUE(form->Paste1->isEnabled());
    form->Paste1Click();
    EXPECT_EQ(form->EditAuthor->text(), "two");
    form->EditAuthor->selectAll();
    form->Copy1Click();
    EXPECT_EQ(QApplication::clipboard()->text(), "two");

    form->ListViewItems->setFocus();
    form->Edit1Click();
    EXPECT_FALSE(form->Cut1->isEnabled() || form->Copy1->isEnabled() || form->Paste1->isEnabled());
    // The handler is called although its item is off: with the focus on the list it must not touch
    // the entries.
    form->Cut1Click();
    EXPECT_EQ(form->ListViewItems->topLevelItemCount(), 1);

    // The Output tab is read-only: copied from, never cut or pasted into.
    form->PageControlFiles->setCurrentIndex(2);
    form->DOSMemo->appendLine("converter output");
    form->DOSMemo->selectAll();
    form->DOSMemo->setFocus();
    form->Edit1Click();
    EXPECT_TRUE(form->Copy1->isEnabled());
    EXPECT_FALSE(form->Cut1->isEnabled());
    EXPECT_FALSE(form->Paste1->isEnabled());
    form->Cut1Click();
    EXPECT_EQ(form->DOSMemo->toPlainText().toStdString(), "converter output\n");
}

// Every menu opens with Alt and a letter, and every item is chosen with a
// letter that no other item of its menu has: the main menu with the Tools
// menu that wtessaly.ini gives, the list's and the views' menus, the wizard's.
TEST_F(FormTest, EveryMenuAndItemHasAnAcceleratorOfItsOwn) {
    const auto form = start();
    ASSERT_NE(form->ToolsMenu, nullptr);
    QMenuBar* wizardMenu = form->FormWatchWizard->findChild<QMenuBar*>("WatchMenu1");
    ASSERT_NE(wizardMenu, nullptr);
    // Only the menus at the top are named here; the walk below finds the submenus by itself.
    const struct {
        std::string name;
        QList<QAction*> items;
    } menus[] = {
        {"menu bar", form->menuBar()->actions()},
        {"list menu", form->PopupMenuListItems->actions()},
        {"file list menu", form->PopupMenuListFiles->actions()},
        {"views menu", form->PopupMenuViews->actions()},
        {"wizard's menu bar", wizardMenu->actions()},
    };
    // A list of work in place of recursion: each menu taken from it may add its submenus, and the
    // walk ends when none is left. The order of the visits makes no difference to the checks.
    std::vector<std::pair<std::string, QList<QAction*>>> pending;
    for (const auto& menu : menus)
        pending.emplace_back(menu.name, menu.items);
    QStringList seen;
    while (!pending.empty()) {
        // Copied and not referred to, because pop_back destroys the element and emplace_back below
        // may move the vector's storage while the items are still being read.
        const auto [name, items] = pending.back();
        pending.pop_back();
        // New for each menu, since the same letter may be used again in another menu.
        std::map<QString, QString> letters; // accelerator -> caption
        for (QAction* item : items) {
            if (item->isSeparator())
                continue;
            seen << item->text();
            // For "&File" this gives "alt+f", and for a text without a mark an empty string.
            const QString key = QKeySequence::mnemonic(item->text()).toString().toLower();
            EXPECT_FALSE(key.isEmpty()) << name << ": " << item->text().toStdString();
            if (!key.isEmpty()) {
                // emplace does not replace an entry that is there: `added` is then false and `at`
                // points to the earlier item, which the message names beside the new one.
                const auto [at, added] = letters.emplace(key, item->text());
                EXPECT_TRUE(added) << name << ": " << item->text().toStdString() << " and " << at->second.toStdString();
            }
            if (item->menu())
                pending.emplace_back(name + " > " + item->text().toStdString(), item->menu()->actions());
        }
    }
    // The walk reached the submenus and the menus' own items.
    for (const char* item : {"&Mazes...", "&Edit", "Reset &Fields", "Pr&eferences...", "Large &Icons"})
        EXPECT_TRUE(seen.contains(item)) << item;
}

// Every button of the watch wizard is pressed with Alt and a letter that
// neither another button nor the wizard's menu bar has.
TEST_F(FormTest, EveryWizardButtonHasALetterOfItsOwn) {
    const auto form = start();
    TFormWatchWizard& wizard = *form->FormWatchWizard;
    std::map<QString, QString> letters; // letter -> caption
    // Menu titles and buttons go into the same map, because Alt and a letter would reach either of
    // them while the wizard is in front.
    const auto take = [&](const QString& caption) {
        const QString key = QKeySequence::mnemonic(caption).toString().toLower();
        EXPECT_FALSE(key.isEmpty()) << caption.toStdString();
        // A caption without a letter has been reported already. Stored under the empty key, it
        // would make the next one look like a clash.
        if (key.isEmpty())
            return;
        const auto [at, added] = letters.emplace(key, caption);
        EXPECT_TRUE(added) << caption.toStdString() << " and " << at->second.toStdString();
    };
    for (QAction* menu : wizard.findChild<QMenuBar*>("WatchMenu1")->actions())
        take(menu->text());
    const QList<QPushButton*> buttons = wizard.findChildren<QPushButton*>();
    for (const QPushButton* button : buttons)
        take(button->text());
    QStringList captions;
    for (const QPushButton* button : buttons)
        captions << button->text();
    // findChildren gives the buttons in the order of the object tree, so they are sorted to
    // compare the set and not its order. The full set also shows that the checks above missed no
    // button.
    captions.sort();
    EXPECT_EQ(captions, (QStringList{"&Add...", "&Browse...", "&Cancel", "&Delete", "&Run", "&Save..."}));
}

// A message box with a short text is still wide enough for the desktop's
// title bar to show its whole caption, not "Tessa...ation".
TEST(MessageBoxTest, WideEnoughForItsCaption) {
    // The caption depends on the kind while the text stays the same, so each kind needs a width of
    // its own.
    for (MessageKind kind :
         {MessageKind::warning, MessageKind::error, MessageKind::question, MessageKind::information}) {
        const auto box = makeMessageBox(kind, "Program finished", nullptr);
        // The width is settled only when the box is laid out, which showing it makes sure of.
        box->show();
        EXPECT_EQ(box->windowTitle().toStdString(), messageCaption(kind));
        EXPECT_EQ(box->text(), "Program finished");
        EXPECT_TRUE(titleFits(*box));
        box->hide();
    }
}

TEST_F(FormTest, HelpAndHomePageOpenThroughTheDesktop) {
    const auto form = start();
    // handled() turns the exception for the missing folder into a message box. The later calls are
    // made without it, so there an exception would end the test.
    form->handled([&] { form->TessalyToolsHelpClick(); });
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].text, "Help folder " + (dir / "inst/docs") + " does not exist (Exception)");
    EXPECT_TRUE(logged("Open help file"));
    ASSERT_EQ(::mkdir((dir / "inst/docs").c_str(), 0755), 0);
    // Two pages, so that the plain help command, which opens index.htm, can be told from
    // showHelpFile, which opens the page it is given.
    writeFile(dir / "inst/docs/default.html", "");
    writeFile(dir / "inst/docs/index.htm", "");
    form->TessalyToolsHelpClick();
    form->showHelpFile("default.html");
    form->MenuWebPageClick();
    EXPECT_EQ(desktop.opened,
              (Words{dir / "inst/docs/index.htm", dir / "inst/docs/default.html", "https://tessaly.example/"}));

    // A click on the tool bar beside its buttons opens the home page too; one
    // on a button does not.
    form->show();
    desktop.opened.clear();
    const QRect home = form->SpeedButton1->geometry();
    QTest::mouseClick(form->ToolBar1, Qt::LeftButton, Qt::NoModifier, QPoint(home.left() - 10, home.center().y()));
    EXPECT_EQ(desktop.opened, (Words{"https://tessaly.example/"}));
    // The click is sent to the tool bar itself at a point over the button, so the tool bar has to
    // tell by the position that it is not meant.
    QTest::mouseClick(form->ToolBar1, Qt::LeftButton, Qt::NoModifier, home.center());
    EXPECT_EQ(desktop.opened.size(), 1u);
}

TEST_F(FormTest, ClosingWhileAProgramRunsAsksAndStopsItFirst) {
    auto form = start();
    form->show();
    // Thirty seconds are longer than the two waits below together, so the program cannot simply
    // run out and pass for one that was stopped.
    ASSERT_TRUE(form->DOSMemo->executeCommand("/bin/sleep", {"30"}));
    prompts.answer = false;
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    // The Output page is brought to the front, where the running program's text is seen.
    EXPECT_EQ(form->PageControlFiles->currentIndex(), 2);
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].text, "A program is currently running. Do you want to terminate the program and exit?");
    // Yes stops the program first; its end closes the window.
    prompts.answer = true;
    // Set up before the second close, since a completion signal sent earlier than that would be
    // missed.
    QSignalSpy ended(form->DOSMemo, &TDOSMemo::OnCompletion);
    // Still false after a yes: this attempt is turned down while the program is being stopped, and
    // the window closes later, from the event loop that the waits run.
    EXPECT_FALSE(form->close());
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 5000));
    EXPECT_EQ(prompts.boxes.size(), 2u); // not asked again when the program has ended
    EXPECT_TRUE(form->DOSMemo->toPlainText().endsWith(QStringLiteral("\nProgram terminated\n")));
    // Destroys the window here, because the line from FormDestroy is looked for in the log next.
    form.reset();
    EXPECT_TRUE(logged("Main FormClose()"));
    EXPECT_TRUE(logged("Main FormDestroy()"));
}

// The end of the program removes its own temporary folder and nothing of the
// shared one, whatever the names there.
TEST_F(FormTest, OnlyItsOwnTemporaryFilesAreRemoved) {
    // These look like the program's own temporary files but lie in the shared folder, so a
    // clean-up that went by name would take them.
    for (const char* name : {"TKF12", "tkf3", "tmps0", "mytkf"})
        writeFile(dir / (std::string("tmp/") + name), "x");
    std::string own;
    {
        const auto form = start();
        // Start-up has pointed TMP at the window's own folder by now. The path is kept because the
        // folder is to be looked for after the window is gone.
        own = std::getenv("TMP");
        writeFile(own + "/TKFab12", "#! calvora\n");
        writeFile(own + "/tmpsQ1", "");
    }
    EXPECT_FALSE(exists(own));
    // An exact list: the four files are left and the window's own folder is not. Capitals sort
    // before small letters here, hence TKF12 first.
    EXPECT_EQ(listDir(dir / "tmp"), (Words{"TKF12", "mytkf", "tkf3", "tmps0"}));
}

} // namespace
