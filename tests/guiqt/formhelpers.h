// What the window tests share: the environment a window starts in, and a
// choice in a box made as the user makes it.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>

#include <cstdlib>

#include "support/testsupport.h"

namespace tsytest {

// Chooses an item as the user does, so the box's handler runs.
inline void choose(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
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
