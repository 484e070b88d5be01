// A file's state from one look to the next, and the hold taken on an input
// before it is deleted or moved: which changes it sees, and a writer that
// has the file open or opens it while it is held.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/filestate.h"
#include "support/testsupport.h"

using namespace tsylib;
using namespace tsytest;

namespace {

// Two states differ whenever one field does, to the nanosecond.
TEST(FileState, EveryFieldCounts) {
    TempDir dir;
    writeFile(dir / "a.txt", "text");
    const FileState read = FileState::of(dir / "a.txt");
    ASSERT_NE(read.inode, 0u);
    struct Case {
        const char* name;
        std::function<void(FileState&)> change;
        bool same;
    };
    const std::vector<Case> cases = {
        {"nothing", [](FileState&) {}, true},
        {"the inode only", [](FileState& s) { ++s.inode; }, false},
        {"the device only", [](FileState& s) { ++s.device; }, false},
        {"the size only", [](FileState& s) { ++s.size; }, false},
        {"the modification time's nanoseconds only", [](FileState& s) { s.modified.tv_nsec ^= 1; }, false},
        {"the modification time's seconds only", [](FileState& s) { --s.modified.tv_sec; }, false},
        {"the change time's nanoseconds only", [](FileState& s) { s.changed.tv_nsec ^= 1; }, false},
        {"the change time's seconds only", [](FileState& s) { ++s.changed.tv_sec; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileState other = read;
        c.change(other);
        EXPECT_EQ(read == other, c.same);
        EXPECT_EQ(other == read, c.same);
    }
    EXPECT_TRUE(FileState::of(dir / "missing.txt") == FileState());
}

// Before a delete or a move: the input as read is whole; anything done to it
// since, also what leaves its size and modification time as they were, is a
// change; a writer holding it open is seen as such.
TEST(InputHold, TellsAWholeInputFromAChangedOrBusyOne) {
    struct Case {
        const char* name;
        std::function<void(const std::string&, TempDir&)> after; // done once the state was taken
        InputHold::Verdict verdict;
    };
    const std::vector<Case> cases = {
        {"untouched", [](const std::string&, TempDir&) {}, InputHold::Verdict::whole},
        {"read again", [](const std::string& path, TempDir&) { readFile(path); }, InputHold::Verdict::whole},
        {"appended to",
         [](const std::string& path, TempDir&) { std::ofstream(path, std::ios::app) << "more"; },
         InputHold::Verdict::changed},
        {"its permissions changed (the change time only)",
         [](const std::string& path, TempDir&) { ASSERT_EQ(::chmod(path.c_str(), 0600), 0); },
         InputHold::Verdict::changed},
        {"replaced by a copy with its times (another inode)",
         [](const std::string& path, TempDir& dir) {
             ASSERT_EQ(std::system(("cp -p " + quote(path) + " " + quote(dir / "copy")).c_str()), 0);
             ASSERT_EQ(::rename((dir / "copy").c_str(), path.c_str()), 0);
         },
         InputHold::Verdict::changed},
        {"gone", [](const std::string& path, TempDir&) { ::unlink(path.c_str()); }, InputHold::Verdict::changed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "in.txt";
        writeFile(path, "scanned text");
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        const FileState read = FileState::of(path);
        c.after(path, dir);
        const InputHold hold(path, read);
        EXPECT_EQ(hold.verdict(), c.verdict);
    }

    // Open for writing when the hold is taken (also with nothing written).
    TempDir dir;
    const std::string path = dir / "in.txt";
    writeFile(path, "scanned text");
    const FileState read = FileState::of(path);
    FileDescriptor writer(::open(path.c_str(), O_WRONLY | O_APPEND));
    ASSERT_TRUE(writer.isOpen());
    EXPECT_EQ(InputHold(path, read).verdict(), InputHold::Verdict::beingWritten);
    writer.close();
    EXPECT_EQ(InputHold(path, read).verdict(), InputHold::Verdict::whole);
}

// A writer that opens the input while it is held waits for the hold, which
// sees it coming, and gets on once the hold is gone; the program holding it
// is not ended by the lease's notice.
TEST(InputHold, AWriterThatComesWhileItIsHeldIsSeen) {
    TempDir dir;
    const std::string path = dir / "in.txt";
    writeFile(path, "scanned text");
    const FileState read = FileState::of(path);
    std::optional<InputHold> hold(std::in_place, path, read);
    if (!hold->leased())
        GTEST_SKIP() << "no lease on this file system: the state alone decides";
    ASSERT_EQ(hold->verdict(), InputHold::Verdict::whole);
    const pid_t writer = ::fork();
    if (writer == 0) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
        ::_exit(fd >= 0 && ::write(fd, " more", 5) == 5 ? 0 : 1);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (hold->verdict() == InputHold::Verdict::whole && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(hold->verdict(), InputHold::Verdict::beingWritten);
    EXPECT_EQ(readFile(path), "scanned text") << "the writer did not wait";
    hold.reset();
    EXPECT_EQ(waitForExit(writer, std::chrono::seconds(30)), 0);
    EXPECT_EQ(readFile(path), "scanned text more");
}

} // namespace
