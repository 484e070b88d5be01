// The conversion list of the Files tab: the files and folders the next run
// converts, in order. It takes whatever is dragged onto it, from its own
// entries, from the tree and list beside it or from other programs, and hands
// the drop to its owner, which decides what it means. A drop is always a
// copy, so an entry dragged within the list is never removed behind the
// owner's back.
#pragma once

#include <QTreeWidget>

class QMimeData;

namespace tsylib::gui {

class TConversionListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TConversionListView(QWidget* parent = nullptr);

signals:
    // `source` started the drag (none: another program); `position` is in
    // the viewport's coordinates. `data` lives as long as the signal runs.
    void dropped(QObject* source, const QPoint& position, const QMimeData* data);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

} // namespace tsylib::gui
