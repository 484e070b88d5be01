/*
 * Builds the dialog in code, then reads the tips and the two settings that steer it. Showing the
 * dialog puts the table's current tip in the label. Next Tip moves the table on and shows the new
 * tip; OK moves it on and closes, so the next show begins one tip further. However the dialog
 * finishes, the check box and the current key go back to the settings. Exceptions of the program's
 * own type from reading or writing are swallowed, so a tip does not disturb the main window.
 */
#include "gui/qt/formtip.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/exception.h"
#include "gui/core/frontendsettings.h"
#include "gui/qt/dialogplacement.h"
#include "gui/qt/icons.h"
#include "gui/qt/qtext.h"

namespace tsylib::gui {

TFormTip::TFormTip(const std::string& iniFilePath, SettingsStore& settings, QWidget* owner)
    : QDialog(owner), settings_(settings), owner_(owner) {
    setObjectName(QStringLiteral("FormTip"));
    setWindowTitle(QStringLiteral("Tessaly Tools Tip of the Day"));
    // Leaves the title bar without a close button; Escape still rejects the dialog.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);
    auto* image = new QLabel;
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(frontEndIcon(IconId::tip).pixmap(32, 32));
    LabelTitle = new QLabel(QStringLiteral("Did You Know?"));
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    QFont large = LabelTitle->font();
    // Multiplied before dividing, as this is integer arithmetic: 9 points give 27 / 2 = 13.
    large.setPointSize(large.pointSize() * 3 / 2);
    large.setBold(true);
    LabelTitle->setFont(large);
    auto* rule = new QFrame;
    rule->setObjectName(QStringLiteral("Image2"));
    rule->setFrameShape(QFrame::HLine);
    LabelTip = new QLabel;
    LabelTip->setObjectName(QStringLiteral("LabelTip"));
    LabelTip->setWordWrap(true);
    LabelTip->setTextFormat(Qt::PlainText);
    // A fixed size keeps the dialog and its buttons in place while tips of different lengths
    // follow each other.
    LabelTip->setFixedSize(305, 72);
    LabelTip->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* heading = new QHBoxLayout;
    heading->addWidget(image);
    heading->addWidget(LabelTitle, 1);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->addLayout(heading);
    panelLayout->addWidget(rule);
    panelLayout->addWidget(LabelTip);

    CheckBoxTipStartup = new QCheckBox(QStringLiteral("Show tips on startup"));
    CheckBoxTipStartup->setObjectName(QStringLiteral("CheckBoxTipStartup"));
    CheckBoxTipStartup->setChecked(true);
    BitBtnNextTip = new QPushButton(QStringLiteral("&Next Tip"));
    BitBtnNextTip->setObjectName(QStringLiteral("BitBtnNextTip"));
    BitBtnNextTip->setDefault(true);
    BitBtnOK = new QPushButton(QStringLiteral("OK"));
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    connect(BitBtnNextTip, &QPushButton::clicked, this, [this] { BitBtnNextTipClick(); });
    connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
    // finished comes after accept and reject alike, so Escape stores the settings too. It does not
    // move the table on, so the same tip comes up next time.
    connect(this, &QDialog::finished, this, [this] { FormClose(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CheckBoxTipStartup, 1);
    buttons->addWidget(BitBtnNextTip);
    buttons->addWidget(BitBtnOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Last, because it sets the check box made above.
    FormCreate(iniFilePath);
}

void TFormTip::FormCreate(const std::string& iniFilePath) {
    // A tips profile or setting that cannot be read is no reason to complain:
    // the dialog then offers itself at start all the same.
    try {
        tips_.load(iniFilePath);
        // The table must be loaded before the stored key can pick its starting tip.
        tips_.start(readSetting(settings_, settings::nextTip));
        CheckBoxTipStartup->setChecked(readSetting(settings_, settings::startupTips));
    } catch (const Exception&) {
        CheckBoxTipStartup->setChecked(true);
    }
}

void TFormTip::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFormTip::FormShow() {
    if (tips_.empty())
        return;
    LabelTip->setText(tips_.currentKey().empty() ? QStringLiteral("There is a problem reading the tips data.")
                                                 : qtext(tips_.currentText()));
    // Sized first, so that centring works with the final size.
    adjustSize();
    centreOver(this, owner_);
}

void TFormTip::nextTip() { tips_.nextTip(); }

void TFormTip::BitBtnNextTipClick() {
    nextTip();
    LabelTip->setText(qtext(tips_.currentText()));
}

void TFormTip::BitBtnOKClick() {
    // Before accept, which emits finished and so runs FormClose: the other order would store the
    // tip just read.
    nextTip();
    accept();
}

void TFormTip::FormClose() {
    try {
        // Both writes share one try, so if the first fails the second is skipped.
        writeSetting(settings_, settings::startupTips, CheckBoxTipStartup->isChecked());
        writeSetting(settings_, settings::nextTip, tips_.currentKey());
    } catch (const Exception&) {
        // Settings that cannot be stored are not worth a message on closing a tip.
    }
}

} // namespace tsylib::gui
