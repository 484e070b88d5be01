// What the front end's start-up reads and prepares apart from its window: the
// command line, the stored window placement, the environment of the programs
// it starts and its private temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "foundation/exception.h"
#include "gui/core/commandline.h"
#include "gui/core/windowplacement.h"
#include "gui/platform/startenvironment.h"
#include "gui/platform/textviewer.h"
#include "support/testsupport.h"

using namespace tsylib;
using namespace tsylib::gui;
using namespace tsytest;

namespace {

using Words = std::vector<std::string>;

TEST(CommandLineTest, OptionWordsAreTwoCharactersStartingWithAHyphen) {
    const FrontEndArguments a = sortArguments({"/opt/wtessaly", "-d", "-e", "-xy", "notes.txt", "-", "-M", "x"});
    EXPECT_EQ(a.optionWords, (Words{"-d", "-e", "-M"}));
    EXPECT_EQ(a.argumentWords, (Words{"-xy", "notes.txt", "-", "x"}));
    EXPECT_TRUE(a.hasOption("-M"));
    EXPECT_FALSE(a.hasOption("-m"));
}

TEST(CommandLineTest, OneCommandFileIsRunOtherwiseTheWordsAreConverted) {
    const struct {
        Words words;
        std::string run;
    } cases[] = {
        {{"JOB.TKF"}, "JOB.TKF"},
        {{"/jobs/missing.tkf"}, "/jobs/missing.tkf"}, // run even when it does not exist
        {{".tkf"}, ""},                               // nothing before the dot
        {{"a.tkf", "b.tkf"}, ""},
        {{"notes.txt"}, ""},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(commandFileToRun(c.words), c.run) << (c.words.empty() ? "" : c.words[0]);
}

TEST(WindowPlacementTest, ReadsTheStoredText) {
    EXPECT_FALSE(parseWindowPlacement(""));
    const auto p = parseWindowPlacement("Left:10,Top:20,Width:700,Height:450,FileSplitH:113,FileSplitV:185,"
                                        "FileView:List,Maximize:true");
    ASSERT_TRUE(p);
    EXPECT_EQ(std::vector<int32_t>({p->left, p->top, p->width, p->height, p->fileSplitH, p->fileSplitV}),
              std::vector<int32_t>({10, 20, 700, 450, 113, 185}));
    EXPECT_EQ(p->fileView, FileViewStyle::list);
    EXPECT_TRUE(p->maximize);
    const auto sparse = parseWindowPlacement("width:x,FileView:largeicon");
    ASSERT_TRUE(sparse);
    EXPECT_EQ(sparse->width, 0);
    EXPECT_EQ(sparse->fileView, FileViewStyle::detail); // the words compare exactly
    EXPECT_FALSE(sparse->maximize);
    try {
        parseWindowPlacement("Left:1,Maximize:maybe");
        FAIL();
    } catch (const EProfileParameterError& e) {
        EXPECT_EQ(e.message, "Invalid value for 'maximize', try 'True' or 'False'");
    }
    for (FileViewStyle style :
         {FileViewStyle::largeIcon, FileViewStyle::smallIcon, FileViewStyle::list, FileViewStyle::detail})
        EXPECT_EQ(parseViewStyle(viewStyleName(style)), style);
}

TEST(WindowPlacementTest, FitsOntoTheScreen) {
    const struct {
        int32_t left, top, width, height;
        int32_t fitLeft, fitTop, fitWidth, fitHeight;
    } cases[] = {
        {10, 20, 700, 450, 10, 20, 700, 450},      {-50, 20, 700, 450, 0, 20, 700, 450}, // off the left edge
        {500, 500, 700, 450, 0, 0, 700, 450},                                            // would end off the screen
        {10, 20, 2000, 450, 0, 20, 1024, 450},                                           // wider than the screen
        {2147483647, 0, 100, 100, 0, 0, 100, 100},                                       // no overflow
    };
    for (const auto& c : cases) {
        WindowPlacement p;
        p.left = c.left, p.top = c.top, p.width = c.width, p.height = c.height;
        const WindowPlacement f = fitToScreen(p, 1024, 768);
        EXPECT_EQ(std::vector<int32_t>({f.left, f.top, f.width, f.height}),
                  std::vector<int32_t>({c.fitLeft, c.fitTop, c.fitWidth, c.fitHeight}))
            << c.left << "," << c.top << "," << c.width << "," << c.height;
    }
}

TEST(StartEnvironmentTest, ProgramFolderFirstOnThePathAndAsTTHOME) {
    ScopedEnvVar path("PATH", "/usr/bin:/bin");
    ScopedEnvVar home("TTHOME", nullptr);
    setProgramEnvironment("/opt/tessaly/bin/");
    EXPECT_STREQ(std::getenv("PATH"), "/opt/tessaly/bin/:/usr/bin:/bin");
    EXPECT_STREQ(std::getenv("TTHOME"), "/opt/tessaly/bin/");
    ScopedEnvVar none("PATH", nullptr);
    setProgramEnvironment("/opt/tessaly/bin/");
    EXPECT_STREQ(std::getenv("PATH"), "/opt/tessaly/bin/");
}

// At the end only the front end's own folder goes; other files of the shared
// temporary folder, whatever their names, stay.
TEST(PrivateTempFolderTest, RemovesItsOwnFilesAndNothingElse) {
    TempDir dir;
    ScopedEnvVar tmp("TMP", dir.path().c_str());
    for (const char* name : {"TKF12", "tkf3", "tmps0", "mytkf"})
        writeFile(dir / name, "x");
    std::string folder;
    {
        PrivateTempFolder temp;
        folder = temp.create();
        ASSERT_EQ(folder, temp.path());
        EXPECT_EQ(folder.rfind(dir / "wtessaly-", 0), 0u) << folder;
        EXPECT_STREQ(std::getenv("TMP"), folder.c_str());
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        writeFile(folder + "/TKF1a2b3c", "#! calvora\n");
        writeFile(folder + "/tmpsXYZ", "spill");
        ASSERT_EQ(::symlink((dir / "mytkf").c_str(), (folder + "/link").c_str()), 0);
    }
    EXPECT_FALSE(exists(folder));
    EXPECT_EQ(listDir(dir.path()), (Words{"TKF12", "mytkf", "tkf3", "tmps0"}));
}

TEST(PrivateTempFolderTest, WithoutAFolderTmpComesFromTemp) {
    TempDir dir;
    ScopedEnvVar tmp("TMP", nullptr);
    ScopedEnvVar temp("TEMP", (dir / "missing").c_str());
    PrivateTempFolder folder;
    EXPECT_EQ(folder.create(), dir / "missing");
    EXPECT_TRUE(folder.path().empty());
    EXPECT_STREQ(std::getenv("TMP"), (dir / "missing").c_str());
}

} // namespace

TEST(TextViewerTest, TheFirstListedEditorThatPathHoldsAsAProgram) {
    TempDir dir;
    ::mkdir((dir / "a").c_str(), 0755);
    ::mkdir((dir / "b").c_str(), 0755);
    ::mkdir((dir / "work").c_str(), 0755);
    writeFile(dir / "a/gedit", "not a program");
    ::mkdir((dir / "b/gedit").c_str(), 0755); // a folder, not a program
    for (const char* editor : {"b/kate", "b/mousepad", "work/gnome-text-editor"}) {
        writeFile(dir / editor, "#!/bin/sh\n");
        ::chmod((dir / editor).c_str(), 0755);
    }
    ScopedCwd cwd(dir / "work"); // an empty PATH entry, the current folder, is never searched
    ScopedEnvVar path("PATH", ("::" + (dir / "a") + ":" + (dir / "b/")).c_str());
    EXPECT_EQ(installedTextViewer(), dir / "b/kate");
    EXPECT_EQ(findOnPath("mousepad"), dir / "b/mousepad");
    EXPECT_EQ(findOnPath("b/kate"), "");
    ScopedEnvVar nothing("PATH", (dir / "a").c_str());
    EXPECT_EQ(installedTextViewer(), "");
}
