// What the front end's start-up reads and prepares apart from its window: the
// command line, the stored window placement, the environment of the programs
// it starts and its private temporary folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "foundation/exception.h"
#include "gui/core/commandline.h"
#include "gui/core/windowplacement.h"
#include "gui/platform/privatetempfolder.h"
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

// Files and folders named on the command line are kept with their full paths,
// taken against the start folder, as one path a folder, whatever its slashes.
TEST(CommandLineTest, WordsBecomeFullPathsFromTheStartFolder) {
    TempDir dir;
    for (const char* folder : {"work", "work/letters", "watch1", "real", "real/sub"})
        ASSERT_EQ(::mkdir((dir / folder).c_str(), 0755), 0) << folder;
    ASSERT_EQ(::symlink((dir / "real/sub").c_str(), (dir / "work/link").c_str()), 0);
    // ".." is resolved as the system does; the test folder may itself lie
    // below a link.
    char* resolved = ::realpath(dir.path().c_str(), nullptr);
    ASSERT_NE(resolved, nullptr);
    const std::string real = resolved;
    std::free(resolved);
    const std::string work = dir / "work";
    const struct {
        std::string word, path;
    } cases[] = {
        {"notes.txt", work + "/notes.txt"},
        {"letters/", work + "/letters"},
        {"letters", work + "/letters"},
        {"./letters//", work + "/letters"},
        {"../watch1/", real + "/watch1"},
        {"..", real},
        {"link/../x.txt", real + "/real/x.txt"}, // the link's parent, not work
        {"link/", work + "/link"},               // a link's own name stays
        {"missing/../y.txt", work + "/missing/../y.txt"},
        {"/data/scans/", "/data/scans"},
        {"/", "/"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(commandLinePath(c.word, work), c.path) << c.word;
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

// Holds the lock of a file from another process, as a running front end
// holds its folder's, until it goes.
class LockHeldElsewhere {
public:
    explicit LockHeldElsewhere(const std::string& file) {
        int locked[2];
        if (::pipe(locked) != 0 || ::pipe(release_) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(locked[0]);
            ::close(release_[1]); // so the read below ends when the test closes its end
            const int fd = ::open(file.c_str(), O_RDONLY);
            char byte = 0;
            if (fd >= 0 && ::flock(fd, LOCK_EX) == 0 && ::write(locked[1], "x", 1) == 1) {
                [[maybe_unused]] const auto done = ::read(release_[0], &byte, 1);
            }
            ::_exit(0);
        }
        ::close(locked[1]);
        ::close(release_[0]);
        char byte = 0;
        held_ = pid_ > 0 && ::read(locked[0], &byte, 1) == 1;
        ::close(locked[0]);
    }
    ~LockHeldElsewhere() {
        ::close(release_[1]);
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }
    bool held() const { return held_; }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool held_ = false;
};

// Whether this process can take the file's lock at once.
bool lockFree(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0)
        ::close(fd);
    return free;
}

// A start removes the folders of front ends that no longer run (killed, they
// could not) and nothing else: not a folder whose front end runs, one still
// being made, one holding what no front end writes, a link, another name.
TEST(PrivateTempFolderTest, AStartSweepsTheFoldersOfFrontEndsThatNoLongerRun) {
    TempDir dir;
    ScopedEnvVar tmp("TMP", dir.path().c_str());
    const std::string lock = privateFolderLockName;
    // The folders found at the start and what each holds: a name ending in
    // "/" is a folder, one ending in "@" a link to a file elsewhere.
    const struct {
        const char* name;
        Words entries;
        bool swept;
    } cases[] = {
        {"wtessaly-killed", {lock, "TKFa1b2c3", "tmpsX1Y2Z3"}, true},
        {"wtessaly-killedatstart", {lock}, true},
        {"wtessaly-running", {lock, "TKFd4e5f6"}, false}, // its lock is held below
        {"wtessaly-beingmade", {}, false},                // no lock file yet
        {"wtessaly-notes", {lock, "notes.txt"}, false},
        {"wtessaly-subfolder", {lock, "tmpsdir/"}, false},
        {"wtessaly-linkedlock", {lock + "@"}, false},
        {"tessaly-killed", {lock}, false},
    };
    writeFile(dir / "elsewhere", "");
    for (const auto& c : cases) {
        ASSERT_EQ(::mkdir((dir / c.name).c_str(), 0700), 0);
        for (std::string entry : c.entries) {
            const char kind = entry.back();
            if (kind == '/' || kind == '@')
                entry.pop_back();
            const std::string path = dir / (std::string(c.name) + "/" + entry);
            if (kind == '/')
                ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
            else if (kind == '@')
                ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), path.c_str()), 0);
            else
                writeFile(path, "#! calvora\n");
        }
    }
    // A link to a folder that would be swept under its own name.
    ASSERT_EQ(::mkdir((dir / "stale").c_str(), 0700), 0);
    writeFile(dir / ("stale/" + lock), "");
    ASSERT_EQ(::symlink((dir / "stale").c_str(), (dir / "wtessaly-link").c_str()), 0);
    const LockHeldElsewhere running(dir / ("wtessaly-running/" + lock));
    ASSERT_TRUE(running.held());

    PrivateTempFolder folder;
    const std::string made = folder.create();
    ASSERT_EQ(made.rfind(dir / "wtessaly-", 0), 0u) << made;
    Words swept;
    for (const auto& c : cases) {
        EXPECT_EQ(exists(dir / c.name), !c.swept) << c.name;
        if (c.swept)
            swept.push_back(dir / c.name);
    }
    std::sort(swept.begin(), swept.end());
    Words reported = folder.swept();
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, swept);
    EXPECT_TRUE(exists(dir / "wtessaly-link"));
    EXPECT_EQ(listDir(dir / "stale"), Words{lock});
    EXPECT_EQ(listDir(dir / "wtessaly-running"), (Words{"TKFd4e5f6", lock}));

    // The new folder is locked while it is in use: the next start leaves it.
    ASSERT_EQ(listDir(made), Words{lock});
    EXPECT_FALSE(lockFree(made + "/" + lock));
    {
        ::setenv("TMP", dir.path().c_str(), 1);
        PrivateTempFolder next;
        next.create();
        EXPECT_TRUE(next.swept().empty());
        EXPECT_TRUE(exists(made));
    }
    folder.remove();
    EXPECT_FALSE(exists(made));
}

// Another user's folder, or one whose lock file another user owns, is never
// swept, whatever it holds; only root can make them, so elsewhere this skips.
TEST(PrivateTempFolderTest, AnotherUsersFolderStays) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    TempDir dir;
    ScopedEnvVar tmp("TMP", dir.path().c_str());
    const std::string lock = privateFolderLockName;
    const uid_t other = 65534;
    const struct {
        const char* name;
        bool folderOfOther;
        bool lockOfOther;
        bool swept;
    } cases[] = {
        {"wtessaly-ours", false, false, true},
        {"wtessaly-otherfolder", true, false, false},
        {"wtessaly-otherlock", false, true, false},
    };
    for (const auto& c : cases) {
        const std::string folder = dir / c.name;
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        writeFile(folder + "/" + lock, "");
        writeFile(folder + "/TKFa1b2c3", "#! calvora\n");
        if (c.folderOfOther) {
            ASSERT_EQ(::chown(folder.c_str(), other, other), 0);
        }
        if (c.lockOfOther) {
            ASSERT_EQ(::chown((folder + "/" + lock).c_str(), other, other), 0);
        }
    }
    PrivateTempFolder folder;
    folder.create();
    for (const auto& c : cases) {
        EXPECT_EQ(exists(dir / c.name), !c.swept) << c.name;
        if (!c.swept) {
            EXPECT_EQ(listDir(dir / c.name), (Words{"TKFa1b2c3", lock})) << c.name;
        }
    }
    EXPECT_EQ(folder.swept(), Words{dir / "wtessaly-ours"});
    folder.remove();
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
