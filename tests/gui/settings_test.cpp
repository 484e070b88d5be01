// The settings store: paths, keys and booleans as the front end relies on
// them, the preferences with their first-start defaults, and the settings
// file with its atomic, never silent writes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "foundation/exception.h"
#include "gui/core/frontendsettings.h"
#include "gui/platform/settingsfile.h"
#include "support/testsupport.h"

using namespace tsylib;
using namespace tsylib::gui;
using namespace tsytest;

namespace {

// The same expectations hold for the store in memory and the file.
class SettingsStoreTest : public ::testing::TestWithParam<bool> {
protected:
    // Declared first because the path of file is built from it, and so that it is removed only
    // after both stores are gone.
    TempDir dir;
    MemorySettingsStore memory;
    // The folders config/tessaly do not exist yet, so the first write has to make them.
    SettingsFile file{dir / "config/tessaly/wtessaly.conf"};

    // The parameter picks the store: true for the file, false for memory. The cast is needed
    // because the two arms of a conditional expression must have a common type, and neither store
    // class converts to the other.
    SettingsStore& store() { return GetParam() ? static_cast<SettingsStore&>(file) : memory; }
};

TEST_P(SettingsStoreTest, ValuesKeysAndBooleans) {
    SettingsStore& s = store();
    // A missing value is no error: it reads as empty text, or as false for a boolean.
    EXPECT_EQ(s.readSetting("Settings\\SoundFile"), "");
    EXPECT_FALSE(s.readSettingBool("Settings\\PlaySound"));
    EXPECT_FALSE(s.settingExists("Settings\\TKFStartupCheck"));
    EXPECT_FALSE(s.settingExists("TopValue"));

    s.writeSetting("Settings\\SoundFile", "/usr/share/sounds/done.wav");
    s.writeSettingBool("Settings\\PlaySound", true);
    s.writeSettingBool("Settings\\AlertBox", false);
    // The part after the last backslash is the name and what comes before it is the key. The value
    // has a leading blank, a line feed, a backslash and a final carriage return, which a file of
    // lines can keep only by escaping or by not trimming.
    s.writeSetting("Defaults\\Main\\Title", " Lines\nand \\ backslashes\r");
    s.writeSetting("TopValue", "at the top");

    EXPECT_EQ(s.readSetting("settings\\soundfile"), "/usr/share/sounds/done.wav"); // names ignore letter case
    EXPECT_TRUE(s.readSettingBool("Settings\\PlaySound"));
    EXPECT_FALSE(s.readSettingBool("Settings\\AlertBox"));
    // A boolean is stored as plain text, so it can also be read with readSetting.
    EXPECT_EQ(s.readSetting("Settings\\PlaySound"), "1");
    EXPECT_EQ(s.readSetting("Defaults\\Main\\Title"), " Lines\nand \\ backslashes\r");
    EXPECT_EQ(s.readSetting("TopValue"), "at the top");

    // The key decides existence: any value under "Settings\" makes every path there exist.
    EXPECT_TRUE(s.settingExists("Settings\\TKFStartupCheck"));
    EXPECT_TRUE(s.settingExists("Defaults\\Anything"));      // a key below exists
    EXPECT_FALSE(s.settingExists("Defaults\\Watch\\Title")); // no such key
    EXPECT_FALSE(s.settingExists("Default\\Main\\Title"));   // a prefix that is no key
    // TopValue was written without a key, so the top level now counts as existing for every name
    // in it; before that write the same question gave false.
    EXPECT_TRUE(s.settingExists("AnyTopValue"));

    // A "=" in a name or a "]" in a key would end that part too early when the file is read back.
    // The store in memory refuses them as well, so both keep to the same rule.
    EXPECT_THROW(s.writeSetting("Bad\\na=me", "x"), Exception);
    EXPECT_THROW(s.writeSetting("Bad]\\name", "x"), Exception);
}

TEST_P(SettingsStoreTest, BooleansThatDoNotParseReadFalse) {
    SettingsStore& s = store();
    struct Case {
        const char* stored;
        bool value;
    };
    // A whole number is true unless it is zero, whatever its sign or leading zeros, and one too
    // large for 64 bits still counts as true. Known words are taken in any letter case, and text
    // that is neither, such as "1x", reads false.
    for (const Case& c : {Case{"1", true}, Case{"0", false}, Case{"-7", true}, Case{"000", false}, Case{"TRUE", true},
                          Case{"yes", true}, Case{"off", false}, Case{"maybe", false}, Case{"", false},
                          Case{"1x", false}, Case{"99999999999999999999", true}}) {
        SCOPED_TRACE(c.stored);
        s.writeSetting("Settings\\AlertBox", c.stored);
        EXPECT_EQ(s.readSettingBool("Settings\\AlertBox"), c.value);
    }
}

TEST_P(SettingsStoreTest, PreferencesStartWithTheirDefaultsAndRoundTrip) {
    SettingsStore& s = store();
    // Nothing is stored under "Settings\" yet, which marks a first start: the check is on, and the
    // viewer is the one passed in.
    const FrontEndPreferences fresh = readPreferences(s, "/usr/bin/gedit");
    EXPECT_EQ(fresh.consoleFontName, "MS Sans Serif");
    EXPECT_EQ(fresh.consoleFontSize, 8);
    EXPECT_FALSE(fresh.alertBox || fresh.playSound || fresh.openFile);
    EXPECT_TRUE(fresh.tkfStartupCheck);
    EXPECT_EQ(fresh.textViewer, "/usr/bin/gedit");

    // Any value under "Settings\" ends the first start: the check and the
    // viewer are then read, and missing they are off and empty.
    writeSetting(s, settings::alertBox, true);
    const FrontEndPreferences later = readPreferences(s, "/usr/bin/gedit");
    EXPECT_TRUE(later.alertBox);
    EXPECT_FALSE(later.tkfStartupCheck);
    EXPECT_EQ(later.textViewer, "");

    FrontEndPreferences p;
    // The comma would split the stored text in two, so the name has to be written in quotes; the
    // last check of this test shows the stored form.
    p.consoleFontName = "DejaVu Sans Mono, Book";
    p.consoleFontSize = 11;
    p.playSound = true;
    p.soundFile = "/tmp/bell.wav";
    p.openFile = true;
    p.tkfStartupCheck = false;
    p.textViewer = "gedit";
    writePreferences(s, p);
    const FrontEndPreferences back = readPreferences(s, "/usr/bin/gedit");
    EXPECT_EQ(back.consoleFontName, p.consoleFontName);
    EXPECT_EQ(back.consoleFontSize, 11);
    EXPECT_EQ(back.playSound, true);
    EXPECT_EQ(back.soundFile, p.soundFile);
    EXPECT_EQ(back.openFile, true);
    // This was stored as true above. The preferences are written in full, so the false in p
    // replaces it.
    EXPECT_EQ(back.alertBox, false);
    EXPECT_EQ(back.tkfStartupCheck, false);
    EXPECT_EQ(back.textViewer, "gedit");
    EXPECT_EQ(readSetting(s, settings::consoleFont), "name:\"DejaVu Sans Mono, Book\",size:11");
}

TEST_P(SettingsStoreTest, AConsoleFontThatDoesNotParseKeepsTheDefault) {
    SettingsStore& s = store();
    struct Case {
        const char* stored;
        const char* name;
        int32_t size;
    };
    // Name and size fall back separately: "size:12" keeps the default name, and a size that is no
    // number, zero or negative gives 8 while the name is kept. The apostrophe in O'Brien opens a
    // quote that never closes, so that text fails as a whole and even its valid size 9 is dropped.
    for (const Case& c : {Case{"name:Courier New,size:10", "Courier New", 10}, Case{"size:12", "MS Sans Serif", 12},
                          Case{"name:Mono,size:big", "Mono", 8}, Case{"name:Mono,size:0", "Mono", 8},
                          Case{"name:Mono,size:-3", "Mono", 8}, Case{"name:O'Brien,size:9", "MS Sans Serif", 8}}) {
        SCOPED_TRACE(c.stored);
        writeSetting(s, settings::consoleFont, c.stored);
        const FrontEndPreferences p = readPreferences(s, "/usr/bin/gedit");
        EXPECT_EQ(p.consoleFontName, c.name);
        EXPECT_EQ(p.consoleFontSize, c.size);
    }
}

// Bool() supplies false and true, so each test of the suite runs once in memory and once with the
// file.
INSTANTIATE_TEST_SUITE_P(MemoryAndFile, SettingsStoreTest, ::testing::Bool());

TEST(SettingsValuesTest, ReadsAHandEditedFile) {
    // Blanks around a section line and inside its brackets are dropped, and so is the blank before
    // "=", but a value keeps the blanks that follow it. A line without "=" is skipped. The values
    // after the broken section line are lost until the next good one, and a value starts after the
    // first "=", so "x=y" stays whole.
    const SettingsValues v = SettingsValues::parse("; comment\r\n"
                                                   "Top=1\n"
                                                   "  [ Settings ]  \n"
                                                   "# another\n"
                                                   "PlaySound = 1\n"
                                                   "TextViewer=  gedit\n"
                                                   "no equals sign\n"
                                                   "Path=C:\\\\dir\\x\\n\n"
                                                   "[Broken\n"
                                                   "Lost=1\n"
                                                   "[Defaults\\Main]\n"
                                                   "Title=x=y\n");
    std::string value;
    EXPECT_TRUE(v.read("Top", value) && value == "1");
    EXPECT_TRUE(v.read("Settings\\PlaySound", value) && value == " 1");
    EXPECT_TRUE(v.read("Settings\\TextViewer", value) && value == "  gedit");
    // The file holds C:\\dir\x\n. The doubled backslash becomes one, "\x" is no known escape and
    // stays as it is, and "\n" becomes a line feed.
    EXPECT_TRUE(v.read("Settings\\Path", value) && value == "C:\\dir\\x\n");
    EXPECT_FALSE(v.read("Broken\\Lost", value));
    EXPECT_TRUE(v.read("Defaults\\Main\\Title", value) && value == "x=y");
    // No value stands directly in Defaults, but Defaults\Main has one, and a key exists when
    // something lies below it.
    EXPECT_TRUE(v.keyExists("Defaults\\x"));
    // What it writes reads back the same.
    const SettingsValues again = SettingsValues::parse(v.format());
    // The text may differ from the hand-edited input, as comments and spacing do not count, but
    // once formatted it no longer changes.
    EXPECT_EQ(again.format(), v.format());
    EXPECT_TRUE(again.read("Settings\\Path", value) && value == "C:\\dir\\x\n");
}

TEST(SettingsFileTest, LivesInTheUsersConfigurationFolder) {
    TempDir home;
    {
        ScopedEnvVar config("XDG_CONFIG_HOME", (home / "cfg").c_str());
        EXPECT_EQ(SettingsFile::defaultPath(), home / "cfg/tessaly/wtessaly.conf");
    }
    ScopedEnvVar config("XDG_CONFIG_HOME", nullptr);
    ScopedEnvVar homeVar("HOME", home.path().c_str());
    EXPECT_EQ(SettingsFile::defaultPath(), home / ".config/tessaly/wtessaly.conf");

    // The folder is made at the first write; the file is replaced whole.
    SettingsFile file;
    // The store was built without a path, so it uses the default one, which the two variables
    // above have moved into the test's folder.
    writeSetting(file, settings::mainTitle, "Report");
    EXPECT_EQ(readFile(file.path()), "; Settings of wtessaly, the Tessaly Tools front end.\n\n"
                                     "[Defaults\\Main]\nTitle=Report\n");
    // A write goes through another file that then takes the place of the old one; nothing of it
    // may be left in the folder.
    EXPECT_EQ(listDir(home / ".config/tessaly"), std::vector<std::string>{"wtessaly.conf"});
}

TEST(SettingsFileTest, AWriteThatCannotBeDoneIsReportedAndLosesNothing) {
    TempDir dir;
    const std::string path = dir / "wtessaly.conf";
    writeFile(path, "[Settings]\nSoundFile=/a.wav\n");
    SettingsFile file(path);

    {
        // The file already has 28 bytes and the new text would be longer, so a limit of 20 makes
        // the write fail partway, as a full disk would. The block ends the limit before the test
        // writes its large file.
        FileSizeLimit full(20);
        // Without an active limit the write would succeed and the test would say nothing about
        // failures.
        ASSERT_TRUE(full.active());
        try {
            file.writeSetting("Settings\\TextViewer", "gedit");
            FAIL() << "written";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.message, "Could not write settings file " + path);
        }
    }
    EXPECT_EQ(readFile(path), "[Settings]\nSoundFile=/a.wav\n");
    // The partly written file has to be removed as well, not only kept from replacing the old one.
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"wtessaly.conf"});

    // A file too large to be the store's reads empty and is never replaced.
    writeFile(path, "[Settings]\nSoundFile=/a.wav\n" + std::string(SettingsFile::maxFileSize, ';'));
    EXPECT_EQ(file.readSetting("Settings\\SoundFile"), "");
    // The store sees this file as empty, so writing would replace all its content with a single
    // value; refusing keeps it.
    EXPECT_THROW(file.writeSetting("Settings\\SoundFile", "/b.wav"), EFCreateError);
    EXPECT_GT(readFile(path).size(), SettingsFile::maxFileSize);

    // So is a folder in its place, and a path in a folder that cannot be made.
    SettingsFile folder(dir.path());
    EXPECT_FALSE(folder.settingExists("Settings\\x"));
    EXPECT_THROW(folder.writeSetting("Settings\\x", "1"), EFCreateError);
    writeFile(dir / "plain", "");
    // "plain" is a file, so no folder of that name can be made and there is nowhere to write. The
    // failure is reported at the write, not when the store is built.
    SettingsFile below(dir / "plain/wtessaly.conf");
    EXPECT_THROW(below.writeSetting("Settings\\x", "1"), EFCreateError);
}

} // namespace
