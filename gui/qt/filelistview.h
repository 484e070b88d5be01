// The file list of the Files tab: the entries of one folder with the desktop
// theme's icons and a "Size" column, filtered by a name mask and by
// attributes, ordered by a click on a column's header (filelistorder.h),
// shown in one of four view styles, and read anew whenever the folder's
// entries change.
//
// Changes come from a FolderWatcher polled on the GUI thread: no thread of
// its own, and nothing reaches a list that is gone. A burst of changes gives
// one new reading, at most one every changeDelay. While refreshing is
// suspended a change is only noted; while a name is being edited the reading
// waits for the editor to close, so the edit is not lost.
//
// In-place renames (when the captions are not read-only) never replace an
// existing entry; a refused or failed rename keeps the old name and is
// reported through the Prompts given.
#pragma once

#include <QCollator>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/core/filelistmask.h"
#include "gui/core/filelistorder.h"
#include "gui/core/windowplacement.h"

class QAbstractItemView;
class QComboBox;
class QItemSelectionModel;
class QListView;
class QSocketNotifier;
class QTreeView;

namespace tsylib::gui {

class FileListModel;
class FolderWatcher;
class NameEditing;
class Prompts;

class TFileListView : public QStackedWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds changeDelay{200};

    explicit TFileListView(QWidget* parent = nullptr);
    ~TFileListView() override;

    // Where refused renames are reported; none: they are not.
    void setPrompts(Prompts* prompts) { prompts_ = prompts; }

    // Lists the folder (with or without its closing '/') and watches it; a
    // path that names no folder gives an empty list and no watch.
    void SetDirectory(const std::string& path);
    // The folder listed, ending with '/'; empty when none.
    const std::string& GetDirectory() const { return FDirectory; }
    // Reads the folder anew; the item selected stays selected when it is
    // still there, else the item at its place.
    void RefreshView();
    // True suspends the readings; false resumes them and reads at once.
    void SetDoNotRefresh(bool suspend);
    bool GetDoNotRefresh() const { return FDoNotRefresh; }

    // Name patterns separated by ';' (filelistmask.h); empty reads as "*.*".
    void SetMask(const std::string& mask);
    const std::string& GetMask() const { return FMask; }
    // The fileattributes bits of the entries to find besides plain files.
    void SetSearchAttr(int32_t attributes);
    int32_t GetSearchAttr() const { return FSearchAttr; }
    void SetShowFolders(bool show) { showAttributes(fileattributes::folder, show); }
    void SetShowROFiles(bool show) { showAttributes(fileattributes::readOnly, show); }
    void SetShowHiddenFiles(bool show) { showAttributes(fileattributes::hidden, show); }
    void SetShowArchiveFiles(bool show) { showAttributes(fileattributes::archive, show); }
    void SetShowSysFiles(bool show) { showAttributes(fileattributes::systemFile, show); }
    void SetShowAnyFiles(bool show) { showAttributes(fileattributes::any, show); }
    bool GetShowAnyFiles() const { return (FSearchAttr & fileattributes::any) == fileattributes::any; }
    // Whether the "Size" column is shown.
    void SetColumnFileSize(bool show);
    bool GetColumnFileSize() const;
    // Captions that cannot be edited in place.
    void SetReadOnly(bool readOnly);

    // The filter box whose chosen item's data is the mask; none unlinks it.
    void SetFilterCombo(QComboBox* box);
    void ApplyComboMask();

    // The first selected entry's name within the folder; empty when none is.
    std::string GetSelectedFile() const;
    // The selected entries' paths (folder and name), in the list's order.
    std::vector<std::string> GetSelectedFiles() const;
    // The entries' names in the list's order.
    std::vector<std::string> names() const;
    // Selects the entry of that name alone; false when there is none.
    bool selectName(const std::string& name);

    // A click on a column's header: orders the list by it, reversing the
    // direction the column had.
    void ColClick(int column);
    void Sort();
    const FileListSortState& sortState() const { return sort_.state(); }

    void setViewStyle(FileViewStyle style);
    FileViewStyle viewStyle() const { return style_; }
    // The view that shows the list in the current style.
    QAbstractItemView* view() const;
    QTreeView* detailsView() const { return details_; }
    QListView* iconView() const { return icons_; }

signals:
    // Every entry listed, by its path.
    void FileAdd(const std::string& path);
    // An entry was double-clicked.
    void itemDoubleClicked();
    void contextMenuRequested(const QPoint& globalPosition);

private:
    friend class FileListModel;
    void showAttributes(int32_t bits, bool show);
    // In-place rename of the entry in `row`; false leaves its name.
    bool Edited(int row, const std::string& newName);
    // The watched folder's entries changed.
    void DSThreadDone();
    void RecreateThread(const std::string& folder);
    void RemoveAllThreads();
    void takeWatcherChanges();
    bool editing() const;
    void editorClosed();
    int selectedRow() const;
    void selectRow(int row);
    int compareRuns(std::string_view a, std::string_view b) const;

    FileListModel* model_ = nullptr;
    QTreeView* details_ = nullptr;
    QListView* icons_ = nullptr;
    QItemSelectionModel* selection_ = nullptr;
    std::vector<NameEditing*> editing_; // one for each view
    FileViewStyle style_ = FileViewStyle::detail;
    Prompts* prompts_ = nullptr;
    QPointer<QComboBox> filterCombo_;
    QCollator collator_;
    FileListSort sort_;

    std::string FDirectory;
    std::string FMask;
    int32_t FSearchAttr = 0;
    bool FRenamePending = false;
    bool FDestroying = false;
    bool FDoNotRefresh = false;
    bool readOnly_ = false;

    std::unique_ptr<FolderWatcher> watcher_;
    std::unique_ptr<QSocketNotifier> notifier_; // goes before the watcher's descriptor
    QTimer changeTimer_;
};

} // namespace tsylib::gui
