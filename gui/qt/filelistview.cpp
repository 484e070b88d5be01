/*
 * Shows the entries of one folder through two views, a table and an icon list, that share one
 * model and one selection, so switching the style keeps what is selected. A change of folder,
 * mask, attributes or size column leads to RefreshView, which reads the folder anew, replaces the
 * rows, sorts them and puts the selection back. Changes on disk take the same way: the watcher's
 * descriptor wakes takeWatcherChanges, a short timer gathers them, and DSThreadDone reads again. A
 * reading that falls due while a name is being edited is noted in FRenamePending and made up for
 * by editorClosed.
 */
#include "gui/qt/filelistview.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QListView>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QSocketNotifier>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <numeric>

#include "foundation/exception.h"
#include "foundation/ostools.h"
#include "gui/core/messages.h"
#include "gui/platform/folderlisting.h"
#include "gui/platform/inotifywatcher.h"
#include "gui/qt/qtext.h"

namespace tsylib::gui {

// The listed entries as rows, the name in column 0 and the size text in
// column 1 while the "Size" column is shown. Icons are looked up when a row
// is first shown.
class FileListModel : public QAbstractTableModel {
public:
    struct Row {
        std::string name;
        bool isFolder = false;
        bool isLink = false;
        std::string sizeText; // empty for a folder
        mutable QIcon icon;   // null until first shown
    };

    explicit FileListModel(TFileListView* owner) : QAbstractTableModel(owner), owner_(owner) {}

    // The table is flat: a valid parent is an entry, and entries have no children.
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : sizeColumn_ ? 2 : 1; }

    // Rows beyond the end give an empty value. Column 1 hands out the size as ready text, so
    // sorting and display work from the same string.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount({}))
            return {};
        const Row& row = rows_[static_cast<size_t>(index.row())];
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return qtext(index.column() == 0 ? row.name : row.sizeText);
        if (role == Qt::DecorationRole && index.column() == 0)
            return iconOf(row);
        if (role == Qt::TextAlignmentRole && index.column() == 1)
            return static_cast<int>(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        return section == 0 ? QStringLiteral("File") : QStringLiteral("Size");
    }

    // Both columns can be dragged and selected, but only the name takes an editor, and only while
    // editable_ is set.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
        if (index.column() == 0 && editable_)
            flags |= Qt::ItemIsEditable;
        return flags;
    }

    // The rename on disk comes first: Edited does it and updates the row, and dataChanged follows
    // only on success. On false the row keeps its old name, so the view falls back to it. An
    // invalid index has column -1 and is refused by the same test as the size column.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (role != Qt::EditRole || index.column() != 0 || index.row() >= rowCount({}))
            return false;
        if (!owner_->Edited(index.row(), bytes(value.toString())))
            return false;
        emit dataChanged(index, index);
        return true;
    }

    QStringList mimeTypes() const override { return {QStringLiteral("text/uri-list")}; }
    QMimeData* mimeData(const QModelIndexList& indexes) const override {
        std::vector<int> rows;
        for (const QModelIndex& index : indexes)
            rows.push_back(index.row());
        // The selection brings one index per column, so a row comes twice while the size column is
        // shown: rows 4, 4, 1, 1 become 1, 4. Without this a file would be dragged out twice.
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        QList<QUrl> urls;
        for (int row : rows)
            urls << QUrl::fromLocalFile(qtext(owner_->GetDirectory() + rows_[static_cast<size_t>(row)].name));
        // Created without an owner; Qt's drag code takes it over.
        auto* data = new QMimeData;
        data->setUrls(urls);
        return data;
    }
    // Others may copy what is dragged out, never move it away.
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

    const std::vector<Row>& rows() const { return rows_; }
    // The reset makes kept indexes invalid and clears the selection, so a caller that wants to
    // keep the selection must note it before and restore it after.
    void setRows(std::vector<Row> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    void rename(int row, const std::string& name) {
        Row& entry = rows_[static_cast<size_t>(row)];
        entry.name = name;
        // A new extension can mean another file type, so the icon is looked up again when next
        // shown.
        entry.icon = QIcon();
    }
    bool sizeColumn() const { return sizeColumn_; }
    void setSizeColumn(bool shown) {
        if (shown == sizeColumn_)
            return;
        // A full reset, as the number of columns changes for both views at once.
        beginResetModel();
        sizeColumn_ = shown;
        endResetModel();
    }
    void setEditable(bool editable) { editable_ = editable; }

    // Orders the rows; selections and other kept indexes follow their rows.
    template <typename Less>
    void sortRows(Less less) {
        // The views turn their selection and current item into persistent indexes on this signal,
        // so it must come before those are read and moved below.
        emit layoutAboutToBeChanged();
        std::vector<size_t> order(rows_.size());
        std::iota(order.begin(), order.end(), size_t{0});
        // Sorts row numbers, not rows: less gets positions in the old order, and rows_ must stay
        // untouched until this is done. Being stable, it leaves rows that less finds equal in the
        // order they had.
        std::stable_sort(order.begin(), order.end(), less);
        std::vector<Row> sorted;
        sorted.reserve(rows_.size());
        std::vector<int> placeOf(rows_.size());
        // order maps a new place to the old row, placeOf the other way round. With rows b, c, a
        // sorted by name, order is 2, 0, 1 and placeOf is 1, 2, 0: an index kept on b moves from
        // row 0 to row 1.
        for (size_t i = 0; i < order.size(); ++i) {
            placeOf[order[i]] = static_cast<int>(i);
            sorted.push_back(std::move(rows_[order[i]]));
        }
        rows_ = std::move(sorted);
        const QModelIndexList kept = persistentIndexList();
        QModelIndexList moved;
        for (const QModelIndex& index : kept)
            moved << createIndex(placeOf[static_cast<size_t>(index.row())], index.column());
        changePersistentIndexList(kept, moved);
        emit layoutChanged();
    }

private:
    // Fills the row's cache, which is why icon is mutable: data() is const and asks for the icon
    // at each repaint.
    QIcon iconOf(const Row& row) const {
        if (!row.icon.isNull())
            return row.icon;
        QIcon icon;
        if (row.isFolder) {
            icon = QIcon::fromTheme(QStringLiteral("folder"), icons_.icon(QAbstractFileIconProvider::Folder));
        } else {
            // By the name alone: reading a file to learn its type could block.
            const QMimeType type = types_.mimeTypeForFile(qtext(row.name), QMimeDatabase::MatchExtension);
            // Falls back step by step: the theme's icon for the exact type, then for its general
            // kind, then the plain file icon.
            icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(),
                                                                      icons_.icon(QAbstractFileIconProvider::File)));
        }
        row.icon = row.isLink ? withLinkEmblem(icon) : icon;
        return row.icon;
    }

    // Draws the emblem at half size into the lower left quarter: for 32 pixels it is 16 wide and
    // placed at 0, 16. A theme without the emblem leaves the icon as it is.
    static QIcon withLinkEmblem(const QIcon& icon) {
        const QIcon emblem = QIcon::fromTheme(QStringLiteral("emblem-symbolic-link"));
        if (emblem.isNull())
            return icon;
        QIcon marked;
        for (int size : {16, 32, 48}) {
            QPixmap picture = icon.pixmap(size);
            QPainter painter(&picture);
            painter.drawPixmap(0, size / 2, emblem.pixmap(size / 2));
            painter.end();
            marked.addPixmap(picture);
        }
        return marked;
    }

    TFileListView* owner_;
    std::vector<Row> rows_;
    bool sizeColumn_ = true;
    bool editable_ = true;
    QFileIconProvider icons_;
    QMimeDatabase types_;
};

// The editor of a name in place in one view, counting its editors open; once
// the last one has gone, the list is told.
class NameEditing : public QStyledItemDelegate {
public:
    NameEditing(TFileListView* owner, std::function<void()> closed)
        : QStyledItemDelegate(owner), closed_(std::move(closed)) {}

    bool open() const { return open_ > 0; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Adds 1 for an editor made and 0 for none. The count must match the calls of
        // destroyEditor, or the list would put off its readings for good.
        open_ += editor != nullptr;
        return editor;
    }
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        QStyledItemDelegate::destroyEditor(editor, index);
        // The callback waits for the event loop, since the refresh it can lead to resets the
        // model, which must not happen while the view is still closing the editor. With the list
        // as context, the call is dropped if the list is destroyed first.
        if (open_ > 0 && --open_ == 0)
            QTimer::singleShot(0, parent(), closed_);
    }

private:
    std::function<void()> closed_;
    mutable int open_ = 0;
};

// The model and the delegates belong to the list as their parent; the two views are made without
// one and are taken over by addWidget.
TFileListView::TFileListView(QWidget* parent)
    : QStackedWidget(parent), model_(new FileListModel(this)), details_(new QTreeView), icons_(new QListView),
      watcher_(std::make_unique<InotifyWatcher>()) {
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(details_), static_cast<QAbstractItemView*>(icons_)}) {
        v->setModel(model_);
        v->setSelectionMode(QAbstractItemView::ExtendedSelection);
        v->setDragEnabled(true);
        v->setDragDropMode(QAbstractItemView::DragOnly);
        v->setDefaultDropAction(Qt::CopyAction);
        v->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(v, &QAbstractItemView::doubleClicked, this, [this] { emit itemDoubleClicked(); });
        connect(v, &QWidget::customContextMenuRequested, this,
                [this, v](const QPoint& at) { emit contextMenuRequested(v->viewport()->mapToGlobal(at)); });
        // A reading owed while a name was edited follows once the editor is gone.
        auto* editing = new NameEditing(this, [this] { editorClosed(); });
        editing_.push_back(editing);
        v->setItemDelegate(editing);
        addWidget(v);
    }
    // Must follow setModel, which gives each view a selection model of its own; from here on the
    // icon list uses the table's.
    selection_ = details_->selectionModel();
    icons_->setSelectionModel(selection_);
    details_->setSelectionBehavior(QAbstractItemView::SelectRows);
    details_->setRootIsDecorated(false);
    details_->setItemsExpandable(false);
    details_->setUniformRowHeights(true);
    details_->setAllColumnsShowFocus(true);
    details_->setColumnWidth(0, 150);
    details_->setColumnWidth(1, 150);
    QHeaderView* header = details_->header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(0, Qt::AscendingOrder);
    // Qt's own sorting stays off: a click only goes to ColClick, which keeps the order and sets
    // the arrow itself.
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) { ColClick(column); });
    SetReadOnly(false);
    setViewStyle(FileViewStyle::detail);

    // A negative descriptor means there is nothing to listen to; the list then still works but is
    // read again only when one of its setters or an edit asks for it.
    if (watcher_->descriptor() >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(watcher_->descriptor(), QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { takeWatcherChanges(); });
    }
    changeTimer_.setSingleShot(true);
    changeTimer_.setInterval(changeDelay);
    connect(&changeTimer_, &QTimer::timeout, this, [this] { DSThreadDone(); });
}

TFileListView::~TFileListView() {
    // Set first, so that a refresh called for during the teardown returns at once.
    FDestroying = true;
    changeTimer_.stop();
    RemoveAllThreads();
}

void TFileListView::SetDirectory(const std::string& path) {
    const bool exists = folderExists(path);
    std::string folder = exists ? path : std::string();
    // Drops closing slashes but never the root's own: "/tmp//" becomes "/tmp", and "/" stays as it
    // is.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    FDirectory = endAsDirectory(folder);
    // A change still waiting belongs to the folder just left, and the new one is read right below.
    changeTimer_.stop();
    RefreshView();
    if (exists)
        RecreateThread(FDirectory);
    else
        RemoveAllThreads();
}

void TFileListView::RefreshView() {
    if (FDestroying || FDoNotRefresh)
        return;
    // Replacing the rows would close the editor and lose what has been typed, so the reading is
    // only noted as owed.
    if (editing()) {
        FRenamePending = true;
        return;
    }
    // Noted before the rows are replaced. Only the first selected row is remembered, so a
    // selection of several entries shrinks to one on a refresh.
    const int remembered = selectedRow();
    const std::string rememberedName =
        remembered >= 0 ? model_->rows()[static_cast<size_t>(remembered)].name : std::string();

    std::vector<FileListModel::Row> rows;
    std::vector<FolderEntry> entries = listFolder(FDirectory, splitMask(FMask), FSearchAttr);
    // The folder's own order changes from one file system to the next; the
    // names' bytes decide between entries the list's order finds equal.
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    rows.reserve(entries.size());
    for (FolderEntry& entry : entries) {
        const bool isFolder = (entry.attributes & fileattributes::folder) != 0;
        rows.push_back({std::move(entry.name), isFolder, entry.symbolicLink,
                        isFolder ? std::string() : CalculateSize(entry.size), QIcon()});
    }
    model_->setRows(std::move(rows));
    // Raised in the order of the names' bytes, before the list's own sorting. The loop runs over
    // the model's rows, so a receiver must not change them.
    for (const FileListModel::Row& row : model_->rows())
        emit FileAdd(FDirectory + row.name);
    Sort();

    // When the entry has gone, the one now in its row is selected. Of five entries with row 2
    // selected and deleted, the next one moves up into row 2 and is taken; if the last, row 4, is
    // deleted, 4 is no longer below 4 and nothing is selected.
    if (remembered >= 0 && !selectName(rememberedName) && remembered < static_cast<int>(model_->rows().size()))
        selectRow(remembered);
}

// Refreshes skipped while suspended are not counted: lifting the suspension always reads the
// folder once, even if nothing was asked for in between.
void TFileListView::SetDoNotRefresh(bool suspend) {
    FDoNotRefresh = suspend;
    if (!suspend)
        RefreshView();
}

void TFileListView::SetMask(const std::string& mask) {
    FMask = mask;
    RefreshView();
}

void TFileListView::SetSearchAttr(int32_t attributes) {
    FSearchAttr = attributes;
    RefreshView();
}

// Changes only the given bits: with 0x12 set, hiding 0x02 leaves 0x10, and showing it again gives
// 0x12. The folder is read again even when the bits stay the same.
void TFileListView::showAttributes(int32_t bits, bool show) {
    SetSearchAttr(show ? FSearchAttr | bits : FSearchAttr & ~bits);
}

void TFileListView::SetColumnFileSize(bool show) {
    if (show == model_->sizeColumn())
        return;
    model_->setSizeColumn(show);
    // The column was gone from the header while hidden, so it is given its width anew.
    if (show)
        details_->setColumnWidth(1, 150);
    RefreshView();
}

bool TFileListView::GetColumnFileSize() const { return model_->sizeColumn(); }

// Takes effect in two places: the model's flags decide whether a name can be edited, the triggers
// which keys and clicks open the editor in either view.
void TFileListView::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    model_->setEditable(!readOnly);
    const auto triggers = readOnly ? QAbstractItemView::NoEditTriggers
                                   : QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked;
    details_->setEditTriggers(triggers);
    icons_->setEditTriggers(triggers);
}

void TFileListView::SetFilterCombo(QComboBox* box) {
    // The former box must be cut off, or its choices would go on setting the mask beside the new
    // one's. Unlinking with null leaves the last mask in force.
    if (filterCombo_)
        disconnect(filterCombo_, nullptr, this, nullptr);
    filterCombo_ = box;
    if (!box)
        return;
    connect(box, &QComboBox::currentIndexChanged, this, [this] { ApplyComboMask(); });
    ApplyComboMask();
}

void TFileListView::ApplyComboMask() {
    // The mask is the data stored with the box's current item, not the text it shows.
    if (filterCombo_)
        SetMask(bytes(filterCombo_->currentData().toString()));
}

// The bare name of the first selected row, without its folder; GetSelectedFiles gives full paths
// instead.
std::string TFileListView::GetSelectedFile() const {
    const int row = selectedRow();
    return row < 0 ? std::string() : model_->rows()[static_cast<size_t>(row)].name;
}

// Goes through the rows rather than the selection, so the paths come in the order shown, whatever
// order they were selected in.
std::vector<std::string> TFileListView::GetSelectedFiles() const {
    std::vector<std::string> files;
    const auto& rows = model_->rows();
    for (size_t row = 0; row < rows.size(); ++row)
        if (selection_->isSelected(model_->index(static_cast<int>(row), 0)))
            files.push_back(FDirectory + rows[row].name);
    return files;
}

std::vector<std::string> TFileListView::names() const {
    std::vector<std::string> listed;
    for (const FileListModel::Row& row : model_->rows())
        listed.push_back(row.name);
    return listed;
}

// Compares the exact bytes, so letter case counts here although the sorting ignores it. If the
// name is not listed the selection stays as it was.
bool TFileListView::selectName(const std::string& name) {
    const auto& rows = model_->rows();
    const auto found =
        std::find_if(rows.begin(), rows.end(), [&](const FileListModel::Row& row) { return row.name == name; });
    if (found == rows.end())
        return false;
    selectRow(static_cast<int>(found - rows.begin()));
    return true;
}

// The topmost selected row, which need not be the current one; -1 when none is selected.
int TFileListView::selectedRow() const {
    const int rows = static_cast<int>(model_->rows().size());
    for (int row = 0; row < rows; ++row)
        if (selection_->isSelected(model_->index(row, 0)))
            return row;
    return -1;
}

// Replaces the whole selection, which both views share, but scrolls only the view that is showing.
void TFileListView::selectRow(int row) {
    const QModelIndex index = model_->index(row, 0);
    selection_->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view()->scrollTo(index);
}

void TFileListView::ColClick(int column) {
    // The sorter works out the new state first; the arrow and Sort below both read it. The flag is
    // true only for column 1 while the size column is shown.
    sort_.ColClick(column, model_->sizeColumn() && column == 1);
    details_->header()->setSortIndicator(column,
                                         sort_.state().direction > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
    Sort();
}

int TFileListView::compareRuns(std::string_view a, std::string_view b) const {
    return collator_.compare(qtext(std::string(a)), qtext(std::string(b)));
}

// The keys are built in the present row order, because sortRows hands its comparison the old row
// numbers. A negative result of compareListItems puts the first before the second.
void TFileListView::Sort() {
    const auto& rows = model_->rows();
    std::vector<FileListItemKeys> keys;
    keys.reserve(rows.size());
    for (const FileListModel::Row& row : rows)
        keys.push_back({row.isFolder, row.name, {row.sizeText}});
    const FileListSortState state = sort_.state();
    const RunComparison runs = [this](std::string_view a, std::string_view b) { return compareRuns(a, b); };
    model_->sortRows([&](size_t a, size_t b) { return compareListItems(keys[a], keys[b], state, runs) < 0; });
}

void TFileListView::setViewStyle(FileViewStyle style) {
    style_ = style;
    if (style == FileViewStyle::detail) {
        setCurrentWidget(details_);
        return;
    }
    const bool large = style == FileViewStyle::largeIcon;
    icons_->setViewMode(large ? QListView::IconMode : QListView::ListMode);
    // The plain list fills columns from top to bottom; both icon styles fill rows from left to
    // right.
    icons_->setFlow(style == FileViewStyle::list ? QListView::TopToBottom : QListView::LeftToRight);
    icons_->setWrapping(true);
    icons_->setMovement(QListView::Static);
    icons_->setResizeMode(QListView::Adjust);
    icons_->setIconSize(large ? QSize(32, 32) : QSize(16, 16));
    // An invalid size means no grid, so small entries take the room their names need.
    icons_->setGridSize(large ? QSize(96, 64) : QSize());
    icons_->setWordWrap(large);
    // Must come after setMovement: in a QListView static movement also turns dragging off, and
    // this turns it on again.
    icons_->setDragDropMode(QAbstractItemView::DragOnly);
    setCurrentWidget(icons_);
}

QAbstractItemView* TFileListView::view() const {
    return style_ == FileViewStyle::detail ? static_cast<QAbstractItemView*>(details_)
                                           : static_cast<QAbstractItemView*>(icons_);
}

// Called from setData while the editor is still open. False tells the model to keep the old name:
// either nothing was changed or the rename was refused. On success the row is updated at once, so
// the later refresh remembers the new name and selects the entry again wherever the sorting puts
// it.
bool TFileListView::Edited(int row, const std::string& newName) {
    const std::string oldName = model_->rows()[static_cast<size_t>(row)].name;
    if (newName == oldName)
        return false;
    try {
        renameWithoutReplacing(FDirectory, oldName, newName);
    } catch (const Exception& e) {
        // Shown once the editor is closed, not from within its commit.
        if (prompts_)
            QTimer::singleShot(0, this, [this, message = e.message] { showError(*prompts_, message, true); });
        return false;
    }
    model_->rename(row, newName);
    FRenamePending = true; // read the folder again once the editor has closed
    return true;
}

bool TFileListView::editing() const {
    return std::any_of(editing_.begin(), editing_.end(), [](const NameEditing* e) { return e->open(); });
}

// Runs from the event loop after the count of one view's editors reached zero. By then another
// editor may have opened, in which case the reading stays owed until that one closes. The mark is
// cleared first, as RefreshView may set it again.
void TFileListView::editorClosed() {
    if (!FRenamePending || editing())
        return;
    FRenamePending = false;
    RefreshView();
}

void TFileListView::takeWatcherChanges() {
    // The changes are taken even while the timer runs, since the descriptor would otherwise stay
    // readable and wake the notifier again and again. A running timer is not restarted, so a
    // steady stream of changes cannot put the refresh off for ever.
    if (watcher_->takeChanges() && !changeTimer_.isActive())
        changeTimer_.start();
}

void TFileListView::DSThreadDone() {
    if (FDirectory.empty())
        return;
    // Watching is renewed before the folder is read, so that a change made during the reading can
    // still be noticed.
    RecreateThread(FDirectory);
    RefreshView();
}

// No thread is started here: the watcher's news arrives through the notifier on the event loop, so
// the rows are not touched from elsewhere.
void TFileListView::RecreateThread(const std::string& folder) { watcher_->watch(folder); }

void TFileListView::RemoveAllThreads() { watcher_->stop(); }

} // namespace tsylib::gui
