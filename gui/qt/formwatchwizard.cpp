/*
 * Collects the settings of a watch job in a dialog and turns them into a command file. The
 * constructor builds the widgets, connects each signal to its handler and ends with FormCreate,
 * which copies the converters from the main window. Choosing a converter fills profileList, which
 * the profile handler then reads for the description. Run and Save both take a fresh snapshot
 * through values() and pass it to the checks in writeWatchCommandFile, where a failed check throws
 * and so skips whatever the caller does next. SaveDialogTKF carries the last folder and name from
 * one save to the next.
 */
#include "gui/qt/formwatchwizard.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/exception.h"
#include "foundation/ostools.h"
#include "gui/core/commandline.h"
#include "gui/core/messages.h"
#include "gui/qt/dialogplacement.h"
#include "gui/qt/formmain.h"
#include "gui/qt/icons.h"
#include "gui/qt/profilebox.h"
#include "gui/qt/qtext.h"
#include "gui/qt/widgets.h"

namespace tsylib::gui {

// The main window is both the Qt parent and the source of services and converters, so its
// converter box has to be filled before the wizard is constructed. Most widgets are made without a
// parent and get the dialog as theirs when the layouts holding them are joined to the top layout.
TFormWatchWizard::TFormWatchWizard(TFormMain& main) : QDialog(&main), main_(main) {
    setObjectName(QStringLiteral("FormWatchWizard"));
    setWindowTitle(QStringLiteral("Watch Folder Setup"));
    // CustomizeWindowHint turns off the default title bar hints, so only the title, the system
    // menu and the close button are asked for.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    auto* menu = named(new QMenuBar(this), "WatchMenu1");
    QMenu* edit = menu->addMenu(QStringLiteral("&Edit"));
    QAction* reset = edit->addAction(QStringLiteral("Reset &Fields"));
    reset->setObjectName(QStringLiteral("ResetFields1"));
    connect(reset, &QAction::triggered, this, [this] { main_.handled([this] { resetFields(); }); });

    ListBoxWatchFolders = named(new QListWidget, "ListBoxWatchFolders");
    ListBoxWatchFolders->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ButtonAdd = named(new QPushButton(QStringLiteral("&Add...")), "ButtonAdd");
    ButtonDelete = named(new QPushButton(QStringLiteral("&Delete")), "ButtonDelete");
    // A new list has no selection; ListBoxWatchFoldersClick enables the button once a row is
    // selected.
    ButtonDelete->setEnabled(false);
    auto* folderButtons = new QVBoxLayout;
    folderButtons->addWidget(ButtonAdd);
    folderButtons->addWidget(ButtonDelete);
    folderButtons->addStretch(1);
    auto* folders = new QHBoxLayout;
    folders->addWidget(ListBoxWatchFolders, 1);
    folders->addLayout(folderButtons);

    auto* converterGroup = named(new QGroupBox(QStringLiteral("Converter and Profile")), "GroupBoxConverter");
    ComboBoxConverter = named(new QComboBox, "ComboBoxConverter");
    ComboBoxConverter->setToolTip(QStringLiteral("Choose converter to use"));
    ComboBoxProfile = named(new QComboBox, "ComboBoxProfile");
    ComboBoxProfile->setToolTip(QStringLiteral("Choose profile to use"));
    LabelDescription = named(new QLabel, "LabelDescription");
    LabelDescription->setWordWrap(true);
    // Left to itself, QLabel guesses the format, and a description with angle brackets in it could
    // be drawn as rich text.
    LabelDescription->setTextFormat(Qt::PlainText);
    auto* converterLayout = new QGridLayout(converterGroup);
    converterLayout->addWidget(ComboBoxConverter, 0, 0);
    converterLayout->addWidget(ComboBoxProfile, 0, 1);
    converterLayout->addWidget(LabelDescription, 1, 0, 1, 2);

    EditTitle = makeEdit("EditTitle", QStringLiteral("Title for PDF file"));
    EditSubject = makeEdit("EditSubject", QStringLiteral("Enter subject for PDF file"));
    EditAuthor = makeEdit("EditAuthor", QStringLiteral("Enter author for PDF file"));
    EditKeywords = makeEdit("EditKeywords");
    auto* info = new QFormLayout;
    info->addRow(named(new QLabel(QStringLiteral("Title:")), "Label5"), EditTitle);
    info->addRow(named(new QLabel(QStringLiteral("Subject:")), "Label6"), EditSubject);
    info->addRow(named(new QLabel(QStringLiteral("Author:")), "Label7"), EditAuthor);
    info->addRow(named(new QLabel(QStringLiteral("Keywords:")), "Label9"), EditKeywords);

    EditWaitTime = makeEdit("EditWaitTime");
    EditWaitTime->setText(QString::fromLatin1(defaultWaitTime));
    EditWaitTime->setMaximumWidth(60);
    auto* wait = new QHBoxLayout;
    wait->addWidget(named(new QLabel(QStringLiteral("Check watched folders every")), "Label1"));
    wait->addWidget(EditWaitTime);
    wait->addWidget(named(new QLabel(QStringLiteral("seconds")), "Label2"));
    wait->addStretch(1);

    auto* outLabel = named(new QLabel(QStringLiteral("Write PDF's to the following folder  (leave blank to save in "
                                                     "same folder as original file):")),
                           "Label4");
    outLabel->setWordWrap(true);
    EditOutDirectory = makeEdit("EditOutDirectory");
    ButtonBrowse = named(new QPushButton(QStringLiteral("&Browse...")), "ButtonBrowse");
    auto* out = new QHBoxLayout;
    out->addWidget(EditOutDirectory, 1);
    out->addWidget(ButtonBrowse);

    ComboBoxDeleteMode = named(new QComboBox, "ComboBoxDeleteMode");
    // The order of these items must match WatchDeleteMode, because the index is cast to that enum
    // and back. Choosing "Deleted" gives index 1, and values() turns that 1 straight into the
    // mode; a new entry needs the same place in both.
    ComboBoxDeleteMode->addItems(
        {QStringLiteral("Kept (do nothing)"), QStringLiteral("Deleted"), QStringLiteral("Moved to the PDF folder")});
    auto* mode = new QHBoxLayout;
    mode->addWidget(named(new QLabel(QStringLiteral("After conversion, the original file is:")), "Label8"));
    mode->addWidget(ComboBoxDeleteMode, 1);

    BitBtn1 = named(new QPushButton(frontEndIcon(IconId::run), QStringLiteral("&Run")), "BitBtn1");
    // Enter in one of the line edits therefore acts as a click on Run.
    BitBtn1->setDefault(true);
    BitBtnSaveTKF =
        named(new QPushButton(frontEndIcon(IconId::saveCommandFile), QStringLiteral("&Save...")), "BitBtnSaveTKF");
    BitBtn2 = named(new QPushButton(frontEndIcon(IconId::cancel), QStringLiteral("&Cancel")), "BitBtn2");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtnSaveTKF);
    buttons->addWidget(BitBtn2);
    StatusBar1 = named(new QLabel(QStringLiteral("Press F1 for Help")), "StatusBar1");
    StatusBar1->setFrameShape(QFrame::StyledPanel);

    // Installing the layout on the dialog also gives the nested layouts' widgets their parent, and
    // with it their owner.
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menu);
    layout->addWidget(named(new QLabel(QStringLiteral("Watch the following folders:")), "Label3"));
    layout->addLayout(folders, 1);
    layout->addWidget(converterGroup);
    layout->addLayout(info);
    layout->addLayout(wait);
    layout->addWidget(outLabel);
    layout->addLayout(out);
    layout->addLayout(mode);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);
    resize(420, 520);

    // Set once here and then kept as a member, so that BitBtnSaveTKFClick can change the name and
    // folder while the title, filter and overwrite question stay the same.
    SaveDialogTKF = {.title = "Save to TKF file",
                     .defaultExtension = "tkf",
                     .filter = "Tessaly Command Files (*.tkf)|*.tkf|All Files (*.*)|*.*",
                     .save = true,
                     .confirmOverwrite = true};

    // Wraps a member function as a slot that runs inside main_.handled. Both lambdas capture the
    // pointer by value, since the slots are called long after this constructor's locals are gone.
    auto handle = [this](void (TFormWatchWizard::*handler)()) {
        return [this, handler] { main_.handled([this, handler] { (this->*handler)(); }); };
    };
    // The activated signal comes only from a choice by the user, not from setCurrentIndex. Code
    // that sets a box itself must call the handler if it wants the effect, as resetFields does for
    // the converter.
    connect(ComboBoxConverter, &QComboBox::activated, this, handle(&TFormWatchWizard::ComboBoxConverterChange));
    connect(ComboBoxProfile, &QComboBox::activated, this, handle(&TFormWatchWizard::ComboBoxProfileChange));
    connect(ComboBoxDeleteMode, &QComboBox::activated, this, handle(&TFormWatchWizard::ComboBoxDeleteModeChange));
    connect(ButtonAdd, &QPushButton::clicked, this, handle(&TFormWatchWizard::ButtonAddClick));
    connect(ButtonDelete, &QPushButton::clicked, this, handle(&TFormWatchWizard::ButtonDeleteClick));
    connect(ButtonBrowse, &QPushButton::clicked, this, handle(&TFormWatchWizard::ButtonBrowseClick));
    connect(BitBtnSaveTKF, &QPushButton::clicked, this, handle(&TFormWatchWizard::BitBtnSaveTKFClick));
    connect(ListBoxWatchFolders, &QListWidget::itemSelectionChanged, this,
            handle(&TFormWatchWizard::ListBoxWatchFoldersClick));
    connect(BitBtn1, &QPushButton::clicked, this, handle(&TFormWatchWizard::BitBtn1Click));
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // Comes last because it fills and sets boxes that must exist by now.
    FormCreate();
}

void TFormWatchWizard::FormCreate() {
    // The main window's box begins with an empty item, its "no converter".
    for (int i = 0; i < main_.ComboBoxConverter->count(); ++i)
        if (!main_.ComboBoxConverter->itemText(i).isEmpty())
            ComboBoxConverter->addItem(main_.ComboBoxConverter->itemText(i));
    // Adding the first item to an empty box selects it. Going back to -1 leaves the converter
    // unchosen, and values() then reports an empty converter until the user picks one.
    ComboBoxConverter->setCurrentIndex(-1);
    ComboBoxDeleteMode->setCurrentIndex(static_cast<int>(WatchDeleteMode::kept));
}

// Centres the dialog at each show event, so a wizard reopened after the main window was moved
// appears over its new place.
void TFormWatchWizard::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFormWatchWizard::FormShow() { centreOver(this, &main_); }

// F1 ends here; other keys go on to QDialog, which gives Escape and Enter their usual meaning.
void TFormWatchWizard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        main_.handled([this] { FormHelp(); });
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormWatchWizard::FormHelp() { main_.showHelpFile("wtessaly.html"); }

// Replaces the profiles with those of the chosen converter. The description has to be refreshed by
// a direct call, as the profile box emits no activated signal when its choice is set by code.
void TFormWatchWizard::ComboBoxConverterChange() {
    const int index = ComboBoxConverter->currentIndex();
    if (index < 0)
        return;
    if (fillProfileBox(main_.config, main_.programFolder, bytes(ComboBoxConverter->itemText(index)), profileList,
                       ComboBoxProfile))
        ComboBoxProfileChange();
}

// Depends on profileList belonging to the converter now shown, which holds because
// ComboBoxConverterChange loads it first.
void TFormWatchWizard::ComboBoxProfileChange() {
    showProfileDescription(main_.config, profileList, ComboBoxConverter, ComboBoxProfile, LabelDescription);
}

// A cancelled dialog returns no value and adds nothing. A folder picked twice gets two rows.
void TFormWatchWizard::ButtonAddClick() {
    if (const auto folder = main_.services().dialogs->chooseFolder("Select a folder to watch:", std::string());
        folder && !folder->empty())
        ListBoxWatchFolders->addItem(qtext(*folder));
}

void TFormWatchWizard::ListBoxWatchFoldersClick() {
    ButtonDelete->setEnabled(!ListBoxWatchFolders->selectedItems().isEmpty());
}

// Deleting a QListWidgetItem also takes its row out of the list. selectedItems() returns a
// separate list of pointers, so the loop is not disturbed by the rows disappearing.
void TFormWatchWizard::ButtonDeleteClick() { qDeleteAll(ListBoxWatchFolders->selectedItems()); }

// The chooser starts from the folder already typed, and cancelling leaves that text as it was.
void TFormWatchWizard::ButtonBrowseClick() {
    if (const auto folder =
            main_.services().dialogs->chooseFolder("Select folder for writing PDF's:", bytes(EditOutDirectory->text())))
        EditOutDirectory->setText(qtext(*folder));
}

// Warns only when the user picks deletion. The choice stands whatever happens to the message,
// since its result is not used.
void TFormWatchWizard::ComboBoxDeleteModeChange() {
    if (ComboBoxDeleteMode->currentIndex() == static_cast<int>(WatchDeleteMode::deleted))
        showWarning(*main_.services().prompts, messages::deleteModeWarning, true);
}

void TFormWatchWizard::resetFields() {
    for (QLineEdit* field : {EditTitle, EditSubject, EditAuthor})
        field->clear();
    EditWaitTime->setText(QString::fromLatin1(defaultWaitTime));
    // A new wizard has no converter chosen, but a reset selects the first one. The handler is
    // called by hand to load that converter's profiles.
    if (ComboBoxConverter->count() > 0) {
        ComboBoxConverter->setCurrentIndex(0);
        ComboBoxConverterChange();
    }
    EditOutDirectory->clear();
    ComboBoxDeleteMode->setCurrentIndex(static_cast<int>(WatchDeleteMode::kept));
}

// Copies the widgets' contents without judging them: the wait time stays text, for instance, and
// is left to the later checks. profileSelected tells "no profile chosen" apart from a chosen one,
// whatever its name.
WatchFormValues TFormWatchWizard::values() const {
    WatchFormValues v;
    if (ComboBoxConverter->currentIndex() >= 0)
        v.converter = bytes(ComboBoxConverter->currentText());
    v.profileSelected = ComboBoxProfile->currentIndex() >= 0;
    if (v.profileSelected)
        v.profile = bytes(ComboBoxProfile->currentText());
    v.title = bytes(EditTitle->text());
    v.subject = bytes(EditSubject->text());
    v.author = bytes(EditAuthor->text());
    v.keywords = bytes(EditKeywords->text());
    for (int i = 0; i < ListBoxWatchFolders->count(); ++i)
        v.folders.push_back(bytes(ListBoxWatchFolders->item(i)->text()));
    v.waitTime = bytes(EditWaitTime->text());
    v.outDirectory = bytes(EditOutDirectory->text());
    // Relies on the item order set in the constructor and on an index being set, which FormCreate
    // sees to.
    v.deleteMode = static_cast<WatchDeleteMode>(ComboBoxDeleteMode->currentIndex());
    return v;
}

// Works on its own copy of the values, so the resolved output folder goes into the job while the
// edit field keeps what the user typed.
void TFormWatchWizard::writeWatchCommandFile(std::string fileName) {
    WatchFormValues v = values();
    // A saved watch writes where a Run from the window would.
    v.outDirectory = commandLinePath(v.outDirectory, main_.startFolder);
    // The gui:: prefix is needed below because this member hides the free function of the same
    // name.
    if (fileName.empty())
        checkWatchJob(v);
    else
        gui::writeWatchCommandFile(v, fileName);
}

// A refused job throws in the first call, so accept() is not reached.
void TFormWatchWizard::BitBtn1Click() {
    writeWatchCommandFile(std::string());
    accept();
}

// Checks the job before asking for a name, so the user does not pick a file for a job that would
// be refused. Saving does not close the wizard.
void TFormWatchWizard::BitBtnSaveTKFClick() {
    writeWatchCommandFile(std::string());
    if (const std::string name = watchSaveName(values()); !name.empty())
        SaveDialogTKF.fileName = name;
    // A name without a folder keeps the folder the dialog had.
    if (!SaveDialogTKF.fileName.empty() && !directoryPart(SaveDialogTKF.fileName).empty())
        SaveDialogTKF.initialFolder = directoryPart(SaveDialogTKF.fileName);
    // The folder part has moved to initialFolder, leaving the bare name to preselect. After a save
    // to /jobs/scan.tkf, with no newly suggested name, the dialog opens in /jobs with scan.tkf
    // filled in.
    SaveDialogTKF.fileName = fileNamePart(SaveDialogTKF.fileName);
    if (SaveDialogTKF.initialFolder.empty())
        SaveDialogTKF.initialFolder = main_.startFolder;
    const auto file = main_.services().dialogs->chooseFile(SaveDialogTKF);
    if (!file)
        return;
    // Keeps the full path, from which the next save takes its folder.
    SaveDialogTKF.fileName = *file;
    writeWatchCommandFile(*file);
}

} // namespace tsylib::gui
