/*
 * Builds the main window and answers its settings, edit, help and home page commands. The
 * constructor works in a fixed order: actions, then the menus and tool bar that hold them, then
 * the three tabs, and the signal connections last, when every widget exists. User actions mostly
 * reach their method through handled, and work outside the window, such as file dialogs, prompts,
 * the log and opening pages, goes through services_. Widgets changed by program do not run their
 * change handlers, so such code calls the handler itself, as resetFields does.
 */
#include "gui/qt/formmain.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/exception.h"
#include "foundation/maker.h"
#include "foundation/ostools.h"
#include "gui/core/conversionlist.h"
#include "gui/core/desktop.h"
#include "gui/core/helpfiles.h"
#include "gui/core/logfile.h"
#include "gui/core/messages.h"
#include "gui/platform/logpath.h"
#include "gui/qt/dosmemo.h"
#include "gui/qt/icons.h"
#include "gui/qt/qtext.h"
#include "gui/qt/radiogroup.h"
#include "gui/qt/widgets.h"

namespace tsylib::gui {

namespace {

// The owner becomes the action's parent and deletes it. When the owner is a QActionGroup, Qt also
// puts the action in that group, which buildMenus relies on for the view styles.
QAction* makeAction(QObject* owner, const char* objectName, const QString& text, const QIcon& icon = QIcon()) {
    auto* action = new QAction(icon, text, owner);
    action->setObjectName(QLatin1String(objectName));
    return action;
}

// Shared by the three option groups, whose default index 2 is "Use Profile Setting"; a new order
// here must change that number in buildSettingsPage and resetFields. The list is built once, on
// the first call.
const QStringList& choiceItems() {
    static const QStringList items{QStringLiteral("On"), QStringLiteral("Off"), QStringLiteral("Use Profile Setting")};
    return items;
}

} // namespace

TFormMain::TFormMain(const std::vector<std::string>& arguments, std::string folder, FormServices services,
                     QWidget* parent)
    : QMainWindow(parent), programFolder(std::move(folder)), services_(services) {
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Tessaly Tools"));
    ImageTessalyIcon = frontEndIcon(IconId::application);
    ImageTessalyRunIcon = frontEndIcon(IconId::applicationRunning);
    // The order matters: menus and tool bar add the actions made here, and the Files page built
    // further down uses two of the popup menus.
    buildActions();
    buildMenus();
    buildToolBar();

    auto* panelBase = named(new QWidget, "PanelBase");
    auto* baseLayout = new QVBoxLayout(panelBase);
    baseLayout->setContentsMargins(4, 4, 4, 0);
    PageControlFiles = named(new QTabWidget, "PageControlFiles");
    // The order of the addTab calls fixes the indexes: Settings 0, Files 1, Output 2. WMDropFiles
    // selects the Files tab by its number.
    PageControlFiles->addTab(buildSettingsPage(), QStringLiteral("Settings"));
    PageControlFiles->addTab(buildFilesPage(), QStringLiteral("Files"));
    DOSMemo = named(new TDOSMemo, "DOSMemo");
    PageControlFiles->addTab(DOSMemo, QStringLiteral("Output"));
    baseLayout->addWidget(PageControlFiles);
    setCentralWidget(panelBase);

    // The three dialogs are kept as plain descriptions and handed to the dialog service on use. A
    // filter is a row of pairs split by '|', each a text and then its pattern.
    SaveDialogFile = {.title = "PDF file to create:",
                      .defaultExtension = "pdf",
                      .filter = "PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*",
                      .save = true,
                      .confirmOverwrite = true};
    SaveDialogTKF = {.title = "Save to TKF file",
                     .defaultExtension = "tkf",
                     .filter = "Tessaly Command Files (*.tkf)|*.tkf|All Files (*.*)|*.*",
                     .save = true,
                     .confirmOverwrite = true};
    OpenDialogTKF = {.title = "Run a command file",
                     .defaultExtension = "tkf",
                     .filter = "Tessaly Command Files (*.tkf)|*.tkf|All files (*.*)|*.*",
                     .mustExist = true};

    StatusBar = named(new QLabel, "StatusBar");
    statusBar()->addWidget(StatusBar, 1);
    resize(780, 580);
    // Comes after the pages are built, because the connections and event filters name widgets from
    // all of them.
    connectHandlers();

    try {
        // The widgets are complete by now, so a log that cannot be opened costs nothing but the
        // log. Only Exception is caught; an error of another type would leave the constructor.
        services_.log->openLog(logLevel, arguments, logFileLocation(programFolder));
    } catch (const Exception&) {
        // No log: the front end works without one.
    }
    commandLine = sortArguments(arguments);
    // The folder and the name are joined as they are, so programFolder has to end with its
    // separator.
    programPath = programFolder + fileNamePart(executablePath());
    writeLog("FormMain() constructor");
}

TFormMain::~TFormMain() {
    // A program still running stops before its temporary folder goes.
    delete DOSMemo;
    // A child deleted by hand leaves its parent's list, so the tab widget does not delete it
    // again. The pointer is cleared because FormDestroy still runs after this.
    DOSMemo = nullptr;
    FormDestroy();
}

// Makes the actions that the tool bar and the main menus show. Several commands exist twice, once
// for the bar and once for a menu, such as ToolButtonRun and RunMenuItem; they are separate
// objects, so a change of the enabled state has to be made on both.
void TFormMain::buildActions() {
    ToolButtonRun = makeAction(this, "ToolButtonRun", QStringLiteral("Run"), frontEndIcon(IconId::run));
    ToolButtonRun->setToolTip(QStringLiteral("Run converter"));
    ToolButtonCancel = makeAction(this, "ToolButtonCancel", QStringLiteral("Cancel"), frontEndIcon(IconId::cancel));
    ToolButtonCancel->setToolTip(QStringLiteral("Cancel running program"));
    ToolButtonSave =
        makeAction(this, "ToolButtonSave", QStringLiteral("Save to TKF"), frontEndIcon(IconId::saveCommandFile));
    ToolButtonSave->setToolTip(QStringLiteral("Save to TKF file"));
    ToolButtonTKFRun =
        makeAction(this, "ToolButtonTKFRun", QStringLiteral("Run a TKF file"), frontEndIcon(IconId::runCommandFile));
    ToolButtonTKFRun->setToolTip(QStringLiteral("Run a command file"));
    ToolButtonWatchFolder = makeAction(this, "ToolButtonWatchFolder", QStringLiteral("&Watch Folder(s)..."),
                                       frontEndIcon(IconId::watchFolder));
    ToolButtonWatchFolder->setToolTip(QStringLiteral("Watch folders"));
    ToolButtonHome = makeAction(this, "ToolButtonHome", QString(), frontEndIcon(IconId::tip));
    ToolButtonHome->setToolTip(QStringLiteral("Tip of the day"));
    ToolButtonHelp = makeAction(this, "ToolButtonHelp", QString(), frontEndIcon(IconId::help));
    ToolButtonHelp->setToolTip(QStringLiteral("Help"));

    SavetoTKF1 =
        makeAction(this, "SavetoTKF1", QStringLiteral("&Save to TKF..."), frontEndIcon(IconId::saveCommandFile));
    SavetoTKF1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // fromTheme gives an empty icon when the desktop's theme lacks the name; the item then shows
    // its text alone.
    Quit1 = makeAction(this, "Quit1", QStringLiteral("E&xit"), QIcon::fromTheme(QStringLiteral("application-exit")));
    ClearFields1 = makeAction(this, "ClearFields1", QStringLiteral("Reset &Fields"));
    Preferences1 = makeAction(this, "Preferences1", QStringLiteral("Pr&eferences..."),
                              QIcon::fromTheme(QStringLiteral("preferences-system")));
    Cut1 = makeAction(this, "Cut1", QStringLiteral("Cu&t"), QIcon::fromTheme(QStringLiteral("edit-cut")));
    Cut1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    Copy1 = makeAction(this, "Copy1", QStringLiteral("&Copy"), QIcon::fromTheme(QStringLiteral("edit-copy")));
    Copy1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    Paste1 = makeAction(this, "Paste1", QStringLiteral("&Paste"), QIcon::fromTheme(QStringLiteral("edit-paste")));
    Paste1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    RunMenuItem = makeAction(this, "RunMenuItem", QStringLiteral("&Run"), frontEndIcon(IconId::run));
    RunCFMenuItem =
        makeAction(this, "RunCFMenuItem", QStringLiteral("Run &Command File..."), frontEndIcon(IconId::runCommandFile));
    WatchFolderWizard1 = makeAction(this, "WatchFolderWizard1", QStringLiteral("&Watch Folder(s)..."),
                                    frontEndIcon(IconId::watchFolder));
    CancelProgramMenuItem =
        makeAction(this, "CancelProgramMenuItem", QStringLiteral("Cancel &Program"), frontEndIcon(IconId::cancel));
    TessalyToolsHelp =
        makeAction(this, "TessalyToolsHelp", QStringLiteral("Tessaly Tools &Help..."), frontEndIcon(IconId::help));
    TessalyToolsHelp->setShortcut(QKeySequence(Qt::Key_F1));
    MenuWebPage = makeAction(this, "MenuWebPage", QStringLiteral("Tessaly Home &Page"), frontEndIcon(IconId::homePage));
    TipoftheDay1 = makeAction(this, "TipoftheDay1", QStringLiteral("&Tip of the Day..."), frontEndIcon(IconId::tip));
    About = makeAction(this, "About", QStringLiteral("&About Tessaly Tools..."),
                       QIcon::fromTheme(QStringLiteral("help-about")));

    // Cancel only while a program runs.
    ToolButtonCancel->setEnabled(false);
    // The menu's twin of the tool button is disabled with it, so neither offers a cancel before a
    // program runs.
    CancelProgramMenuItem->setEnabled(false);
    // The dialogs come with start-up (createForms).
    for (QAction* later : {ToolButtonWatchFolder, ToolButtonHome, WatchFolderWizard1, TipoftheDay1, About})
        later->setEnabled(false);
}

void TFormMain::buildMenus() {
    QMenu* file = named(menuBar()->addMenu(QStringLiteral("&File")), "File1");
    file->addAction(SavetoTKF1);
    file->addSeparator();
    file->addAction(Quit1);

    Edit1 = named(menuBar()->addMenu(QStringLiteral("&Edit")), "Edit1");
    Edit1->addAction(ClearFields1);
    Edit1->addAction(Preferences1);
    Edit1->addSeparator();
    Edit1->addAction(Cut1);
    Edit1->addAction(Copy1);
    Edit1->addAction(Paste1);

    QMenu* run = named(menuBar()->addMenu(QStringLiteral("&Run")), "Run1");
    run->addAction(RunMenuItem);
    run->addAction(RunCFMenuItem);
    run->addAction(WatchFolderWizard1);
    run->addAction(CancelProgramMenuItem);

    QMenu* help = named(menuBar()->addMenu(QStringLiteral("&Help")), "Help1");
    help->addAction(TessalyToolsHelp);
    help->addAction(MenuWebPage);
    help->addAction(TipoftheDay1);
    help->addSeparator();
    help->addAction(About);

    // A menu does not own the actions added to it. They are children of the window, like the menu
    // itself, and live as long as it does.
    PopupMenuListItems = named(new QMenu(this), "PopupMenuListItems");
    Open1 = makeAction(this, "Open1", QStringLiteral("&Open"));
    RenameBookmark = makeAction(this, "RenameBookmark", QStringLiteral("Rename &Bookmark"));
    RevertName1 = makeAction(this, "RevertName1", QStringLiteral("&Undo Rename"));
    Delete = makeAction(this, "Delete", QStringLiteral("&Delete from list"));
    // The Delete key is also needed in text fields. buildFilesPage therefore narrows this shortcut
    // and the next one to the conversion list.
    Delete->setShortcut(QKeySequence(Qt::Key_Delete));
    Deleteall = makeAction(this, "Deleteall", QStringLiteral("Delete &all from list"));
    Deleteall->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    PopupMenuListItems->addActions({Open1, RenameBookmark, RevertName1, Delete, Deleteall});
    PopupMenuListFiles = named(new QMenu(this), "PopupMenuListFiles");
    Open2 = makeAction(this, "Open2", QStringLiteral("&Open"));
    PopupMenuListFiles->addAction(Open2);

    PopupMenuViews = named(new QMenu(this), "PopupMenuViews");
    // An action group is exclusive unless told otherwise, so one style is ticked at a time.
    // makeAction gets the group as owner, which is what fills views->actions() for the loop below.
    auto* views = new QActionGroup(PopupMenuViews);
    LargeIconsMenuItem = makeAction(views, "LargeIconsMenuItem", QStringLiteral("Large &Icons"));
    SmallIconsMenuItem = makeAction(views, "SmallIconsMenuItem", QStringLiteral("&Small Icons"));
    ListMenuItem = makeAction(views, "ListMenuItem", QStringLiteral("&List"));
    DetailsMenuItem = makeAction(views, "DetailsMenuItem", QStringLiteral("&Details"));
    for (QAction* view : views->actions()) {
        view->setCheckable(true);
        PopupMenuViews->addAction(view);
    }
    // Matches the style a new TFileListView starts with, so the menu is right before the first
    // choice.
    DetailsMenuItem->setChecked(true);
}

void TFormMain::buildToolBar() {
    ToolBar1 = named(addToolBar(QStringLiteral("Tool bar")), "ToolBar1");
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    // The window's own context menu lists this action to hide the bar; hiding the action keeps the
    // user from losing the bar with no way to bring it back.
    ToolBar1->toggleViewAction()->setVisible(false);
    ToolBar1->setIconSize(QSize(24, 24));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (QAction* action : {ToolButtonRun, ToolButtonCancel, ToolButtonSave, ToolButtonTKFRun, ToolButtonWatchFolder})
        ToolBar1->addAction(action);
    ToolBar1->addSeparator();
    ToolBar1->addAction(ToolButtonHome);
    ToolBar1->addAction(ToolButtonHelp);
    // The empty widget takes all the spare width and so pushes the home page button to the right
    // end of the bar.
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Mouse events pass through the spacer to the bar, so a click on this empty stretch counts in
    // eventFilter as a click on the bar itself.
    spacer->setAttribute(Qt::WA_TransparentForMouseEvents);
    ToolBar1->addWidget(spacer);
    SpeedButton1 = named(new QToolButton, "SpeedButton1");
    SpeedButton1->setIcon(frontEndIcon(IconId::homePage));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setToolTip(QStringLiteral("Tessaly home page on the web"));
    ToolBar1->addWidget(SpeedButton1);
    // A click on the bar itself, beside its buttons, opens the home page.
    ToolBar1->installEventFilter(this);
}

// Builds the Settings tab from top to bottom: converter and profile, the document's details, the
// output choices and the three option groups. It gives back a scroll area around the page, which
// the tab widget then owns.
QWidget* TFormMain::buildSettingsPage() {
    auto* page = named(new QWidget, "TabSheet1Contents");
    auto* layout = new QVBoxLayout(page);

    auto* converterGroup = named(new QGroupBox(QStringLiteral("Converter and Profile")), "GroupBoxConverter");
    auto* converterLayout = new QGridLayout(converterGroup);
    ComboBoxConverter = named(new QComboBox, "ComboBoxConverter");
    ComboBoxConverter->setToolTip(QStringLiteral("Choose converter to use"));
    // The empty first item stands for no converter; resetFields goes back to it by index 0.
    ComboBoxConverter->addItem(QString());
    ComboBoxConverter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ComboBoxProfile = named(new QComboBox, "ComboBoxProfile");
    ComboBoxProfile->setToolTip(QStringLiteral("Choose profile to use"));
    ComboBoxProfile->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    LabelDescription = named(new QLabel, "LabelDescription");
    LabelDescription->setWordWrap(true);
    LabelDescription->setTextFormat(Qt::PlainText);
    // Room for two lines is kept from the start, so a description that wraps onto a second line
    // does not push the rest of the page down.
    LabelDescription->setMinimumHeight(LabelDescription->fontMetrics().lineSpacing() * 2);
    LabelDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    converterLayout->addWidget(new QLabel(QStringLiteral("Converter:")), 0, 0);
    converterLayout->addWidget(ComboBoxConverter, 0, 1);
    converterLayout->addWidget(new QLabel(QStringLiteral("Profile:")), 0, 2);
    converterLayout->addWidget(ComboBoxProfile, 0, 3);
    converterLayout->setColumnStretch(1, 1);
    converterLayout->setColumnStretch(3, 1);
    converterLayout->addWidget(LabelDescription, 1, 0, 1, 4);
    layout->addWidget(converterGroup);

    auto* info = new QFormLayout;
    EditTitle = makeEdit("EditTitle", QStringLiteral("Title for PDF file"));
    EditSubject = makeEdit("EditSubject", QStringLiteral("Enter subject for PDF file"));
    EditAuthor = makeEdit("EditAuthor", QStringLiteral("Enter author for PDF file"));
    EditKeywords = makeEdit("EditKeywords", QStringLiteral("Enter keywords for PDF file"));
    info->addRow(named(new QLabel(QStringLiteral("Title:")), "Label4"), EditTitle);
    info->addRow(named(new QLabel(QStringLiteral("Subject:")), "Label3"), EditSubject);
    info->addRow(named(new QLabel(QStringLiteral("Author:")), "Label5"), EditAuthor);
    info->addRow(named(new QLabel(QStringLiteral("Keywords:")), "Label1"), EditKeywords);
    layout->addLayout(info);

    auto* outputRow = new QHBoxLayout;
    RadioGroupConvertMode = named(
        new TRadioGroup(QStringLiteral("Create 1 PDF For:"),
                        {QStringLiteral("All Files"), QStringLiteral("Each File"), QStringLiteral("Each Folder")}),
        "RadioGroupConvertMode");
    // Starts on "All Files". RadioGroupConvertModeClick is what brings the label, the two name
    // fields and the overwrite box in line with this index.
    RadioGroupConvertMode->setItemIndex(0);
    outputRow->addWidget(RadioGroupConvertMode);
    auto* outputColumn = new QVBoxLayout;
    CheckBoxRecursion = named(new QCheckBox(QStringLiteral("Include Subfolders")), "CheckBoxRecursion");
    CheckBoxForce = named(new QCheckBox(QStringLiteral("Overwrite Existing PDF Files")), "CheckBoxForce");
    LabelOutput = named(new QLabel(QStringLiteral("Output Folder:")), "LabelOutput");
    EditFile = makeEdit("EditFile", QStringLiteral("Enter PDF filename to create"));
    EditDirectory = makeEdit("EditDirectory", QStringLiteral("Enter directory where PDF files will be created"));
    SpeedButtonBrowse = named(new QToolButton, "SpeedButtonBrowse");
    SpeedButtonBrowse->setIcon(frontEndIcon(IconId::browse));
    SpeedButtonBrowse->setToolTip(QStringLiteral("Browse"));
    auto* outputName = new QHBoxLayout;
    // Both fields share one place in the row with equal stretch. RadioGroupConvertModeClick shows
    // one and hides the other, so the Browse button stays where it is.
    outputName->addWidget(EditFile, 1);
    outputName->addWidget(EditDirectory, 1);
    outputName->addWidget(SpeedButtonBrowse);
    outputColumn->addWidget(CheckBoxRecursion);
    outputColumn->addWidget(CheckBoxForce);
    outputColumn->addStretch(1);
    outputColumn->addWidget(LabelOutput);
    outputColumn->addLayout(outputName);
    outputRow->addLayout(outputColumn, 1);
    layout->addLayout(outputRow);

    auto* choices = new QHBoxLayout;
    RadioGroupWebOptimize =
        named(new TRadioGroup(QStringLiteral("Web Optimize"), choiceItems()), "RadioGroupWebOptimize");
    RadioGroupBookmark = named(new TRadioGroup(QStringLiteral("Bookmarks"), choiceItems()), "RadioGroupBookmark");
    RadioGroupThumbnail =
        named(new TRadioGroup(QStringLiteral("Image Thumbnails"), choiceItems()), "RadioGroupThumbnail");
    // Index 2 is the last of choiceItems, "Use Profile Setting", so a new window leaves these
    // options to the profile.
    for (TRadioGroup* group : {RadioGroupWebOptimize, RadioGroupBookmark, RadioGroupThumbnail}) {
        group->setItemIndex(2);
        choices->addWidget(group, 1);
    }
    layout->addLayout(choices);
    layout->addStretch(1);

    auto* scroll = named(new QScrollArea, "TabSheet1");
    // Lets the page fill the width and height of the tab; scroll bars appear once the window is
    // smaller than the page can shrink.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);
    return scroll;
}

void TFormMain::connectHandlers() {
    // The boxes' change handlers answer the user alone: a choice made by
    // program is followed by a call of the handler.
    connect(ComboBoxConverter, &QComboBox::activated, this, [this] { handled([this] { ComboBoxConverterChange(); }); });
    connect(ComboBoxProfile, &QComboBox::activated, this, [this] { handled([this] { ComboBoxProfileChange(); }); });
    connect(RadioGroupConvertMode, &TRadioGroup::itemClicked, this,
            [this] { handled([this] { RadioGroupConvertModeClick(); }); });
    connect(SpeedButtonBrowse, &QToolButton::clicked, this, [this] { handled([this] { SpeedButtonBrowseClick(); }); });
    connect(Quit1, &QAction::triggered, this, &QWidget::close);
    connect(ClearFields1, &QAction::triggered, this, [this] { handled([this] { resetFields(); }); });
    connect(Edit1, &QMenu::aboutToShow, this, [this] { handled([this] { Edit1Click(); }); });
    connect(Cut1, &QAction::triggered, this, [this] { handled([this] { Cut1Click(); }); });
    connect(Copy1, &QAction::triggered, this, [this] { handled([this] { Copy1Click(); }); });
    connect(Paste1, &QAction::triggered, this, [this] { handled([this] { Paste1Click(); }); });
    for (QAction* help : {TessalyToolsHelp, ToolButtonHelp})
        connect(help, &QAction::triggered, this, [this] { handled([this] { TessalyToolsHelpClick(); }); });
    connect(MenuWebPage, &QAction::triggered, this, [this] { handled([this] { MenuWebPageClick(); }); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { handled([this] { MenuWebPageClick(); }); });
    // The filter passes the splitter's Show event to eventFilter. The sizes cannot be set while
    // building, as the tab has not been laid out yet.
    SplitterV->installEventFilter(this);
    connectFilesHandlers();
    connectRunHandlers();
    connectToolHandlers();
}

// Watches two widgets without taking anything from them: every event goes on to the base class,
// whose answer is returned. The splitter's Show event comes again each time the user returns to
// the Files tab.
bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
    // Shown: laid out at the size the window gives it.
    if (watched == SplitterV && event->type() == QEvent::Show)
        applyFileSplits();
    if (watched == ToolBar1 && event->type() == QEvent::MouseButtonRelease) {
        const auto* click = static_cast<QMouseEvent*>(event);
        // The click's position is relative to the bar, as childAt expects. No child there means
        // the bar's empty part, so a click on a button does not open the home page as well.
        if (click->button() == Qt::LeftButton && !ToolBar1->childAt(click->position().toPoint()))
            handled([this] { MenuWebPageClick(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

// Hands over the window's logLevel together with the level of this line; no line is dropped here.
void TFormMain::writeLog(const std::string& text, int32_t lineLevel) {
    services_.log->writeLog(logLevel, lineLevel, text);
}

// Takes the error as an exception_ptr, so it can be reported after the catch block that met it has
// ended.
void TFormMain::AppException(const std::exception_ptr& error) {
    reportAppException(*services_.log, logLevel, *services_.prompts, error);
}

// Fits the output fields to the chosen mode. Mode 0 shows the file field and its label; modes 1
// and 2 show the folder field instead, and of the three only mode 1 enables the overwrite box. It
// must be called after each setItemIndex made by program.
void TFormMain::RadioGroupConvertModeClick() {
    const int mode = RadioGroupConvertMode->itemIndex();
    // With an index outside the three modes, such as -1 for no choice, the fields stay as they
    // are.
    if (mode < 0 || mode > 2)
        return;
    const bool allFiles = mode == 0;
    LabelOutput->setText(allFiles ? QStringLiteral("Output PDF File:") : QStringLiteral("Output Folder:"));
    EditFile->setVisible(allFiles);
    EditDirectory->setVisible(!allFiles);
    // Disabling the box keeps its tick, so code that reads it has to look at the mode as well.
    CheckBoxForce->setEnabled(mode == 1);
}

void TFormMain::SpeedButtonBrowseClick() {
    // Each mode except "All Files" asks for a folder, starting from the one already typed. A
    // cancelled dialog gives no value and leaves the field as it was.
    if (RadioGroupConvertMode->itemIndex() != 0) {
        const auto folder = services_.dialogs->chooseFolder("Select output folder:", bytes(EditDirectory->text()));
        if (folder)
            EditDirectory->setText(qtext(*folder));
        return;
    }
    // The description is a member used again and again, so the name and the starting folder are
    // set anew for each use; the title and filters stay from the constructor.
    SaveDialogFile.fileName = bytes(EditFile->text());
    SaveDialogFile.initialFolder = startFolder;
    if (const auto file = services_.dialogs->chooseFile(SaveDialogFile))
        EditFile->setText(qtext(*file));
}

// Puts the form back to its starting choices. The group's index and the converter are set by
// program, so their handlers are called by hand after each, or the profile box and the output
// fields would still show the old choice.
void TFormMain::resetFields() {
    for (QLineEdit* field : {EditTitle, EditSubject, EditAuthor, EditDirectory, EditFile})
        field->clear();
    ComboBoxConverter->setCurrentIndex(0);
    ComboBoxConverterChange();
    CheckBoxRecursion->setChecked(false);
    CheckBoxForce->setChecked(false);
    RadioGroupConvertMode->setItemIndex(0);
    RadioGroupConvertModeClick();
    // The three option groups have no dependent fields, so setting their index is enough.
    for (TRadioGroup* group : {RadioGroupWebOptimize, RadioGroupBookmark, RadioGroupThumbnail})
        group->setItemIndex(2);
}

namespace {

// Runs the operation on the widget when it is an edit field of any kind.
template <typename Operation>
bool onEditField(QWidget* widget, Operation operation) {
    // The three classes share no base class with cut, copy and paste, so each is tried in turn and
    // the operation is a generic lambda compiled for each. A null widget fails every cast and
    // gives false.
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        operation(line);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
        operation(plain);
    else if (auto* rich = qobject_cast<QTextEdit*>(widget))
        operation(rich);
    else
        return false;
    // True says that a field was found, not that the operation changed anything.
    return true;
}

} // namespace

// Runs as the Edit menu opens, so the items match the field that has the focus and the clipboard
// at that moment.
void TFormMain::Edit1Click() {
    bool writable = false;
    // Without an edit field in focus the lambda does not run, and writable stays false. In the
    // Output tab's read-only text, editing is true and writable false, which leaves Copy alone
    // enabled.
    const bool editing = onEditField(focusWidget(), [&writable](auto* field) { writable = !field->isReadOnly(); });
    // A read-only field (the Output tab) can be copied from, never changed.
    Cut1->setEnabled(writable);
    Copy1->setEnabled(editing);
    // Asks for the clipboard's text, so a clipboard that holds only a picture leaves Paste
    // disabled.
    Paste1->setEnabled(writable && !QApplication::clipboard()->text().isEmpty());
}

void TFormMain::Cut1Click() {
    // Only the selection goes, as a cut does everywhere else; a read-only
    // field keeps its text and the selection is copied.
    onEditField(focusWidget(), [](auto* field) { field->isReadOnly() ? field->copy() : field->cut(); });
}

// Copying leaves the field's text as it is, so no test for a read-only field is needed.
void TFormMain::Copy1Click() {
    onEditField(focusWidget(), [](auto* field) { field->copy(); });
}

void TFormMain::Paste1Click() {
    onEditField(focusWidget(), [](auto* field) { field->paste(); });
}

void TFormMain::TessalyToolsHelpClick() {
    writeLog("Open help file");
    openHelpPage(helpIndexFile(programFolder));
}

// Shows a help page by its file name within the program's help files, along the same path as the
// Help command.
void TFormMain::showHelpFile(std::string name) { openHelpPage(helpFile(programFolder, name)); }

// Both ways to the help files end here, so a page that cannot be shown is logged and reported
// alike for both.
void TFormMain::openHelpPage(const std::string& page) {
    services_.desktop->openFileWatched(page, pageNotShownReport(page, helpPageNotShown));
}

// The address is passed twice: once to be opened and once for the report, which names it if that
// fails.
void TFormMain::MenuWebPageClick() {
    services_.desktop->openAddressWatched(makerWebAddress, pageNotShownReport(makerWebAddress, homePageNotShown));
}

// Makes the callback that reports a page which did not open. The message argument is a function
// that builds the warning from the page and the failure, so the help files and the home page share
// this code with different wording.
std::function<void(const std::string&)>
TFormMain::pageNotShownReport(const std::string& page, std::string (*message)(const std::string&, const std::string&)) {
    // Without a program for web pages the user would see nothing at all.
    const QPointer<TFormMain> form(this);
    // The page is copied into the lambda, because the caller's string may be gone when the answer
    // comes. The window is held by a QPointer, which turns null when the window is destroyed;
    // capturing this directly would leave a dangling pointer.
    return [form, page, message](const std::string& failure) {
        // An empty failure text means the page was opened and there is nothing to report.
        if (!form || failure.empty())
            return;
        // The log line is written before the warning, so it is already there while the message
        // waits for the user.
        form->writeLog("**Error: could not open " + page + ": " + failure);
        showWarning(*form->services_.prompts, message(page, failure), true);
    };
}

} // namespace tsylib::gui
