// Texts between the front end's logic, which keeps bytes (file names as the
// file system has them, UTF-8 text), and Qt's strings.
#pragma once

#include <QString>

#include <string>

namespace tsylib::gui {

inline QString qtext(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string bytes(const QString& text) { return text.toUtf8().toStdString(); }

} // namespace tsylib::gui
