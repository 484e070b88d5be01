/*
 * Builds a small prompt that ends through the dialog's accept or reject, while the number stays in
 * the public spin box for the caller to read.
 */
#include "gui/qt/formgetnumber.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "gui/qt/dialogplacement.h"

namespace tsylib::gui {

TFormGetNumber::TFormGetNumber(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormGetNumber"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Without a title the desktop would show the program's file name.
    setWindowTitle(QStringLiteral("Tessaly Tools"));
    auto* layout = new QVBoxLayout(this);
    LabelString = new QLabel(QStringLiteral("Enter Number"));
    LabelString->setObjectName(QStringLiteral("LabelString"));
    LabelString->setWordWrap(true);
    // Plain text shows any markup in a caller's label as typed.
    LabelString->setTextFormat(Qt::PlainText);
    LabelString->setMinimumWidth(160);
    layout->addWidget(LabelString);
    CSpinEdit = new QSpinBox;
    CSpinEdit->setObjectName(QStringLiteral("CSpinEdit"));
    layout->addWidget(CSpinEdit, 0, Qt::AlignHCenter);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    BitBtn1 = buttons->button(QDialogButtonBox::Ok);
    BitBtn2 = buttons->button(QDialogButtonBox::Cancel);
    // As the default button, OK also answers the Enter key.
    BitBtn1->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The title must be set before this call, which is given its text.
    fitTitle(layout, windowTitle());
    // Keeps the dialog at its layout's size, so it follows each new label text and the user cannot
    // resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace tsylib::gui
