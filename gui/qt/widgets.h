// Small helpers that the forms build their controls with.
#pragma once

#include <QLineEdit>
#include <QString>

namespace tsylib::gui {

// The widget with the name the rest of the front end (and its tests) knows it by.
template <typename Widget>
Widget* named(Widget* widget, const char* objectName) {
    widget->setObjectName(QLatin1String(objectName));
    return widget;
}

// An edit field with its name and hint.
inline QLineEdit* makeEdit(const char* objectName, const QString& hint = QString()) {
    auto* edit = named(new QLineEdit, objectName);
    edit->setToolTip(hint);
    return edit;
}

} // namespace tsylib::gui
