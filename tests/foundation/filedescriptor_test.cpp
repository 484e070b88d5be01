#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "foundation/filedescriptor.h"
#include "support/testsupport.h"

using namespace tsylib;
using namespace tsytest;

namespace {

std::atomic<int> interruptions{0};
void countInterruption(int) { ++interruptions; }

// A timer signal many times a second whose handler does not restart system
// calls, so reads and writes are cut short or fail with EINTR while it lives.
class InterruptingTimer {
public:
    InterruptingTimer() {
        struct sigaction action {};
        action.sa_handler = countInterruption;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGALRM, &action, &previous_);
        const itimerval every = {{0, 200}, {0, 200}};
        ::setitimer(ITIMER_REAL, &every, nullptr);
    }
    ~InterruptingTimer() {
        const itimerval off = {};
        ::setitimer(ITIMER_REAL, &off, nullptr);
        ::sigaction(SIGALRM, &previous_, nullptr);
    }
    InterruptingTimer(const InterruptingTimer&) = delete;
    InterruptingTimer& operator=(const InterruptingTimer&) = delete;

private:
    struct sigaction previous_ {};
};

std::string pattern(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return text;
}

// Through a pipe, which takes and gives a little at a time, under a storm of
// signals: every byte arrives once and in order.
TEST(FileDescriptor, WholeTransfersSurviveSignalsAndShortTransfers) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    FileDescriptor reader(ends[0]), writer(ends[1]);
    const std::string sent = pattern(8 << 20);
    std::string received(sent.size() + 10, '\0');
    int64_t got = -2;
    bool written = false;
    {
        InterruptingTimer timer;
        std::thread readSide([&] { got = readAll(reader.get(), received.data(), received.size()); });
        written = writeAll(writer.get(), sent.data(), sent.size());
        EXPECT_TRUE(writer.close());
        readSide.join();
    }
    EXPECT_TRUE(written);
    ASSERT_EQ(got, static_cast<int64_t>(sent.size())); // fewer than asked: the end came
    received.resize(static_cast<size_t>(got));
    EXPECT_TRUE(received == sent);
    EXPECT_GT(interruptions.load(), 0);
}

// With an offset the transfers use positioned calls and leave the file
// position alone.
TEST(FileDescriptor, PositionedTransfers) {
    TempDir dir;
    FileDescriptor file(::open((dir / "f").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(file.isOpen());
    ASSERT_TRUE(writeAll(file.get(), "0123456789", 10));
    ASSERT_TRUE(writeAll(file.get(), "abc", 3, 4));
    EXPECT_EQ(::lseek(file.get(), 0, SEEK_CUR), 10);
    char back[8] = {};
    EXPECT_EQ(readAll(file.get(), back, sizeof back, 3), 7);
    EXPECT_EQ(std::string(back, 7), "3abc789");
    EXPECT_EQ(readAll(file.get(), back, sizeof back, 10), 0);
    EXPECT_EQ(readFile(dir / "f"), "0123abc789");

    // Failures are false or -1.
    FileDescriptor readOnly(::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_FALSE(writeAll(readOnly.get(), "x", 1));
    EXPECT_FALSE(writeAll(-1, "x", 1, 0));
    EXPECT_EQ(readAll(-1, back, 1), -1);
    EXPECT_TRUE(writeAll(-1, "", 0)); // nothing to write
}

// The owner closes its descriptor exactly once, wherever it moved to.
TEST(FileDescriptor, ClosesOnceAndMoves) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    FileDescriptor keep(ends[1]);
    {
        FileDescriptor first(ends[0]);
        FileDescriptor second(std::move(first));
        EXPECT_FALSE(first.isOpen());
        EXPECT_EQ(second.get(), ends[0]);
        FileDescriptor third;
        third = std::move(second);
        EXPECT_EQ(third.get(), ends[0]);
        EXPECT_NE(::fcntl(ends[0], F_GETFD), -1);
    }
    EXPECT_EQ(::fcntl(ends[0], F_GETFD), -1); // closed when the last owner went

    FileDescriptor released(::dup(ends[1]));
    const int raw = released.release();
    EXPECT_FALSE(released.isOpen());
    EXPECT_TRUE(released.close()); // closing nothing succeeds
    EXPECT_NE(::fcntl(raw, F_GETFD), -1);
    FileDescriptor(raw).close();
    EXPECT_EQ(::fcntl(raw, F_GETFD), -1);
}

} // namespace
