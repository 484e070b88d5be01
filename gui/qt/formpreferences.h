// The Preferences dialog: how the end of a run is reported, the Output tab's
// font, the text viewer and the association check at start. It works on
// copies that the main window hands in; the main window takes the controls'
// values back only when the dialog closes with OK (TFormMain::Preferences1Click).
#pragma once

#include <QDialog>
#include <QStringList>

#include <cstdint>
#include <string>

#include "gui/core/filedialogs.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace tsylib::gui {

// A font family's name without the foundry that the font database adds when
// several foundries make it ("C059 [urw]" is C059).
QString familyName(const QString& listed);
// The families of the font database's list, each once, without foundries,
// sorted without regard to letter case.
QStringList fontFamilies(const QStringList& listed);

class TFormPreferences : public QDialog {
    Q_OBJECT
public:
    // `dialogs` shows the sound and viewer file dialogs.
    explicit TFormPreferences(FileDialogs& dialogs, QWidget* parent = nullptr);

    void setSoundFile(const std::string& file) { soundFile = file; }
    void setFontName(const std::string& name) { fontName = name; }
    void setTextViewer(const std::string& viewer) { textViewer = viewer; }

    void FormCreate();
    void FormActivate();
    void ComboBoxFontsChange();
    void CSpinEditFontSizeChange();
    void CheckBoxPlaySoundClick();
    void SpeedButtonFileDialogClick();
    void SpeedButtonApplicationDialogClick();

    // The copies handed in.
    std::string fontName;
    int32_t fontSize = 0;
    bool alertBox = false;
    bool playSound = false;
    bool openFile = false;
    std::string soundFile;
    std::string textViewer;
    bool tkfCheck = false;

    QTabWidget* PageControl = nullptr;
    QCheckBox* CheckBoxAlert = nullptr;
    QCheckBox* CheckBoxPlaySound = nullptr;
    QLineEdit* EditSoundFile = nullptr;
    QToolButton* SpeedButtonFileDialog = nullptr;
    QCheckBox* CheckBoxOpenFile = nullptr;
    QComboBox* ComboBoxFonts = nullptr;
    QSpinBox* CSpinEditFontSize = nullptr;
    QLabel* LabelSampleFont = nullptr;
    QLineEdit* EditTextViewer = nullptr;
    QToolButton* SpeedButtonApplicationDialog = nullptr;
    QCheckBox* CheckBoxCheckTKF = nullptr;
    QPushButton* BitBtnOK = nullptr;
    QPushButton* BitBtnCancel = nullptr;
    FileDialogOptions OpenDialogSoundFile;
    FileDialogOptions OpenDialogApplication;

protected:
    void showEvent(QShowEvent* event) override;

private:
    FileDialogs& dialogs_;
};

} // namespace tsylib::gui
