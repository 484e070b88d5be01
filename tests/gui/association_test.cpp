// The command-file association on a freedesktop.org desktop: the texts of its
// files, the question start-up asks, and the files written into a temporary
// home, found by xdg-mime and removed again by "wtessaly -U".
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "foundation/exception.h"
#include "gui/core/association.h"
#include "gui/platform/desktopfiles.h"
#include "gui/platform/xdgassociation.h"
#include "support/guifakes.h"
#include "support/testsupport.h"

using namespace tsylib;
using namespace tsylib::gui;
using namespace tsytest;

namespace {

using Words = std::vector<std::string>;
namespace df = desktopfiles;

constexpr const char* type = "application/x-tessaly-command-file";

// Works on texts alone. Each case gives a list before the change, after our entry is set, and
// after the type is removed from the first text; the last is not derived from the second.
TEST(DesktopFilesTest, MimeAppsListChangesOnlyTheTypesLine) {
    const std::string set = std::string(type) + "=tessaly-wtessaly.desktop\n";
    const struct {
        std::string name, before, withOurs, without;
    } cases[] = {
        {"empty", "", "[Default Applications]\n" + set, ""},
        {"other groups kept",
         "# mine\n[Added Associations]\napplication/x-tessaly-command-file=x.desktop;\n",
         "# mine\n[Added Associations]\napplication/x-tessaly-command-file=x.desktop;\n[Default Applications]\n" + set,
         "# mine\n[Added Associations]\napplication/x-tessaly-command-file=x.desktop;\n"},
        {"inserted after the header",
         "[Default Applications]\r\ntext/plain=ed.desktop\r\n",
         "[Default Applications]\r\n" + set + "text/plain=ed.desktop\r\n",
         "[Default Applications]\r\ntext/plain=ed.desktop\r\n"},
        {"replaced in place, a repeat dropped",
         "[Default Applications]\na/b=c\n application/x-tessaly-command-file = o.desktop;\nd/e=f\n"
         "application/x-tessaly-command-file=p.desktop\n[X]\nq=r",
         "[Default Applications]\na/b=c\n" + set + "d/e=f\n[X]\nq=r",
         "[Default Applications]\na/b=c\nd/e=f\n[X]\nq=r"},
        {"header without a line end", "[Default Applications]", "[Default Applications]\n" + set,
         "[Default Applications]"},
        {"last line without a line end", "a=b", "a=b\n[Default Applications]\n" + set, "a=b"},
        {"a longer type is another type",
         "[Default Applications]\napplication/x-tessaly-command-filex=z\n",
         "[Default Applications]\n" + set + "application/x-tessaly-command-filex=z\n",
         "[Default Applications]\napplication/x-tessaly-command-filex=z\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string withOurs = df::withDefaultApplication(c.before, type, "tessaly-wtessaly.desktop");
        EXPECT_EQ(withOurs, c.withOurs);
        EXPECT_EQ(df::defaultApplication(withOurs, type), "tessaly-wtessaly.desktop");
        EXPECT_EQ(df::withoutDefaultApplication(c.before, type), c.without);
        // Takes our entry out again. It asks just for the type to be gone, not for the first text
        // to come back, since a group header added before may stay.
        EXPECT_EQ(df::defaultApplication(df::withoutDefaultApplication(withOurs, type), type), "");
    }
    EXPECT_EQ(df::defaultApplication("[Default Applications]\napplication/x-tessaly-command-file = a.desktop;b;\n"
                                     "application/x-tessaly-command-file=c\n",
                                     type),
              "a.desktop;b;");
}

// Whatever the program's path holds, the entry's Exec gives it back whole.
TEST(DesktopFilesTest, ExecArgumentsReadBackAsWritten) {
    // These paths hold what an Exec value gives a meaning to: space, quote, $, backtick, backslash
    // and %. They pass through two layers, quoting of the argument and escaping of the value,
    // which must be undone in the reverse order: entryValue first, then execArguments.
    for (const std::string program : {"/opt/tt/wtessaly", "/opt/t t/wtessaly", "/o\"p$t/`w\\100%", "/a'b;c#d"}) {
        const std::string entry = df::frontEndEntry(program, type);
        for (const char* group : {"Desktop Entry", "Desktop Action Execute"}) {
            const Words arguments = df::execArguments(df::entryValue(entry, group, "Exec"));
            ASSERT_FALSE(arguments.empty()) << program;
            EXPECT_EQ(arguments[0], program);
            // The main entry has one argument besides the program, the action none; a file code
            // such as %f is dropped by execArguments and does not count.
            EXPECT_EQ(arguments.size(), std::string(group) == "Desktop Entry" ? 2u : 1u) << program;
        }
    }
    // Quotes are removed, %f disappears, %% becomes one % inside or outside quotes, and a
    // backslash outside quotes is kept.
    EXPECT_EQ(df::execArguments(R"(prog "a b" %f %%x "%%" c\d)"), (Words{"prog", "a b", "%x", "%", "c\\d"}));
    EXPECT_EQ(df::entryValue("[A]\nExec[de]=x\nExec = a\\sb\\\\c\n[B]\nExec=z\n", "A", "Exec"), "a b\\c");
    EXPECT_EQ(df::entryValue("[A]\nName=x\n", "A", "Exec"), "");
    // A line break would split the Exec line, so such a path is refused with an exception.
    EXPECT_THROW(df::frontEndEntry("/opt/t\nt/wtessaly", type), Exception);
}

TEST(AssociationQuestionTest, AskedUnlessTheEntryRunsThisProgram) {
    const std::string self = "/opt/tt/bin/wtessaly";
    // A missing association asks even when the program matches. With one present, the full path
    // must be equal for none; the same file name in another folder is otherVersion, and another
    // name or an empty one is otherProgram.
    const struct {
        bool present;
        std::string registered;
        AssociationQuestion question;
    } cases[] = {
        {false, self, AssociationQuestion::associate},
        {true, self, AssociationQuestion::none},
        {true, "/old/place/wtessaly", AssociationQuestion::otherVersion},
        {true, "/opt/TT/bin/wtessaly", AssociationQuestion::otherVersion}, // letter case names another file
        {true, "/usr/bin/kate", AssociationQuestion::otherProgram},
        {true, "", AssociationQuestion::otherProgram},
    };
    for (const auto& c : cases) {
        RecordingAssociation association;
        association.present = c.present;
        association.program = c.registered;
        EXPECT_EQ(associationQuestion(association, self), c.question) << c.registered;
    }
    EXPECT_TRUE(associationQuestionInForeground(AssociationQuestion::otherProgram));
    EXPECT_FALSE(associationQuestionInForeground(AssociationQuestion::associate));
    EXPECT_STREQ(associationQuestionText(AssociationQuestion::associate),
                 "Do you want to associate files ending in \".tkf\" to \"Tessaly Tools\" ?\n(You can disable this "
                 "check in the Edit | Preferences menu option in the Viewer tab.)");
}

class XdgAssociationTest : public ::testing::Test {
protected:
    TempDir dir;
    // Members are built in this order and destroyed in reverse: dir must exist before its path is
    // used, and the guards go before the folder. The texts made by dir / name end with each
    // initializer, so ScopedEnvVar may use the pointer just while it is being constructed.
    ScopedEnvVar home{"HOME", dir.path().c_str()};
    ScopedEnvVar data{"XDG_DATA_HOME", (dir / "data").c_str()};
    ScopedEnvVar config{"XDG_CONFIG_HOME", (dir / "config").c_str()};
    // The system-wide search paths lead to a folder that does not exist, so installed desktop
    // entries cannot answer for ours.
    ScopedEnvVar dataDirs{"XDG_DATA_DIRS", (dir / "none").c_str()};
    ScopedEnvVar configDirs{"XDG_CONFIG_DIRS", (dir / "none").c_str()};
    // A desktop named here could make xdg-mime use that desktop's own tools and lists.
    ScopedEnvVar desktop{"XDG_CURRENT_DESKTOP", nullptr};
    const std::string wtessaly = std::string(TSY_BIN_DIR) + "/wtessaly";

    // EXPECT and not ASSERT, as a fatal assertion cannot return from a function with a result. The
    // text keeps its line end and is empty when no default is set.
    std::string queryDefault() {
        const CommandResult query = runProgram({"xdg-mime", "query", "default", type});
        EXPECT_EQ(query.status, 0) << query.output;
        return query.output;
    }
};

TEST_F(XdgAssociationTest, WrittenFoundByTheDesktopAndRemovedByTheOption) {
    ASSERT_EQ(::mkdir((dir / "config").c_str(), 0755), 0);
    writeFile(dir / "config/mimeapps.list", "[Default Applications]\ntext/plain=ed.desktop\n");
    XdgCommandFileAssociation association;
    EXPECT_FALSE(association.exists());
    EXPECT_EQ(association.registeredProgram(), "");
    association.write(wtessaly);
    EXPECT_TRUE(association.exists());
    EXPECT_TRUE(association.isOwn());
    EXPECT_EQ(association.registeredProgram(), wtessaly);
    EXPECT_EQ(associationQuestion(association, wtessaly), AssociationQuestion::none);

    EXPECT_EQ(queryDefault(), "tessaly-wtessaly.desktop\n");
    const CommandResult valid = runProgram({"desktop-file-validate", association.desktopFile()});
    EXPECT_EQ(valid.status, 0) << valid.output;
    // The MIME database was rebuilt with the type's glob.
    EXPECT_NE(readFile(dir / "data/mime/globs2").find(std::string(type) + ":*.tkf"), std::string::npos);
    EXPECT_NE(readFile(dir / "config/mimeapps.list").find("text/plain=ed.desktop\n"), std::string::npos);

    // A second process does the removal: it gets the temporary home through the environment
    // changed by the fixture, and offscreen lets Qt start without a display. exists() afterwards
    // must therefore read the files and not remember what write() did.
    const CommandResult removal = run("QT_QPA_PLATFORM=offscreen " + quote(wtessaly) + " -U -e x.tkf");
    EXPECT_EQ(removal.status, 0) << removal.output;
    EXPECT_EQ(queryDefault(), "");
    EXPECT_FALSE(association.exists());
    EXPECT_FALSE(exists(association.desktopFile()));
    EXPECT_FALSE(exists(association.packageFile()));
    EXPECT_EQ(readFile(dir / "config/mimeapps.list"), "[Default Applications]\ntext/plain=ed.desktop\n");
    EXPECT_EQ(readFile(dir / "data/mime/globs2").find(type), std::string::npos);
}

// "-U" leaves another program's association alone, and a mimeapps.list that
// is a link stays one.
TEST_F(XdgAssociationTest, AnotherProgramsAssociationIsLeftAlone) {
    ASSERT_EQ(::mkdir((dir / "config").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "dotfiles").c_str(), 0755), 0);
    const std::string list = "[Default Applications]\napplication/x-tessaly-command-file=kate.desktop\n";
    writeFile(dir / "dotfiles/mimeapps.list", list);
    ASSERT_EQ(::symlink((dir / "dotfiles/mimeapps.list").c_str(), (dir / "config/mimeapps.list").c_str()), 0);
    XdgCommandFileAssociation association;
    EXPECT_TRUE(association.exists());
    EXPECT_FALSE(association.isOwn());
    // isOwn() is false, so remove() must leave the list alone; write() below does take the type
    // over from kate.desktop.
    association.remove();
    EXPECT_EQ(readFile(dir / "config/mimeapps.list"), list);

    association.write(wtessaly);
    struct stat st {};
    // lstat looks at the link itself; stat would follow it and report the target. A write that
    // renamed a new file into place would have replaced the link and left dotfiles unchanged.
    ASSERT_EQ(::lstat((dir / "config/mimeapps.list").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readFile(dir / "dotfiles/mimeapps.list"),
              "[Default Applications]\napplication/x-tessaly-command-file=tessaly-wtessaly.desktop\n");
}

// A mimeapps.list that cannot be read whole is never replaced.
TEST_F(XdgAssociationTest, AnUnreadableListIsNotOverwritten) {
    ASSERT_EQ(::mkdir((dir / "config").c_str(), 0755), 0);
    // A folder under the list's name cannot be read as a file, and unlike a permission bit this
    // also holds for root.
    ASSERT_EQ(::mkdir((dir / "config/mimeapps.list").c_str(), 0755), 0);
    XdgCommandFileAssociation association;
    EXPECT_FALSE(association.exists());
    try {
        association.write(wtessaly);
        FAIL();
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.message, "Could not write " + (dir / "config/mimeapps.list"));
    }
    // The failed write must leave no desktop entry behind, so an unusable list may not end in half
    // an association.
    EXPECT_FALSE(exists(association.desktopFile()));
}

} // namespace
