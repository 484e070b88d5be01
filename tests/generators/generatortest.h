// What the generator tests share: a profile map with a setting changed, the
// fields of a caught library exception, and a folder set-up for profile
// lookups that no outside profile can reach.
#pragma once

#include "foundation/exception.h"
#include "foundation/tsyini.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace gentest {

using Settings = std::vector<std::pair<std::string, std::string>>;

// What a call threw: nothing (code 0), or the exception's message and code.
struct Thrown {
    int32_t code = 0;
    std::string message;
};

inline Thrown thrownBy(const std::function<void()>& call)
{
    try {
        call();
    } catch (const tsylib::Exception& e) {
        return {e.code, e.message};
    }
    return {};
}

// A folder standing for the program directory, another for WINDIR and a
// working folder; the user's configuration folder points at an empty one, so
// only the files a test writes are found.
class ProfileFolders : public ::testing::Test {
protected:
    std::string programDir() const { return root / "bin/"; }
    std::string windir() const { return root / "windows"; }
    std::string work() const { return root / "work"; }

    void SetUp() override
    {
        ASSERT_FALSE(root.path().empty());
        for (const char* folder : {"bin", "windows", "work", "config"})
            ASSERT_EQ(::mkdir((root / folder).c_str(), 0700), 0);
    }

    tsytest::TempDir root{"generators-"};
    tsytest::ScopedEnvVar config{"XDG_CONFIG_HOME", (root / "config").c_str()};
    tsytest::ScopedEnvVar noWindir{"WINDIR", nullptr};
};

} // namespace gentest
