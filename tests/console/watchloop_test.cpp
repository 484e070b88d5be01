// Watch loops end to end: the built calvora runs a looping command file as
// the watch-folder wizard writes it, while files arrive the way scanners and
// copies write them. Every input ends up whole in its PDF, and kept, deleted
// or moved whole; a failure that stands is reported once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "console/calvorarun.h"
#include "console/programrun.h"
#include "console/lib/console.h"
#include "foundation/filedescriptor.h"

using namespace tsytest;

namespace {

using std::chrono::seconds;

class WatchLoopTest : public CalvoraTest {
protected:
    // The job of the wizard for one folder, W, its PDFs into P, in a mode.
    static std::string job(const std::string& mode, const std::string& extra = "") {
        const bool remove = mode != "keep";
        const bool move = mode == "move";
        return "#! calvora\nparam verboselevel 1\n" + extra + "create \"P\" 1\n" +
               "param copydirectory \"\"\nparam deletefiles " + (remove ? "true" : "false") +
               "\nparam copyfiles " + (move ? "true" : "false") +
               "\nwatchloop:\ndir \"W\"\necho scanned\nwait 1\ngoto watchloop\n";
    }
    static int count(const std::string& text, const std::string& part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
    // Waits until the loop whose output goes to `log` has begun and ended
    // `n` more scans after the call: a file written before the call is then
    // seen by at least n - 1 whole scans.
    static void waitForScans(const std::string& log, int n) {
        const int now = count(readFile(log), "scanned\n");
        ASSERT_TRUE(waitUntil([&] { return count(readFile(log), "scanned\n") >= now + n; }, seconds(60)))
            << readFile(log);
    }
    // Waits until `seen` holds of the output in `log` of `loop`, while it
    // runs: a loop that ended fails at once.
    static bool waitWhileRunning(pid_t loop, const std::string& log,
                                 const std::function<bool(const std::string&)>& seen) {
        const auto running = [&] {
            siginfo_t info{};
            return ::waitid(P_PID, loop, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
        };
        waitUntil([&] { return seen(readFile(log)) || !running(); }, seconds(30));
        return seen(readFile(log));
    }
    // Whether the output holds `line` after its first `from` bytes.
    static std::function<bool(const std::string&)> has(const std::string& line, size_t from = 0) {
        return [line, from](const std::string& output) { return output.find(line, from) != std::string::npos; };
    }
};

// "line 1\n" ... "line n\n"
std::string lines(int n, int from = 1) {
    std::string text;
    for (int i = from; i < from + n; ++i)
        text += "line " + std::to_string(i) + "\n";
    return text;
}

// What pdftotext gives for a page holding `text`.
std::string page(const std::string& text) { return text + "\n\f"; }

// The ways a file arrives: 20 lines in 4 pieces, with a pause between two
// pieces (`pause`) that the test ties to the loop's scans.
using Pause = std::function<void()>;
using Writer = std::function<void(const std::string& folder, const std::string& name, const Pause& pause)>;

void appendTo(int fd, int line, int count = 1) {
    const std::string text = lines(count, line);
    ASSERT_TRUE(tsylib::writeAll(fd, text.data(), text.size()));
}

const std::map<std::string, Writer>& writers() {
    static const std::map<std::string, Writer> all = {
        // A scanner: the file held open while the pieces come.
        {"held",
         [](const std::string& folder, const std::string& name, const Pause& pause) {
             tsylib::FileDescriptor file(::open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
             for (int i = 1; i <= 20; i += 5) {
                 if (i > 1)
                     pause();
                 appendTo(file.get(), i, 5);
             }
         }},
        // A logger: each piece appended with the file opened anew.
        {"reopened",
         [](const std::string& folder, const std::string& name, const Pause& pause) {
             for (int i = 1; i <= 20; i += 5) {
                 if (i > 1)
                     pause();
                 tsylib::FileDescriptor file(
                     ::open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644));
                 appendTo(file.get(), i, 5);
             }
         }},
        // A careful copier: written under a name the walk does not take, then renamed.
        {"renamed",
         [](const std::string& folder, const std::string& name, const Pause& pause) {
             const std::string part = folder + "/" + name + ".part";
             {
                 tsylib::FileDescriptor file(::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
                 for (int i = 1; i <= 20; i += 5) {
                     if (i > 1)
                         pause();
                     appendTo(file.get(), i, 5);
                 }
             }
             ASSERT_EQ(::rename(part.c_str(), (folder + "/" + name).c_str()), 0);
         }},
        // cp of a whole file.
        {"copied",
         [](const std::string& folder, const std::string& name, const Pause&) {
             const std::string source = folder + "/../" + name + ".source";
             writeFile(source, lines(20));
             ASSERT_EQ(std::system(("cp " + quote(source) + " " + quote(folder + "/" + name)).c_str()), 0);
         }},
    };
    return all;
}

// A writer that closes the file and opens it again after a scan or more is
// one no loop can tell from a writer that is done (the README says so): it
// is written whole only where its input is kept and converted again.
bool writerSeenIn(const std::string& writer, const std::string& mode) { return writer != "reopened" || mode == "keep"; }

// Each writer's file into a watched folder, under each mode of the wizard,
// each pause between two pieces lasting two of the loop's scans. The loop
// converts a file again while it changes (keep), or takes it up only once
// it stays unchanged and no writer holds it, and removes or moves only what
// it read whole: at the end every PDF holds the 20 lines once each, and
// every input is whole where its mode puts it.
TEST_F(WatchLoopTest, SlowWritersEndWithWholePdfsAndWholeInputs) {
    const std::vector<std::string> modes = {"keep", "delete", "move"};
    std::vector<pid_t> loops;
    for (const std::string& mode : modes) {
        for (const char* folder : {"", "/W", "/P"})
            ASSERT_EQ(::mkdir(at(mode + folder).c_str(), 0700), 0);
        writeFile(at(mode + "/job.tkf"), job(mode));
        loops.push_back(spawn(at(mode), {"-c", "job.tkf"}, at(mode + "/log.txt")));
    }
    for (const std::string& mode : modes)
        ASSERT_TRUE(waitForText(at(mode + "/log.txt"), "scanned", seconds(30))) << readFile(at(mode + "/log.txt"));
    std::vector<std::thread> writing;
    for (const std::string& mode : modes) {
        const std::string log = at(mode + "/log.txt");
        for (const auto& [name, writer] : writers())
            if (writerSeenIn(name, mode))
                writing.emplace_back(writer, at(mode + "/W"), name + ".txt", [log] { waitForScans(log, 2); });
    }
    for (std::thread& thread : writing)
        thread.join();

    const std::string whole = lines(20);
    const auto done = [&](const std::string& mode) {
        for (const auto& entry : writers()) {
            const std::string name = entry.first;
            if (!writerSeenIn(name, mode))
                continue;
            const bool inPlace = readFile(at(mode + "/W/" + name + ".txt")) == whole;
            const bool moved = readFile(at(mode + "/P/" + name + ".txt")) == whole;
            const bool gone = !exists(at(mode + "/W/" + name + ".txt"));
            if (!(mode == "keep" ? inPlace : mode == "delete" ? gone : gone && moved))
                return false;
            if (text(at(mode + "/P/" + name + ".pdf")) != page(whole))
                return false;
        }
        return true;
    };
    for (size_t i = 0; i < modes.size(); ++i) {
        SCOPED_TRACE(modes[i]);
        const std::string log = at(modes[i] + "/log.txt");
        EXPECT_TRUE(waitUntil([&] { return done(modes[i]); }, seconds(60))) << readFile(log);
        ::kill(loops[i], SIGINT);
        EXPECT_EQ(waitForExit(loops[i], seconds(30)), 130) << readFile(log);
        for (const auto& entry : writers()) {
            SCOPED_TRACE(entry.first);
            const std::string name = entry.first;
            if (!writerSeenIn(name, modes[i]))
                continue;
            EXPECT_EQ(text(at(modes[i] + "/P/" + name + ".pdf")), page(whole));
            EXPECT_TRUE(checks(at(modes[i] + "/P/" + name + ".pdf")));
            EXPECT_EQ(exists(at(modes[i] + "/W/" + name + ".txt")), modes[i] == "keep");
            EXPECT_EQ(exists(at(modes[i] + "/P/" + name + ".txt")), modes[i] == "move");
        }
        EXPECT_EQ(readFile(log).find("**** Warning"), std::string::npos) << readFile(log);
    }
}

// A drop folder written by one user and watched by another: the loop gets no
// read lease on the writer's files, and sees the writer by the folder's
// events alone. Each writer pauses for three of the loop's scans with 10 of
// its 40 lines written (so two whole scans see the file unchanged); every
// PDF ends whole, and every input deleted or moved whole, but for the one
// writer no loop can see. "below" writes in a subfolder of a recursive watch.
class OtherUserWatchTest : public WatchLoopTest,
                           public ::testing::WithParamInterface<std::tuple<std::string, std::string>> {
protected:
    static constexpr uid_t loopUser = 65534; // nobody

    // Starts calvora in `folder` as `loopUser`, its output and errors into
    // `log`. The program and its profile are copied into `folder` first: the
    // build's own folder may lie where that user cannot reach.
    // With `withLease` it keeps CAP_LEASE, ambient, across the change of user.
    static pid_t spawnAsLoopUser(const std::string& folder, const std::vector<std::string>& args,
                                 const std::string& log, bool withLease = false) {
        namespace fs = std::filesystem;
        const fs::path bin = fs::path(folder) / "bin";
        fs::create_directory(bin);
        for (const char* name : {"calvora", "calvora.ini"})
            fs::copy_file(fs::path(TSY_BIN_DIR) / name, bin / name, fs::copy_options::overwrite_existing);
        fs::permissions(bin, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
        return spawn(
            folder, args, log, -1,
            [withLease] {
                if (withLease && ::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0)
                    return false;
                if (::setgroups(0, nullptr) != 0 || ::setresgid(loopUser, loopUser, loopUser) != 0 ||
                    ::setresuid(loopUser, loopUser, loopUser) != 0)
                    return false;
                if (!withLease)
                    return true;
                __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
                __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3]{};
                auto& lease = sets[CAP_TO_INDEX(CAP_LEASE)];
                lease.effective = lease.permitted = lease.inheritable = CAP_TO_MASK(CAP_LEASE);
                return ::syscall(SYS_capset, &header, sets) == 0 &&
                       ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_LEASE, 0, 0) == 0;
            },
            (bin / "calvora").string());
    }
};

TEST_P(OtherUserWatchTest, AWriterOfAnotherUserIsSeen) {
    const std::string writer = std::get<0>(GetParam()), mode = std::get<1>(GetParam());
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the loop under another user than the writer's";
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    for (const char* folder : {"W", "W/sub", "P", "stage"}) {
        ASSERT_EQ(::mkdir(at(folder).c_str(), 0755), 0);
        if (std::string(folder) != "stage") {
            ASSERT_EQ(::chown(at(folder).c_str(), loopUser, loopUser), 0);
        }
    }
    // Under a recursive walk the PDF and the moved input go to the mirrored folder.
    const std::string sub = writer == "below" ? "sub/" : "";
    std::string commands = job(mode);
    if (!sub.empty())
        commands.replace(commands.find("dir \"W\"\n"), 8, "dir \"W\" r\n");
    writeFile(at("job.tkf"), commands);
    ASSERT_EQ(::chmod(at("job.tkf").c_str(), 0644), 0);
    const std::string log = at("log.txt");
    const pid_t loop = spawnAsLoopUser(dir.path(), {"-c", "job.tkf"}, log);
    ASSERT_TRUE(waitForText(log, "scanned", seconds(30))) << readFile(log);

    // This process, root, writes; the loop's user may read and remove.
    const std::string input = at("W/" + sub + "a.txt"), pdf = at("P/" + sub + "a.pdf"),
                      moved = at("P/" + sub + "a.txt");
    const std::string target = writer == "renamed" ? at("stage/a.txt") : input;
    const bool reopened = writer == "reopened";
    {
        tsylib::FileDescriptor file(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
        ASSERT_TRUE(file.isOpen());
        appendTo(file.get(), 1, 10);
        if (reopened)
            file.close();
        waitForScans(log, 3);
        if (reopened)
            file = tsylib::FileDescriptor(::open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644));
        appendTo(file.get(), 11, 30);
    }
    if (writer == "renamed") {
        ASSERT_EQ(::rename(target.c_str(), input.c_str()), 0);
    }

    // Every writer but one ends with one whole PDF and its whole input gone
    // or moved. A writer that closed the file and came back after the pause
    // is one no loop can tell from one that is done: its first part was
    // converted and deleted or moved, and the rest came as a new file with
    // a PDF of its own beside the first (which is never replaced); under
    // move that file goes beside the first under its PDF's number. Every
    // line is in one PDF either way.
    const std::string first = reopened ? lines(10) : lines(40), rest = lines(30, 11);
    const std::string secondPdf = at("P/" + sub + "a-2.pdf");
    const auto done = [&] {
        if (text(pdf) != page(first) || (reopened && text(secondPdf) != page(rest)))
            return false;
        if (mode == "move" && readFile(moved) != first)
            return false;
        if (reopened && mode == "move" && readFile(at("P/" + sub + "a-2.txt")) != rest)
            return false;
        return !exists(input);
    };
    EXPECT_TRUE(waitUntil(done, seconds(60))) << readFile(log);
    ::kill(loop, SIGINT);
    EXPECT_EQ(waitForExit(loop, seconds(30)), 130) << readFile(log);
    EXPECT_TRUE(done()) << readFile(log);
    EXPECT_TRUE(checks(pdf));
    EXPECT_EQ(exists(secondPdf), reopened);
    EXPECT_EQ(exists(moved), mode == "move");
    struct stat written{};
    ASSERT_EQ(::stat(pdf.c_str(), &written), 0);
    EXPECT_EQ(written.st_uid, loopUser) << "the loop ran as the writer's user";
    EXPECT_EQ(count(readFile(log), "**** Warning"), 0) << readFile(log);
}

INSTANTIATE_TEST_SUITE_P(WriterKinds, OtherUserWatchTest,
                         ::testing::Combine(::testing::Values("held", "reopened", "renamed", "below"),
                                            ::testing::Values("delete", "move")),
                         [](const auto& info) { return std::get<0>(info.param) + "_" + std::get<1>(info.param); });

// One bad name never ends a watch. A folder named like an input's PDF (or
// under -2 like a folder's), or a subfolder the watch's user may not write,
// leaves no way to write that PDF: in a loop that is a warning on the input
// (the folder), said once while things stay as they are, the input stays,
// and a file that comes later is still converted. A run that deletes its
// inputs passes over a name taken by a folder as over any taken name
// (NAME-2.pdf). Outside a loop the same job stops at its first such input,
// as it always did.
class BadNameWatchTest : public OtherUserWatchTest {};

TEST_P(BadNameWatchTest, OneBadNameNeverEndsAWatch) {
    const std::string kind = std::get<0>(GetParam()), mode = std::get<1>(GetParam());
    const bool asOther = ::geteuid() == 0;
    if (kind == "unwritable" && !asOther)
        GTEST_SKIP() << "needs root, to run the loop as a user who may not write a folder";
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(at("W").c_str(), 0755), 0);
    const auto loopOwns = [&](const std::string& path) {
        if (asOther) {
            ASSERT_EQ(::chown(path.c_str(), loopUser, loopUser), 0);
        }
    };
    loopOwns(at("W"));
    loopOwns(dir.path()); // where -2 writes W.pdf
    std::string input, pdf, reason, keptInPlace;
    if (kind == "folder2") {
        ASSERT_EQ(::mkdir(at("W/sub").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(at("W/sub.pdf").c_str(), 0755), 0);
        loopOwns(at("W/sub"));
        writeFile(at("W/sub/b.txt"), "b\n");
        loopOwns(at("W/sub/b.txt"));
        input = "W/sub/b.txt", pdf = "W/sub.pdf", reason = "Is a directory", keptInPlace = "the files of W/sub/";
    } else if (kind == "folder") {
        ASSERT_EQ(::mkdir(at("W/x.pdf").c_str(), 0755), 0);
        writeFile(at("W/x.txt"), "x\n");
        loopOwns(at("W/x.txt"));
        input = "W/x.txt", pdf = "W/x.pdf", reason = "Is a directory";
    } else {
        // Made by another user (root), readable but not writable for the loop's.
        ASSERT_EQ(::mkdir(at("W/day1").c_str(), 0755), 0);
        writeFile(at("W/day1/a.txt"), "a\n");
        ASSERT_EQ(::chmod(at("W/day1/a.txt").c_str(), 0644), 0);
        input = "W/day1/a.txt", pdf = "W/day1/a.pdf", reason = "Permission denied";
    }
    const bool nextName = kind != "unwritable" && mode == "delete";
    const std::string nextPdf = kind == "folder2" ? "W/sub-2.pdf" : "W/x-2.pdf";
    const std::string laterPdf = kind == "folder2" ? "W.pdf" : "W/later.pdf";
    const std::string warning = "**** Warning: Could not create pdf file " + pdf + ": " + reason + ", " +
                                (keptInPlace.empty() ? input : keptInPlace) + " kept in place\n";
    const std::string job = "#! calvora\nparam verboselevel 1\n" +
                            std::string(mode == "delete" ? "param deletefiles true\n" : "") + "create " +
                            (kind == "folder2" ? "2" : "1") + "\nwatchloop:\ndir \"W\" r\necho scanned\nwait 1\n";
    const auto start = [&](const std::string& log) {
        return asOther ? spawnAsLoopUser(dir.path(), {"-c", "job.tkf"}, log)
                       : spawn(dir.path(), {"-c", "job.tkf"}, log);
    };
    if (!nextName) {
        writeFile(at("job.tkf"), job);
        ASSERT_EQ(::chmod(at("job.tkf").c_str(), 0644), 0);
        const pid_t once = start(at("once.txt"));
        EXPECT_EQ(waitForExit(once, seconds(30)), 1) << readFile(at("once.txt"));
        EXPECT_NE(readFile(at("once.txt")).find(": Could not create pdf file " + pdf + ": " + reason + "\n"),
                  std::string::npos)
            << readFile(at("once.txt"));
    }
    writeFile(at("job.tkf"), job + "goto watchloop\n");
    ASSERT_EQ(::chmod(at("job.tkf").c_str(), 0644), 0);
    const std::string log = at("log.txt");
    BackgroundPrograms running;
    const pid_t loop = running.add(start(log));
    const auto waitFor = [&](const std::function<bool(const std::string&)>& seen) {
        return waitWhileRunning(loop, log, seen);
    };
    ASSERT_TRUE(waitFor(has(nextName ? "writing " + nextPdf + "\n" : warning))) << readFile(log);
    writeFile(at("W/later.txt"), "later\n");
    loopOwns(at("W/later.txt"));
    const size_t before = readFile(log).size();
    EXPECT_TRUE(waitFor(has("writing " + laterPdf + "\n", before))) << readFile(log);
    // The warning, said once, stays unsaid while things stay as they are.
    if (!nextName) {
        const int scans = count(readFile(log), "scanned\n");
        EXPECT_TRUE(waitFor([&](const std::string& output) { return count(output, "scanned\n") >= scans + 2; }))
            << readFile(log);
    }
    ::kill(loop, SIGINT);
    EXPECT_EQ(waitForExit(loop, seconds(30)), 130) << readFile(log);
    running.forget(loop);
    const std::string output = readFile(log);
    EXPECT_EQ(count(output, "**** Warning"), nextName ? 0 : 1) << output;
    EXPECT_EQ(output.find("Error in line"), std::string::npos) << output;
    const std::string inputText = kind == "folder2" ? "b\n" : kind == "folder" ? "x\n" : "a\n";
    EXPECT_NE(text(at(laterPdf)).find("later\n"), std::string::npos);
    if (nextName) {
        EXPECT_EQ(text(at(nextPdf)), page(inputText));
        EXPECT_FALSE(exists(at(input)));
    } else {
        EXPECT_EQ(readFile(at(input)), inputText);
    }
    if (kind != "unwritable") {
        EXPECT_TRUE(std::filesystem::is_directory(at(pdf)));
    } else {
        EXPECT_FALSE(exists(at(pdf)));
    }
    EXPECT_TRUE(temporaryFiles(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(BadNames, BadNameWatchTest,
                         ::testing::Combine(::testing::Values("folder", "folder2", "unwritable"),
                                            ::testing::Values("keep", "delete")),
                         [](const auto& info) { return std::get<0>(info.param) + "_" + std::get<1>(info.param); });

// A watch never writes over a user's file that it reads. With every file
// taken up (filematch *), a text file at the name of an input's PDF (-1) or
// of a subfolder's (-2), there when the watch starts or put over the PDF
// while it runs, is a file the watch reads: the file itself is refused as an
// output's, said once; where the run keeps its inputs the PDF is not made,
// a warning said once, and the input kept; where it deletes them the PDF
// takes the next free name. Either way the file stays byte for byte, and a
// file that comes later is still converted. Outside a loop the same job
// still stops before anything is written where it keeps its inputs.
class WalkedNameWatchTest : public WatchLoopTest,
                            public ::testing::WithParamInterface<std::tuple<std::string, std::string, std::string>> {};

TEST_P(WalkedNameWatchTest, AFileTheWatchReadsIsNeverReplaced) {
    const auto& [when, mode, create] = GetParam();
    const bool keep = mode == "keep", perFolder = create == "2";
    const std::string input = perFolder ? "W/sub/x.txt" : "W/x.txt", pdf = perFolder ? "W/sub.pdf" : "W/x.pdf",
                      nextPdf = perFolder ? "W/sub-2.pdf" : "W/x-2.pdf", laterPdf = perFolder ? "W.pdf" : "W/later.pdf",
                      notes = "my notes\n";
    const std::string job = "#! calvora\nparam verboselevel 1\nparam filematch *\n" +
                            std::string(keep ? "" : "param deletefiles true\n") + "create " + create +
                            "\nwatchloop:\ndir \"W\"\necho scanned\nwait 1\n";
    // The user's file comes whole, as a rename puts it.
    const auto putNotes = [&](const std::string& folder) {
        writeFile(at(folder + "/notes"), notes);
        ASSERT_EQ(::rename(at(folder + "/notes").c_str(), at(folder + "/" + pdf).c_str()), 0);
    };
    const auto lay = [&](const std::string& folder, bool withNotes) {
        ASSERT_TRUE(std::filesystem::create_directories(at(folder + "/W/sub")));
        writeFile(at(folder + "/" + input), "x\n");
        if (withNotes)
            putNotes(folder);
        writeFile(at(folder + "/job.tkf"), job);
    };

    if (when == "start") {
        lay("once", true);
        const auto before = treeSnapshot(at("once"));
        const CommandResult once = tsytest::run(programCommand(at("once"), "calvora", {"-c", "job.tkf"}));
        EXPECT_EQ(readFile(at("once/" + pdf)), notes);
        if (keep) {
            EXPECT_EQ(once.status, 1) << once.output;
            EXPECT_NE(once.output.find(": Could not create pdf file " + pdf + ": it is the input " + pdf + "\n"),
                      std::string::npos)
                << once.output;
            EXPECT_EQ(treeSnapshot(at("once")), before);
        } else {
            // The file is refused as an output's; the PDF goes beside it.
            EXPECT_EQ(once.status, 2) << once.output;
            EXPECT_EQ(text(at("once/" + nextPdf)), page("x\n"));
            EXPECT_FALSE(exists(at("once/" + input)));
        }
    }

    lay("loop", when == "start");
    writeFile(at("loop/job.tkf"), job + "goto watchloop\n");
    const std::string log = at("loop/log.txt");
    BackgroundPrograms running;
    const pid_t loop = running.add(spawn(at("loop"), {"-c", "job.tkf"}, log));
    if (when == "dropped") {
        // Put over the input's PDF; then the input comes again.
        ASSERT_TRUE(waitWhileRunning(loop, log, has("writing " + pdf + "\n"))) << readFile(log);
        putNotes("loop");
        if (keep) {
            tsylib::FileDescriptor file(::open(at("loop/" + input).c_str(), O_WRONLY | O_APPEND));
            appendTo(file.get(), 1);
        } else {
            ASSERT_TRUE(waitUntil([&] { return !exists(at("loop/" + input)); }, seconds(30))) << readFile(log);
            writeFile(at("loop/" + input), "again\n");
        }
    }
    const std::string warning = "**** Warning: Could not create pdf file " + pdf + ": it is the input " + pdf + ", " +
                                (perFolder ? "the files of W/sub/" : input) + " kept in place\n";
    ASSERT_TRUE(waitWhileRunning(loop, log, has(keep ? warning : "writing " + nextPdf + "\n"))) << readFile(log);
    writeFile(at("loop/W/later.txt"), "later\n");
    const size_t before = readFile(log).size();
    EXPECT_TRUE(waitWhileRunning(loop, log, has("writing " + laterPdf + "\n", before))) << readFile(log);
    // What stands is not said again.
    const int scans = count(readFile(log), "scanned\n");
    EXPECT_TRUE(waitWhileRunning(loop, log, [&](const std::string& output) {
        return count(output, "scanned\n") >= scans + 2;
    })) << readFile(log);
    ::kill(loop, SIGINT);
    EXPECT_EQ(waitForExit(loop, seconds(30)), 130) << readFile(log);
    running.forget(loop);

    const std::string output = readFile(log);
    EXPECT_EQ(readFile(at("loop/" + pdf)), notes);
    EXPECT_EQ(count(output, "Skipping file " + std::string(perFolder ? "sub.pdf" : "x.pdf") +
                                ": the input is the output file " + pdf + "\n"),
              1)
        << output;
    EXPECT_EQ(count(output, "**** Warning"), keep ? 1 : 0) << output;
    EXPECT_EQ(count(output, warning), keep ? 1 : 0) << output;
    EXPECT_EQ(output.find("Error in line"), std::string::npos) << output;
    EXPECT_NE(text(at("loop/" + laterPdf)).find("later\n"), std::string::npos);
    if (keep) {
        EXPECT_EQ(readFile(at("loop/" + input)), when == "start" ? "x\n" : "x\nline 1\n");
        EXPECT_FALSE(exists(at("loop/" + nextPdf)));
    } else {
        EXPECT_EQ(text(at("loop/" + nextPdf)), page(when == "start" ? "x\n" : "again\n"));
        EXPECT_TRUE(checks(at("loop/" + nextPdf)));
        EXPECT_FALSE(exists(at("loop/" + input)));
    }
    EXPECT_TRUE(temporaryFiles(at("loop")).empty());
}

INSTANTIATE_TEST_SUITE_P(WalkedNames, WalkedNameWatchTest,
                         ::testing::Combine(::testing::Values("start", "dropped"), ::testing::Values("keep", "delete"),
                                            ::testing::Values("1", "2")),
                         [](const auto& info) {
                             return std::get<0>(info.param) + "_" + std::get<1>(info.param) + "_create" +
                                    std::get<2>(info.param);
                         });

// Whether the process `pid` watches `folder` (its inotify instances, as
// /proc lists their watches).
bool watches(pid_t pid, const std::string& folder) {
    struct stat st{};
    if (::stat(folder.c_str(), &st) != 0)
        return false;
    const std::string inode = " ino:" + (std::ostringstream() << std::hex << st.st_ino).str() + " ";
    const std::string proc = "/proc/" + std::to_string(pid);
    for (const std::string& fd : listDir(proc + "/fd")) {
        char target[64] = {};
        if (::readlink((proc + "/fd/" + fd).c_str(), target, sizeof target - 1) > 0 &&
            std::string(target) == "anon_inode:inotify" &&
            readFile(proc + "/fdinfo/" + fd).find(inode) != std::string::npos)
            return true;
    }
    return false;
}

// A drop folder's writer makes a folder for its files while the watch runs
// (`dir "W" r`), the watch's user being another: made, made with a subfolder
// in it, or made elsewhere and moved in with a subfolder. The watch takes
// the folder in while it waits, before its next scan; the writer then writes
// 10 lines, pauses for three scans and writes 30 more. The PDF holds all 40
// lines, from one conversion, and the input is deleted or moved whole.
class NewFolderWatchTest : public OtherUserWatchTest {};

TEST_P(NewFolderWatchTest, AWriterInAFolderMadeDuringTheWatchIsSeen) {
    const std::string kind = std::get<0>(GetParam()), mode = std::get<1>(GetParam());
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the loop under another user than the writer's";
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const auto makeFolder = [&](const std::string& folder) {
        ASSERT_EQ(::mkdir(at(folder).c_str(), 0755), 0);
        ASSERT_EQ(::chown(at(folder).c_str(), loopUser, loopUser), 0);
    };
    for (const char* folder : {"W", "P", "stage"})
        makeFolder(folder);
    std::string commands = job(mode);
    commands.replace(commands.find("dir \"W\"\n"), 8, "echo scanning\ndir \"W\" r\n");
    writeFile(at("job.tkf"), commands);
    ASSERT_EQ(::chmod(at("job.tkf").c_str(), 0644), 0);
    const std::string log = at("log.txt");
    const pid_t loop = spawnAsLoopUser(dir.path(), {"-c", "job.tkf"}, log);
    // The loop has just begun to wait.
    ASSERT_TRUE(waitForText(log, "scanned", seconds(30))) << readFile(log);

    const int scans = count(readFile(log), "scanning\n");
    const std::string sub = kind == "made" ? "day1/" : "day1/job1/";
    if (kind == "moved") {
        makeFolder("stage/day1");
        makeFolder("stage/day1/job1");
        ASSERT_EQ(::rename(at("stage/day1").c_str(), at("W/day1").c_str()), 0);
    } else {
        makeFolder("W/day1");
        if (kind == "nested")
            makeFolder("W/day1/job1");
    }
    ASSERT_TRUE(waitUntil([&] { return watches(loop, at("W/" + sub)); }, seconds(30))) << readFile(log);
    EXPECT_EQ(count(readFile(log), "scanning\n"), scans) << "watched at the next scan, not as it appeared";

    const std::string input = at("W/" + sub + "a.txt"), pdf = at("P/" + sub + "a.pdf"),
                      moved = at("P/" + sub + "a.txt");
    {
        tsylib::FileDescriptor file(::open(input.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
        ASSERT_TRUE(file.isOpen());
        appendTo(file.get(), 1, 10);
        waitForScans(log, 3);
        appendTo(file.get(), 11, 30);
    }
    const auto done = [&] {
        return text(pdf) == page(lines(40)) && !exists(input) && (mode != "move" || readFile(moved) == lines(40));
    };
    EXPECT_TRUE(waitUntil(done, seconds(60))) << readFile(log);
    ::kill(loop, SIGINT);
    EXPECT_EQ(waitForExit(loop, seconds(30)), 130) << readFile(log);
    EXPECT_TRUE(done()) << readFile(log);
    EXPECT_TRUE(checks(pdf));
    EXPECT_EQ(count(readFile(log), "a.txt "), 1) << readFile(log);
    EXPECT_EQ(count(readFile(log), "**** Warning"), 0) << readFile(log);
}

INSTANTIATE_TEST_SUITE_P(Folders, NewFolderWatchTest,
                         ::testing::Combine(::testing::Values("made", "nested", "moved"),
                                            ::testing::Values("delete", "move")),
                         [](const auto& info) { return std::get<0>(info.param) + "_" + std::get<1>(info.param); });

// A watch started, or restarted by its service manager, while a writer of
// another user holds a file open with 10 of its 40 lines written and pauses
// for three scans: its folder's events began after the writer did. With
// CAP_LEASE the lease shows the writer: the file waits for its close and is
// converted once, whole. Without it the watch says so as it starts, and
// does what the README says: the file is taken as it stands (10 lines)
// after two unchanged scans, and what the writer adds goes to the file
// deleted.
class BesideAWriterWatchTest : public OtherUserWatchTest {};

TEST_P(BesideAWriterWatchTest, AWriterThatBeganBeforeTheWatch) {
    const bool restarted = std::get<0>(GetParam()) == "restarted", lease = std::get<1>(GetParam()) == "lease";
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the loop under another user than the writer's";
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    for (const char* folder : {"W", "P"}) {
        ASSERT_EQ(::mkdir(at(folder).c_str(), 0755), 0);
        ASSERT_EQ(::chown(at(folder).c_str(), loopUser, loopUser), 0);
    }
    writeFile(at("job.tkf"), job("delete"));
    ASSERT_EQ(::chmod(at("job.tkf").c_str(), 0644), 0);
    const std::string first = at("first.txt"), log = at("log.txt");
    const std::string input = at("W/a.txt"), pdf = at("P/a.pdf");
    pid_t loop = -1;
    if (restarted) {
        loop = spawnAsLoopUser(dir.path(), {"-c", "job.tkf"}, first, lease);
        ASSERT_TRUE(waitForText(first, "scanned", seconds(30))) << readFile(first);
    }
    // Not inherited by the loop started next: only the writer holds it.
    tsylib::FileDescriptor file(::open(input.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    ASSERT_TRUE(file.isOpen());
    appendTo(file.get(), 1, 10);
    if (restarted) {
        waitForScans(first, 1);
        ::kill(loop, SIGINT);
        ASSERT_EQ(waitForExit(loop, seconds(30)), 130) << readFile(first);
    }
    loop = spawnAsLoopUser(dir.path(), {"-c", "job.tkf"}, log, lease);
    ASSERT_TRUE(waitForText(log, "scanned", seconds(30))) << readFile(log);
    waitForScans(log, 3);
    appendTo(file.get(), 11, 30);
    file.close();

    const std::string taken = lease ? lines(40) : lines(10);
    const auto done = [&] { return text(pdf) == page(taken) && !exists(input); };
    EXPECT_TRUE(waitUntil(done, seconds(60))) << readFile(log);
    ::kill(loop, SIGINT);
    EXPECT_EQ(waitForExit(loop, seconds(30)), 130) << readFile(log);
    EXPECT_TRUE(done()) << readFile(log);
    EXPECT_TRUE(checks(pdf));
    const std::string output = (restarted ? readFile(first) : std::string()) + readFile(log);
    EXPECT_EQ(count(output, "W/a.txt "), 1) << output;
    EXPECT_EQ(count(readFile(log), tsylib::withoutLeaseNotice), lease ? 0 : 1) << readFile(log);
    EXPECT_EQ(count(output, "**** Warning"), 0) << output;
}

INSTANTIATE_TEST_SUITE_P(Starts, BesideAWriterWatchTest,
                         ::testing::Combine(::testing::Values("started", "restarted"),
                                            ::testing::Values("lease", "nolease")),
                         [](const auto& info) { return std::get<0>(info.param) + "_" + std::get<1>(info.param); });

// Outside a loop an input still written by another program is kept where it
// is, with a warning, and the run is incomplete; its PDF is in place.
TEST_F(WatchLoopTest, OutsideALoopAnInputStillWrittenIsKeptWithAWarning) {
    ASSERT_EQ(::mkdir(at("done").c_str(), 0700), 0);
    for (const std::string mode : {"delete", "move"}) {
        SCOPED_TRACE(mode);
        writeFile(at("scan.txt"), lines(3));
        writeFile(at("other.txt"), lines(2));
        std::vector<std::string> args = {"-P", "deletefiles:true", "-o", "out.pdf", "scan.txt", "other.txt"};
        if (mode == "move")
            args.insert(args.begin(), {"-P", "copyfiles:true", "-P", "copydirectory:done"});
        tsylib::FileDescriptor scanner(::open(at("scan.txt").c_str(), O_WRONLY | O_APPEND));
        const CommandResult r = calvoraRun(args);
        scanner.close();
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_NE(r.output.find("\n**** Warning: File " + at("scan.txt") + " is still being written, kept in place\n"),
                  std::string::npos)
            << r.output;
        EXPECT_EQ(readFile(at("scan.txt")), lines(3));
        EXPECT_FALSE(exists(at("other.txt")));
        EXPECT_EQ(exists(at("done/other.txt")), mode == "move");
        EXPECT_EQ(text(at("out.pdf")), page(lines(3)) + page(lines(2)));
        ::unlink(at("done/other.txt").c_str());
    }
}

// A failure that stands (an empty file, a link to nothing, a folder to watch
// that is missing) is reported once, not at every scan, and again once the
// file changed; the loop's own table of contents in the watched folder is
// never an input.
TEST_F(WatchLoopTest, AStandingFailureIsReportedOnceAndOwnFilesAreNoInputs) {
    for (const char* folder : {"W", "P"})
        ASSERT_EQ(::mkdir(at(folder).c_str(), 0700), 0);
    writeFile(at("W/a.txt"), lines(2));
    writeFile(at("W/empty.txt"), "");
    ASSERT_EQ(::symlink("nowhere.txt", at("W/dangling.txt").c_str()), 0);
    writeFile(at("job.tkf"), "#! calvora\nparam verboselevel 1\nparam toc true\nparam tocfilename \"W/toc.txt\"\n"
                             "create \"P\" 1\nwatchloop:\ndir \"W\"\ndir \"M\"\necho scanned\nwait 1\ngoto watchloop\n");
    const std::string log = at("log.txt");
    const pid_t pid = spawn(dir.path(), {"-c", "job.tkf"}, log);
    const auto scans = [&] { return count(readFile(log), "scanned\n"); };
    ASSERT_TRUE(waitUntil([&] { return scans() >= 4; }, seconds(30))) << readFile(log);
    // The empty file gets its text; the missing folder comes with a file.
    writeFile(at("W/empty.txt"), lines(1));
    ASSERT_EQ(::mkdir(at("M").c_str(), 0700), 0);
    writeFile(at("M/m.txt"), lines(1));
    const int changed = scans();
    EXPECT_TRUE(waitUntil([&] { return scans() >= changed + 3; }, seconds(30))) << readFile(log);
    // Gone again: reported again.
    ASSERT_EQ(::system(("rm -r " + quote(at("M"))).c_str()), 0);
    const int removed = scans();
    EXPECT_TRUE(waitUntil([&] { return scans() >= removed + 3; }, seconds(30))) << readFile(log);
    ::kill(pid, SIGINT);
    EXPECT_EQ(waitForExit(pid, seconds(30)), 130);

    const std::string output = readFile(log);
    EXPECT_EQ(count(output, "Skipping file empty.txt: No pages to convert\n"), 1) << output;
    EXPECT_EQ(count(output, "Skipping file dangling.txt: Can not open file W/dangling.txt\n"), 1) << output;
    EXPECT_EQ(count(output, "**** Warning: M is not an existing file or directory\n"), 2) << output;
    EXPECT_EQ(text(at("P/empty.pdf")), page(lines(1)));
    EXPECT_EQ(text(at("P/m.pdf")), page(lines(1)));
    EXPECT_EQ(count(output, "W/a.txt "), 1) << output;
    EXPECT_EQ(count(output, "toc.txt "), 0) << output;
    EXPECT_FALSE(exists(at("P/toc.pdf")));
}

} // namespace
