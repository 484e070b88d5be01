#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "foundation/safeoutput.h"
#include "support/testsupport.h"

using namespace tsylib;
using namespace tsytest;

namespace {

// Writes, seeks back and rewrites the way the PDF writer does, on the file and
// on a string stream; both must end up with the same bytes.
TEST(SafeOutputFile, SeeksLikeAPlainStream) {
    struct Step {
        long seekBack; // 0: none; else move this many bytes back before writing
        size_t length;
        char fill;
    };
    const std::vector<Step> steps = {
        {0, 100, 'a'},    {10, 5, 'b'},      {0, 70000, 'c'},  {3, 1, 'd'},
        {70010, 20, 'e'}, {0, 131072, 'f'},  {65540, 2, 'g'},  {0, 7, 'h'},
        {60000, 1, 'i'}, {0, 3, 'j'},
    };
    TempDir dir;
    SafeOutputFile file(dir / "out.bin");
    ASSERT_TRUE(file.isOpen());
    std::stringstream reference;
    for (std::ostream* out : {&file.stream(), static_cast<std::ostream*>(&reference)}) {
        for (const Step& s : steps) {
            if (s.seekBack)
                out->seekp(out->tellp() - std::streamoff(s.seekBack));
            const std::string text(s.length, s.fill);
            out->write(text.data(), static_cast<std::streamsize>(text.size()));
        }
        // Back to the start: the bytes after the write position stay.
        out->seekp(0, std::ios::beg);
        out->write("Z", 1);
    }
    EXPECT_EQ(file.stream().tellp(), reference.tellp());
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(readFile(dir / "out.bin"), reference.str());
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"out.bin"}));
}

TEST(SafeOutputFile, TargetChangesOnlyOnCommit) {
    struct Case {
        const char* name;
        bool commit;
        bool replace;
        bool targetExists;
        std::string expected; // target content afterwards; "<none>" when absent
        bool result;
    };
    const std::vector<Case> cases = {
        {"commit replaces", true, true, true, "new", true},
        {"commit creates", true, true, false, "new", true},
        {"no commit keeps", false, true, true, "old", false},
        {"no commit creates nothing", false, true, false, "<none>", false},
        {"no-replace commit refuses an existing file", true, false, true, "old", false},
        {"no-replace commit creates", true, false, false, "new", true},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        TempDir dir;
        const std::string target = dir / "out.pdf";
        if (t.targetExists)
            writeFile(target, "old");
        bool result = false;
        {
            SafeOutputFile file(target);
            ASSERT_TRUE(file.isOpen());
            EXPECT_NE(file.temporaryPath(), target);
            file.stream() << "new";
            if (t.commit)
                result = file.commit(t.replace);
        }
        EXPECT_EQ(result, t.result);
        EXPECT_EQ(exists(target) ? readFile(target) : std::string("<none>"), t.expected);
        EXPECT_EQ(listDir(dir.path()).size(), t.expected == "<none>" ? 0u : 1u);
    }
}

// A replaced file keeps its permissions; a new one gets the usual ones.
TEST(SafeOutputFile, ReplacedFileKeepsItsPermissions) {
    TempDir dir;
    writeFile(dir / "old.pdf", "old");
    ASSERT_EQ(::chmod((dir / "old.pdf").c_str(), 0600), 0);
    for (const char* name : {"old.pdf", "new.pdf"}) {
        SafeOutputFile file(dir / name);
        file.stream() << "new";
        ASSERT_TRUE(file.commit()) << name;
    }
    struct stat st {};
    ASSERT_EQ(::stat((dir / "old.pdf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_EQ(::stat((dir / "new.pdf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

TEST(SafeOutputFile, TemporaryNameAvoidsExistingFiles) {
    TempDir dir;
    writeFile(dir / "out.tmp", "someone's data");
    SafeOutputFile file(dir / "out.pdf");
    ASSERT_TRUE(file.isOpen());
    EXPECT_NE(file.temporaryPath(), dir / "out.tmp");
    EXPECT_EQ(file.temporaryPath().substr(file.temporaryPath().size() - 4), ".tmp");
    file.stream() << "x";
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(readFile(dir / "out.tmp"), "someone's data");

    // A target that is itself named like a temporary file.
    SafeOutputFile same(dir / "out.tmp");
    EXPECT_NE(same.temporaryPath(), dir / "out.tmp");
    same.discard();
    EXPECT_EQ(readFile(dir / "out.tmp"), "someone's data");
}

TEST(SafeOutputFile, CannotCreate) {
    TempDir dir;
    for (const std::string& target : {dir / "missing/out.pdf", std::string()}) {
        SafeOutputFile file(target);
        EXPECT_FALSE(file.isOpen());
        file.stream() << "x";
        EXPECT_FALSE(file.stream());
        EXPECT_FALSE(file.commit());
    }
    EXPECT_TRUE(listDir(dir.path()).empty());
}

// Only a regular file or a free name is an output; testing touches nothing.
TEST(SafeOutputFile, WhatCanBeAnOutput) {
    TempDir dir;
    writeFile(dir / "old.pdf", "old");
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
    const struct {
        std::string target;
        bool creatable;
    } cases[] = {
        {dir / "old.pdf", true},        {dir / "new.pdf", true}, {dir / "folder", false},
        {dir / "missing/x.pdf", false}, {"/dev/null", false},    {std::string(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canCreateOutput(c.target), c.creatable) << c.target;
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"folder", "old.pdf"}));
    EXPECT_EQ(readFile(dir / "old.pdf"), "old");
}

TEST(SafeOutputFile, WriteErrorFromTheFileSystem) {
    TempDir dir;
    writeFile(dir / "out.pdf", "old");
    bool committed = true;
    {
        SafeOutputFile file(dir / "out.pdf");
        const FileSizeLimit limit(1000);
        file.stream() << std::string(200000, 'x');
        committed = file.commit();
    }
    EXPECT_FALSE(committed);
    EXPECT_EQ(readFile(dir / "out.pdf"), "old");
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"out.pdf"}));
}

} // namespace
