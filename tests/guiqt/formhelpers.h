// What the window tests share: the environment a window starts in, and a
// choice in a box made as the user makes it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "gui/qt/qtservices.h"
#include "support/testsupport.h"

namespace tsytest {

// The texts of a box's items.
inline QStringList itemsOf(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Chooses an item as the user does, so the box's handler runs.
inline void choose(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// Whether a shown window is wide enough for the desktop's title bar to show
// its whole title: in bold, beside the window's icon and three buttons, which
// with their padding take about eight lines' height (a window manager cut
// "Tessaly Tools" short in a dialog 190 pixels wide, with lines of 15).
inline ::testing::AssertionResult titleFits(const QWidget& window) {
    QFont bold = QApplication::font("QMdiSubWindowTitleBar");
    bold.setBold(true);
    const QFontMetrics title(bold);
    const int needed = title.horizontalAdvance(window.windowTitle()) + 8 * title.height();
    if (window.width() >= needed)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << window.windowTitle().toStdString() << ": " << window.width()
                                         << " wide, the title bar needs " << needed;
}

// The window's own dialogs, answered by the test: each is shown (offscreen),
// `answer` acts in it as the user would and gives its result, and a dialog
// still open then closes with that result. Without an answer: Cancel.
class ScriptedModal : public tsylib::gui::ModalDialogs {
public:
    std::function<int(QDialog&)> answer;
    std::vector<std::string> shown; // the dialogs' object names

    int showModal(QDialog& dialog) override {
        shown.push_back(dialog.objectName().toStdString());
        dialog.show();
        const int result = answer ? answer(dialog) : static_cast<int>(QDialog::Rejected);
        if (dialog.isVisible())
            dialog.done(result);
        return result;
    }
};

// Makes `folder` hold one text editor, "kate" (a script that does nothing),
// and the only folder on PATH, so the text viewer that a first start finds
// does not depend on what this machine has installed. Its path.
inline std::string onlyEditorOnPath(const std::string& folder) {
    ::mkdir(folder.c_str(), 0755);
    const std::string editor = folder + "/kate";
    writeFile(editor, "#!/bin/sh\n");
    ::chmod(editor.c_str(), 0755);
    ::setenv("PATH", folder.c_str(), 1);
    return editor;
}

// A temporary folder for everything a window writes (its settings below
// "config", temporary files below "tmp", which the test makes), no WINDIR,
// and PATH and TTHOME, which start-up changes, as they were once it ends.
struct FrontEndEnvironment {
    TempDir dir;
    ScopedEnvVar windir{"WINDIR", nullptr};
    ScopedEnvVar config{"XDG_CONFIG_HOME", (dir / "config").c_str()};
    ScopedEnvVar tmp{"TMP", (dir / "tmp").c_str()};
    ScopedEnvVar path{"PATH", std::getenv("PATH")};
    ScopedEnvVar tthome{"TTHOME", nullptr};
};

} // namespace tsytest
