#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/filedescriptor.h"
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
        EXPECT_EQ(file.error(), ENOENT);
        file.stream() << "x";
        EXPECT_FALSE(file.stream());
        EXPECT_FALSE(file.commit());
    }
    EXPECT_TRUE(listDir(dir.path()).empty());
}

// Only a regular file or a free name is an output; testing touches nothing,
// and never creates the name itself (another program may be about to).
TEST(SafeOutputFile, WhatCanBeAnOutput) {
    TempDir dir;
    writeFile(dir / "old.pdf", "old");
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
    const FileDescriptor events(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    ASSERT_GE(::inotify_add_watch(events.get(), dir.path().c_str(), IN_CREATE | IN_MOVED_TO), 0);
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
    alignas(struct inotify_event) char buffer[4096];
    const ssize_t got = ::read(events.get(), buffer, sizeof buffer);
    for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
        EXPECT_NE(std::string(event->len > 0 ? event->name : ""), "new.pdf") << "the name was created";
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
    }
}

// A folder that takes new files but lets none be renamed or removed
// (append-only) can hold no output: its temporary file could neither be
// put in place nor removed again. It is refused before anything is made,
// for a new name and an existing file alike, and nothing stays.
TEST(SafeOutputFile, AnAppendOnlyFolderHoldsNoOutput) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "in").c_str(), 0755), 0);
    writeFile(dir / "in/old.pdf", "old");
    const EntriesKept kept(dir / "in");
    if (!kept.active() || kept.refusal() != EPERM)
        GTEST_SKIP() << "the file system or the user cannot make a folder append-only here";
    for (const char* name : {"new.pdf", "old.pdf"}) {
        std::string reason;
        EXPECT_FALSE(canCreateOutput(dir / ("in/" + std::string(name)), &reason)) << name;
        EXPECT_EQ(reason, "the folder is append-only: no file in it can be renamed or removed") << name;
    }
    EXPECT_EQ(listDir(dir / "in"), std::vector<std::string>{"old.pdf"});
    EXPECT_EQ(readFile(dir / "in/old.pdf"), "old");
}

// The one rule of every writer of a document: the output's own failure is
// "Could not write pdf file" with the system's reason (an I/O error when there
// is none), any other failure goes on as it was thrown, and a stop requested
// before the rename keeps the earlier file. Nothing temporary stays.
TEST(WriteOutputFile, OneRuleForEveryWriter) {
    struct Case {
        const char* what;
        std::function<void(std::ostream&)> write;
        std::string outcome; // "committed", "cancelled", or "<code> <message>" of what was thrown
    };
    const std::string name = "out.pdf";
    const std::vector<Case> cases = {
        {"whole", [](std::ostream& out) { out << "new"; }, "committed"},
        {"the store fails",
         [](std::ostream& out) {
             out << "new";
             throw EFOpenError("Could not write temporary file /tmp/tmpsX: No space left on device");
         },
         "2001 Could not write temporary file /tmp/tmpsX: No space left on device"},
        {"the writer fails", [](std::ostream&) { throw EPdfError("bad object"); }, "2200 bad object"},
        {"out of memory", [](std::ostream&) { throw std::bad_alloc(); }, "bad_alloc"},
        {"the output fails and the writer says so",
         [](std::ostream& out) {
             const FileSizeLimit limit(1000);
             out << std::string(200000, 'x') << std::flush;
             throw EFCreateError("could not write out.pdf");
         },
         "2002 Could not write pdf file OUT: File too large"},
        {"the output fails without an errno",
         [](std::ostream& out) {
             out << "new";
             out.setstate(std::ios::badbit);
         },
         "2002 Could not write pdf file OUT: Input/output error"},
        {"a stop before the rename",
         [](std::ostream& out) {
             out << "new";
             requestInterrupt();
         },
         "cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string target = dir / name;
        writeFile(target, "old");
        std::string outcome;
        try {
            outcome = writeOutputFile(target, c.write) ? "committed" : "cancelled";
        } catch (const Exception& e) {
            outcome = std::to_string(e.code) + " " + e.message;
        } catch (const std::bad_alloc&) {
            outcome = "bad_alloc";
        }
        clearInterrupt();
        std::string expected = c.outcome;
        if (const size_t out = expected.find("OUT"); out != std::string::npos)
            expected.replace(out, 3, target);
        EXPECT_EQ(outcome, expected);
        EXPECT_EQ(readFile(target), c.outcome == "committed" ? "new" : "old");
        EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{name});
    }
}

// An output whose name was free when it was chosen never replaces a file
// made under that name while it was written: it goes under the next name
// asked for, or, when none is left, nowhere.
TEST(WriteOutputFile, ANameTakenMeanwhileIsNeverReplaced) {
    struct Case {
        const char* what;
        std::vector<std::string> takenMeanwhile; // made while the output is written
        std::vector<std::string> names;          // what otherName answers, in turn
        std::string written;                     // where it went; "" nowhere
    };
    const std::vector<Case> cases = {
        {"free at the end", {}, {}, "out.pdf"},
        {"taken once", {"out.pdf"}, {"out-2.pdf"}, "out-2.pdf"},
        {"taken twice", {"out.pdf", "out-2.pdf"}, {"out-2.pdf", "out-3.pdf"}, "out-3.pdf"},
        {"no other name", {"out.pdf"}, {""}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        size_t asked = 0;
        std::string outcome;
        try {
            const bool committed = writeOutputFile(
                dir / "out.pdf",
                [&](std::ostream& out) {
                    out << "new";
                    for (const std::string& name : c.takenMeanwhile)
                        writeFile(dir / name, "another writer's");
                },
                {},
                [&]() -> std::string {
                    if (asked >= c.names.size() || c.names[asked].empty())
                        return {};
                    return dir / c.names[asked++];
                });
            outcome = committed ? "committed" : "cancelled";
        } catch (const EFCreateError& e) {
            outcome = e.message;
        }
        if (c.written.empty()) {
            EXPECT_EQ(outcome, "Could not write pdf file " + dir / "out.pdf" + ": File exists");
        } else {
            EXPECT_EQ(outcome, "committed");
            EXPECT_EQ(readFile(dir / c.written), "new");
        }
        for (const std::string& name : c.takenMeanwhile)
            EXPECT_EQ(readFile(dir / name), "another writer's") << name;
        EXPECT_EQ(listDir(dir.path()).size(), c.takenMeanwhile.size() + (c.written.empty() ? 0 : 1))
            << "no temporary file stays";
    }
}

TEST(SafeOutputFile, WriteErrorFromTheFileSystem) {
    TempDir dir;
    writeFile(dir / "out.pdf", "old");
    bool committed = true;
    int error = 0;
    {
        SafeOutputFile file(dir / "out.pdf");
        const FileSizeLimit limit(1000);
        file.stream() << std::string(200000, 'x');
        committed = file.commit();
        error = file.error();
    }
    EXPECT_FALSE(committed);
    EXPECT_EQ(error, EFBIG) << "the system's reason is kept";
    EXPECT_EQ(readFile(dir / "out.pdf"), "old");
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"out.pdf"}));
}

} // namespace

namespace {

// An output whose name fits its folder gets a temporary name that fits too,
// also when the first choice is taken; a very short name may grow.
TEST(SafeOutputFile, TemporaryNamesFitWhereTheTargetFits) {
    TempDir dir;
    const std::string longName(255, 'n');
    const std::string longPdf = std::string(251, 'p') + ".pdf";
    writeFile(dir / (std::string(251, 'p') + ".tmp"), "taken");
    for (const std::string& name : {longName, longPdf, std::string("x")}) {
        SCOPED_TRACE(name.size());
        SafeOutputFile file(dir / name);
        ASSERT_TRUE(file.isOpen()) << std::strerror(file.error());
        const std::string temporary = file.temporaryPath().substr(dir.path().size() + 1);
        EXPECT_LE(temporary.size(), std::max<size_t>(name.size(), 16));
        EXPECT_NE(temporary, name);
        file.stream() << "new";
        ASSERT_TRUE(file.commit());
        EXPECT_EQ(readFile(dir / name), "new");
    }
    EXPECT_EQ(readFile(dir / (std::string(251, 'p') + ".tmp")), "taken");
}

// A caller that finishes the file and then changes its mind leaves the
// target as it was and no temporary file.
TEST(SafeOutputFile, FinishedThenDiscardedKeepsTheTarget) {
    TempDir dir;
    writeFile(dir / "out.pdf", "old");
    SafeOutputFile file(dir / "out.pdf");
    file.stream() << std::string(100000, 'x');
    ASSERT_TRUE(file.finish());
    EXPECT_TRUE(file.finish()) << "a second finish reports the first";
    file.discard();
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(readFile(dir / "out.pdf"), "old");
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"out.pdf"}));
}

} // namespace
