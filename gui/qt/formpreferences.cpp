/*
 * Builds a tabbed dialog with notification, output font and text viewer settings and keeps its
 * controls in step with each other. The constructor creates the widgets, wires their signals and
 * fills the font list; each showing then copies the public data members into the controls. Edits
 * change only the controls, never those members. The font handlers redraw the sample label, the
 * sound box enables its path field, and both browse buttons share one helper that starts from the
 * text in their field.
 */
#include "gui/qt/formpreferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/ostools.h"
#include "gui/platform/textviewer.h"
#include "gui/qt/icons.h"
#include "gui/qt/qtext.h"
#include "gui/qt/widgets.h"

namespace tsylib::gui {

namespace {

QToolButton* browseButton(const char* objectName) {
    auto* button = named(new QToolButton, objectName);
    button->setIcon(frontEndIcon(IconId::browse));
    return button;
}

} // namespace

QString familyName(const QString& listed) {
    // The last " [" counts, and only when the text also ends in "]". For "C059 [urw]" it is at
    // index 4, so left(4) gives "C059". Requiring an index above 0 covers both no match (-1) and a
    // name that would otherwise come out empty.
    const qsizetype open = listed.lastIndexOf(QStringLiteral(" ["));
    return open > 0 && listed.endsWith(QLatin1Char(']')) ? listed.left(open) : listed;
}

QStringList fontFamilies(const QStringList& listed) {
    QStringList families;
    for (const QString& family : listed)
        families << familyName(family);
    // Sorting must come first, since std::unique drops only neighbouring duplicates, and it must
    // ignore case just as the comparison below does.
    families.sort(Qt::CaseInsensitive);
    // A family that differs only in letter case is the same family to the font database.
    const auto same = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; };
    families.erase(std::unique(families.begin(), families.end(), same), families.end());
    return families;
}

// The reference to dialogs is kept for the browse buttons, so that object must outlive this one.
// Widgets are created without a parent; the layouts and tabs they are added to bring them under
// the dialog, which deletes them with itself.
TFormPreferences::TFormPreferences(FileDialogs& dialogs, QWidget* parent) : QDialog(parent), dialogs_(dialogs) {
    setObjectName(QStringLiteral("FormPreferences"));
    setWindowTitle(QStringLiteral("Preferences"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    PageControl = named(new QTabWidget, "PageControl");

    auto* alerts = named(new QWidget, "TabSheetAlerts");
    auto* notification = named(new QGroupBox(QStringLiteral("After program completes...")), "GroupBoxNotification");
    CheckBoxAlert = named(new QCheckBox(QStringLiteral("notify me by alert message")), "CheckBoxAlert");
    CheckBoxPlaySound = named(new QCheckBox(QStringLiteral("notify me by playing a sound")), "CheckBoxPlaySound");
    EditSoundFile = named(new QLineEdit, "EditSoundFile");
    SpeedButtonFileDialog = browseButton("SpeedButtonFileDialog");
    CheckBoxOpenFile = named(new QCheckBox(QStringLiteral("open output file")), "CheckBoxOpenFile");
    // The browse button alone uses the second column beside the path; the other rows span both
    // columns and so leave the field its width.
    auto* notificationLayout = new QGridLayout(notification);
    notificationLayout->addWidget(CheckBoxAlert, 0, 0, 1, 2);
    notificationLayout->addWidget(CheckBoxPlaySound, 1, 0, 1, 2);
    notificationLayout->addWidget(named(new QLabel(QStringLiteral("Sound to play:")), "LabelSound"), 2, 0, 1, 2);
    notificationLayout->addWidget(EditSoundFile, 3, 0);
    notificationLayout->addWidget(SpeedButtonFileDialog, 3, 1);
    notificationLayout->addWidget(CheckBoxOpenFile, 4, 0, 1, 2);
    (new QVBoxLayout(alerts))->addWidget(notification);
    PageControl->addTab(alerts, QStringLiteral("Alerts"));

    auto* font = named(new QWidget, "TabSheetFont");
    auto* fontSettings = named(new QGroupBox(QStringLiteral("Output window font settings")), "GroupBoxFontSettings");
    ComboBoxFonts = named(new QComboBox, "ComboBoxFonts");
    // Editable, so that FormActivate can show a family the list does not hold; without this,
    // setCurrentText ignores unlisted text.
    ComboBoxFonts->setEditable(true);
    ComboBoxFonts->setInsertPolicy(QComboBox::NoInsert);
    CSpinEditFontSize = named(new QSpinBox, "CSpinEditFontSize");
    // The spin box clamps whatever is set later: a stored size of 4 shows as 6, and 100 shows as
    // 72.
    CSpinEditFontSize->setRange(6, 72);
    LabelSampleFont = named(new QLabel(QStringLiteral("AaBbCcDdEeFfGg")), "LabelSampleFont");
    // A fixed size keeps the dialog's layout still while the sample's font changes; a large sample
    // is clipped instead.
    LabelSampleFont->setFixedSize(180, 80);
    auto* fontLayout = new QGridLayout(fontSettings);
    fontLayout->addWidget(named(new QLabel(QStringLiteral("Font:")), "Label1"), 0, 0);
    fontLayout->addWidget(ComboBoxFonts, 0, 1);
    fontLayout->addWidget(named(new QLabel(QStringLiteral("Point Size:")), "Label2"), 1, 0);
    fontLayout->addWidget(CSpinEditFontSize, 1, 1, Qt::AlignLeft);
    fontLayout->addWidget(named(new QLabel(QStringLiteral("Sample:")), "Label3"), 2, 0, Qt::AlignTop);
    fontLayout->addWidget(LabelSampleFont, 2, 1);
    (new QVBoxLayout(font))->addWidget(fontSettings);
    PageControl->addTab(font, QStringLiteral("Font"));

    auto* text = named(new QWidget, "TabSheetText");
    auto* viewer = named(new QGroupBox(QStringLiteral("Viewer for text files")), "GroupBoxViewer");
    EditTextViewer = named(new QLineEdit, "EditTextViewer");
    SpeedButtonApplicationDialog = browseButton("SpeedButtonApplicationDialog");
    auto* viewerLayout = new QHBoxLayout(viewer);
    viewerLayout->addWidget(EditTextViewer, 1);
    viewerLayout->addWidget(SpeedButtonApplicationDialog);
    CheckBoxCheckTKF = named(new QCheckBox(QStringLiteral("Check \".tkf\" assignment on startup")), "CheckBoxCheckTKF");
    auto* textLayout = new QVBoxLayout(text);
    textLayout->addWidget(viewer);
    textLayout->addWidget(CheckBoxCheckTKF);
    textLayout->addStretch(1);
    PageControl->addTab(text, QStringLiteral("Viewer"));

    auto* buttons = named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel), "PanelButton");
    BitBtnOK = buttons->button(QDialogButtonBox::Ok);
    BitBtnCancel = buttons->button(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    layout->addWidget(buttons);

    OpenDialogSoundFile = {
        .defaultExtension = "wav", .filter = "WAV Sound (*.wav)|*.wav|All files (*.*)|*.*", .mustExist = true};
    // Any program may view text here: no extension marks one.
    OpenDialogApplication = {.filter = "All Files (*.*)|*.*", .mustExist = true};

    // This signal comes for typed text as well as for a pick from the list, so the sample follows
    // both.
    connect(ComboBoxFonts, &QComboBox::currentTextChanged, this, [this] { ComboBoxFontsChange(); });
    connect(CSpinEditFontSize, &QSpinBox::valueChanged, this, [this] { CSpinEditFontSizeChange(); });
    // Set by the user or by the program, the sound controls follow the box.
    connect(CheckBoxPlaySound, &QCheckBox::toggled, this, [this] { CheckBoxPlaySoundClick(); });
    connect(SpeedButtonFileDialog, &QToolButton::clicked, this, [this] { SpeedButtonFileDialogClick(); });
    connect(SpeedButtonApplicationDialog, &QToolButton::clicked, this, [this] { SpeedButtonApplicationDialogClick(); });
    // toggled comes only on a change, and the box starts unchecked, so the first disabling of the
    // sound controls needs a direct call.
    CheckBoxPlaySoundClick();
    FormCreate();
}

void TFormPreferences::FormCreate() { ComboBoxFonts->addItems(fontFamilies(QFontDatabase::families())); }

// Refilling at each showing discards edits left from a cancelled one. The data members must
// therefore be set before the dialog is shown; later changes to them do not reach the controls
// until the next showing.
void TFormPreferences::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

void TFormPreferences::FormActivate() {
    // The family as the list spells it, so that opening the list keeps it.
    const QString family = familyName(qtext(fontName));
    // MatchFixedString ignores case, so a stored "arial" selects "Arial". Index 0 is a valid hit
    // and -1 means not found.
    if (const int listed = ComboBoxFonts->findText(family, Qt::MatchFixedString); listed >= 0)
        ComboBoxFonts->setCurrentIndex(listed);
    else
        ComboBoxFonts->setCurrentText(family);
    CSpinEditFontSize->setValue(fontSize);
    CheckBoxAlert->setChecked(alertBox);
    CheckBoxPlaySound->setChecked(playSound);
    CheckBoxOpenFile->setChecked(openFile);
    EditSoundFile->setText(qtext(soundFile));
    // The sample is also set directly, because the change signals stay silent when a control
    // already holds the value being set.
    QFont sample = LabelSampleFont->font();
    // The full stored name is used here, foundry included, whereas the list shows the shortened
    // one.
    sample.setFamily(qtext(fontName));
    if (fontSize > 0)
        sample.setPointSize(fontSize);
    LabelSampleFont->setFont(sample);
    // An empty viewer offers the text editor a first start would choose.
    EditTextViewer->setText(qtext(textViewer.empty() ? installedTextViewer() : textViewer));
    CheckBoxCheckTKF->setChecked(tkfCheck);
    // Reopening starts at the Alerts tab, whichever tab was in front before.
    PageControl->setCurrentIndex(0);
}

void TFormPreferences::ComboBoxFontsChange() {
    // Clearing the field while typing a new name leaves the last sample in place.
    if (ComboBoxFonts->currentText().isEmpty())
        return;
    QFont sample = LabelSampleFont->font();
    sample.setFamily(ComboBoxFonts->currentText());
    LabelSampleFont->setFont(sample);
}

void TFormPreferences::CSpinEditFontSizeChange() {
    if (CSpinEditFontSize->value() <= 0)
        return;
    // Starting from the label's current font changes the size alone and keeps the family set by
    // ComboBoxFontsChange, which in turn keeps the size.
    QFont sample = LabelSampleFont->font();
    sample.setPointSize(CSpinEditFontSize->value());
    LabelSampleFont->setFont(sample);
}

void TFormPreferences::CheckBoxPlaySoundClick() {
    // The state is read from the box, not passed in, so the constructor can call this without a
    // signal.
    const bool on = CheckBoxPlaySound->isChecked();
    EditSoundFile->setEnabled(on);
    SpeedButtonFileDialog->setEnabled(on);
}

namespace {

// Shows the dialog at the file the field names and puts the chosen file in it.
void chooseInto(FileDialogs& dialogs, FileDialogOptions& dialog, QLineEdit* field) {
    // The path comes from the field, so one typed by hand also decides where the dialog opens.
    // Folder and name are overwritten at each call, leaving nothing from the previous choice.
    const std::string current = bytes(field->text());
    dialog.initialFolder = directoryPart(current);
    dialog.fileName = fileNamePart(current);
    // Cancelling yields no file and leaves the field as it was.
    if (const auto file = dialogs.chooseFile(dialog))
        field->setText(qtext(*file));
}

} // namespace

void TFormPreferences::SpeedButtonFileDialogClick() { chooseInto(dialogs_, OpenDialogSoundFile, EditSoundFile); }

void TFormPreferences::SpeedButtonApplicationDialogClick() {
    chooseInto(dialogs_, OpenDialogApplication, EditTextViewer);
}

} // namespace tsylib::gui
