#include "gui/qt/dialogplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "gui/core/windowplacement.h"

namespace tsylib::gui {

void centreOver(QWidget* dialog, const QWidget* owner) {
    if (!owner)
        return;
    const QScreen* screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    const QSize area = screen ? screen->availableGeometry().size() : QSize(dialog->width(), dialog->height());
    const QRect frame = owner->frameGeometry();
    dialog->move(centredStart(frame.x(), frame.width(), dialog->width(), area.width()),
                 centredStart(frame.y(), frame.height(), dialog->height(), area.height()));
}

} // namespace tsylib::gui
