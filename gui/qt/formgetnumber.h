// The number prompt of the Tools menu: a label, a number field, OK and Cancel.
// The main window sets the label, the field and its bounds on every use
// (TFormMain::askNumber).
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QSpinBox;

namespace tsylib::gui {

class TFormGetNumber : public QDialog {
    Q_OBJECT
public:
    explicit TFormGetNumber(QWidget* parent = nullptr);

    QPushButton* BitBtn1 = nullptr; // OK
    QPushButton* BitBtn2 = nullptr; // Cancel
    QSpinBox* CSpinEdit = nullptr;
    QLabel* LabelString = nullptr;
};

} // namespace tsylib::gui
