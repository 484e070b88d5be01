/*
 * Checks path and file functions against real folders on disk. The path tests compare plain
 * strings, while the others make files, call one function and then look both at its answer and at
 * what is left on disk, because a refused operation must not cost the old target or the source.
 * Tests on FileOps build paths by adding a name to dir, which ends in '/'; tests on TempTree go
 * through at(), which puts the '/' in itself. Failures such as a full disk or an entry that cannot
 * be unlinked are brought about by guard objects in inner blocks, so the condition covers just the
 * calls under test and is over before later steps rely on normal behaviour.
 */
#include "foundation/ostools.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tsylib;
using namespace tsytest;
namespace fs = std::filesystem;

namespace {

// The current folder goes in front of a relative path, while "." parts and doubled slashes drop
// out: "sub//./a.pdf" becomes here + "/sub/a.pdf". A slash at the end is kept, and an empty path
// gives the current folder with a slash.
TEST(Ostools, AbsolutePathsAreMadeWithoutTouchingTheDisk) {
    char buffer[4096];
    ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
    const std::string here = buffer;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a.pdf", here + "/a.pdf"},
        {"./a.pdf", here + "/a.pdf"},
        {"sub//./a.pdf", here + "/sub/a.pdf"},
        {"out/", here + "/out/"},
        {"/x/./y", "/x/y"},
        {"/", "/"},
        {"", here + "/"},
    };
    for (const auto& [path, absolute] : cases)
        EXPECT_EQ(absolutePath(path), absolute) << path;
}

// Only the last dot of the last part starts an extension, so "archive.tar.gz" becomes
// "archive.tar", "dir.v2/README" stays whole and ".profile" becomes empty. A backslash, a colon
// and a star are ordinary characters. The directory part of "/data/in/" is the path itself, but
// its parent is "/data/"; the parent of "/" is "/" again. An empty path stays empty, even as a
// directory, since a slash would turn it into the root.
TEST(Ostools, PathSplits) {
    struct Case {
        std::string path, name, directory, parent, stripped, asDirectory;
    } cases[] = {
        {"/", "", "/", "/", "/", "/"},
        {"a/", "", "a/", "", "a/", "a/"},
        {"/a", "a", "/", "/", "/a", "/a/"},
        {"a:b", "a:b", "", "", "a:b", "a:b/"},
        {"dir.v2/README", "README", "dir.v2/", "dir.v2/", "dir.v2/README", "dir.v2/README/"},
        {"./x", "x", "./", "./", "./x", "./x/"},
        {"../x/out", "out", "../x/", "../x/", "../x/out", "../x/out/"},
        {".profile", ".profile", "", "", "", ".profile/"},
        {"/data/in/a.txt", "a.txt", "/data/in/", "/data/in/", "/data/in/a", "/data/in/a.txt/"},
        {"/data/in/", "", "/data/in/", "/data/", "/data/in/", "/data/in/"},
        {"/data//", "", "/data//", "/data/", "/data//", "/data//"},
        {"ab/", "", "ab/", "", "ab/", "ab/"},
        {"a.txt", "a.txt", "", "", "a", "a.txt/"},
        {"archive.tar.gz", "archive.tar.gz", "", "", "archive.tar", "archive.tar.gz/"},
        {"dir\\file.txt", "dir\\file.txt", "", "", "dir\\file", "dir\\file.txt/"},
        {"/data/*.txt", "*.txt", "/data/", "/data/", "/data/*", "/data/*.txt/"},
        {"", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileNamePart(c.path), c.name) << c.path;
        EXPECT_EQ(directoryPart(c.path), c.directory) << c.path;
        EXPECT_EQ(parentDirectory(c.path), c.parent) << c.path;
        EXPECT_EQ(stripExtension(c.path), c.stripped) << c.path;
        EXPECT_EQ(endAsDirectory(c.path), c.asDirectory) << c.path;
    }
}

// The bytes are the same on each run, so content can be compared without storing it. The term i *
// 7 alone repeats every 256 bytes, which would hide a block written at the wrong place; i / 4099
// shifts the pattern slowly. Byte 0 is 0, for example, but byte 8192 is 1, because 57344 is a
// multiple of 256 and 8192 / 4099 adds 1.
std::string bigData(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * 7 + i / 4099);
    return s;
}

// A fresh folder for each test, removed afterwards.
class FileOps : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeFolder("tsy-ostools-");
        // A fatal failure here keeps the test body from running; with an empty dir the names would
        // be taken relative to the current folder.
        ASSERT_FALSE(dir.empty());
    }
    // A fresh folder in `parent` (the temporary folder when empty), with its
    // '/' at the end; empty when none could be made.
    std::string makeFolder(const std::string& prefix, const std::string& parent = "") {
        // The fixture owns the folder from here on, so one made in the middle of a test lasts
        // until that test is over.
        folders.push_back(std::make_unique<TempDir>(prefix, parent));
        const std::string& made = folders.back()->path();
        // An empty path is passed on without the slash: "/" would look like success to the
        // callers' empty() checks and send their files to the root folder.
        return made.empty() ? made : made + "/";
    }
    std::string dir;
    std::vector<std::unique_ptr<TempDir>> folders;
};

TEST_F(FileOps, ExistenceAndDirectoryTests) {
    writeFile(dir + "f.txt", "x");
    ::mkdir((dir + "sub").c_str(), 0755);
    ::mkdir((dir + "w*").c_str(), 0755);
    // Folders count as existing too. Wildcards are not expanded, so "*.txt" does not find f.txt,
    // while "w*" exists because an entry has exactly that name; isDirectory still answers false
    // for it, although it is a folder. An empty path does not exist as a file but counts as a
    // directory.
    struct Case {
        std::string path;
        bool exists, directory;
    } cases[] = {
        {dir + "f.txt", true, false}, {dir + "sub", true, true},       {dir + "sub/", true, true},
        {dir + "missing", false, false}, {dir + "w*", true, false},    {dir + "*.txt", false, false},
        {"", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileExists(c.path), c.exists) << c.path;
        EXPECT_EQ(isDirectory(c.path), c.directory) << c.path;
    }
}

TEST_F(FileOps, DeleteAndRename) {
    writeFile(dir + "f", "x");
    ::mkdir((dir + "sub").c_str(), 0755);
    EXPECT_FALSE(deleteFile(""));
    // A folder is refused even when it is empty, as sub is here; removing folders is left to
    // removeDirectory.
    EXPECT_FALSE(deleteFile(dir + "sub"));
    EXPECT_TRUE(isDirectory(dir + "sub"));
    EXPECT_FALSE(deleteFile(dir + "missing"));
    EXPECT_TRUE(renameFile(dir + "f", dir + "g"));
    EXPECT_FALSE(fileExists(dir + "f"));
    EXPECT_FALSE(renameFile(dir + "f", dir + "h"));
    EXPECT_TRUE(deleteFile(dir + "g"));
    EXPECT_FALSE(fileExists(dir + "g"));
}

// The form renameNoReplace falls back to where the file system has no
// atomic one: a name taken refuses it, and a source that cannot be unlinked
// loses its new name again, so the file stands in one place with the
// unlink's errno.
TEST_F(FileOps, RenameByLinkLeavesTheFileInOnePlace) {
    ::mkdir((dir + "from").c_str(), 0755);
    ::mkdir((dir + "to").c_str(), 0755);
    writeFile(dir + "from/a", "alpha");
    writeFile(dir + "to/taken", "other");
    // Cleared first, so that the EEXIST checked below can only come from this call and not from an
    // earlier one.
    errno = 0;
    EXPECT_FALSE(renameByLink(dir + "from/a", dir + "to/taken"));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(readFile(dir + "to/taken"), "other");
    {
        // Only the source folder is guarded, so the new name in "to" can still be made and it is
        // the unlink that fails. The block ends before the last rename, which needs the same
        // unlink to work.
        const EntriesKept kept(dir + "from");
        if (!kept.active())
            GTEST_SKIP() << "no way to make an unlink fail here (no append-only flag, no permissions)";
        errno = 0;
        EXPECT_FALSE(renameByLink(dir + "from/a", dir + "to/a"));
        EXPECT_EQ(errno, kept.refusal());
    }
    EXPECT_EQ(readFile(dir + "from/a"), "alpha");
    EXPECT_FALSE(fileExists(dir + "to/a"));
    EXPECT_TRUE(renameByLink(dir + "from/a", dir + "to/a"));
    EXPECT_FALSE(fileExists(dir + "from/a"));
    EXPECT_EQ(readFile(dir + "to/a"), "alpha");
}

TEST_F(FileOps, CopyFile) {
    const std::string data = bigData(2500000);
    ::mkdir((dir + "out").c_str(), 0755);
    // The destination is what copyFile is given and target is where the content should be found:
    // "out" is a folder, so the copy lands in out/a.bin. For a refused copy, content is what must
    // be there afterwards, "keep" for an untouched file or "" where there is no file to read.
    struct Case {
        const char* what;
        std::string source, destination, target, content;
        bool ok;
    } cases[] = {
        {"new name", "a.bin", "copy.bin", "copy.bin", data, true},
        {"folder", "a.bin", "out", "out/a.bin", data, true},
        {"folder with slash", "a.bin", "out/", "out/a.bin", data, true},
        {"empty source", "empty", "e2", "e2", "", true},
        {"replaces", "a.bin", "old", "old", data, true},
        {"missing source", "nothing", "old2", "old2", "keep", false},
        {"missing folder", "a.bin", "nofolder/x", "nofolder/x", "", false},
        {"onto itself", "a.bin", "a.bin", "a.bin", data, false},
        {"onto itself through its folder", "a.bin", "", "a.bin", data, false},
        {"a folder as source", "out", "x", "x", "", false},
    };
    for (const Case& c : cases) {
        // Written anew for each case, because earlier cases change them: after "replaces", old
        // holds the big data instead of "previous".
        writeFile(dir + "a.bin", data);
        writeFile(dir + "empty", "");
        writeFile(dir + "old", "previous");
        writeFile(dir + "old2", "keep");
        // The comparison needs a std::string, since == on two char pointers would compare
        // addresses. In this case the destination is the folder that holds a.bin, so the name
        // copyFile adds leads back to the source.
        const std::string destination = std::string(c.what) == "onto itself through its folder" ? dir : dir + c.destination;
        EXPECT_EQ(copyFile(dir + c.source, destination), c.ok) << c.what;
        EXPECT_EQ(readFile(dir + c.target), c.content) << c.what;
        // The missing source and the folder have no content to compare; of the sources left, a.bin
        // holds data and the other is empty.
        if (fileExists(dir + c.source) && !isDirectory(dir + c.source)) {
            EXPECT_EQ(readFile(dir + c.source), c.source == "a.bin" ? data : "") << c.what;
        }
        for (const std::string& name : listDir(dir)) {
            EXPECT_NE(name.substr(0, 4), "tmps") << c.what << ": temporary file left";
            // The length is tested first because size() - 4 would wrap round for a short name such
            // as "old", and substr would then throw.
            EXPECT_FALSE(name.size() > 4 && name.substr(name.size() - 4) == ".tmp") << c.what << ": " << name << " left";
        }
    }
}

TEST_F(FileOps, CopyKeepsTheTargetsPermissions) {
    writeFile(dir + "a", "new");
    // The source gets 0600, unlike either expected result, so a mode taken over from it would
    // show. The existing b keeps 0640, and the new c gets the default for new files.
    writeFile(dir + "b", "old");
    ::chmod((dir + "b").c_str(), 0640);
    ::chmod((dir + "a").c_str(), 0600);
    ASSERT_TRUE(copyFile(dir + "a", dir + "b"));
    ASSERT_TRUE(copyFile(dir + "a", dir + "c"));
    struct stat st {};
    ::stat((dir + "b").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The mask can only be read by setting it, so it is set to 0 and put back at once. With a mask
    // of 022, c should have 0666 & ~022 = 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::stat((dir + "c").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

TEST_F(FileOps, CopyWithoutReplacingAndFromAPipe) {
    writeFile(dir + "a", "new");
    writeFile(dir + "b", "old");
    EXPECT_FALSE(copyFile(dir + "a", dir + "b", false));
    EXPECT_EQ(readFile(dir + "b"), "old");
    EXPECT_TRUE(copyFile(dir + "a", dir + "c", false));
    EXPECT_EQ(readFile(dir + "c"), "new");
    // Opening a pipe for reading normally waits until a writer comes, and there is none here, so
    // copyFile has to refuse it without waiting. The listing below shows that the pipe stays and
    // that no d was made.
    ASSERT_EQ(::mkfifo((dir + "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(copyFile(dir + "pipe", dir + "d"));
    EXPECT_EQ(listDir(dir), (std::vector<std::string>{"a", "b", "c", "pipe"}));
}

TEST_F(FileOps, CopyToCurrentFolderWithEmptyDestination) {
    writeFile(dir + "a.txt", "abc");
    const std::string sub = makeFolder("tsy-cwd-");
    ASSERT_FALSE(sub.empty());
    bool ok = false;
    {
        // An empty destination means the current folder, so the process is moved into a folder of
        // its own for this one call; otherwise the copy would land wherever the tests were
        // started.
        ScopedCwd inSub(sub);
        ok = copyFile(dir + "a.txt", "");
    }
    EXPECT_TRUE(ok);
    EXPECT_EQ(readFile(sub + "a.txt"), "abc");
}

TEST_F(FileOps, HardLinkIsTheSameFile) {
    writeFile(dir + "a", "data");
    ASSERT_EQ(::link((dir + "a").c_str(), (dir + "b").c_str()), 0);
    EXPECT_FALSE(copyFile(dir + "a", dir + "b"));
    // The system's rename does nothing and reports success when both names are links to the same
    // file, so moveFile must notice this itself to answer false.
    EXPECT_FALSE(moveFile(dir + "a", dir + "b"));
    EXPECT_EQ(readFile(dir + "a"), "data");
    EXPECT_EQ(readFile(dir + "b"), "data");
    ASSERT_EQ(::symlink((dir + "a").c_str(), (dir + "link").c_str()), 0);
    writeFile(dir + "c", "data");
    // Identity counts, not content: c holds the same bytes as a but is another file. A symbolic
    // link is followed to its target, and a missing file is the same as nothing.
    struct Case {
        std::string other;
        bool same;
    } cases[] = {
        {dir + "a", true}, {dir + "b", true}, {dir + "link", true}, {dir + "c", false}, {dir + "missing", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sameFile(dir + "a", c.other), c.same) << c.other;
}

// A full disk, simulated by a file-size limit: the old target stays as it was.
TEST_F(FileOps, FailedWriteLeavesTheTarget) {
    writeFile(dir + "a", bigData(300000));
    writeFile(dir + "b", "old");
    bool ok = true;
    {
        // The source was written before the limit applies. Its 300000 bytes are more than the
        // 100000 allowed, so the copy fails part of the way through, when a temporary file may
        // already exist; the listing below shows that none stays.
        const FileSizeLimit limit(100000);
        ASSERT_TRUE(limit.active());
        ok = copyFile(dir + "a", dir + "b");
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(readFile(dir + "b"), "old");
    EXPECT_EQ(listDir(dir), (std::vector<std::string>{"a", "b"}));
}

TEST_F(FileOps, MoveFile) {
    ::mkdir((dir + "out").c_str(), 0755);
    struct Case {
        const char* what;
        std::string source, destination, target;
        bool ok;
        std::string targetContent;
        bool sourceRemains;
    } cases[] = {
        {"rename", "a", "b", "b", true, "A", false},
        {"replaces", "a", "old", "old", true, "A", false},
        {"into folder", "a", "out", "out/a", true, "A", false},
        {"into folder with slash", "a", "out/", "out/a", true, "A", false},
        {"onto itself", "a", "a", "a", false, "A", true},
        {"missing source keeps target", "nothing", "old", "old", false, "previous", false},
        {"missing folder", "a", "nofolder/a", "nofolder/a", false, "", true},
    };
    for (const Case& c : cases) {
        // Both files are restored and the results of earlier moves removed, so that each case
        // starts alike; otherwise "into folder with slash" would find the out/a left by the case
        // before it.
        writeFile(dir + "a", "A");
        writeFile(dir + "old", "previous");
        ::unlink((dir + "b").c_str());
        ::unlink((dir + "out/a").c_str());
        EXPECT_EQ(moveFile(dir + c.source, dir + c.destination), c.ok) << c.what;
        EXPECT_EQ(readFile(dir + c.target), c.targetContent) << c.what;
        if (c.source != "nothing") {
            EXPECT_EQ(fileExists(dir + c.source), c.sourceRemains) << c.what;
        }
    }
}

// Moving between file systems copies and then deletes the source; a failed copy keeps it.
TEST_F(FileOps, MoveAcrossFileSystems) {
    struct stat a {}, b {};
    // A plain rename works only within one file system, and equal device numbers mean there is
    // just one here, so the copying path would not be reached.
    if (::stat("/dev/shm", &b) != 0 || ::stat(dir.c_str(), &a) != 0 || a.st_dev == b.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system";
    const std::string other = makeFolder("tsy-ostools-", "/dev/shm");
    ASSERT_FALSE(other.empty());
    const std::string data = bigData(300000);
    writeFile(dir + "src", data);
    writeFile(other + "dst", "old");

    // Takes the value moveFile returns, so false means that the move did not happen.
    bool failed = true;
    {
        const FileSizeLimit limit(100000);
        ASSERT_TRUE(limit.active());
        failed = moveFile(dir + "src", other + "dst");
    }
    EXPECT_FALSE(failed);
    EXPECT_EQ(readFile(dir + "src"), data);
    EXPECT_EQ(readFile(other + "dst"), "old");

    // A source that cannot be deleted takes its copy back.
    {
        // The copy succeeds and only the unlink of src is refused. The copy must then go away
        // again, and errno must still hold the reason for the refusal after that clean-up. Without
        // a working guard only this part is left out; the checks after it hold either way.
        const EntriesKept kept(dir);
        if (kept.active()) {
            errno = 0;
            EXPECT_FALSE(moveFile(dir + "src", other + "new"));
            EXPECT_EQ(errno, kept.refusal());
        }
    }
    EXPECT_EQ(readFile(dir + "src"), data);
    EXPECT_EQ(listDir(other), (std::vector<std::string>{"dst"}));

    EXPECT_TRUE(moveFile(dir + "src", other + "dst"));
    EXPECT_FALSE(fileExists(dir + "src"));
    EXPECT_EQ(readFile(other + "dst"), data);
    EXPECT_EQ(listDir(other), (std::vector<std::string>{"dst"}));
}

} // namespace

namespace {

// Links are removed as links with the folder; nothing outside it is touched.
class TempTree : public ::testing::Test {
protected:
    tsytest::TempDir folder{"tsyfp"};
    // Initialised from folder, so it must stay declared after it: members are initialised in the
    // order of their declaration.
    std::string root = folder.path();

    void SetUp() override { ASSERT_FALSE(root.empty()); }

    std::string at(const std::string& rel) const { return root + "/" + rel; }
    void dirs(const std::vector<std::string>& rels) const {
        for (const auto& r : rels)
            fs::create_directories(at(r));
    }
    void file(const std::string& rel) const {
        // An output stream does not create missing folders, and without them the write would fail
        // silently.
        fs::create_directories(fs::path(at(rel)).parent_path());
        std::ofstream(at(rel)) << "x";
    }
};

} // namespace

TEST_F(TempTree, MakeDirectory) {
    file("plainfile");
    // The cases run in order and build on each other. The result is true only if the call made the
    // folder, so the second "one" gives false although it exists. "a/b/c" fails without recursive
    // because a/b is missing, and then succeeds with it.
    struct Case {
        std::string path;
        bool recursive;
        bool result;
        bool exists;
    };
    const std::vector<Case> cases = {
        {"one", false, true, true},
        {"one", false, false, true}, // already there
        {"one", true, false, true},
        {"a/b/c", false, false, false},
        {"a/b/c", true, true, true},
        {"x/y/z/", true, true, true},
        {"plainfile/sub", true, false, false},
        {"plainfile", true, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(makeDirectory(at(c.path).c_str(), c.recursive), c.result) << c.path;
        EXPECT_EQ(fs::exists(at(c.path)), c.exists) << c.path;
    }
    EXPECT_FALSE(makeDirectory("", true));
    EXPECT_FALSE(makeDirectory(nullptr, true));
}

TEST_F(TempTree, IsEmptyDirectory) {
    dirs({"empty", "nested/a/b", "nested/c", "deepfile/a/b", "linkdir/real", "outside/sub"});
    file("somefile");
    file("deepfile/a/b/f.txt");
    fs::create_directory_symlink(at("outside"), at("linkdir/link"));
    fs::create_directory_symlink(at("empty"), at("rootlink"));
    // With recursive, a tree that holds nothing but folders counts as empty: "nested" does, while
    // "deepfile" does not because of one file three levels down. Without it any entry counts, even
    // an empty folder.
    struct Case {
        std::string path;
        bool recursive;
        bool result;
    };
    const std::vector<Case> cases = {
        {"somefile", false, false},
        {"somefile", true, false},
        {"missing", true, false},
        {"empty", false, true},
        {"empty", true, true},
        {"empty/", true, true},
        {"nested", false, false},
        {"nested", true, true},
        {"nested/a/b", false, true},
        {"deepfile", true, false},
        // A link to a folder is an entry like a file, even when the target is empty.
        {"linkdir", true, false},
        {"rootlink", true, true}, // the path given is followed
    };
    for (const auto& c : cases)
        EXPECT_EQ(isEmptyDirectory(at(c.path), c.recursive), c.result)
            << c.path << (c.recursive ? " recursive" : "");
}

TEST_F(TempTree, RemoveDirectoryTreeOfEmptyFolders) {
    dirs({"tree/a/b/c", "tree/a/d", "tree/e"});
    EXPECT_TRUE(removeDirectoryTree(at("tree")));
    EXPECT_FALSE(fs::exists(at("tree")));

    dirs({"single"});
    EXPECT_TRUE(removeDirectoryTree(at("single/")));
    EXPECT_FALSE(fs::exists(at("single")));
}

TEST_F(TempTree, RemoveDirectoryTreeRefuses) {
    dirs({"withfile/a/b", "withlink/a", "outside/keep/inner", "target", "plain"});
    file("withfile/a/b/data.txt");
    file("afile");
    fs::create_directory_symlink(at("outside"), at("withlink/a/link"));
    fs::create_directory_symlink(at("target"), at("rootlink"));
    // Each tree has one thing that forbids its removal, and stillThere lists what must survive:
    // the file, the link, and also what lies behind the link.
    struct Case {
        std::string path;
        std::vector<std::string> stillThere;
    };
    const std::vector<Case> cases = {
        {"withfile", {"withfile/a/b/data.txt"}},
        {"withlink", {"withlink/a/link", "outside/keep/inner"}},
        {"rootlink", {"rootlink", "target"}},
        {"afile", {"afile"}},
        {"missing", {}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(removeDirectoryTree(at(c.path))) << c.path;
        // The status of the link itself is asked for, because exists() on the path would follow it
        // and report on its target instead.
        for (const auto& s : c.stillThere)
            EXPECT_TRUE(fs::exists(fs::symlink_status(at(s)))) << c.path << ": " << s;
    }
    EXPECT_FALSE(removeDirectoryTree(""));
    EXPECT_TRUE(fs::exists(at("plain")));
}

TEST_F(TempTree, DeepTree) {
    // Far deeper than a call stack should be asked to go for a folder walk.
    const int depth = 1500;
    // Each level is made relative to the open folder above it, so no long path is needed. The old
    // descriptor is closed as soon as the next is open, which keeps at most two open at a time
    // instead of 1500.
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(::mkdirat(fd, "d", 0700), 0) << i;
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    ::close(fd);
    EXPECT_TRUE(isEmptyDirectory(at("d"), true));
    // The top folder holds another "d", so it is empty only in the recursive sense.
    EXPECT_FALSE(isEmptyDirectory(at("d"), false));
    EXPECT_TRUE(removeDirectoryTree(at("d")));
    EXPECT_FALSE(fs::exists(at("d")));
}

TEST_F(TempTree, RemoveDirectory) {
    dirs({"e", "full/x"});
    EXPECT_TRUE(removeDirectory(at("e")));
    // The folder is already gone, and removing nothing is reported as a failure. A folder that
    // still has an entry is refused as well, even if that entry is an empty folder.
    EXPECT_FALSE(removeDirectory(at("e")));
    EXPECT_FALSE(removeDirectory(at("full")));
    EXPECT_TRUE(fs::exists(at("full/x")));
}
