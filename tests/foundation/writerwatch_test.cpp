// What the writers' watch of a loop tells of a file from its folder's events:
// written and not closed since, settled, or nothing to go by; and what it
// forgets when the events are lost or the folder is another.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/filedescriptor.h"
#include "foundation/writerwatch.h"
#include "support/testsupport.h"

using namespace tsylib;
using namespace tsytest;

namespace {

// A writer that keeps the file open until the case ends.
struct Writers {
    std::vector<FileDescriptor> open;
    int start(const std::string& path, int flags = O_WRONLY | O_CREAT | O_APPEND) {
        open.emplace_back(::open(path.c_str(), flags, 0644));
        EXPECT_TRUE(open.back().isOpen()) << path;
        return open.back().get();
    }
};

void put(int fd, const std::string& text) { ASSERT_TRUE(writeAll(fd, text.data(), text.size())); }

void writeClosed(const std::string& path, const std::string& text) {
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644));
    ASSERT_TRUE(file.isOpen()) << path;
    put(file.get(), text);
}

TEST(WriterWatch, TellsWhatTheFolderEventsShow) {
    using Seen = WriterWatch::Seen;
    using Step = std::function<void(TempDir&, Writers&)>;
    struct Case {
        const char* name;
        Step before; // done before the folder W is first watched
        Step after;  // done once it is
        Seen seen;   // what it then says of W/a.txt
    };
    const Step nothing = [](TempDir&, Writers&) {};
    const std::vector<Case> cases = {
        {"there before the watch, untouched", [](TempDir& d, Writers&) { writeFile(d / "W/a.txt", "x"); }, nothing,
         Seen::unknown},
        {"there before the watch and held open by its writer",
         [](TempDir& d, Writers& w) { put(w.start(d / "W/a.txt"), "x"); }, nothing, Seen::unknown},
        {"there before, written once watched, held", [](TempDir& d, Writers&) { writeFile(d / "W/a.txt", "x"); },
         [](TempDir& d, Writers& w) { put(w.start(d / "W/a.txt"), "more"); }, Seen::writing},
        {"held since before, written once watched", [](TempDir& d, Writers& w) { put(w.start(d / "W/a.txt"), "x"); },
         [](TempDir&, Writers& w) { put(w.open.back().get(), "more"); }, Seen::writing},
        {"held since before, written and closed once watched",
         [](TempDir& d, Writers& w) { put(w.start(d / "W/a.txt"), "x"); },
         [](TempDir&, Writers& w) {
             put(w.open.back().get(), "more");
             w.open.back().close();
         },
         Seen::settled},
        {"created, written, held", nothing, [](TempDir& d, Writers& w) { put(w.start(d / "W/a.txt"), "x"); },
         Seen::writing},
        {"created, written, closed", nothing, [](TempDir& d, Writers&) { writeClosed(d / "W/a.txt", "x"); },
         Seen::settled},
        {"created, nothing written yet", nothing, [](TempDir& d, Writers& w) { w.start(d / "W/a.txt"); },
         Seen::unknown},
        {"closed, then opened again and written", nothing,
         [](TempDir& d, Writers& w) {
             writeClosed(d / "W/a.txt", "x");
             put(w.start(d / "W/a.txt"), "more");
         },
         Seen::writing},
        {"written elsewhere, renamed in", nothing,
         [](TempDir& d, Writers&) {
             writeClosed(d / "a.txt", "x");
             ASSERT_EQ(::rename((d / "a.txt").c_str(), (d / "W/a.txt").c_str()), 0);
         },
         Seen::settled},
        {"written here under another name, held, renamed", nothing,
         [](TempDir& d, Writers& w) {
             put(w.start(d / "W/a.part"), "x");
             ASSERT_EQ(::rename((d / "W/a.part").c_str(), (d / "W/a.txt").c_str()), 0);
         },
         Seen::settled},
        {"renamed in while held, written on", nothing,
         [](TempDir& d, Writers& w) {
             put(w.start(d / "a.txt"), "x");
             ASSERT_EQ(::rename((d / "a.txt").c_str(), (d / "W/a.txt").c_str()), 0);
             put(w.open.back().get(), "more");
         },
         Seen::writing},
        {"linked in", nothing,
         [](TempDir& d, Writers&) {
             writeClosed(d / "a.txt", "x");
             ASSERT_EQ(::link((d / "a.txt").c_str(), (d / "W/a.txt").c_str()), 0);
         },
         Seen::unknown},
        {"written and held, deleted, a new one written and closed", nothing,
         [](TempDir& d, Writers& w) {
             put(w.start(d / "W/a.txt"), "x");
             ASSERT_EQ(::unlink((d / "W/a.txt").c_str()), 0);
             writeClosed(d / "W/a.txt", "y");
         },
         Seen::settled},
        {"written and held, renamed away, another renamed in and written", nothing,
         [](TempDir& d, Writers& w) {
             put(w.start(d / "W/a.txt"), "x");
             ASSERT_EQ(::rename((d / "W/a.txt").c_str(), (d / "W/b.txt").c_str()), 0);
             writeFile(d / "c.txt", "y");
             ASSERT_EQ(::rename((d / "c.txt").c_str(), (d / "W/a.txt").c_str()), 0);
         },
         Seen::settled},
        {"a file of a subfolder written and held", nothing,
         [](TempDir& d, Writers& w) {
             ASSERT_EQ(::mkdir((d / "W/a.txt").c_str(), 0700), 0);
             put(w.start(d / "W/a.txt/b.txt"), "x");
         },
         Seen::unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_EQ(::mkdir((dir / "W").c_str(), 0700), 0);
        Writers writers;
        WriterWatch watch;
        c.before(dir, writers);
        watch.watchFolder(dir / "W");
        c.after(dir, writers);
        EXPECT_EQ(watch.look(dir / "W/a.txt"), c.seen);
    }
}

// A file looked at in a folder not watched yet watches it: its own state is
// unknown, and its writes from then on are seen.
TEST(WriterWatch, ALookWatchesTheFolder) {
    TempDir dir;
    WriterWatch watch;
    Writers writers;
    const int fd = writers.start(dir / "a.txt");
    put(fd, "x");
    EXPECT_EQ(watch.look(dir / "a.txt"), WriterWatch::Seen::unknown);
    put(fd, "more");
    EXPECT_EQ(watch.look(dir / "a.txt"), WriterWatch::Seen::writing);
    writers.open.back().close();
    EXPECT_EQ(watch.look(dir / "./a.txt"), WriterWatch::Seen::settled);
}

// Another folder put in the place of the watched one, or the same one under
// another name, is watched anew: what was known of the old one is not said
// of its files.
TEST(WriterWatch, AFolderPutInItsPlaceIsWatchedAnew) {
    for (const bool renamed : {false, true}) {
        SCOPED_TRACE(renamed ? "renamed away" : "deleted");
        TempDir dir;
        ASSERT_EQ(::mkdir((dir / "W").c_str(), 0700), 0);
        WriterWatch watch;
        watch.watchFolder(dir / "W");
        writeClosed(dir / "W/a.txt", "x");
        ASSERT_EQ(watch.look(dir / "W/a.txt"), WriterWatch::Seen::settled);
        if (renamed) {
            ASSERT_EQ(::rename((dir / "W").c_str(), (dir / "old").c_str()), 0);
        } else {
            ASSERT_EQ(::unlink((dir / "W/a.txt").c_str()), 0);
            ASSERT_EQ(::rmdir((dir / "W").c_str()), 0);
        }
        ASSERT_EQ(::mkdir((dir / "W").c_str(), 0700), 0);
        writeFile(dir / "W/a.txt", "y");
        watch.watchFolder(dir / "W");
        EXPECT_EQ(watch.look(dir / "W/a.txt"), WriterWatch::Seen::unknown);
        writeClosed(dir / "W/a.txt", "z");
        EXPECT_EQ(watch.look(dir / "W/a.txt"), WriterWatch::Seen::settled);
    }
}

// A folder made or moved in where the walk goes below a watched one is
// watched once the events are read (the loop reads them while it waits),
// with the subfolders it already holds, as deep as the walk goes: a writer
// who writes there from then on is seen. Nothing is watched through a link,
// nor below where the walk goes.
TEST(WriterWatch, AFolderThatAppearsIsWatchedAtOnce) {
    using Seen = WriterWatch::Seen;
    struct Case {
        const char* name;
        int levelsBelow;                      // how deep the walk goes below W
        std::function<void(TempDir&)> appear; // what comes after W is watched
        const char* file;                     // then written and held
        Seen seen;
    };
    const auto made = [](const char* path) {
        return [path](TempDir& d) { ASSERT_EQ(std::system(("mkdir -p " + quote(d / path)).c_str()), 0); };
    };
    const auto movedIn = [](const char* from, const char* to) {
        return [from, to](TempDir& d) { ASSERT_EQ(::rename((d / from).c_str(), (d / to).c_str()), 0); };
    };
    const std::vector<Case> cases = {
        {"made", 1, made("W/day1"), "W/day1/a.txt", Seen::writing},
        {"made where the walk goes no deeper", 0, made("W/day1"), "W/day1/a.txt", Seen::unknown},
        {"made nested, before the events are read", 2, made("W/day1/job1"), "W/day1/job1/a.txt", Seen::writing},
        {"made nested below where the walk goes", 1, made("W/day1/job1"), "W/day1/job1/a.txt", Seen::unknown},
        {"moved in with a subfolder", 2, movedIn("stage/day1", "W/day1"), "W/day1/job1/a.txt", Seen::writing},
        {"renamed within the watch", 2, movedIn("W/old", "W/day1"), "W/day1/a.txt", Seen::writing},
        {"renamed within the watch, its subfolder", 2, movedIn("W/old", "W/day1"), "W/day1/job1/a.txt", Seen::writing},
        {"a link to a folder made", 1,
         [](TempDir& d) { ASSERT_EQ(::symlink((d / "stage/day1").c_str(), (d / "W/day1").c_str()), 0); },
         "W/day1/a.txt", Seen::unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const char* folder : {"W", "W/old", "W/old/job1", "stage", "stage/day1", "stage/day1/job1"})
            ASSERT_EQ(::mkdir((dir / folder).c_str(), 0700), 0);
        WriterWatch watch;
        // W and its subfolder, as a scan of the walk watches them.
        watch.watchFolder(dir / "W", c.levelsBelow);
        watch.watchFolder(dir / "W/old", std::max(0, c.levelsBelow - 1));
        c.appear(dir);
        watch.wait(std::chrono::milliseconds(1));
        Writers writers;
        put(writers.start(dir / c.file), "x");
        EXPECT_EQ(watch.look(dir / c.file), c.seen);
    }
}

// However many folders are moved in at once, only a bounded number are
// watched from one reading of the events; the walk watches the others when
// it gets there.
TEST(WriterWatch, FoldersThatAppearAreTakenInBounded) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "W").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir / "many").c_str(), 0700), 0);
    const size_t folders = 2 * WriterWatch::maxFoldersAtOnce;
    for (size_t i = 0; i < folders; ++i)
        ASSERT_EQ(::mkdir((dir / "many/" + std::to_string(i)).c_str(), 0700), 0);
    WriterWatch watch;
    watch.watchFolder(dir / "W", 2);
    ASSERT_EQ(::rename((dir / "many").c_str(), (dir / "W/many").c_str()), 0);
    watch.wait(std::chrono::milliseconds(1));
    for (size_t i = 0; i < folders; ++i)
        writeClosed(dir / "W/many/" + std::to_string(i) + "/a.txt", "x");
    size_t watched = 0;
    for (size_t i = 0; i < folders; ++i)
        watched += watch.look(dir / "W/many/" + std::to_string(i) + "/a.txt") == WriterWatch::Seen::settled;
    EXPECT_GT(watched, 0u);
    EXPECT_LT(watched, WriterWatch::maxFoldersAtOnce);
    // The others are watched once looked at, as a scan does.
    writeClosed(dir / "W/many/" + std::to_string(folders - 1) + "/a.txt", "y");
    EXPECT_EQ(watch.look(dir / "W/many/" + std::to_string(folders - 1) + "/a.txt"), WriterWatch::Seen::settled);
}

// A wait ends early on a signal (Control-C), also while it reads events.
TEST(WriterWatch, AWaitEndsOnASignal) {
    struct sigaction handler{}, previous{};
    handler.sa_handler = [](int) {};
    sigemptyset(&handler.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &handler, &previous), 0);
    TempDir dir;
    WriterWatch watch;
    watch.watchFolder(dir.path(), 1);
    std::atomic<bool> done{false};
    const pthread_t waiting = ::pthread_self();
    std::thread signaller([&] {
        while (!done) {
            writeClosed(dir / "busy.txt", "x"); // events come meanwhile
            ::pthread_kill(waiting, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    watch.wait(std::chrono::seconds(60));
    const auto waited = std::chrono::steady_clock::now() - start;
    done = true;
    signaller.join();
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_LT(waited, std::chrono::seconds(10));
}

// Events lost to a full queue: nothing known is trusted any more (unknown),
// and events after the loss are seen again.
TEST(WriterWatch, ALostQueueForgetsWhatWasKnown) {
    int queued = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
    TempDir dir;
    WriterWatch watch;
    watch.watchFolder(dir.path());
    Writers writers;
    const int held = writers.start(dir / "a.txt");
    put(held, "x");
    writeClosed(dir / "b.txt", "x");
    ASSERT_EQ(watch.look(dir / "a.txt"), WriterWatch::Seen::writing);
    // Writes to two files in turn are events the queue cannot merge.
    const int c = writers.start(dir / "c.txt");
    const int d = writers.start(dir / "d.txt");
    for (int i = 0; i <= queued; ++i)
        put(i % 2 ? c : d, "x");
    EXPECT_EQ(watch.look(dir / "a.txt"), WriterWatch::Seen::unknown);
    EXPECT_EQ(watch.look(dir / "b.txt"), WriterWatch::Seen::unknown);
    put(held, "more");
    EXPECT_EQ(watch.look(dir / "a.txt"), WriterWatch::Seen::writing);
}

// Past its bound of marks the watch forgets them all (unknown) rather than
// grow; a file gone takes its mark with it.
TEST(WriterWatch, MarksStayBounded) {
    TempDir dir;
    WriterWatch watch;
    watch.watchFolder(dir.path());
    Writers writers;
    put(writers.start(dir / "held.txt"), "x");
    writeClosed(dir / "gone.txt", "x");
    ASSERT_EQ(::unlink((dir / "gone.txt").c_str()), 0);
    for (size_t i = 0; i < WriterWatch::maxMarks - 1; ++i) {
        writeClosed(dir / std::to_string(i), "");
        if (i % 4096 == 0) { // read as they come, so the queue never fills
            ASSERT_EQ(watch.look(dir / "held.txt"), WriterWatch::Seen::writing);
        }
    }
    ASSERT_EQ(watch.look(dir / "held.txt"), WriterWatch::Seen::writing);
    writeClosed(dir / "one more", "");
    EXPECT_EQ(watch.look(dir / "held.txt"), WriterWatch::Seen::unknown);
    EXPECT_EQ(watch.look(dir / "0"), WriterWatch::Seen::unknown);
}

} // namespace
