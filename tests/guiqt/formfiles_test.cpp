// The main window's Files tab: entries reach the conversion list from the
// file list, the folder tree and other programs, in order and of the right
// kind; reordering and new captions change the command file written; the
// popup menus, the view styles and the status bar follow.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <sys/stat.h>

#include <sstream>

#include "gui/core/commandfilewriter.h"
#include "gui/core/logfile.h"
#include "gui/core/settingsstore.h"
#include "gui/qt/formmain.h"
#include "guiqt/formhelpers.h"
#include "support/guifakes.h"
#include "support/testsupport.h"

using namespace tsylib;
using namespace tsylib::gui;
using namespace tsytest;

namespace {

using Words = std::vector<std::string>;

// FrontEndEnvironment is a base and not a member so that its temporary folder and environment
// variables are ready before the paths below are built from dir, and go only after the window has
// been destroyed.
class FilesTabTest : public ::testing::Test, protected FrontEndEnvironment {
protected:
    // Both paths end in '/' because file names are appended to them directly, as in work +
    // "a.txt".
    const std::string program = dir / "inst/";
    const std::string work = dir / "work/";
    LogFile log;
    MemorySettingsStore settings;
    RecordingPrompts prompts;
    RecordingDialogs dialogs;
    RecordingDesktop desktop;
    // Declared after the log, settings, prompts, dialogs and desktop, since members are destroyed
    // in reverse order and the window holds pointers to those five.
    std::unique_ptr<TFormMain> form;

    void SetUp() override {
        // mkdir makes one level at a time, so "work" has to stand before "work/letters" and
        // "work/scans".
        for (const char* folder : {"config", "tmp", "inst", "work", "work/letters", "work/scans"})
            ASSERT_EQ(::mkdir((dir / folder).c_str(), 0755), 0) << folder;
        // These two are copied from TSY_BIN_DIR and not written here, so the tests that expect
        // calvora for a .txt file depend on the patterns in the real wtessaly.ini.
        for (const char* file : {"wtessaly.ini", "calvora.ini"})
            writeFile(program + file, readFile(std::string(TSY_BIN_DIR) + "/" + file));
        for (const char* file : {"ombrix.ini", "dolvex.ini", "sandrel.ini"})
            writeFile(program + file, "[default]\n");
        for (const char* file : {"a.txt", "b.txt", "c.txt", "photo.jpg", "data.xyz"})
            writeFile(work + file, "x");
        startForm();
        ASSERT_FALSE(form->startupFailed());
    }

    // Starts a window on the fixture's services and can be called again within a test. The new
    // window is constructed while the old one still exists; the assignment then destroys the old
    // one, and FormCreate runs after that. The window is not shown, so a test that needs positions
    // calls show() itself.
    void startForm() {
        form = std::make_unique<TFormMain>(Words{"/opt/wtessaly"}, program,
                                           FormServices{&log, &settings, &prompts, &dialogs, &desktop});
        form->FormCreate();
    }

    // The entries as the writer takes them: kind, path and caption.
    std::vector<std::string> entries() const {
        std::vector<std::string> lines;
        // The caption is added only where it differs from the name in the path: c.txt with the
        // caption "Chapter one" gives "file .../c.txt as Chapter one", while an untouched entry
        // ends with its path. A stateIndex other than 0 marks a folder.
        for (const ConversionListEntry& e : form->conversionListEntries())
            lines.push_back((e.stateIndex ? "dir " : "file ") + e.path +
                            (e.caption != fileNamePart(e.path) ? " as " + e.caption : ""));
        return lines;
    }
    // Without a '/' rfind gives npos, and npos + 1 wraps to 0, so the whole string is returned. A
    // path ending in '/' gives an empty name.
    static std::string fileNamePart(const std::string& path) { return path.substr(path.rfind('/') + 1); }

    // The file and folder lines of the command file the writer makes of the list.
    std::vector<std::string> commandFileItems() {
        // Only the entries come from the window. The converter, profile and output file are fixed
        // here, so what the tests compare does not depend on what the boxes show.
        JobFormValues job;
        job.converterIndex = 1;
        job.converter = "calvora";
        job.profileIndex = 0;
        job.profile = "default";
        job.fileName = dir / "out.pdf";
        job.entries = form->conversionListEntries();
        writeCommandFile(form->commandFile, job, dir / "job.tkf");
        std::vector<std::string> items;
        std::istringstream lines(readFile(dir / "job.tkf"));
        // rfind with position 0 can match only at the start of the line, and the blank after the
        // word keeps out longer words that merely begin with it. The lines stay in the file's
        // order.
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("file ", 0) == 0 || line.rfind("dir ", 0) == 0)
                items.push_back(line);
        return items;
    }

    // Makes exactly these rows the selection; an empty list just clears it. Each row must exist,
    // because topLevelItem gives null beyond the end. Rows count in the present order, so after a
    // move they have to be worked out anew.
    void selectEntries(std::initializer_list<int> rows) {
        form->ListViewItems->clearSelection();
        for (int row : rows)
            form->ListViewItems->topLevelItem(row)->setSelected(true);
    }
    // Where a drop lands on an entry.
    QPoint onEntry(int row) const {
        // The rectangle is in the viewport's coordinates, which is what the drop handler is given.
        // The tests show the window before asking for it, so that the rows have been laid out.
        return form->ListViewItems->visualItemRect(form->ListViewItems->topLevelItem(row)).center();
    }
    // Drops the URLs from another program on a widget, as the desktop does.
    static void dropFromOutside(QWidget* target, const QList<QUrl>& urls) {
        // sendEvent returns only when the event has been handled, so the data and both events can
        // live on the stack. No QDrag is running, so the events have no source widget, which is
        // how a drop from another program looks.
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // A failed ASSERT leaves only this helper; the calling test goes on and then fails at its
        // own expectations, because nothing was dropped.
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    }
};

TEST_F(FilesTabTest, FileListEntriesDropInFrontOfTheTargetInTheirOrder) {
    form->show();
    form->addListItem(work + "a.txt");
    form->addListItem(work + "letters");
    form->FileListView->SetDirectory(work);
    // The rows selected below rest on this order: 1, 2 and 3 are b.txt, c.txt and data.xyz.
    ASSERT_EQ(form->FileListView->names(), (Words{"a.txt", "b.txt", "c.txt", "data.xyz", "photo.jpg"}));
    auto* files = form->FileListView->view();
    files->selectionModel()->clearSelection();
    // Select adds to the selection without clearing it, so the three calls build up one selection
    // of three files.
    for (int row : {1, 2, 3})
        files->selectionModel()->select(files->model()->index(row, 0), QItemSelectionModel::Select);

    // Onto the second entry; the first file matching no converter does not
    // keep the next one from choosing.
    form->ListViewItemsDragDrop(files->viewport(), onEntry(1), nullptr);
    // The target, letters, stood at row 1. The three files take rows 1 to 3 in the file list's
    // order and push it to row 4.
    EXPECT_EQ(entries(), (Words{"file " + work + "a.txt", "file " + work + "b.txt", "file " + work + "c.txt",
                                "file " + work + "data.xyz", "dir " + work + "letters"}));
    EXPECT_EQ(form->ComboBoxConverter->currentText(), "calvora");
    EXPECT_EQ(form->StatusBar->text(), "4 files, 1 folder ready to convert");
    // Row 3 is data.xyz: a file that no converter takes still gets the file picture, 3, where a
    // folder has 2.
    EXPECT_EQ(form->ListViewItems->topLevelItem(3)->data(0, TFormMain::imageIndexRole).toInt(), 3);

    // Below the last entry: at the end.
    files->selectionModel()->clearSelection();
    files->selectionModel()->select(files->model()->index(4, 0), QItemSelectionModel::Select);
    // Two pixels above the lower edge of the viewport lies no entry, so the drop has no target.
    // The source is the view itself this time and its viewport before; the handler has to know the
    // file list by either.
    form->ListViewItemsDragDrop(files, QPoint(5, form->ListViewItems->viewport()->height() - 2), nullptr);
    EXPECT_EQ(entries().back(), "file " + work + "photo.jpg");
}

TEST_F(FilesTabTest, ATreeFolderDropsAsAFolderEntry) {
    form->show();
    form->addListItem(work + "a.txt");
    // The tree's folder ends in '/', but the entry is expected without it. Otherwise the part
    // after the last '/' would be empty and the entry would have no caption.
    form->DirectoryTreeView->SetSelectedDir(work + "scans/");
    form->ListViewItemsDragDrop(form->DirectoryTreeView, onEntry(0), nullptr);
    ASSERT_EQ(entries(), (Words{"dir " + work + "scans", "file " + work + "a.txt"}));
    const QTreeWidgetItem* folder = form->ListViewItems->topLevelItem(0);
    EXPECT_EQ(folder->text(0), "scans");
    EXPECT_EQ(folder->toolTip(0).toStdString(), work + "scans");
    EXPECT_EQ(folder->data(0, TFormMain::imageIndexRole).toInt(), 2);
    EXPECT_EQ(form->StatusBar->text(), "1 file, 1 folder ready to convert");

    // A folder that is gone by the time it is dropped adds nothing.
    TempDir::removeTree(work + "scans");
    form->ListViewItemsDragDrop(form->DirectoryTreeView, onEntry(0), nullptr);
    // The two entries from before stay, including the one for scans, whose folder no longer
    // exists.
    EXPECT_EQ(form->ListViewItems->topLevelItemCount(), 2);
}

TEST_F(FilesTabTest, FilesFromOtherProgramsGoToTheEnd) {
    form->show();
    form->addListItem(work + "a.txt");
    // Four URLs make three entries: the https one is no local file and is left out, "letters/"
    // loses its '/' and becomes a folder entry, and missing.txt is taken as a file although
    // nothing of that name exists. addListItem, in contrast, refuses a missing name.
    dropFromOutside(form->ListViewItems->viewport(),
                    {QUrl::fromLocalFile(QString::fromStdString(work + "b.txt")),
                     QUrl(QStringLiteral("https://tessaly.example/x.txt")),
                     QUrl::fromLocalFile(QString::fromStdString(work + "letters/")),
                     QUrl::fromLocalFile(QString::fromStdString(work + "missing.txt"))});
    EXPECT_EQ(form->PageControlFiles->currentIndex(), 1);
    EXPECT_EQ(entries(), (Words{"file " + work + "a.txt", "file " + work + "b.txt", "dir " + work + "letters",
                                "file " + work + "missing.txt"}));
    EXPECT_EQ(form->StatusBar->text(), "3 files, 1 folder ready to convert");
    EXPECT_EQ(form->ComboBoxConverter->currentText(), "calvora");

    // Anywhere on the window.
    form->PageControlFiles->setCurrentIndex(0);
    dropFromOutside(form->ComboBoxProfile->parentWidget(),
                    {QUrl::fromLocalFile(QString::fromStdString(work + "c.txt"))});
    EXPECT_EQ(entries().back(), "file " + work + "c.txt");
    EXPECT_EQ(form->PageControlFiles->currentIndex(), 1);
}

TEST_F(FilesTabTest, ReorderingAndCaptionsChangeTheCommandFile) {
    form->show();
    for (const char* name : {"a.txt", "b.txt", "c.txt", "letters", "photo.jpg"})
        form->addListItem(work + name);
    // Down: b and letters in front of photo.jpg.
    selectEntries({1, 3});
    // From a, b, c, letters, photo the rows 1 and 3 are taken out and put in front of photo,
    // keeping their own order: a, c, b, letters, photo.
    form->ListViewItemsDragDrop(form->ListViewItems, onEntry(4), nullptr);
    EXPECT_EQ(entries(), (Words{"file " + work + "a.txt", "file " + work + "c.txt", "file " + work + "b.txt",
                                "dir " + work + "letters", "file " + work + "photo.jpg"}));
    // A move leaves nothing selected, so each step below selects its rows again.
    EXPECT_TRUE(form->ListViewItems->selectedItems().isEmpty());
    // Up, onto an entry that moves itself, and to the end.
    selectEntries({0, 4});
    // The target, a.txt, is itself among the moved entries. Both land at its place: a, photo, c,
    // b, letters.
    form->ListViewItemsDragDrop(form->ListViewItems, onEntry(0), nullptr);
    EXPECT_EQ(entries().front(), "file " + work + "a.txt");
    EXPECT_EQ(entries()[1], "file " + work + "photo.jpg");
    selectEntries({0});
    form->ListViewItemsDragDrop(form->ListViewItems, QPoint(5, form->ListViewItems->viewport()->height() - 2), nullptr);
    EXPECT_EQ(entries(), (Words{"file " + work + "photo.jpg", "file " + work + "c.txt", "file " + work + "b.txt",
                                "dir " + work + "letters", "file " + work + "a.txt"}));

    // A new caption through the editor becomes the file's bookmark title;
    // a folder's entry has none to edit.
    selectEntries({3});
    // Row 3 is the letters folder after the moves above, so no line editor may appear.
    form->RenameBookmarkClick();
    EXPECT_EQ(form->ListViewItems->findChild<QLineEdit*>(), nullptr);
    selectEntries({1});
    form->RenameBookmarkClick();
    auto* editor = form->ListViewItems->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("Chapter one");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the editor's text is taken once the key is handled
    // Only c.txt has a second quoted string. A caption equal to the file's name is not written as
    // a title, and the lines follow the order the moves left.
    EXPECT_EQ(commandFileItems(),
              (Words{"file \"" + work + "photo.jpg\"", "file \"" + work + "c.txt\" \"Chapter one\"",
                     "file \"" + work + "b.txt\"", "dir \"" + work + "letters\"", "file \"" + work + "a.txt\""}));
    // Works on the selection, which is still row 1, and puts the file's own name back as its
    // caption.
    form->RevertNameClick();
    EXPECT_EQ(form->ListViewItems->topLevelItem(1)->text(0), "c.txt");
}

TEST_F(FilesTabTest, TheListsMenusFollowTheSelection) {
    form->addListItem(work + "a.txt");
    form->addListItem(work + "b&c.txt" + std::string()); // not there: not added
    writeFile(work + "b&c.txt", "");
    form->addListItem(work + "b&c.txt");
    form->addListItem(work + "letters");
    // Rows 0, 1 and 2 are a.txt, b&c.txt and letters. Open and rename need a single selected
    // entry, revert and delete need at least one, and "delete all" depends on the list holding
    // entries and not on the selection. The '&' of the name is doubled in the menu text, since a
    // single one would mark an accelerator.
    const struct {
        std::initializer_list<int> selected;
        bool open, rename, revert, remove, removeAll;
        QString openText;
    } cases[] = {
        {{}, false, false, false, false, true, "&Open"},
        {{1}, true, true, true, true, true, "&Open b&&c.txt"},
        {{0, 2}, false, false, true, true, true, "&Open"},
    };
    for (const auto& c : cases) {
        selectEntries(c.selected);
        form->PopupMenuListItemsPopup();
        EXPECT_EQ(form->Open1->isEnabled(), c.open);
        EXPECT_EQ(form->RenameBookmark->isEnabled(), c.rename);
        EXPECT_EQ(form->RevertName1->isEnabled(), c.revert);
        EXPECT_EQ(form->Delete->isEnabled(), c.remove);
        EXPECT_EQ(form->Deleteall->isEnabled(), c.removeAll);
        EXPECT_EQ(form->Open1->text(), c.openText);
    }
    selectEntries({1});
    form->Open1Click();
    // The path handed to the desktop has the single '&' of the real name; the doubling belongs to
    // the menu text alone.
    EXPECT_EQ(desktop.opened, (Words{work + "b&c.txt"}));

    // Two neighbours go at once; all go only when the user agrees.
    selectEntries({0, 1});
    // Removing by row number from the top would go wrong here: once row 0 is gone, row 1 is
    // letters and no longer b&c.txt.
    form->DeleteClick();
    EXPECT_EQ(entries(), (Words{"dir " + work + "letters"}));
    EXPECT_EQ(form->StatusBar->text(), "1 folder ready to convert");
    prompts.answer = false;
    form->DeleteallClick();
    EXPECT_EQ(form->ListViewItems->topLevelItemCount(), 1);
    // One box in all, so deleting the selected entries asked nothing and only "delete all" did.
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].caption, "Tessaly Tools Question");
    EXPECT_EQ(prompts.boxes[0].text, "Are you sure you want to delete all files from the conversion list?");
    prompts.answer = true;
    form->DeleteallClick();
    EXPECT_EQ(form->ListViewItems->topLevelItemCount(), 0);
    EXPECT_EQ(form->StatusBar->text(), "No files or folders specified to convert");
    form->PopupMenuListItemsPopup();
    EXPECT_FALSE(form->Deleteall->isEnabled());
}

TEST_F(FilesTabTest, TheFileListOpensAndAddsItsFiles) {
    form->FileListView->SetDirectory(work);
    form->PopupMenuListFilesPopup();
    EXPECT_FALSE(form->Open2->isEnabled());
    form->FileListViewDblClick(); // nothing selected: nothing happens
    EXPECT_EQ(form->ListViewItems->topLevelItemCount(), 0);
    ASSERT_TRUE(form->FileListView->selectName("photo.jpg"));
    form->PopupMenuListFilesPopup();
    EXPECT_TRUE(form->Open2->isEnabled());
    EXPECT_EQ(form->Open2->text(), "&Open photo.jpg");
    form->Open2Click();
    EXPECT_EQ(desktop.opened, (Words{work + "photo.jpg"}));
    // A double click adds the file to the conversion list, whereas Open2Click hands it to the
    // desktop.
    form->FileListViewDblClick();
    EXPECT_EQ(entries(), (Words{"file " + work + "photo.jpg"}));
    EXPECT_EQ(form->StatusBar->text(), "1 file ready to convert");
}

TEST_F(FilesTabTest, TheViewsButtonCyclesThroughTheStyles) {
    EXPECT_TRUE(form->DetailsMenuItem->isChecked());
    // Five clicks for four styles: the window starts in detail, the fourth click comes back to it
    // and the fifth shows that the cycle begins again.
    const FileViewStyle cycle[] = {FileViewStyle::largeIcon, FileViewStyle::smallIcon, FileViewStyle::list,
                                   FileViewStyle::detail, FileViewStyle::largeIcon};
    QAction* checked[] = {form->LargeIconsMenuItem, form->SmallIconsMenuItem, form->ListMenuItem, form->DetailsMenuItem,
                          form->LargeIconsMenuItem};
    for (size_t i = 0; i < std::size(cycle); ++i) {
        form->ToolButtonViews->click();
        EXPECT_EQ(form->FileListView->viewStyle(), cycle[i]) << i;
        EXPECT_TRUE(checked[i]->isChecked()) << i;
    }
    form->ListMenuItem->trigger();
    EXPECT_EQ(form->FileListView->viewStyle(), FileViewStyle::list);
    EXPECT_TRUE(form->ListMenuItem->isChecked());

    // The style stored with the window's placement comes back at start.
    settings.writeValue("Settings\\Window", "Left:10,Top:20,Width:700,Height:450,FileView:SmallIcon");
    // The settings object belongs to the fixture and outlives the first window, so the second one
    // reads the value written above.
    startForm();
    EXPECT_EQ(form->FileListView->viewStyle(), FileViewStyle::smallIcon);
    EXPECT_TRUE(form->SmallIconsMenuItem->isChecked());
}

} // namespace
