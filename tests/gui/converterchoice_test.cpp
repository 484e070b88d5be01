// The converter chosen for a newly added file, the patterns of a converter's
// "files" value, and where a converter's profile file is found.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>

#include "foundation/exception.h"
#include "gui/core/converterchoice.h"
#include "support/testsupport.h"

using namespace tsylib;
using namespace tsylib::gui;
using namespace tsytest;

namespace {

TEST(InputPatternsTest, TakesThePartAfterTheFirstBarWithoutOuterQuotesAndBlanks) {
    const struct {
        std::string files, patterns;
    } cases[] = {
        {"Text files|*.TXT;*.asc", "*.TXT;*.asc"},
        {"  \"Text|*.txt;*.asc\"  ", "*.txt;*.asc"},
        {"*.txt;*.log", "*.txt;*.log"}, // no bar: the whole value
        {"A|*.a|B|*.b", "*.a|B|*.b"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inputPatterns(c.files), c.patterns) << c.files;
}

FrontEndConfig configOf(const std::string& converterSection) {
    FrontEndConfig config;
    std::istringstream in("[converter]\n" + converterSection);
    config.converterEntries.load(in, "wtessaly.ini", "converter");
    buildConverterList(config, "");
    return config;
}

TEST(ConverterForFileTest, HighestPriorityAmongMatchesFirstNameOnTies) {
    const FrontEndConfig config = configOf("zeta=priority:5,files:Z|*.dat\n"
                                           "alpha=priority:1,files:A|*.dat;*.a\n"
                                           "Beta=priority:5,files:B|*.dat;*.b\n"
                                           "neg=priority:-1,files:N|*.neg\n"
                                           "text=priority:2,files:\"Text files|*.TXT;*.asc\"\n"
                                           "read=priority:9,files:R|read*.txt\n");
    const struct {
        std::string path, converter;
    } cases[] = {
        {"/data/x.dat", "Beta"}, // 5 ties with zeta; Beta comes first in upper-case order
        {"/data/x.a", "alpha"},
        {"/data/x.neg", ""}, // a negative priority is never chosen
        {"/home/ann/read.me.txt", "text"},
        {"/home/ann/txt", ""},
        {"read.me.txt", "read"}, // a pattern without a leading '*' matches from the path's start
        {"/home/ann/README.TXT", "text"},
        {"/data/none.zip", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(converterForFile(config, c.path), c.converter) << c.path;
}

TEST(ConverterForFileTest, OnlyConvertersOfTheBoxAndParsableEntries) {
    FrontEndConfig config = configOf("a=priority:1,files:*.x\nb=priority:3,files:*.x\n");
    config.converterNames = {"a"}; // the box lists a alone
    EXPECT_EQ(converterForFile(config, "f.x"), "a");
    EXPECT_THROW(converterForFile(configOf("a=files:\"*.x\n"), "f.x"), EStringError);
}

TEST(ConverterProfileFileTest, LookedUpAsTheConvertersDo) {
    TempDir dir;
    ScopedEnvVar windir("WINDIR", (dir / "windir").c_str());
    ScopedEnvVar xdg("XDG_CONFIG_HOME", (dir / "config").c_str());
    ASSERT_EQ(::mkdir((dir / "windir").c_str(), 0755), 0);
    const std::string program = dir / "bin/";
    EXPECT_EQ(converterProfileFile("title:T", program), "");
    EXPECT_EQ(converterProfileFile("ini:calvora.ini", program), program + "calvora.ini"); // named even when missing
    writeFile(dir / "windir/calvora.ini", "");
    EXPECT_EQ(converterProfileFile("ini:calvora.ini,title:T", program), dir / "windir/calvora.ini");
}

} // namespace
