// A temporary folder for a test of the main window, and the environment it
// changes (the profile folders it looks in, TMP and PATH, which start-up
// sets for the programs it runs) given back at the end.
#pragma once

#include <cstdlib>

#include "support/testsupport.h"

namespace tsytest {

struct FormSandbox {
    TempDir dir;
    ScopedEnvVar windir{"WINDIR", nullptr};
    ScopedEnvVar config{"XDG_CONFIG_HOME", (dir / "config").c_str()};
    ScopedEnvVar tmp{"TMP", (dir / "tmp").c_str()};
    ScopedEnvVar path{"PATH", std::getenv("PATH")};
};

} // namespace tsytest
