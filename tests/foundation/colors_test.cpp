/*
 * Checks the process-wide table of color names and the lookup that turns a name or a # value into
 * a # value. The table starts empty and is filled by initColorNames, which may run repeatedly and
 * from several threads. Tests that depend on the empty state or on the first filling run in a
 * child process; the others fill the table themselves and so work in whatever order they run.
 */
#include "foundation/colors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace tsylib;

namespace {

TEST(Colors, LookupBeforeInitPassesOnlyHex) {
    // The table is process-wide: look at it in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code, because a failed expectation inside it would not
    // reach the parent. Any wrong result clears ok and turns the code into 1.
    EXPECT_EXIT(
        {
            bool ok = colorNames().empty();
            try {
                lookupColor("navy");
                ok = false;
            } catch (const Exception& e) {
                ok = ok && e.message == "navy is not a valid color name";
            }
            ok = ok && lookupColor("#00ff00") == "#00ff00";
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Several documents on several threads fill and read the table at once.
TEST(Colors, FilledOnceWhileOtherThreadsLookUp) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atomic<int> found{0};
            std::vector<std::thread> threads;
            for (int t = 0; t < 8; ++t)
                threads.emplace_back([&found] {
                    // Filling and reading alternate, so a reader that saw a half-filled table
                    // would miss a hit. Eight threads with 200 rounds each must give exactly 1600
                    // hits.
                    for (int i = 0; i < 200; ++i) {
                        initColorNames();
                        if (lookupColor("Navy") == "#000080" && colorNames().size() == 140)
                            ++found;
                    }
                });
            for (std::thread& thread : threads)
                thread.join();
            std::exit(found == 1600 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Colors, LookupTable) {
    initColorNames();
    struct Case {
        std::string text;
        std::string expected; // empty: throws
    };
    // Names match in any letter case, while a # value comes back exactly as written. The case with
    // an embedded zero byte is seven characters long, so it must be refused for its content, not
    // its length.
    const std::vector<Case> cases = {
        {"Navy", "#000080"},
        {"navy", "#000080"},
        {"NAVY", "#000080"},
        {"AliceBlue", "#F0F8FF"},
        {"yellowgreen", "#9ACD32"},
        {"gray", "#808080"},
        {"lightgrey", "#D3D3D3"},
        {"aqua", "#00FFFF"},
        {"cyan", "#00FFFF"},
        {"fuchsia", "#FF00FF"},
        {"Magenta", "#FF00FF"},
        {"rebeccapurple", ""}, // not in the older list
        {"grey", ""},
        {"lightgray", ""},
        {"darkgrey", ""},
        {"DimGrey", ""},
        {"slategrey", ""},
        {"lightslategrey", ""},
        {"darkslategrey", ""},
        {"#a1b2c3", "#a1b2c3"}, // lower case stays
        {"#A1b2C3", "#A1b2C3"},
        {"#000000", "#000000"},
        // Hex that callers could not read as three channels is refused.
        {"abc", ""},
        {"abcdef", ""},
        {"#", ""},
        {"", ""},
        {"#12", ""},
        {"#12345678", ""},
        {"#12345G", ""},
        {"##123456", ""},
        {std::string("#12\0" "456", 7), ""},
        {" navy", ""},
        {"bl\xE9", ""},
    };
    for (const auto& c : cases) {
        if (!c.expected.empty()) {
            EXPECT_EQ(lookupColor(c.text), c.expected) << c.text;
            continue;
        }
        try {
            const std::string got = lookupColor(c.text);
            ADD_FAILURE() << "'" << c.text << "' gave " << got;
        } catch (const Exception& e) {
            EXPECT_EQ(e.code, 1000) << c.text;
            EXPECT_EQ(e.message, c.text + " is not a valid color name");
        }
    }
}

TEST(Colors, TableHoldsLowerCaseNamesAndUpperCaseValues) {
    initColorNames();
    // This is a copy of the table, so a change made by the second init would show in the
    // comparison.
    const auto before = colorNames();
    initColorNames();
    EXPECT_EQ(colorNames(), before) << "a second init changed the table";
    EXPECT_EQ(before.size(), 140u);
    // The lower-case keys are what lets a lookup ignore case: NAVY can be lowered to navy and
    // found. A mixed-case key would be unreachable that way.
    for (const auto& [name, value] : before) {
        EXPECT_EQ(name, TSYString(name).toLower()) << name;
        ASSERT_EQ(value.size(), 7u) << name;
        EXPECT_EQ(value[0], '#') << name;
        for (size_t i = 1; i < 7; ++i)
            EXPECT_TRUE((value[i] >= '0' && value[i] <= '9') || (value[i] >= 'A' && value[i] <= 'F')) << name;
        EXPECT_EQ(lookupColor(TSYString(name).toUpper()), value) << name;
    }
}

TEST(Colors, IsHexColor) {
    // This check looks at characters alone and allows one optional leading #. Empty text and a
    // lone # pass here, although lookupColor refuses both, so a true result does not mean a usable
    // color.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"#aBcDeF", true}, {"#12G", false}, {"##12", false}, {"", true}, {"#", true},
        {"0123456789abcdefABCDEF", true}, {"12 34", false}, {"#-1", false}, {"g", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(isHexColor(text), expected) << text;
}

} // namespace
