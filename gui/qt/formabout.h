// The About dialog: the program's version, its ownership notice and the
// maker's web address, which opens the home page when clicked.
#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace tsylib::gui {

class TFormAbout : public QDialog {
    Q_OBJECT
public:
    // `openHomePage` runs when the web address is clicked.
    explicit TFormAbout(std::function<void()> openHomePage, QWidget* parent = nullptr);

    void FormCreate();
    void LabelSiteLabelClick();

    QLabel* ImageLogo = nullptr;
    QLabel* LabelWebLabel = nullptr;
    QLabel* LabelSiteLabel = nullptr;
    QLabel* LabelVersion = nullptr;
    QLabel* LabelCopyright = nullptr;
    QPushButton* BitBtn1 = nullptr;

private:
    std::function<void()> openHomePage_;
};

} // namespace tsylib::gui
