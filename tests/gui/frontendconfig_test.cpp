// The front end's configuration file: where it is found, the converter list
// and the Tools menu built from it, and the file that ships.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "foundation/exception.h"
#include "gui/core/converterchoice.h"
#include "gui/core/frontendconfig.h"
#include "support/testsupport.h"

using namespace tsylib;
using namespace tsylib::gui;
using namespace tsytest;

namespace {

// The member dir must come before config, whose initializer reads it. Tests that need WINDIR set
// it with a local variable of their own, on top of the one here.
class FrontEndConfigTest : public ::testing::Test {
protected:
    TempDir dir;
    ScopedEnvVar windir{"WINDIR", nullptr};
    ScopedEnvVar config{"XDG_CONFIG_HOME", (dir / "config").c_str()};

    void SetUp() override {
        // mkdir makes one level at a time, so "config" has to stand before "config/tessaly".
        for (const char* folder : {"program", "windir", "config", "config/tessaly", "work"})
            ASSERT_EQ(::mkdir((dir / folder).c_str(), 0755), 0);
    }
    std::string programFolder() const { return dir / "program/"; }

    // Each call overwrites the file in the program folder. The second argument is the filter text
    // that the converters' "files" values are appended to.
    FrontEndConfig load(const std::string& iniText) {
        writeFile(dir / "program/wtessaly.ini", iniText);
        return loadFrontEndConfig(programFolder(), "All files (*.*)|*.*");
    }
};

// The places are filled from the last to the first in rank, so each new file must take over from
// the one before: program folder, then the configuration folder, then WINDIR. The copy in the
// current folder is there from the start and must not be found.
TEST_F(FrontEndConfigTest, FoundLikeTheConvertersProfilesNeverInTheCurrentFolder) {
    writeFile(dir / "work/wtessaly.ini", "[converter]\n");
    ScopedCwd cwd(dir / "work");
    try {
        findFrontEndIni(programFolder());
        FAIL() << "found";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message, "Can not find wtessaly.ini file");
        EXPECT_EQ(e.code, 1000);
    }
    writeFile(dir / "program/wtessaly.ini", "");
    EXPECT_EQ(findFrontEndIni(programFolder()), dir / "program/wtessaly.ini");
    writeFile(dir / "config/tessaly/wtessaly.ini", "");
    EXPECT_EQ(findFrontEndIni(programFolder()), dir / "config/tessaly/wtessaly.ini");
    ScopedEnvVar set("WINDIR", (dir / "windir").c_str());
    // WINDIR is set by now but its folder holds no file yet, so the search has to go on to the
    // next place.
    EXPECT_EQ(findFrontEndIni(programFolder()), dir / "config/tessaly/wtessaly.ini");
    writeFile(dir / "windir/wtessaly.ini", "");
    EXPECT_EQ(findFrontEndIni(programFolder()), dir / "windir/wtessaly.ini");
}

// Names are compared without case, so "BETA" replaces the text of "beta" while the list keeps the
// first spelling. With it go the old title and priority, and as the new text has no "files", beta
// adds just a bar to the filter.
TEST_F(FrontEndConfigTest, ConverterListInNameOrderWithTitlesPrioritiesAndFilter) {
    const FrontEndConfig c = load("[converter]\n"
                                  "gamma=title:Gamma,priority: -2,files:\"G (*.g)|*.g\"\n"
                                  "beta=title:\"Beta, the second\",priority:5x\n"
                                  "Alpha=title:Alpha,files:A|*.a,ini:alpha.ini\n"
                                  "BETA=title:replaced\n");
    EXPECT_EQ(c.iniFilePath, dir / "program/wtessaly.ini");
    EXPECT_EQ(c.converterNames, (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    EXPECT_EQ(c.converterTitles.at("beta"), "replaced");
    // No priority given counts as 0, and the entry is found under "alpha" though the list spells
    // it "Alpha".
    EXPECT_EQ(c.converterPriorities.at("alpha"), 0);
    EXPECT_EQ(c.converterPriorities.at("gamma"), -2);
    // A converter without "files" leaves a bare bar behind.
    EXPECT_EQ(c.fileFilter, "All files (*.*)|*.*|A|*.a||G (*.g)|*.g");
    EXPECT_EQ(ConverterEntry::parse(c.converterEntries.at("alpha")).ini, "alpha.ini");
    // The number is read as far as it goes: "5x" gives 5 and is no error.
    EXPECT_EQ(ConverterEntry::parse("title:\"Beta, the second\",priority:5x").priority, 5);
    EXPECT_EQ(ConverterEntry::parse("title:\"Beta, the second\"").title, "Beta, the second");
    EXPECT_FALSE(c.hasToolsMenu);
}

// The apostrophe in b opens a quote that is not closed. The name is listed before its text is
// parsed, so b appears without a title or a filter part, and c is not reached. Users of the list
// must be ready for a name that has no title.
TEST_F(FrontEndConfigTest, AConverterThatDoesNotParseEndsTheList) {
    const FrontEndConfig c = load("[converter]\na=title:A,files:*.a\nb=title:O'Brien\nc=title:C\n");
    EXPECT_EQ(c.converterNames, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(c.converterTitles.count("b"), 0u);
    EXPECT_EQ(c.fileFilter, "All files (*.*)|*.*|*.a");
}

// A single broken converter entry just ends the list, but a file without the [converter] section
// or one that cannot be read throws, so the caller has to handle it.
TEST_F(FrontEndConfigTest, ConverterProfileFailuresReachTheCaller) {
    EXPECT_THROW(load("[toolsmenu]\n"), EProfileError);
    ScopedEnvVar set("WINDIR", (dir / "windir").c_str());
    ASSERT_EQ(::mkdir((dir / "windir/wtessaly.ini").c_str(), 0755), 0); // a folder of that name
    EXPECT_THROW(loadFrontEndConfig(programFolder(), ""), Exception);
}

// A backslash in a title parts submenu captions from the item's own. The parent is an index into
// the same flat list, or -1 at the top level.
TEST_F(FrontEndConfigTest, ToolsMenuWithSubmenusFoundByCaption) {
    const FrontEndConfig c = load("[converter]\n[toolsmenu]\n"
                                  "1=title:Convert\\A,EXE:a\n"
                                  "2=title:Other\\Convert\\B,EXE:b\n"
                                  "3=title:C,EXE:c\n"
                                  "4=EXE:untitled\n"
                                  "5=title:Convert\\-\n"
                                  "6=title:\"Extra\\&Copies\",EXE:\"x %nt:Copies,d:2%\"\n");
    ASSERT_TRUE(c.hasToolsMenu);
    struct Expected {
        bool submenu;
        std::string caption;
        int32_t parent;
    };
    // A submenu is looked up by caption in the whole menu, not just below its parent.
    // "Other\\Convert\\B" therefore adds "Other" at index 2, finds "Convert" at index 0 and puts B
    // there, leaving "Other" empty. The fourth entry has no title and makes no item.
    const std::vector<Expected> expected = {{true, "Convert", -1}, {false, "A", 0},  {true, "Other", -1},
                                            {false, "B", 0},       {false, "C", -1}, {false, "-", 0},
                                            {true, "Extra", -1},   {false, "&Copies", 6}};
    // Checked with ASSERT because the loop indexes the menu by the expected size.
    ASSERT_EQ(c.toolsMenu.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c.toolsMenu[i].submenu, expected[i].submenu);
        EXPECT_EQ(c.toolsMenu[i].caption, expected[i].caption);
        EXPECT_EQ(c.toolsMenu[i].parent, expected[i].parent);
    }
    // An item keeps its entry's whole text, title included, so that the other keys can be parsed
    // from it later.
    EXPECT_EQ(c.toolsMenu[1].entry, "title:Convert\\A,EXE:a");
    EXPECT_TRUE(c.toolsMenu[5].isSeparator());
}

// An empty section counts as no menu. The unclosed quote in the second entry stops the reading: A
// stays, C is not reached, and the menu still counts as present.
TEST_F(FrontEndConfigTest, ToolsMenuFailuresKeepTheItemsMadeSoFar) {
    EXPECT_FALSE(load("[converter]\n[toolsmenu]\n").hasToolsMenu);
    const FrontEndConfig c = load("[converter]\n[toolsmenu]\n1=title:A\n2=title:B'\n3=title:C\n");
    EXPECT_TRUE(c.hasToolsMenu);
    ASSERT_EQ(c.toolsMenu.size(), 1u);
    EXPECT_EQ(c.toolsMenu[0].caption, "A");
}

// The file that ships beside the programs offers the four converters with
// file patterns that pick the right one, the two generators and tips.
TEST(ShippedFrontEndConfigTest, ListsConvertersToolsAndTips) {
    // With these two settings the search can find just the file beside the programs; otherwise a
    // user's own configuration on the machine could be tested instead.
    ScopedEnvVar windir("WINDIR", nullptr);
    ScopedEnvVar config("XDG_CONFIG_HOME", "/nonexistent");
    const FrontEndConfig c = loadFrontEndConfig(std::string(TSY_BIN_DIR) + "/", "");
    EXPECT_EQ(c.converterNames, (std::vector<std::string>{"calvora", "dolvex", "ombrix", "sandrel"}));

    auto choose = [&c](const std::string& path) { return converterForFile(c, path); };
    EXPECT_EQ(choose("/home/ann/notes.txt"), "calvora");
    EXPECT_EQ(choose("/home/ann/Photo.JPG"), "ombrix");
    EXPECT_EQ(choose("/home/ann/logo.bmp"), "dolvex");
    EXPECT_EQ(choose("/home/ann/fax.tiff"), "sandrel");
    EXPECT_EQ(choose("/home/ann/archive.zip"), "");
    // Each section name must match its profile's file name, so renaming a converter means changing
    // both.
    for (const auto& [name, text] : c.converterEntries) {
        const ConverterEntry e = ConverterEntry::parse(text);
        EXPECT_EQ(e.ini, name + ".ini");
        EXPECT_FALSE(e.title.empty() || e.defaultPdf.empty()) << name;
    }

    ASSERT_TRUE(c.hasToolsMenu);
    ASSERT_EQ(c.toolsMenu.size(), 3u);
    EXPECT_EQ(c.toolsMenu[0].caption, "Generators");
    // Index 0 is the "Generators" caption; the two tools follow it.
    for (size_t i : {1u, 2u}) {
        KeyValueMap tool;
        parseKeyValueList(tool, c.toolsMenu[i].entry, ",");
        const std::string exe = valueOf(tool, "EXE");
        // rfind() with position 0 looks at the start of the text alone, so this asks whether the
        // command begins with the quoted folder variable.
        EXPECT_EQ(exe.rfind("\"%TTHOME%/", 0), 0u) << exe;
        EXPECT_NE(exe.find(" -o %o% %nt:"), std::string::npos) << exe;
        EXPECT_TRUE(containsToken(TSYLineParse(valueOf(tool, "PARAMS")), "console"));
    }

    // The tips are a section of the same file but not part of the loaded configuration, so they
    // are read separately.
    IniProfile tips;
    tips.load(c.iniFilePath, "tips");
    EXPECT_GE(tips.size(), 5u);
}

} // namespace
