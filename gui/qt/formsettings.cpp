// What the main window keeps between runs: its placement, the preferences and
// the last contents of its fields and of the watch-folder wizard, written
// when the window closes and read back when it is first shown.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "foundation/exception.h"
#include "gui/core/formdefaults.h"
#include "gui/core/frontendsettings.h"
#include "gui/core/logfile.h"
#include "gui/core/watchcommandfile.h"
#include "gui/qt/formmain.h"
#include "gui/qt/formwatchwizard.h"
#include "gui/qt/qtext.h"
#include "gui/qt/radiogroup.h"

namespace tsylib::gui {

namespace {

// The selected item's text, or the empty text when none is selected.
std::string selectedText(const QComboBox* box) {
    return box->currentIndex() < 0 ? std::string() : bytes(box->currentText());
}

// Selects the last item that equals the text exactly; false when none does.
// Nothing stored matches nothing, not the main window's empty "no converter".
bool selectExactly(QComboBox* box, const std::string& text) {
    if (text.empty())
        return false;
    for (int i = box->count() - 1; i >= 0; --i)
        if (bytes(box->itemText(i)) == text) {
            box->setCurrentIndex(i);
            return true;
        }
    return false;
}

} // namespace

void TFormMain::saveDefaults() {
    writeLog("saveDefaults()");
    SettingsWrites writes;
    const bool maximized = windowState() & Qt::WindowMaximized;
    WindowPlacement placement;
    const QRect bounds = maximized ? normalBounds : QRect(pos(), size());
    placement.left = bounds.x();
    placement.top = bounds.y();
    placement.width = bounds.width();
    placement.height = bounds.height();
    // A Files tab never shown has its panes as stored.
    placement.fileSplitH = filesTabShown_ ? PanelTopRight->height() : storedSplitH_;
    placement.fileSplitV = filesTabShown_ ? PanelLeft->width() : storedSplitV_;
    placement.fileView = FileListView->viewStyle();
    placement.maximize = maximized;
    writeSetting(writes, settings::window, windowPlacementText(placement));

    FrontEndPreferences preferences;
    preferences.consoleFontName = consoleFontName;
    preferences.consoleFontSize = consoleFontSize;
    preferences.alertBox = alertBox;
    preferences.playSound = playSound;
    preferences.openFile = openFile;
    preferences.soundFile = soundFile;
    preferences.tkfStartupCheck = tkfStartupCheck;
    preferences.textViewer = textViewer;
    writePreferences(writes, preferences);

    const JobFormValues form = jobFormValues();
    MainFormDefaults main;
    main.selectedDirectory = DirectoryTreeView->GetSelectedDir();
    main.tkfSaveDirectory = SaveDialogTKF.initialFolder;
    main.tkfOpenDirectory = OpenDialogTKF.initialFolder;
    main.title = form.title;
    main.subject = form.subject;
    main.author = form.author;
    main.pdfMode = form.convertMode;
    main.optimize = form.webOptimize;
    main.bookmark = form.bookmark;
    main.thumbnail = form.thumbnail;
    main.force = form.force;
    main.recursion = form.recursion;
    main.directoryName = form.directoryName;
    main.fileName = form.fileName;
    main.converter = form.converterIndex < 0 ? std::string() : form.converter;
    main.profile = form.profileIndex < 0 ? std::string() : form.profile;
    writeMainDefaults(writes, main);

    if (FormWatchWizard) {
        const TFormWatchWizard& w = *FormWatchWizard;
        WatchFormDefaults watch;
        watch.converter = selectedText(w.ComboBoxConverter);
        watch.profile = selectedText(w.ComboBoxProfile);
        watch.title = bytes(w.EditTitle->text());
        watch.subject = bytes(w.EditSubject->text());
        watch.author = bytes(w.EditAuthor->text());
        watch.waitTime = bytes(w.EditWaitTime->text());
        watch.directoryName = bytes(w.EditOutDirectory->text());
        watch.tkfSaveDirectory = w.SaveDialogTKF.initialFolder;
        writeWatchDefaults(writes, watch);
    }
    // One replacement of the settings file: a close never leaves half of them.
    services_.settings->writeValues(writes.values);
}

void TFormMain::loadDefaults() {
    writeLog("loadDefaults()");
    const MainFormDefaults main = readMainDefaults(*services_.settings);
    if (!main.selectedDirectory.empty())
        DirectoryTreeView->SetSelectedDir(main.selectedDirectory);
    SaveDialogTKF.initialFolder = main.tkfSaveDirectory;
    OpenDialogTKF.initialFolder = main.tkfOpenDirectory;
    EditTitle->setText(qtext(main.title));
    EditSubject->setText(qtext(main.subject));
    EditAuthor->setText(qtext(main.author));
    EditFile->setText(qtext(main.fileName));
    EditDirectory->setText(qtext(main.directoryName));
    if (main.pdfMode >= 0)
        RadioGroupConvertMode->setItemIndex(main.pdfMode);
    RadioGroupWebOptimize->setItemIndex(main.optimize);
    RadioGroupBookmark->setItemIndex(main.bookmark);
    RadioGroupThumbnail->setItemIndex(main.thumbnail);
    CheckBoxForce->setChecked(main.force);
    CheckBoxRecursion->setChecked(main.recursion);
    // A converter whose profiles cannot be read is reported; the rest still loads.
    handled([&] {
        if (selectExactly(ComboBoxConverter, main.converter)) {
            ComboBoxConverterChange();
            if (selectExactly(ComboBoxProfile, main.profile))
                ComboBoxProfileChange();
        }
    });
    RadioGroupConvertModeClick();

    if (!FormWatchWizard)
        return;
    TFormWatchWizard& w = *FormWatchWizard;
    const WatchFormDefaults watch = readWatchDefaults(*services_.settings);
    w.EditTitle->setText(qtext(watch.title));
    w.EditSubject->setText(qtext(watch.subject));
    w.EditAuthor->setText(qtext(watch.author));
    // A first start stores an empty pause; it, like any other that is no
    // wait time, leaves the field as designed.
    if (isWaitTime(watch.waitTime))
        w.EditWaitTime->setText(qtext(watch.waitTime));
    w.EditOutDirectory->setText(qtext(watch.directoryName));
    w.SaveDialogTKF.initialFolder = watch.tkfSaveDirectory;
    handled([&] {
        if (selectExactly(w.ComboBoxConverter, watch.converter)) {
            w.ComboBoxConverterChange();
            if (selectExactly(w.ComboBoxProfile, watch.profile))
                w.ComboBoxProfileChange();
        }
    });
}

} // namespace tsylib::gui
