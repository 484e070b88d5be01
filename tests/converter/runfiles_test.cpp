// The files a run must never write over, known by device and inode: a name
// that reaches one is caught however it is spelled, and a noted file that is
// gone since is none of them, whatever file has its inode now.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "converter/runfiles.h"
#include "support/testsupport.h"

using namespace tsylib;
using namespace tsytest;

namespace {

ino_t inodeOf(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

TEST(RunFilesTest, ANameThatReachesANotedFileClashes) {
    TempDir dir;
    writeFile(dir / "a.txt", "alpha\n");
    writeFile(dir / "j.tkf", "file a.txt\n");
    writeFile(dir / "same.txt", "alpha\n");
    ASSERT_EQ(::link((dir / "a.txt").c_str(), (dir / "hard.txt").c_str()), 0);
    ASSERT_EQ(::symlink("a.txt", (dir / "soft.txt").c_str()), 0);
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    RunFiles files;
    files.addInput(dir / "a.txt");
    files.addCommandFile(dir / "j.tkf");
    files.addInput(dir / "sub");         // a folder: nothing to keep
    files.addInput(dir / "missing.txt"); // nothing: nothing to keep
    const struct {
        const char* name;
        std::string path;
        std::string clash;
    } cases[] = {
        {"the input itself", dir / "a.txt", "it is the input " + (dir / "a.txt")},
        {"another spelling", dir / "sub/../a.txt", "it is the input " + (dir / "a.txt")},
        {"a second name of it", dir / "hard.txt", "it is the input " + (dir / "a.txt")},
        {"a link to it", dir / "soft.txt", "it is the input " + (dir / "a.txt")},
        {"the command file", dir / "j.tkf", "it is the command file " + (dir / "j.tkf")},
        {"a file with the same bytes", dir / "same.txt", ""},
        {"a name of nothing", dir / "new.pdf", ""},
        {"a noted folder", dir / "sub", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(files.clash(c.path), c.clash) << c.name;
}

// A watch loop names the same input at every scan: a file put in its place
// since is the input now, and the file it replaced is none any more.
TEST(RunFilesTest, ANameNotedAgainTakesItsNewFile) {
    TempDir dir;
    writeFile(dir / "a.txt", "first\n");
    RunFiles files;
    files.addInput(dir / "a.txt");
    ASSERT_EQ(::rename((dir / "a.txt").c_str(), (dir / "old.txt").c_str()), 0);
    writeFile(dir / "a.txt", "second\n");
    files.addInput(dir / "a.txt");
    EXPECT_EQ(files.clash(dir / "a.txt"), "it is the input " + (dir / "a.txt"));
    EXPECT_EQ(files.clash(dir / "old.txt"), "");
}

// An input deleted after its conversion frees its inode, and the next file
// made in that folder often gets it: an output of that name is no input. The
// check looks again at the noted path, which names nothing now.
TEST(RunFilesTest, AReusedInodeIsNoInput) {
    TempDir dir;
    writeFile(dir / "a.txt", "alpha\n");
    RunFiles files;
    files.addInput(dir / "a.txt");
    const ino_t inode = inodeOf(dir / "a.txt");
    ASSERT_EQ(::unlink((dir / "a.txt").c_str()), 0);
    std::string reused;
    for (int i = 0; i < 100 && reused.empty(); ++i) {
        const std::string name = dir / ("n" + std::to_string(i) + ".pdf");
        writeFile(name, "new\n");
        if (inodeOf(name) == inode)
            reused = name;
    }
    if (reused.empty())
        GTEST_SKIP() << "this file system gave the freed inode to none of 100 new files";
    EXPECT_EQ(files.clash(reused), "");
    // The same holds while the input stands under another name only.
    writeFile(dir / "b.txt", "bravo\n");
    files.addInput(dir / "b.txt");
    ASSERT_EQ(::rename((dir / "b.txt").c_str(), (dir / "moved.txt").c_str()), 0);
    EXPECT_EQ(files.clash(dir / "moved.txt"), "");
}
