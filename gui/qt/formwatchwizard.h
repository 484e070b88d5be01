// The watch-folder wizard: the folders to watch, the converter and profile,
// the document information, the pause between two scans, the PDF folder and
// what becomes of a converted file. It writes the looping command file
// (watchcommandfile.h): saved with "Save...", or run at once in the main
// window's Output tab when it closes with "&Run" (TFormMain::WatchFolderWizard1Click).
// One wizard lives as long as the main window and keeps its fields between showings.
#pragma once

#include <QDialog>

#include <string>

#include "gui/core/filedialogs.h"
#include "gui/core/profilelist.h"
#include "gui/core/watchcommandfile.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tsylib::gui {

class TFormMain;

class TFormWatchWizard : public QDialog {
    Q_OBJECT
public:
    // Takes the converters of the main window's converter box (FormCreate).
    explicit TFormWatchWizard(TFormMain& main);

    // Checks the fields; with a name also writes the command file there.
    // Throws Exception with the message of the first check that fails.
    void writeWatchCommandFile(std::string fileName);
    void resetFields();
    WatchFormValues values() const;

    void FormCreate();
    void FormShow();
    void FormHelp();
    void ComboBoxConverterChange();
    void ComboBoxProfileChange();
    void ButtonAddClick();
    void ListBoxWatchFoldersClick();
    void ButtonDeleteClick();
    void ButtonBrowseClick();
    void BitBtnSaveTKFClick();
    // "&Run": closes the wizard with OK once the job passes the checks of
    // "Save..."; a refused job keeps the wizard open with what was typed.
    void BitBtn1Click();
    void ComboBoxDeleteModeChange();

    QListWidget* ListBoxWatchFolders = nullptr;
    QPushButton* ButtonAdd = nullptr;
    QPushButton* ButtonDelete = nullptr;
    QLabel* LabelDescription = nullptr;
    QComboBox* ComboBoxConverter = nullptr;
    QComboBox* ComboBoxProfile = nullptr;
    QLineEdit* EditTitle = nullptr;
    QLineEdit* EditSubject = nullptr;
    QLineEdit* EditAuthor = nullptr;
    QLineEdit* EditKeywords = nullptr;
    QLineEdit* EditWaitTime = nullptr;
    QLineEdit* EditOutDirectory = nullptr;
    QPushButton* ButtonBrowse = nullptr;
    QComboBox* ComboBoxDeleteMode = nullptr;
    QPushButton* BitBtn1 = nullptr; // "&Run"
    QPushButton* BitBtnSaveTKF = nullptr;
    QPushButton* BitBtn2 = nullptr; // Cancel
    QLabel* StatusBar1 = nullptr;
    FileDialogOptions SaveDialogTKF;
    IniProfileList profileList;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TFormMain& main_;
};

} // namespace tsylib::gui
