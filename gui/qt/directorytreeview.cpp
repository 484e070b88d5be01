/*
 * Shows the folders of the file system as a tree and keeps the file list on the chosen one.
 * QFileSystemModel reads the folders, and FolderTreeModel filters and sorts them for the view, so
 * an index has to be mapped when it passes between the two. A new current index runs Change, which
 * records the path and hands it to the list. A rename runs from setData to Edited, which later
 * selects the new path and so leads to Change again.
 */
#include "gui/qt/directorytreeview.h"

#include <QCollator>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHash>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QTimer>

#include "foundation/exception.h"
#include "foundation/ostools.h"
#include "gui/core/filelistorder.h"
#include "gui/core/messages.h"
#include "gui/platform/folderlisting.h"
#include "gui/qt/filelistview.h"
#include "gui/qt/qtext.h"

namespace tsylib::gui {

namespace {

// The path one folder up; empty above "/".
QString folderAbove(const QString& path) {
    if (path == QLatin1String("/") || path.isEmpty())
        return {};
    // "/a/b" gives "/a"; "/a" has its slash at 0 and gives "/", from where the next step is empty
    // and ends a walk upwards.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

// The folders' names alone, in natural order; a folder whose link leads back
// up its own path shows no children; renames go to the tree.
class FolderTreeModel : public QSortFilterProxyModel {
public:
    FolderTreeModel(QFileSystemModel* folders, TDirectoryTreeView* tree)
        : QSortFilterProxyModel(tree), folders_(folders), tree_(tree) {
        collator_.setCaseSensitivity(Qt::CaseInsensitive);
        setSourceModel(folders);
        // The file system model delivers folders bit by bit from a thread of its own, so rows must
        // be sorted in as they arrive.
        setDynamicSortFilter(true);
        sort(0, Qt::AscendingOrder);
    }

    bool hasChildren(const QModelIndex& parent) const override {
        // The view passes an index of this model, while loops wants one of the file system model.
        return !loops(mapToSource(parent)) && QSortFilterProxyModel::hasChildren(parent);
    }
    bool canFetchMore(const QModelIndex& parent) const override {
        return !loops(mapToSource(parent)) && QSortFilterProxyModel::canFetchMore(parent);
    }
    void fetchMore(const QModelIndex& parent) override {
        // Without this a looping folder would still be read from disk, although it shows no
        // children.
        if (!loops(mapToSource(parent)))
            QSortFilterProxyModel::fetchMore(parent);
    }

    // The file system model's own icons come from the theme alone, and many
    // desktops' themes have none; the file list's folder picture fits here too.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DecorationRole && index.isValid())
            return folderIcon_;
        return QSortFilterProxyModel::data(index, role);
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // The file system model is read-only, so whether a name can be edited depends on editable_
        // alone.
        Qt::ItemFlags flags = QSortFilterProxyModel::flags(index) & ~Qt::ItemIsEditable;
        if (index.isValid() && editable_)
            flags |= Qt::ItemIsEditable;
        return flags;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        // The new name goes to Edited, which renames on disk; nothing is written to the model
        // beneath. False means that the old name stands.
        return role == Qt::EditRole && index.isValid() && tree_->Edited(mapToSource(index), bytes(value.toString()));
    }
    // Others may copy a folder dragged out, never move it away.
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

    void setEditable(bool editable) { editable_ = editable; }

protected:
    bool filterAcceptsColumn(int column, const QModelIndex&) const override { return column == 0; }
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        // Here the parent already belongs to the file system model, so it is not mapped.
        return !(parent.isValid() && loops(parent)) && QSortFilterProxyModel::filterAcceptsRow(row, parent);
    }
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        const auto runs = [this](std::string_view a, std::string_view b) {
            return collator_.compare(qtext(std::string(a)), qtext(std::string(b)));
        };
        // The indexes come from the file system model, and the collator, which ignores case,
        // settles the pieces of text that naturalCompare hands to it.
        return naturalCompare(bytes(folders_->fileName(left)), bytes(folders_->fileName(right)), 1, runs) < 0;
    }

private:
    // Whether the folder is the same as one on its way up: opening it would
    // go round for ever.
    bool loops(const QModelIndex& folder) const {
        if (!folder.isValid())
            return false;
        const QString path = folders_->filePath(folder);
        // Answers are kept by path for the life of the model, because the view asks often and
        // resolving links goes to the disk.
        const auto known = loops_.constFind(path);
        if (known != loops_.constEnd())
            return *known;
        const QString target = QFileInfo(path).canonicalFilePath();
        bool looping = target.isEmpty(); // leads nowhere
        // A path equal to its target contains no link and cannot loop. For a link /a/b/up to /a,
        // the walk tries /a/b, then /a, which has the same target, and stops with true.
        if (!looping && target != path)
            for (QString up = folderAbove(path); !up.isEmpty() && !looping; up = folderAbove(up))
                looping = QFileInfo(up).canonicalFilePath() == target;
        loops_.insert(path, looping);
        return looping;
    }

    QFileSystemModel* folders_;
    TDirectoryTreeView* tree_;
    QCollator collator_;
    // Filled from const methods, hence mutable.
    mutable QHash<QString, bool> loops_;
    const QIcon folderIcon_ =
        QIcon::fromTheme(QStringLiteral("folder"), QFileIconProvider().icon(QAbstractFileIconProvider::Folder));
    bool editable_ = false;
};

TDirectoryTreeView::TDirectoryTreeView(QWidget* parent) : QTreeView(parent), folders_(new QFileSystemModel(this)) {
    folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    // Renames are made by Edited alone, so the model itself must not change the disk.
    folders_->setReadOnly(true);
    folders_->setRootPath(QStringLiteral("/"));
    model_ = new FolderTreeModel(folders_, this);
    setModel(model_);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    setIndentation(19);
    // The selection model comes with setModel, so the connection has to follow that call. It has
    // to precede SetSelectedDir below, so that the first folder already goes through Change.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { Change(current); });
    SetReadOnly(false);
    SetSelectedDir("/");
}

// Both models are children of the view, and Qt deletes them with it.
TDirectoryTreeView::~TDirectoryTreeView() = default;

std::string TDirectoryTreeView::GetSelectedDir() const {
    // The folder may have gone since it was chosen; the result is empty then.
    return folderExists(FSelectedPath) ? endAsDirectory(FSelectedPath) : std::string();
}

void TDirectoryTreeView::SetSelectedDir(const std::string& path) {
    if (!folderExists(path))
        return;
    std::string folder = absolutePath(path);
    // "/home/" becomes "/home", while "/" keeps its only slash.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    QModelIndex source = folders_->index(qtext(folder));
    QModelIndex shown = model_->mapFromSource(source);
    // A folder that the tree does not show, such as one below a looping link, is replaced by the
    // nearest folder above it that is shown.
    while (!shown.isValid() && source.isValid()) {
        source = source.parent();
        shown = model_->mapFromSource(source);
    }
    if (!shown.isValid())
        return;
    for (QModelIndex up = shown.parent(); up.isValid(); up = up.parent())
        expand(up);
    // If this changes the current index it runs Change, so the path is not recorded here.
    setCurrentIndex(shown);
    scrollTo(shown);
}

void TDirectoryTreeView::SetFileListView(TFileListView* list) {
    // A new list gets the present folder at once instead of waiting for the next change; null
    // detaches the list.
    FileList = list;
    if (list)
        list->SetDirectory(FSelectedPath);
}

void TDirectoryTreeView::SetReadOnly(bool readOnly) {
    ReadOnly = readOnly;
    model_->setEditable(!readOnly);
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
}

void TDirectoryTreeView::Change(const QModelIndex& current) {
    if (!current.isValid())
        return;
    FSelectedPath = bytes(folders_->filePath(model_->mapToSource(current)));
    // The path is recorded before this test, so it stays current even while the list is not to be
    // updated.
    if (FDoNotUpdateFileList || !FileList)
        return;
    if (FileList->GetDirectory() != FSelectedPath)
        FileList->SetDirectory(FSelectedPath);
}

bool TDirectoryTreeView::Edited(const QModelIndex& folder, const std::string& newName) {
    const std::string oldPath = bytes(folders_->filePath(folder));
    const std::string oldName = fileNamePart(oldPath);
    if (newName == oldName)
        return false;
    // Both timers capture copies, as the exception and the local strings are gone when they run.
    // With the view as their context, neither runs once the view is deleted.
    try {
        // A path without a last part, such as "/", has nothing that could be renamed.
        if (oldName.empty())
            throw Exception("Cannot rename \"" + oldPath + "\"");
        renameWithoutReplacing(directoryPart(oldPath), oldName, newName);
    } catch (const Exception& e) {
        // Shown once the editor is closed, not from within its commit.
        if (prompts_)
            QTimer::singleShot(0, this, [this, message = e.message] { showError(*prompts_, message, true); });
        return false;
    }
    // The model learns of the new name from the folder; the selection moves
    // to it at once, so the file list follows.
    QTimer::singleShot(0, this, [this, renamed = directoryPart(oldPath) + newName] { SetSelectedDir(renamed); });
    return true;
}

} // namespace tsylib::gui
