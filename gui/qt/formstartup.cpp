// The main window's life: start-up, first show, placement, paint, close and
// the end of the program.
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "foundation/exception.h"
#include "foundation/ostools.h"
#include "gui/core/logfile.h"
#include "gui/core/menuaccelerators.h"
#include "gui/core/messages.h"
#include "gui/platform/textviewer.h"
#include "gui/qt/dosmemo.h"
#include "gui/qt/formmain.h"
#include "gui/qt/formpreferences.h"
#include "gui/qt/formtip.h"
#include "gui/qt/qtext.h"
#include "gui/qt/radiogroup.h"

namespace tsylib::gui {

namespace {

// The file list's filter before the converters add theirs.
constexpr const char* allFilesFilter = "All files (*)|*";

// Neither maximized nor minimized nor full screen.
bool isNormal(Qt::WindowStates state) {
    return !(state & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

std::string currentFolder() {
    const std::unique_ptr<char, void (*)(void*)> folder(::getcwd(nullptr, 0), std::free);
    return folder ? std::string(folder.get()) : std::string();
}

} // namespace

void TFormMain::FormCreate() {
    try {
        startUp();
    } catch (const Exception& e) {
        writeLog("**Error: " + e.message);
        showError(*services_.prompts, e.message, true);
        startupFailed_ = true;
        return;
    } catch (...) {
        AppException(std::current_exception());
        return;
    }
    if (endedAtStart_)
        return;
    handled([this] { addCommandLineWords(); });
    // A start that runs a command file may be unattended: its job never waits
    // for an answer. The question waits for the next start without one.
    if (tkfStartupCheck && commandLineCommandFile.empty())
        handled([this] { checkCommandFileAssociation(); });
}

void TFormMain::startUp() {
    writeLog("Main Form FormCreate()");
    running = false;
    setWindowIcon(ImageTessalyIcon);
    QApplication::setWindowIcon(ImageTessalyIcon);
    startFolder = currentFolder();
    writeLog("Working Directory: " + startFolder);

    const FrontEndPreferences preferences = readPreferences(*services_.settings, installedTextViewer());
    consoleFontName = preferences.consoleFontName;
    consoleFontSize = preferences.consoleFontSize;
    DOSMemo->setConsoleFont(qtext(consoleFontName), consoleFontSize);
    // A family the desktop lacks (the designed default among them) is shown
    // and kept as the one the Output tab really uses, as the Preferences list
    // has it. A name the list offers stays as chosen, an alias such as
    // "Monospace" too: it follows the desktop's choice of font.
    if (!fontFamilyOffered(qtext(consoleFontName)))
        consoleFontName = bytes(familyName(QFontInfo(DOSMemo->font()).family()));
    alertBox = preferences.alertBox;
    playSound = preferences.playSound;
    soundFile = preferences.soundFile;
    openFile = preferences.openFile;
    tkfStartupCheck = preferences.tkfStartupCheck;
    textViewer = preferences.textViewer;

    if (const auto placement = parseWindowPlacement(readSetting(*services_.settings, settings::window))) {
        applyWindowPlacement(*placement);
        maximizeAtStart_ = placement->maximize;
    }
    if (actOnEndingOptions())
        return;
    setWindowTitle(QStringLiteral("Tessaly Tools"));
    setProgramEnvironment(programFolder);

    config.iniFilePath = findFrontEndIni(programFolder);
    loadConverterProfile(config);
    buildConverterList(config, allFilesFilter);
    for (const std::string& name : config.converterNames)
        ComboBoxConverter->addItem(qtext(name));
    fillFilterBox();

    CheckBoxForce->setEnabled(false);
    LabelOutput->setText(QStringLiteral("Output PDF File:"));
    RadioGroupConvertModeClick();
    PageControlFiles->setCurrentIndex(0);

    buildToolsMenu(config);
    fillToolsMenu();
    createForms();

    const std::string temp = tempFolder_.create();
    for (const std::string& folder : tempFolder_.swept())
        writeLog("removed " + folder + ", the temporary folder of a front end that no longer runs");
    if (!temp.empty())
        writeLog("set TMP=" + temp);
}

Qt::WindowState TFormMain::startWindowState() const {
    if (commandLine.hasOption("-m"))
        return Qt::WindowMinimized;
    return maximizeAtStart_ ? Qt::WindowMaximized : Qt::WindowNoState;
}

void TFormMain::showAtStart() {
    setWindowState(startWindowState());
    show();
}

void TFormMain::applyWindowPlacement(const WindowPlacement& stored) {
    // The primary screen first: a placement off every screen goes there.
    std::vector<ScreenArea> screens;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->availableGeometry();
        screens.insert(screen == primary ? screens.begin() : screens.end(),
                       ScreenArea{area.x(), area.y(), area.width(), area.height()});
    }
    const WindowPlacement p = fitToScreens(stored, screens);
    // A stored size of nothing keeps the designed one.
    if (p.width > 0 && p.height > 0)
        resize(p.width, p.height);
    move(p.left, p.top);
    // Kept for a window that starts maximized and is closed so.
    normalBounds = QRect(pos(), size());
    storedSplitH_ = std::max(p.fileSplitH, 0);
    storedSplitV_ = std::max(p.fileSplitV, 0);
    setFileViewStyle(p.fileView);
}

namespace {

// Gives the first pane `stored` of what the two panes share when the second
// keeps its least size; else the designed split stays.
void setFirstPane(QSplitter* splitter, int32_t stored) {
    const QList<int> sizes = splitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    const QWidget* other = splitter->widget(1);
    const bool across = splitter->orientation() == Qt::Horizontal;
    const QSize least = other->minimumSize().expandedTo(other->minimumSizeHint());
    if (paneSizeFits(stored, total, across ? least.width() : least.height()))
        splitter->setSizes({stored, total - stored});
}

} // namespace

void TFormMain::applyFileSplits() {
    if (filesTabShown_)
        return;
    filesTabShown_ = true;
    if (storedSplitV_ > 0)
        setFirstPane(SplitterV, storedSplitV_);
    if (storedSplitH_ > 0)
        setFirstPane(SplitterH, storedSplitH_);
}

void TFormMain::fillFilterBox() {
    // The filter holds pairs: a description, then its patterns.
    FilterComboBox->clear();
    const QStringList parts = qtext(config.fileFilter).split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        if (!parts[i].isEmpty() || !parts[i + 1].isEmpty())
            FilterComboBox->addItem(parts[i], parts[i + 1]);
}

void TFormMain::fillToolsMenu() {
    if (!config.hasToolsMenu)
        return;
    ToolsMenu = new QMenu(QStringLiteral("&Tools"), this);
    ToolsMenu->setObjectName(QStringLiteral("ToolsMenu"));
    const QList<QAction*> bar = menuBar()->actions();
    menuBar()->insertMenu(bar.value(2), ToolsMenu);
    std::vector<QMenu*> menus(config.toolsMenu.size(), nullptr);
    for (size_t i = 0; i < config.toolsMenu.size(); ++i) {
        const ToolsMenuItem& item = config.toolsMenu[i];
        QMenu* parent = item.parent < 0 ? ToolsMenu : menus[static_cast<size_t>(item.parent)];
        if (item.submenu) {
            menus[i] = parent->addMenu(qtext(item.caption));
        } else if (item.isSeparator()) {
            parent->addSeparator();
        } else {
            QAction* command = parent->addAction(qtext(item.caption));
            connect(command, &QAction::triggered, this,
                    [this, command] { handled([this, command] { runTool(command); }); });
            toolEntries[command] = item.entry;
        }
    }
    // Its captions from wtessaly.ini get accelerator letters as the fixed
    // menus have them, menu by menu.
    std::vector<QMenu*> pending{ToolsMenu};
    while (!pending.empty()) {
        QMenu* menu = pending.back();
        pending.pop_back();
        std::vector<QAction*> items;
        std::vector<std::string> captions;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            items.push_back(action);
            captions.push_back(bytes(action->text()));
            if (action->menu())
                pending.push_back(action->menu());
        }
        const std::vector<std::string> given = withAccelerators(captions);
        for (size_t i = 0; i < items.size(); ++i)
            items[i]->setText(qtext(given[i]));
    }
}

void TFormMain::addCommandLineWords() {
    commandLineCommandFile = commandFileToRun(commandLine.argumentWords);
    if (!commandLineCommandFile.empty()) {
        writeLog("executing TKF file " + commandLineCommandFile + " found on command line");
        return;
    }
    // As files added in the window, with their full paths: a job saved from
    // them runs from any folder.
    for (const std::string& word : commandLine.argumentWords)
        if (const std::string path = commandLinePath(word, startFolder); addListItem(path))
            chooseConverterForFile(path);
}

void TFormMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (isNormal(windowState()))
        shownNormal_ = true;
    // A window restored from the task bar is shown again by the system; the
    // form was shown once, and the status bar keeps what the last run said.
    if (event->spontaneous())
        return;
    const bool first = firstShow_;
    firstShow_ = false;
    handled([this] {
        writeLog("Main FormShow()");
        updateReadyStatus();
    });
    // A minimized start is no less a start: the window may stay unpainted
    // until a user restores it, and an unattended job must not wait for that.
    if (windowState() & Qt::WindowMinimized)
        startCommandLineCommandFile();
    if (!first)
        return;
    // The stored defaults first: settings that cannot be written can still
    // be read, and a box about them is not shown over empty fields.
    handled([this] {
        loadDefaults();
        defaultsLoaded_ = true;
    });
    handled([this] {
        const std::string installDirectory = parentDirectory(programFolder);
        if (readSetting(*services_.settings, settings::installDirectory) != installDirectory)
            writeSetting(*services_.settings, settings::installDirectory, installDirectory);
    });
}

void TFormMain::rememberNormalBounds() {
    if (isVisible() && isNormal(windowState()) && x() >= 0)
        normalBounds = QRect(pos(), size());
}

void TFormMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Minimized by the window manager before it was ever painted.
    if (event->type() == QEvent::WindowStateChange && isVisible() && (windowState() & Qt::WindowMinimized))
        startCommandLineCommandFile();
    if (event->type() != QEvent::WindowStateChange || shownNormal_ || !isVisible() || !isNormal(windowState()))
        return;
    shownNormal_ = true;
    // The first normal state after a maximized or minimized start: the
    // bounds read at start, which the platform never knew.
    if (normalBounds.isEmpty())
        return;
    const QRect bounds = normalBounds;
    QTimer::singleShot(0, this, [this, bounds] {
        if (!isNormal(windowState()))
            return;
        move(bounds.topLeft());
        resize(bounds.size());
    });
}

void TFormMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    rememberNormalBounds();
}

void TFormMain::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    rememberNormalBounds();
}

void TFormMain::paintEvent(QPaintEvent* event) {
    writeLog("Main FormPaint()", 2);
    QMainWindow::paintEvent(event);
    if (!firstPaint_)
        return;
    firstPaint_ = false;
    // Once the window has been drawn, so a message about the file shows above it.
    if (!commandLineCommandFile.empty())
        startCommandLineCommandFile();
    else if (FormTip && FormTip->CheckBoxTipStartup->isChecked() && !FormTip->isVisible())
        QTimer::singleShot(0, this, [this] { handled([this] { showModal(*FormTip); }); });
}

void TFormMain::startCommandLineCommandFile() {
    if (commandLineCommandFileStarted_ || commandLineCommandFile.empty())
        return;
    commandLineCommandFileStarted_ = true;
    QTimer::singleShot(0, this, [this] { handled([this] { executeScript(commandLineCommandFile, std::string()); }); });
}

void TFormMain::closeEvent(QCloseEvent* event) {
    handled([this, event] {
        writeLog("Main FormClose()");
        if (DOSMemo && DOSMemo->isRunning()) {
            PageControlFiles->setCurrentIndex(2);
            if (!closeAfterRun_ && !askQuestion(*services_.prompts, messages::terminateAndExit, true)) {
                event->ignore();
                return;
            }
            // The program stops first, so it can remove what it was writing;
            // its end closes the window.
            closeAfterRun_ = true;
            if (!terminated)
                terminateCommand();
            event->ignore();
            return;
        }
        saveDefaults();
        event->accept();
    });
}

void TFormMain::stopOnSignal() {
    if (stopping_ || destroyed_)
        return;
    stopping_ = true;
    writeLog("Stop signal");
    if (DOSMemo && DOSMemo->isRunning()) {
        DOSMemo->stopAndWait();
        DOSMemo->appendLine(QStringLiteral("Program terminated"));
    }
    running = false;
    // Before the defaults are loaded the fields hold nothing of them: saving
    // would lose them.
    if (defaultsLoaded_) {
        try {
            saveDefaults();
        } catch (const Exception& e) {
            writeLog("**Error: " + e.message);
        } catch (const std::exception& e) {
            writeLog(std::string("**Error: ") + e.what());
        }
    }
    FormDestroy();
}

void TFormMain::FormDestroy() {
    if (destroyed_)
        return;
    destroyed_ = true;
    writeLog("Main FormDestroy()");
    setAcceptDrops(false);
    // A run that never reported its end leaves its command file to us.
    deleteFile(tempCommandFile);
    tempCommandFile.clear();
    tempFolder_.remove();
}

} // namespace tsylib::gui
