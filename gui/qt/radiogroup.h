// A titled group of radio buttons of which at most one is chosen, told apart
// by their index, like the option groups of the main window's Settings tab.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

namespace tsylib::gui {

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& title, const QStringList& items, QWidget* parent = nullptr);

    // The chosen item's index; -1 when none is chosen.
    int itemIndex() const { return buttons_.checkedId(); }
    // Chooses the item; an index of no item leaves none chosen.
    void setItemIndex(int index);

signals:
    // The user chose an item (not raised by setItemIndex).
    void itemClicked(int index);

private:
    QButtonGroup buttons_;
};

} // namespace tsylib::gui
