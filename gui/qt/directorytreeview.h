// The folder tree of the Files tab: the file system from "/" down, folders
// only (hidden ones too), filled when a folder is opened and kept current by
// Qt's file-system model, in the natural order of the file list's names.
// Selecting a folder shows its files in the linked file list; a folder can be
// given a new name in place unless the tree is read-only.
//
// A symbolic link to a folder is shown, and can be opened unless it leads
// back to the link's own folder or one above it: the tree never loops.
#pragma once

#include <QPointer>
#include <QTreeView>

#include <string>

class QFileSystemModel;

namespace tsylib::gui {

class FolderTreeModel;
class Prompts;
class TFileListView;

class TDirectoryTreeView : public QTreeView {
    Q_OBJECT
public:
    // Starts with the root folder "/" selected.
    explicit TDirectoryTreeView(QWidget* parent = nullptr);
    ~TDirectoryTreeView() override;

    // Where refused renames are reported; none: they are not.
    void setPrompts(Prompts* prompts) { prompts_ = prompts; }

    // The selected folder with a closing '/', when it exists; else empty.
    std::string GetSelectedDir() const;
    // Opens the tree down to the folder and selects it; a path that names no
    // folder changes nothing. Where the path leads through a link the tree
    // does not open, the deepest folder reached is selected.
    void SetSelectedDir(const std::string& path);
    // The list that shows the selected folder's files; it is set to that
    // folder at once. None unlinks it.
    void SetFileListView(TFileListView* list);
    TFileListView* fileListView() const { return FileList; }
    // True keeps the file list where it is while the selection changes.
    void SetDoNotUpdateFileList(bool keep) { FDoNotUpdateFileList = keep; }
    bool GetDoNotUpdateFileList() const { return FDoNotUpdateFileList; }
    void SetReadOnly(bool readOnly);
    bool GetReadOnly() const { return ReadOnly; }

    // The file-system model behind the tree.
    QFileSystemModel* fileSystemModel() const { return folders_; }

private:
    friend class FolderTreeModel;
    // The selection moved to `current`.
    void Change(const QModelIndex& current);
    // In-place rename of the folder at the model's index; false keeps its name.
    bool Edited(const QModelIndex& folder, const std::string& newName);

    QFileSystemModel* folders_ = nullptr;
    FolderTreeModel* model_ = nullptr;
    QPointer<TFileListView> FileList;
    Prompts* prompts_ = nullptr;
    std::string FSelectedPath; // the folder last selected, without a closing '/' (but "/")
    bool FDoNotUpdateFileList = false;
    bool ReadOnly = false;
};

} // namespace tsylib::gui
