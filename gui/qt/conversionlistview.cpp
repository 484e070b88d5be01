/*
 * Accepts each drag over the list as a copy and turns a drop into the signal dropped. The base
 * class's dropEvent is not called, so the list itself inserts nothing.
 */
#include "gui/qt/conversionlistview.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>

namespace tsylib::gui {

TConversionListView::TConversionListView(QWidget* parent) : QTreeWidget(parent) {
    setAcceptDrops(true);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    setDropIndicatorShown(true);
}

void TConversionListView::dragEnterEvent(QDragEnterEvent* event) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TConversionListView::dragMoveEvent(QDragMoveEvent* event) {
    QTreeWidget::dragMoveEvent(event); // scrolls near the edges
    // The base class may have refused this position or changed the action, so both are set again.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TConversionListView::dropEvent(QDropEvent* event) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit dropped(event->source(), event->position().toPoint(), event->mimeData());
}

} // namespace tsylib::gui
