// The main window's Files tab: the folder tree, the file list with its filter
// and view styles, and the conversion list with what brings entries to it
// (drag and drop, double clicks, drops from other programs), its popup menus
// and its order.
#include <QAction>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "foundation/ostools.h"
#include "gui/core/desktop.h"
#include "gui/core/messages.h"
#include "gui/qt/formmain.h"
#include "gui/qt/icons.h"
#include "gui/qt/qtext.h"
#include "gui/qt/widgets.h"

namespace tsylib::gui {

namespace {

// The constructor adds the tabs in the order Settings, Files, Output, so Files has index 1; a
// change of that order must change this number too.
constexpr int filesPage = 1;

// The widget of that class that started a drag: the source itself or the
// widget that holds it (a file list's views are its children).
template <typename Owner>
Owner* dragOwner(QObject* source) {
    // The climb starts at the source itself and ends at the object without a parent. A null source
    // skips the loop and gives null.
    for (QObject* object = source; object; object = object->parent())
        if (auto* owner = qobject_cast<Owner*>(object))
            return owner;
    return nullptr;
}

// Reads the path stored as bytes beside the caption. The caption cannot serve, since a file's
// entry can be renamed in the list while its path stays.
std::string pathOf(const QTreeWidgetItem* entry) {
    return entry->data(0, TFormMain::pathRole).toByteArray().toStdString();
}

// A menu text showing a name as it is, '&' included.
QString menuName(const std::string& name) { return qtext(name).replace(QLatin1Char('&'), QLatin1String("&&")); }

} // namespace

// Runs after buildMenus, because it hangs PopupMenuViews on the Views button and takes the actions
// of PopupMenuListItems. The splitter it returns holds the whole page, and the tab widget becomes
// its owner.
QWidget* TFormMain::buildFilesPage() {
    SplitterV = named(new QSplitter(Qt::Horizontal), "TabSheet2");
    PanelLeft = named(new QWidget, "PanelLeft");
    auto* leftLayout = new QVBoxLayout(PanelLeft);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    DirectoryTreeView = named(new TDirectoryTreeView, "DirectoryTreeView");
    DirectoryTreeView->SetReadOnly(true);
    DirectoryTreeView->setPrompts(services_.prompts);
    leftLayout->addWidget(DirectoryTreeView);
    SplitterV->addWidget(PanelLeft);

    SplitterH = named(new QSplitter(Qt::Vertical), "SplitterH");
    PanelTopRight = named(new QWidget, "PanelTopRight");
    auto* topRight = new QVBoxLayout(PanelTopRight);
    topRight->setContentsMargins(0, 0, 0, 0);
    topRight->setSpacing(2);
    auto* filesBar = named(new QToolBar, "ToolBarFiles");
    filesBar->setIconSize(QSize(16, 16));
    FilterComboBox = named(new QComboBox, "FilterComboBox");
    FilterComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    filesBar->addWidget(FilterComboBox);
    filesBar->addSeparator();
    ToolButtonViews = named(new QToolButton, "ToolButtonViews");
    ToolButtonViews->setText(QStringLiteral("Views"));
    ToolButtonViews->setIcon(frontEndIcon(IconId::views));
    ToolButtonViews->setToolTip(QStringLiteral("Change file view"));
    ToolButtonViews->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolButtonViews->setPopupMode(QToolButton::MenuButtonPopup);
    ToolButtonViews->setMenu(PopupMenuViews);
    filesBar->addWidget(ToolButtonViews);
    topRight->addWidget(filesBar);
    FileListView = named(new TFileListView, "FileListView");
    FileListView->setPrompts(services_.prompts);
    FileListView->SetReadOnly(true);
    FileListView->SetMask("*.*");
    FileListView->SetShowROFiles(true);
    FileListView->SetFilterCombo(FilterComboBox);
    topRight->addWidget(FileListView);
    SplitterH->addWidget(PanelTopRight);
    // The tree is linked to the list here and not where it is built, because the list has to exist
    // first.
    DirectoryTreeView->SetFileListView(FileListView);

    ListViewItems = named(new TConversionListView, "ListViewItems");
    ListViewItems->setHeaderLabels({QStringLiteral("Files or Folders To Convert")});
    ListViewItems->header()->setStretchLastSection(true);
    ListViewItems->setToolTip(QStringLiteral("Drag and drop your files and folders to convert here"));
    ListViewItems->setRootIsDecorated(false);
    ListViewItems->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListViewItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With no edit triggers, neither a double click nor a key opens the caption's editor;
    // RenameBookmarkClick opens it by calling editItem.
    ListViewItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewItems->setMinimumSize(100, 50);
    ListViewItems->setContextMenuPolicy(Qt::CustomContextMenu);
    // The actions are added to the list as well as to the menu, because a shortcut of widget
    // context works only while a widget that holds the action has the focus. With the default
    // window context, Delete pressed elsewhere in the window could act on this list.
    for (QAction* action : PopupMenuListItems->actions()) {
        action->setShortcutContext(Qt::WidgetShortcut);
        ListViewItems->addAction(action);
    }
    SplitterH->addWidget(ListViewItems);
    SplitterH->setStretchFactor(0, 1);
    SplitterH->setStretchFactor(1, 1);
    SplitterV->addWidget(SplitterH);
    // Factors of 1 and 3 favour the right side: when the window grows, it takes the larger part of
    // the added width.
    SplitterV->setStretchFactor(0, 1);
    SplitterV->setStretchFactor(1, 3);
    return SplitterV;
}

void TFormMain::connectFilesHandlers() {
    // The position comes in the viewport's coordinates, so the viewport and not the list maps it
    // to the screen; otherwise the header's height would shift the menu. The file list's own
    // signal below already carries a global position.
    connect(ListViewItems, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenuListItems->popup(ListViewItems->viewport()->mapToGlobal(at)); });
    connect(FileListView, &TFileListView::contextMenuRequested, this,
            [this](const QPoint& at) { PopupMenuListFiles->popup(at); });
    connect(ListViewItems, &TConversionListView::dropped, this,
            [this](QObject* source, const QPoint& at, const QMimeData* data) {
                handled([&] { ListViewItemsDragDrop(source, at, data); });
            });
    // The keys of the list's menu work as its items do, so their state
    // follows the list and not only the menu's opening.
    connect(PopupMenuListItems, &QMenu::aboutToShow, this, [this] { handled([this] { PopupMenuListItemsPopup(); }); });
    connect(ListViewItems, &QTreeWidget::itemSelectionChanged, this, [this] { PopupMenuListItemsPopup(); });
    // "Delete all" depends on the number of entries, which can change while the selection stays
    // the same, so the selection signal alone would leave its state behind.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(ListViewItems->model(), signal, this, [this] { PopupMenuListItemsPopup(); });
    // Sets the first state by hand, since no signal has come yet: with an empty list all five
    // actions are disabled.
    PopupMenuListItemsPopup();
    connect(Open1, &QAction::triggered, this, [this] { handled([this] { Open1Click(); }); });
    connect(RenameBookmark, &QAction::triggered, this, [this] { handled([this] { RenameBookmarkClick(); }); });
    connect(RevertName1, &QAction::triggered, this, [this] { handled([this] { RevertNameClick(); }); });
    connect(Delete, &QAction::triggered, this, [this] { handled([this] { DeleteClick(); }); });
    connect(Deleteall, &QAction::triggered, this, [this] { handled([this] { DeleteallClick(); }); });

    connect(PopupMenuListFiles, &QMenu::aboutToShow, this, [this] { handled([this] { PopupMenuListFilesPopup(); }); });
    connect(Open2, &QAction::triggered, this, [this] { handled([this] { Open2Click(); }); });
    connect(FileListView, &TFileListView::itemDoubleClicked, this,
            [this] { handled([this] { FileListViewDblClick(); }); });

    // triggered follows the user's choice and not setChecked, so setFileViewStyle can tick an item
    // without coming back here.
    connect(LargeIconsMenuItem, &QAction::triggered, this, [this] { handled([this] { LargeIconsMenuItemClick(); }); });
    connect(SmallIconsMenuItem, &QAction::triggered, this, [this] { handled([this] { SmallIconsMenuItemClick(); }); });
    connect(ListMenuItem, &QAction::triggered, this, [this] { handled([this] { ListMenuItemClick(); }); });
    connect(DetailsMenuItem, &QAction::triggered, this, [this] { handled([this] { DetailsMenuItemClick(); }); });
    // In MenuButtonPopup mode the arrow opens the menu, while the rest of the button emits clicked
    // and steps to the next style.
    connect(ToolButtonViews, &QToolButton::clicked, this, [this] { handled([this] { ToolButtonViewsClick(); }); });

    // Files and folders dropped from other programs anywhere on the window.
    setAcceptDrops(true);
}

// A drag has a source only when it began in this program. Such drags are left to the list's own
// drop handling, which tells a move from an insertion.
void TFormMain::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->source() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

// Applies the same test as dragEnterEvent. The mime data belongs to the event, so the paths are
// read before this handler returns.
void TFormMain::dropEvent(QDropEvent* event) {
    if (event->source() || !event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    handled([this, event] { WMDropFiles(event->mimeData()); });
}

// Picks the action by where the drag began: the list itself reorders, the file list and the folder
// tree insert, and no source means another program. A source that fits none of these is ignored. A
// drop below the last entry has no target, which is passed on as -1 or as null.
void TFormMain::ListViewItemsDragDrop(QObject* source, const QPoint& position, const QMimeData* data) {
    QTreeWidgetItem* target = ListViewItems->itemAt(position);
    if (source == ListViewItems) {
        moveSelectedEntries(target);
    } else if (source && dragOwner<TFileListView>(source) == FileListView) {
        // The target's index is looked up again for every path, because an entry inserted in front
        // of it pushes it down by one. With the target at 2, the first file goes to 2 and the next
        // to 3, so the files keep their order.
        for (const std::string& path : FileListView->GetSelectedFiles()) {
            insertEntry(path, isDirectory(path), target ? ListViewItems->indexOfTopLevelItem(target) : -1);
            updateReadyStatus();
            chooseConverterForFile(path);
        }
    } else if (source && dragOwner<TDirectoryTreeView>(source) == DirectoryTreeView) {
        // A folder that is gone (or none) would name the working folder.
        std::string folder = DirectoryTreeView->GetSelectedDir();
        if (folder.empty())
            return;
        // Cuts the closing '/', so "/home/docs/" becomes "/home/docs". The root "/" is one
        // character long and stays whole, as cutting it would leave an empty path.
        if (folder.size() > 1)
            folder.pop_back();
        insertEntry(folder, true, target ? ListViewItems->indexOfTopLevelItem(target) : -1);
        updateReadyStatus();
    } else if (!source) {
        WMDropFiles(data);
    }
}

// Moves the selected entries in front of the target, or to the end when it is null. The rows are
// walked from top to bottom because selectedItems() does not promise the list's order.
void TFormMain::moveSelectedEntries(QTreeWidgetItem* target) {
    std::vector<QTreeWidgetItem*> moving;
    for (int i = 0; i < ListViewItems->topLevelItemCount(); ++i)
        if (ListViewItems->topLevelItem(i)->isSelected())
            moving.push_back(ListViewItems->topLevelItem(i));
    // The entries go, in their order, in front of the target; when the target
    // moves itself, in front of the first entry after it that stays.
    QTreeWidgetItem* anchor = target;
    // With A, B, C and D, where B and C are selected and dropped on B, the anchor steps from B
    // over C to D. Past the last row topLevelItem gives null, which ends the loop and means the
    // end of the list.
    while (anchor && anchor->isSelected())
        anchor = ListViewItems->topLevelItem(ListViewItems->indexOfTopLevelItem(anchor) + 1);
    // takeTopLevelItem removes an entry without deleting it. Until the loop below puts them back,
    // the vector holds the only pointers to these entries.
    for (QTreeWidgetItem* entry : moving)
        ListViewItems->takeTopLevelItem(ListViewItems->indexOfTopLevelItem(entry));
    // The index is read after the removal, since entries taken from above the anchor move it up.
    // Moving A onto D in A, B, C, D finds D at 2 instead of 3 and gives B, C, A, D.
    int at = anchor ? ListViewItems->indexOfTopLevelItem(anchor) : ListViewItems->topLevelItemCount();
    for (QTreeWidgetItem* entry : moving) {
        ListViewItems->insertTopLevelItem(at++, entry);
        entry->setSelected(false);
    }
    updateReadyStatus();
}

// Adds what another program dropped, in the order of its URLs, after bringing the Files tab to the
// front so the user sees the entries arrive.
void TFormMain::WMDropFiles(const QMimeData* data) {
    const QList<QUrl> urls = data->urls();
    PageControlFiles->setCurrentIndex(filesPage);
    for (const QUrl& url : urls) {
        // Only files on this computer can be converted.
        if (!url.isLocalFile())
            continue;
        std::string name = bytes(url.toLocalFile());
        // Strips closing slashes, so "/data/in//" becomes "/data/in"; the size test keeps a lone
        // "/" for the root. The entry's name is taken from the end of its path, which a closing
        // slash would spoil.
        while (name.size() > 1 && name.back() == '/')
            name.pop_back();
        if (name.empty())
            continue;
        // A converter is chosen from a file alone; a folder is added without touching that choice.
        if (isDirectory(name)) {
            insertEntry(name, true);
        } else {
            insertEntry(name, false);
            chooseConverterForFile(name);
        }
    }
    // One update after the loop covers the whole drop, including one where every URL was skipped.
    updateReadyStatus();
}

// Disables everything first and then enables what fits: "Delete all" needs any entry, undo and
// delete need at least one selected, open and rename need exactly one. It runs on the menu's
// opening and on each change of selection or rows, so it must stay cheap and free of side effects.
void TFormMain::PopupMenuListItemsPopup() {
    if (destroyed_)
        return; // the list's entries go with the window
    for (QAction* item : {Open1, RenameBookmark, RevertName1, Delete, Deleteall})
        item->setEnabled(false);
    // The plain text comes back first; otherwise the name of an earlier selection would stay in
    // the menu.
    Open1->setText(QStringLiteral("&Open"));
    if (ListViewItems->topLevelItemCount() > 0)
        Deleteall->setEnabled(true);
    const QList<QTreeWidgetItem*> selected = ListViewItems->selectedItems();
    if (!selected.isEmpty()) {
        RevertName1->setEnabled(true);
        Delete->setEnabled(true);
    }
    if (selected.size() == 1) {
        Open1->setEnabled(true);
        RenameBookmark->setEnabled(true);
        // The name's own '&' is doubled, so "a&b.txt" gives "&Open a&&b.txt" and O stays the one
        // access key.
        Open1->setText(QStringLiteral("&Open ") + menuName(fileNamePart(pathOf(selected[0]))));
    }
}

void TFormMain::Open1Click() {
    const QList<QTreeWidgetItem*> selected = ListViewItems->selectedItems();
    // Opens the file by its stored path, so a renamed caption makes no difference. No selection or
    // several entries do nothing.
    if (selected.size() == 1)
        services_.desktop->openFile(pathOf(selected[0]));
}

void TFormMain::RenameBookmarkClick() {
    const QList<QTreeWidgetItem*> selected = ListViewItems->selectedItems();
    // Only a file's entry can be edited: a folder has no bookmark title.
    if (selected.size() == 1 && (selected[0]->flags() & Qt::ItemIsEditable))
        ListViewItems->editItem(selected[0], 0);
}

// Builds the caption anew from the stored path, so no old name has to be remembered: an entry for
// "/docs/a.doc" titled "Intro" reads "a.doc" again. An entry that was not renamed gets the text it
// had.
void TFormMain::RevertNameClick() {
    for (QTreeWidgetItem* entry : ListViewItems->selectedItems())
        entry->setText(0, qtext(fileNamePart(pathOf(entry))));
}

void TFormMain::DeleteClick() {
    const QList<QTreeWidgetItem*> selected = ListViewItems->selectedItems();
    if (selected.isEmpty())
        return;
    // Deleting an item also takes it out of its list and changes the selection. The loop is not
    // disturbed, because it runs over the pointers copied above.
    qDeleteAll(selected);
    updateReadyStatus();
}

void TFormMain::DeleteallClick() {
    // The test for an empty list comes first, so the user is not asked about a list with nothing
    // in it.
    if (ListViewItems->topLevelItemCount() == 0 || !askQuestion(*services_.prompts, messages::deleteAllFromList, true))
        return;
    ListViewItems->clear();
    updateReadyStatus();
}

// Sets the item just before the menu shows: it names the file when exactly one is selected, and is
// disabled and plain otherwise.
void TFormMain::PopupMenuListFilesPopup() {
    const std::vector<std::string> selected = FileListView->GetSelectedFiles();
    Open2->setEnabled(selected.size() == 1);
    Open2->setText(selected.size() == 1 ? QStringLiteral("&Open ") + menuName(fileNamePart(selected[0]))
                                        : QStringLiteral("&Open"));
}

void TFormMain::Open2Click() {
    const std::string file = FileListView->GetSelectedFile();
    // GetDirectory ends with '/', so folder and name can simply be joined. An empty name would
    // open the folder itself, hence the test.
    if (!file.empty())
        services_.desktop->openFile(FileListView->GetDirectory() + file);
}

// Adds the first selected entry to the conversion list and then lets its path choose the
// converter. A double click with nothing selected does nothing.
void TFormMain::FileListViewDblClick() {
    const std::string file = FileListView->GetSelectedFile();
    if (file.empty())
        return;
    const std::string path = FileListView->GetDirectory() + file;
    addListItem(path);
    chooseConverterForFile(path);
}

void TFormMain::setFileViewStyle(FileViewStyle style) {
    // The style's value is the index into this array, so the order here must match the values of
    // FileViewStyle. The items share an exclusive group, so ticking one clears the others.
    QAction* items[] = {LargeIconsMenuItem, SmallIconsMenuItem, ListMenuItem, DetailsMenuItem};
    items[static_cast<int>(style)]->setChecked(true);
    FileListView->setViewStyle(style);
}

void TFormMain::LargeIconsMenuItemClick() { setFileViewStyle(FileViewStyle::largeIcon); }
void TFormMain::SmallIconsMenuItemClick() { setFileViewStyle(FileViewStyle::smallIcon); }
void TFormMain::ListMenuItemClick() { setFileViewStyle(FileViewStyle::list); }
void TFormMain::DetailsMenuItemClick() { setFileViewStyle(FileViewStyle::detail); }

// Steps through the styles in a circle: details, large icons, small icons, list, and back to
// details. The ticked menu item tells the current style, which setFileViewStyle keeps in line with
// the view.
void TFormMain::ToolButtonViewsClick() {
    if (DetailsMenuItem->isChecked())
        setFileViewStyle(FileViewStyle::largeIcon);
    else if (LargeIconsMenuItem->isChecked())
        setFileViewStyle(FileViewStyle::smallIcon);
    else if (SmallIconsMenuItem->isChecked())
        setFileViewStyle(FileViewStyle::list);
    else
        setFileViewStyle(FileViewStyle::detail);
}

} // namespace tsylib::gui
