/*
 * Works out positions and widths from measured windows and fonts, so that a dialog sits over its
 * owner and its layout leaves room for the title.
 */
#include "gui/qt/dialogplacement.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QSpacerItem>
#include <QWidget>

#include "gui/core/windowplacement.h"

namespace tsylib::gui {

void centreOver(QWidget* dialog, const QWidget* owner) {
    if (!owner)
        return;
    const QScreen* screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    // Without a screen the dialog's own size stands in for the area.
    const QSize area = screen ? screen->availableGeometry().size() : QSize(dialog->width(), dialog->height());
    // The frame includes the title bar and borders, so the dialog is centred over the whole
    // window.
    const QRect frame = owner->frameGeometry();
    dialog->move(centredStart(frame.x(), frame.width(), dialog->width(), area.width()),
                 centredStart(frame.y(), frame.height(), dialog->height(), area.height()));
}

int titleBarWidth(const QString& title) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    // A title 100 pixels wide in a font 16 high gives 100 + 8 * 20 = 260.
    const QFontMetrics metrics(font);
    // The icon and three buttons with their padding: eight lines' height or so.
    return metrics.horizontalAdvance(title) + 8 * (metrics.height() + 4);
}

void fitTitle(QLayout* layout, const QString& title) {
    auto* spacer = new QSpacerItem(titleBarWidth(title), 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The spacer has no height and spans all columns of a new last row, so it does not widen one
    // column alone.
    if (auto* grid = qobject_cast<QGridLayout*>(layout))
        grid->addItem(spacer, grid->rowCount(), 0, 1, grid->columnCount());
    else if (auto* box = qobject_cast<QBoxLayout*>(layout))
        box->addItem(spacer);
    else
        delete spacer;
}

} // namespace tsylib::gui
