// The Files tab's folder tree and file list on a temporary folder: what the
// list shows and in which order, how it follows changes made by others (one
// reading for a burst, none for a changed content, a folder that goes),
// renames in place, and the tree that selects folders for the list and never
// loops through a link.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileSystemModel>
#include <QIcon>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QTreeView>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "gui/qt/directorytreeview.h"
#include "gui/qt/filelistview.h"
#include "support/guifakes.h"
#include "support/testsupport.h"

using namespace tsylib::gui;
using namespace tsytest;

namespace {

using Names = std::vector<std::string>;

// Runs the event loop until the condition holds; false when it never did.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 5000) {
    for (int waited = 0; !condition(); waited += 10) {
        if (waited >= milliseconds)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// Long enough for a change to have been read, had one been taken.
void settle() { QTest::qWait(static_cast<int>(TFileListView::changeDelay.count()) * 2 + 100); }

class FileListTest : public ::testing::Test {
protected:
    TempDir dir;
    const std::string folder = dir.path() + "/";
    RecordingPrompts prompts;
    TFileListView list;

    void SetUp() override {
        list.setPrompts(&prompts);
        list.SetMask("*.*");
        list.SetShowROFiles(true);
    }
    QString cell(int row, int column) const { return list.view()->model()->index(row, column).data().toString(); }
    bool shows(const std::string& name) const {
        const Names names = list.names();
        return std::find(names.begin(), names.end(), name) != names.end();
    }
};

TEST_F(FileListTest, ListsTheFolderInNaturalOrderWithSizes) {
    for (const char* name : {"file10.txt", "File3.txt", "file2.txt", ".hidden"})
        writeFile(folder + name, "");
    writeFile(folder + "big.pdf", std::string(1536, 'x'));
    ASSERT_EQ(::mkdir((folder + "sub").c_str(), 0755), 0);
    QSignalSpy added(&list, &TFileListView::FileAdd);

    list.SetDirectory(dir.path()); // without its closing '/'
    EXPECT_EQ(list.GetDirectory(), folder);
    EXPECT_EQ(list.names(), (Names{"big.pdf", "file2.txt", "File3.txt", "file10.txt"}));
    EXPECT_EQ(cell(0, 1), "1.5 Kb");
    EXPECT_EQ(cell(1, 1), "0 Bytes");
    EXPECT_EQ(list.view()->model()->headerData(1, Qt::Horizontal).toString(), "Size");
    EXPECT_EQ(added.count(), 4);

    // The first click on a column orders it downwards; folders stay on top.
    list.SetShowFolders(true);
    EXPECT_EQ(list.names().front(), "sub");
    list.ColClick(0);
    EXPECT_EQ(list.names(), (Names{"sub", "file10.txt", "File3.txt", "file2.txt", "big.pdf"}));
    list.ColClick(1);
    EXPECT_EQ(list.names(), (Names{"sub", "big.pdf", "file10.txt", "File3.txt", "file2.txt"}));
    list.ColClick(0);
    EXPECT_EQ(list.names().back(), "file10.txt");
    list.SetShowFolders(false);
    list.SetShowFolders(false);
    EXPECT_FALSE(shows("sub"));
    list.SetShowHiddenFiles(true);
    EXPECT_TRUE(shows(".hidden"));

    list.SetColumnFileSize(false);
    EXPECT_EQ(list.view()->model()->columnCount(), 1);

    list.SetDirectory(folder + "missing");
    EXPECT_EQ(list.GetDirectory(), "");
    EXPECT_TRUE(list.names().empty());
}

TEST_F(FileListTest, TheFilterBoxSetsTheMask) {
    for (const char* name : {"a.txt", "b.TXT", "c.pdf"})
        writeFile(folder + name, "");
    QComboBox box;
    box.addItem("All files", "*");
    box.addItem("Text files", "*.txt; *.TXT");
    list.SetFilterCombo(&box);
    list.SetDirectory(folder);
    EXPECT_EQ(list.GetMask(), "*");
    EXPECT_EQ(list.names().size(), 3u);
    box.setCurrentIndex(1);
    EXPECT_EQ(list.GetMask(), "*.txt; *.TXT");
    EXPECT_EQ(list.names(), (Names{"a.txt", "b.TXT"})); // each once, though both parts match
}

TEST_F(FileListTest, FollowsChangesWithOneReadingForABurst) {
    writeFile(folder + "keep.txt", "");
    writeFile(folder + "old.txt", "");
    ASSERT_EQ(::mkdir((folder + "sub").c_str(), 0755), 0);
    list.SetDirectory(folder);
    ASSERT_TRUE(list.selectName("old.txt"));
    QSignalSpy readings(list.view()->model(), &QAbstractItemModel::modelReset);

    for (int i = 0; i < 100; ++i)
        writeFile(folder + "new" + std::to_string(i) + ".txt", "");
    EXPECT_TRUE(waitFor([&] { return list.names().size() == 102; }));
    settle();
    EXPECT_EQ(readings.count(), 1);
    EXPECT_EQ(list.GetSelectedFile(), "old.txt"); // the selection stays

    // Contents and sub-folders are no change of the list.
    writeFile(folder + "keep.txt", "more");
    writeFile(folder + "sub/inner.txt", "");
    settle();
    EXPECT_EQ(readings.count(), 1);

    // A rename by someone else shows; the item at the old one's place is selected.
    ASSERT_EQ(::rename((folder + "old.txt").c_str(), (folder + "renamed.txt").c_str()), 0);
    EXPECT_TRUE(waitFor([&] { return shows("renamed.txt") && !shows("old.txt"); }));
    EXPECT_EQ(list.GetSelectedFiles().size(), 1u);

    // While suspended nothing is read; resuming reads at once.
    list.SetDoNotRefresh(true);
    writeFile(folder + "later.txt", "");
    settle();
    EXPECT_FALSE(shows("later.txt"));
    list.SetDoNotRefresh(false);
    EXPECT_TRUE(shows("later.txt"));
}

TEST_F(FileListTest, AFolderThatGoesEmptiesTheList) {
    ASSERT_EQ(::mkdir((folder + "gone").c_str(), 0755), 0);
    writeFile(folder + "gone/a.txt", "");
    writeFile(folder + "b.txt", "");
    list.SetDirectory(folder + "gone");
    ASSERT_EQ(list.names(), (Names{"a.txt"}));
    TempDir::removeTree(folder + "gone");
    EXPECT_TRUE(waitFor([&] { return list.names().empty(); }));
    ASSERT_EQ(::mkdir((folder + "gone").c_str(), 0755), 0);
    writeFile(folder + "gone/back.txt", "");
    settle();
    EXPECT_TRUE(list.names().empty()); // no longer watched
    list.SetDirectory(folder);
    EXPECT_EQ(list.names(), (Names{"b.txt"}));
    writeFile(folder + "c.txt", "");
    EXPECT_TRUE(waitFor([&] { return shows("c.txt"); }));
}

TEST_F(FileListTest, RenamesInPlaceNeverReplaceAndFailuresKeepTheName) {
    writeFile(folder + "a.txt", "a");
    writeFile(folder + "b.txt", "b");
    list.SetReadOnly(false);
    list.SetDirectory(folder);
    QAbstractItemModel* model = list.view()->model();
    const struct {
        QString name;
        std::string message;
    } refused[] = {
        {"b.txt", "Cannot rename \"a.txt\" to \"b.txt\": a file or folder of that name already exists"},
        {"sub/a.txt", "Invalid file name \"sub/a.txt\": a name cannot hold '/' or a NUL character"},
        {QString(QChar(0)) + "x", "Invalid file name \"?x\": a name cannot hold '/' or a NUL character"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.message);
        prompts.boxes.clear();
        EXPECT_FALSE(model->setData(model->index(0, 0), r.name));
        QTest::qWait(0);
        ASSERT_EQ(prompts.boxes.size(), 1u);
        EXPECT_EQ(prompts.boxes[0].caption, "Tessaly Tools Error");
        EXPECT_EQ(prompts.boxes[0].text, r.message);
        EXPECT_EQ(cell(0, 0), "a.txt");
    }
    EXPECT_EQ(listDir(dir.path()), (Names{"a.txt", "b.txt"}));
    EXPECT_EQ(readFile(folder + "b.txt"), "b");

    // An edit in progress is not lost to a change; the list is read once it ends.
    list.show();
    list.view()->edit(model->index(0, 0));
    auto* editor = list.view()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    writeFile(folder + "other.txt", "");
    settle();
    EXPECT_FALSE(shows("other.txt"));
    editor->setText("c.txt");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return list.names() == Names{"b.txt", "c.txt", "other.txt"}; }));
    EXPECT_EQ(readFile(folder + "c.txt"), "a");
}

// The proxy index of a folder in the tree.
QModelIndex treeIndex(const TDirectoryTreeView& tree, const std::string& path) {
    const auto* proxy = static_cast<const QSortFilterProxyModel*>(tree.model());
    return proxy->mapFromSource(tree.fileSystemModel()->index(QString::fromStdString(path)));
}

TEST(DirectoryTreeTest, SelectsFoldersForTheListAndNeverLoops) {
    TempDir dir;
    const std::string root = dir.path();
    for (const char* folder : {"/a", "/a/b", "/c"})
        ASSERT_EQ(::mkdir((root + folder).c_str(), 0755), 0);
    writeFile(root + "/a/b/inside.txt", "");
    ASSERT_EQ(::symlink("..", (root + "/a/up").c_str()), 0);
    ASSERT_EQ(::symlink("../c", (root + "/a/across").c_str()), 0);
    RecordingPrompts prompts;
    TDirectoryTreeView tree;
    tree.setPrompts(&prompts);
    EXPECT_EQ(tree.GetSelectedDir(), "/");
    TFileListView list;
    list.SetMask("*");
    tree.SetFileListView(&list);
    EXPECT_EQ(list.GetDirectory(), "/");

    tree.SetSelectedDir(root + "/a/b/");
    EXPECT_EQ(tree.GetSelectedDir(), root + "/a/b/");
    EXPECT_EQ(list.GetDirectory(), root + "/a/b/");
    EXPECT_EQ(list.names(), (Names{"inside.txt"}));
    // Each folder shows a folder picture, as the file list's folders do.
    EXPECT_FALSE(tree.model()->data(treeIndex(tree, root + "/a/b"), Qt::DecorationRole).value<QIcon>().isNull());
    tree.SetSelectedDir(root + "/missing");
    EXPECT_EQ(tree.GetSelectedDir(), root + "/a/b/");

    // A link back up is shown but opens no further; one across does.
    EXPECT_TRUE(waitFor([&] { return treeIndex(tree, root + "/a/up").isValid(); }));
    EXPECT_FALSE(tree.model()->hasChildren(treeIndex(tree, root + "/a/up")));
    EXPECT_TRUE(tree.model()->hasChildren(treeIndex(tree, root + "/a/across")));
    tree.SetSelectedDir(root + "/a/up/a/up/c");
    EXPECT_EQ(tree.GetSelectedDir(), root + "/a/up/");
    tree.SetSelectedDir(root + "/a/across");
    EXPECT_EQ(tree.GetSelectedDir(), root + "/a/across/");

    // In-place renames when allowed: never over another folder.
    tree.SetReadOnly(false);
    tree.SetSelectedDir(root + "/a/b");
    EXPECT_FALSE(tree.model()->setData(treeIndex(tree, root + "/a/b"), "up"));
    QTest::qWait(0);
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].text, "Cannot rename \"b\" to \"up\": a file or folder of that name already exists");
    EXPECT_TRUE(tree.model()->setData(treeIndex(tree, root + "/a/b"), "d"));
    EXPECT_TRUE(waitFor([&] { return tree.GetSelectedDir() == root + "/a/d/"; }));
    EXPECT_EQ(list.names(), (Names{"inside.txt"}));

    // The selected folder gone: no folder to give.
    TempDir::removeTree(root + "/a/d");
    EXPECT_EQ(tree.GetSelectedDir(), "");
}

} // namespace
