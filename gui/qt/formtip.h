// The tip of the day: one tip of wtessaly.ini's "tips" profile at a time, in
// the order of their keys, with the tip to show next and the choice to show
// the dialog at start kept in the settings each time it closes.
#pragma once

#include <QDialog>

#include "gui/core/tiptable.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace tsylib::gui {

class SettingsStore;

class TFormTip : public QDialog {
    Q_OBJECT
public:
    // Reads the tips and the two settings (FormCreate); the settings are
    // written back when the dialog closes (FormClose).
    TFormTip(const std::string& iniFilePath, SettingsStore& settings, QWidget* owner);

    void FormCreate(const std::string& iniFilePath);
    void FormShow();
    void nextTip();
    void BitBtnNextTipClick();
    void BitBtnOKClick();
    void FormClose();

    TipTable& tips() { return tips_; }

    QLabel* LabelTitle = nullptr;
    QLabel* LabelTip = nullptr;
    QCheckBox* CheckBoxTipStartup = nullptr;
    QPushButton* BitBtnNextTip = nullptr;
    QPushButton* BitBtnOK = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    SettingsStore& settings_;
    QWidget* owner_;
    TipTable tips_;
};

} // namespace tsylib::gui
