// What the window tests share: the environment a window starts in, and a
// choice in a box made as the user makes it.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "support/testsupport.h"

namespace tsytest {

// Chooses an item as the user does, so the box's handler runs.
inline void choose(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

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
