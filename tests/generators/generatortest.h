// What the generator tests share: a profile map with a setting changed, the
// fields of a caught library exception, and a folder set-up for profile
// lookups that no outside profile can reach.
#pragma once

#include "foundation/exception.h"
#include "foundation/tsyini.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace gentest {

using Settings = std::vector<std::pair<std::string, std::string>>;

// The lines of a text, without their line ends.
inline std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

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

// The defaults with the given keys replaced, applied to the record by the
// reader's apply step.
template <typename Record>
Thrown applyChanged(void (*defaults)(tsylib::IniProfile&), void (*apply)(tsylib::IniProfile&, Record&),
                    const Settings& changes, Record& record)
{
    tsylib::IniProfile profile;
    defaults(profile);
    for (const auto& [key, value] : changes)
        profile[key] = value;
    return thrownBy([&] { apply(profile, record); });
}

// A profile's changed keys and what applying them throws (code 0: nothing).
struct FailureCase {
    Settings changes;
    int32_t code;
    std::string message;
};

// Applies each case's changes to a fresh record and expects its outcome.
inline void expectOutcomes(const std::vector<FailureCase>& cases,
                           const std::function<Thrown(const Settings&)>& applyToFresh)
{
    for (const auto& c : cases) {
        const Thrown thrown = applyToFresh(c.changes);
        const std::string what = c.changes.empty() ? "" : c.changes.front().first + "=" + c.changes.front().second;
        EXPECT_EQ(thrown.code, c.code) << what;
        EXPECT_EQ(thrown.message, c.message) << what;
    }
}

// Reads every section of a profile file shipped beside the programs with no
// WINDIR and no user configuration in the way; each must pass.
inline void expectShippedProfilesPass(const std::string& fileName,
                                      const std::function<Thrown(const std::string& folder, const std::string& section)>& read)
{
    const std::string folder = std::string(TSY_BIN_DIR) + "/";
    ASSERT_TRUE(tsytest::exists(folder + fileName)) << folder + fileName;
    const std::string text = tsytest::readFile(folder + fileName);
    tsytest::ScopedEnvVar noWindir("WINDIR", nullptr);
    tsytest::ScopedEnvVar noConfig("XDG_CONFIG_HOME", "/nonexistent");
    int sections = 0;
    for (size_t at = text.find("\n["); at != std::string::npos; at = text.find("\n[", at + 1)) {
        const std::string name = text.substr(at + 2, text.find(']', at) - at - 2);
        const Thrown thrown = read(folder, name);
        EXPECT_EQ(thrown.code, 0) << name << ": " << thrown.message;
        ++sections;
    }
    EXPECT_GT(sections, 1);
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
