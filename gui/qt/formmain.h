// The front end's main window: the Settings, Files and Output tabs, its menus,
// tool bar and status bar, start-up, and the choice of converter and profile
// for the files of the conversion list.
//
// Start-up (FormCreate) runs once, before the window is first shown. A
// failure that ends it is logged and shown, and startupFailed() then tells the
// program to end. Every handler that the user reaches runs through handled():
// an exception that leaves it is logged and shown by AppException, and the
// program goes on. Message boxes, file dialogs and the desktop are reached
// through the interfaces in FormServices, so tests never block on a dialog.
#pragma once

#include <QIcon>
#include <QMainWindow>
#include <QProcess>
#include <QRect>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gui/core/commandfiledata.h"
#include "gui/core/commandfilewriter.h"
#include "gui/core/commandline.h"
#include "gui/core/filedialogs.h"
#include "gui/core/frontendconfig.h"
#include "gui/core/frontendsettings.h"
#include "gui/core/profilelist.h"
#include "gui/core/programrun.h"
#include "gui/core/windowplacement.h"
#include "gui/platform/privatetempfolder.h"
#include "gui/platform/startenvironment.h"
#include "gui/qt/conversionlistview.h"
#include "gui/qt/directorytreeview.h"
#include "gui/qt/filelistview.h"

class QAction;
class QComboBox;
class QDialog;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QScrollArea;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;
class QWidget;

namespace tsylib::gui {

class CommandFileAssociation;
class ModalDialogs;
class TFormAbout;
class TFormGetNumber;
class TFormPreferences;
class TFormTip;
class TFormWatchWizard;
class DesktopLauncher;
class LogFile;
class Prompts;
class SettingsStore;
class SoundPlayer;
class TDOSMemo;
class TRadioGroup;

// What the main window reaches outside itself: the program hands in the real
// ones, tests their fakes. The window does not own them.
struct FormServices {
    LogFile* log = nullptr;
    SettingsStore* settings = nullptr;
    Prompts* prompts = nullptr;
    FileDialogs* dialogs = nullptr;
    DesktopLauncher* desktop = nullptr;
    SoundPlayer* sound = nullptr;                  // none: no completion sound
    CommandFileAssociation* association = nullptr; // none: no association check, -U removes nothing
    ModalDialogs* modal = nullptr; // shows the window's own dialogs; none: they are not shown and answer Cancel
};

class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    // The image indexes of the conversion list's two kinds of entry, by
    // which the status bar counts them.
    enum ImageIndex : int32_t { imageFolder = 2, imageFile = 3 };
    // Roles of a conversion-list entry's data besides its caption.
    enum EntryRole : int32_t { pathRole = Qt::UserRole, stateIndexRole, imageIndexRole };

    // `arguments` is the command line, the program path first; `programFolder`
    // ends with '/'. Builds the window and sorts the command line; nothing is
    // read or shown yet.
    TFormMain(const std::vector<std::string>& arguments, std::string programFolder, FormServices services,
              QWidget* parent = nullptr);
    ~TFormMain() override;

    // Start-up, in this order: preferences, window placement, options, the
    // environment of the programs to start, the converter list and Tools menu
    // from wtessaly.ini, the private temporary folder, the command line's files.
    void FormCreate();
    bool startupFailed() const { return startupFailed_; }
    // The state the window is first shown in: minimized for "-m", else
    // maximized when the stored placement says so, else normal.
    Qt::WindowState startWindowState() const;
    // Shows the window for the first time, in its start state.
    void showAtStart();

    // Runs an event handler's body; what it throws goes to AppException.
    template <typename Body>
    void handled(Body&& body) {
        try {
            body();
        } catch (...) {
            AppException(std::current_exception());
        }
    }
    // Logs and shows an exception that reached the event loop; the program goes on.
    void AppException(const std::exception_ptr& error);

    // The converter box changed: lists the chosen converter's profiles,
    // DEFAULT chosen. A profile file that cannot be read leaves no profile to
    // choose; the failure is logged and thrown on.
    void ComboBoxConverterChange();
    // The profile box changed: the description shows the converter's title and
    // the profile's description.
    void ComboBoxProfileChange();
    // Appends an existing file or folder to the conversion list; false when the
    // path names nothing.
    bool addListItem(std::string path);
    // While no converter is chosen, chooses the one whose files match the path.
    void chooseConverterForFile(std::string path);
    void updateReadyStatus();

    // Settings tab and menus.
    void RadioGroupConvertModeClick();
    void SpeedButtonBrowseClick();
    void resetFields();
    void Edit1Click();
    void Cut1Click();
    void Copy1Click();
    void Paste1Click();
    void TessalyToolsHelpClick();
    void showHelpFile(std::string name);
    void MenuWebPageClick();

    // Stops taking drops and removes the private temporary folder with its files.
    void FormDestroy();
    // A stop signal came (whatever dialog is open): stops the running program
    // as Cancel does but waits for its end, removes the temporary files, and
    // saves the defaults once when they were loaded (a failure is logged, not
    // shown). The window is left to be destroyed.
    void stopOnSignal();

    // Files tab: the conversion list, the file list and the folder tree.
    // Something dropped on the conversion list at `position`, dragged from
    // `source` (none: another program).
    void ListViewItemsDragDrop(QObject* source, const QPoint& position, const QMimeData* data);
    // Files and folders dropped from other programs go to the end of the list.
    void WMDropFiles(const QMimeData* data);
    void PopupMenuListItemsPopup();
    void Open1Click();
    void RenameBookmarkClick();
    void RevertNameClick();
    void DeleteClick();
    void DeleteallClick();
    void PopupMenuListFilesPopup();
    void Open2Click();
    void FileListViewDblClick();
    void LargeIconsMenuItemClick();
    void SmallIconsMenuItemClick();
    void ListMenuItemClick();
    void DetailsMenuItemClick();
    void ToolButtonViewsClick();
    // Running programs in the Output tab, one at a time: a command file's
    // converter (executeScript) or any command (runCommand); the program's end
    // comes to finishCommand. Run, Save to TKF, Run Command File and Cancel.
    void executeScript(std::string commandFile, std::string openAfterRun);
    void runCommand(ProgramCommand command, std::string openAfterRun, std::string statusText);
    void terminateCommand();
    void finishCommand(int exitCode, QProcess::ExitStatus exitStatus);
    void runConverter();
    // Runs a new temporary command file that `write` fills (its result: the
    // file to open after the run); the file goes when the run ends, and at
    // once on every path by which it never starts.
    void runTemporaryCommandFile(const std::function<std::string(const std::string&)>& write);
    void saveCommandFile();
    void RunCFMenuItemClick();
    void writeCommandFile(CommandFileData& data, std::string fileName);
    // Asks to (re)create the command-file association when it is not this program's.
    void checkCommandFileAssociation();
    // The exit status when start-up's options ("-U", "-e") ended the program.
    std::optional<int> endedAtStart() const { return endedAtStart_; }

    // The Tools menu, the watch-folder wizard, Preferences, About and the
    // tip of the day (formtools.cpp).
    void runTool(QAction* sender);
    bool askNumber(int32_t& value, int32_t lowest, int32_t highest, const std::string& label);
    void WatchFolderWizard1Click();
    void Preferences1Click();
    void AboutClick();
    void TipoftheDay1Click();
    // Shows one of the window's own dialogs modally; its result.
    int showModal(QDialog& dialog);
    // The form contents, placement and preferences kept between runs (formsettings.cpp).
    void saveDefaults();
    void loadDefaults();
    const FormServices& services() const { return services_; }

    // The conversion list as the command-file writer takes it.
    std::vector<ConversionListEntry> conversionListEntries() const;

    // State that start-up fills and later handlers read.
    std::string programFolder;
    std::string startFolder;
    int32_t logLevel = 0;
    bool running = false;
    std::string consoleFontName;
    int32_t consoleFontSize = 0;
    bool alertBox = false;
    bool playSound = false;
    std::string soundFile;
    bool openFile = false;
    bool tkfStartupCheck = true;
    std::string textViewer;
    std::string commandLineCommandFile; // run at the first paint, or the first show minimized
    std::string tempCommandFile;        // deleted when the running program ends
    bool terminated = false;            // the running program was cancelled
    std::string fileToOpen;             // opened when the running program has written it
    std::string programPath;            // this program's file, as the association names it
    QRect normalBounds;                 // the window's last place and size while neither maximized nor minimized
    FrontEndArguments commandLine;

    // What wtessaly.ini offers: its path, the converters and their tables.
    FrontEndConfig config;
    // Each command of the Tools menu and its line of wtessaly.ini.
    std::map<QAction*, std::string> toolEntries;
    IniProfileList profileList;
    CommandFileData commandFile;

    // Controls, by the names the rest of the front end knows them by.
    QToolBar* ToolBar1 = nullptr;
    QAction* ToolButtonRun = nullptr;
    QAction* ToolButtonCancel = nullptr;
    QAction* ToolButtonSave = nullptr;
    QAction* ToolButtonTKFRun = nullptr;
    QAction* ToolButtonWatchFolder = nullptr;
    QAction* ToolButtonHome = nullptr;
    QAction* ToolButtonHelp = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QTabWidget* PageControlFiles = nullptr;
    // Settings
    QLabel* LabelDescription = nullptr;
    QComboBox* ComboBoxConverter = nullptr;
    QComboBox* ComboBoxProfile = nullptr;
    QLineEdit* EditTitle = nullptr;
    QLineEdit* EditSubject = nullptr;
    QLineEdit* EditAuthor = nullptr;
    QLineEdit* EditKeywords = nullptr;
    TRadioGroup* RadioGroupConvertMode = nullptr;
    QCheckBox* CheckBoxRecursion = nullptr;
    QCheckBox* CheckBoxForce = nullptr;
    QLabel* LabelOutput = nullptr;
    QLineEdit* EditFile = nullptr;
    QLineEdit* EditDirectory = nullptr;
    QToolButton* SpeedButtonBrowse = nullptr;
    TRadioGroup* RadioGroupWebOptimize = nullptr;
    TRadioGroup* RadioGroupBookmark = nullptr;
    TRadioGroup* RadioGroupThumbnail = nullptr;
    // Files
    QSplitter* SplitterV = nullptr;
    QSplitter* SplitterH = nullptr;
    QWidget* PanelLeft = nullptr;
    QWidget* PanelTopRight = nullptr;
    TDirectoryTreeView* DirectoryTreeView = nullptr;
    QComboBox* FilterComboBox = nullptr;
    QToolButton* ToolButtonViews = nullptr;
    TFileListView* FileListView = nullptr;
    TConversionListView* ListViewItems = nullptr;
    // Output
    TDOSMemo* DOSMemo = nullptr;
    QLabel* StatusBar = nullptr;
    // Menus
    QMenu* Edit1 = nullptr;
    QMenu* ToolsMenu = nullptr; // only when wtessaly.ini lists tools
    QAction* SavetoTKF1 = nullptr;
    QAction* Quit1 = nullptr;
    QAction* ClearFields1 = nullptr;
    QAction* Preferences1 = nullptr;
    QAction* Cut1 = nullptr;
    QAction* Copy1 = nullptr;
    QAction* Paste1 = nullptr;
    QAction* RunMenuItem = nullptr;
    QAction* RunCFMenuItem = nullptr;
    QAction* WatchFolderWizard1 = nullptr;
    QAction* CancelProgramMenuItem = nullptr;
    QAction* TessalyToolsHelp = nullptr;
    QAction* MenuWebPage = nullptr;
    QAction* TipoftheDay1 = nullptr;
    QAction* About = nullptr;
    QMenu* PopupMenuListItems = nullptr;
    QAction* Open1 = nullptr;
    QAction* RenameBookmark = nullptr;
    QAction* RevertName1 = nullptr;
    QAction* Delete = nullptr;
    QAction* Deleteall = nullptr;
    QMenu* PopupMenuListFiles = nullptr;
    QAction* Open2 = nullptr;
    QMenu* PopupMenuViews = nullptr;
    QAction* LargeIconsMenuItem = nullptr;
    QAction* SmallIconsMenuItem = nullptr;
    QAction* ListMenuItem = nullptr;
    QAction* DetailsMenuItem = nullptr;
    // The window's icons while idle and while a program runs.
    QIcon ImageTessalyIcon;
    QIcon ImageTessalyRunIcon;
    // The forms made at start-up, once the converters are known; none before.
    TFormAbout* FormAbout = nullptr;
    TFormTip* FormTip = nullptr;
    TFormWatchWizard* FormWatchWizard = nullptr;
    TFormPreferences* FormPreferences = nullptr;
    TFormGetNumber* FormGetNumber = nullptr;
    // The dialogs, as they are kept between showings.
    FileDialogOptions SaveDialogFile;
    FileDialogOptions SaveDialogTKF;
    FileDialogOptions OpenDialogTKF;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildActions();
    void buildMenus();
    void buildToolBar();
    QWidget* buildSettingsPage();
    QWidget* buildFilesPage();
    void connectHandlers();
    void connectFilesHandlers();

    void writeLog(const std::string& text, int32_t lineLevel = 1);
    void startUp();
    void applyWindowPlacement(const WindowPlacement& placement);
    // The stored pane sizes of the Files tab, once it is first shown at its
    // real size: a splitter not yet laid out would scale them.
    void applyFileSplits();
    void loadConfiguration();
    void fillToolsMenu();
    void createForms();
    void connectToolHandlers();
    void fillFilterBox();
    void addCommandLineWords();
    // Runs the command line's command file once, as soon as the window is
    // first painted, or shown minimized (it may never be painted then).
    void startCommandLineCommandFile();
    void rememberNormalBounds();
    // Opens a help page through the desktop; a box names it when that fails.
    void openHelpPage(const std::string& page);
    // What the desktop's opener reports at its end: a failure is logged and
    // shown in a warning box whose text `message` makes of the page and why.
    std::function<void(const std::string&)>
    pageNotShownReport(const std::string& page, std::string (*message)(const std::string&, const std::string&));
    // A new entry at `index` of the conversion list, or at its end for -1.
    QTreeWidgetItem* insertEntry(const std::string& path, bool folder, int index = -1);
    void moveSelectedEntries(QTreeWidgetItem* target);
    void setFileViewStyle(FileViewStyle style);
    void connectRunHandlers();
    void showRunState();
    bool actOnEndingOptions();
    JobFormValues jobFormValues() const;
    // The form's job with its PDF name and output folder as full paths.
    JobFormValues jobToWrite() const;
    // The Tools menu's commands that run in the Output tab are off while a
    // program runs, and a submenu with nothing left on is off too.
    void showConsoleToolsState();

    FormServices services_;
    PrivateTempFolder tempFolder_;
    bool startupFailed_ = false;
    bool maximizeAtStart_ = false;
    int32_t storedSplitH_ = 0; // FileSplitH and FileSplitV as stored; 0 keeps the designed size
    int32_t storedSplitV_ = 0;
    bool filesTabShown_ = false; // the stored pane sizes are applied
    bool firstShow_ = true;
    // The window has been shown in the normal state. Until then the
    // platform knows no normal bounds of it (a maximized start): the stored
    // ones count, and leaving the maximized state restores them.
    bool shownNormal_ = false;
    bool defaultsLoaded_ = false; // the first show has put the stored defaults into the fields
    bool destroyed_ = false;
    bool stopping_ = false; // a stop signal came: the program ends
    std::string outputToReplace_; // Run's old PDF, deleted just before its program starts
    bool closeAfterRun_ = false;  // the window closes once the cancelled program has ended
    bool firstPaint_ = true;
    bool commandLineCommandFileStarted_ = false;
    std::optional<int> endedAtStart_;
    std::string savedCommandFile_;  // chosen in SaveDialogTKF last time
    std::string openedCommandFile_; // chosen in OpenDialogTKF last time
};

} // namespace tsylib::gui
