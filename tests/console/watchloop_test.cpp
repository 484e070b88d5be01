// Watch loops end to end: the built calvora runs a looping command file as
// the watch-folder wizard writes it, while files arrive the way scanners and
// copies write them. Every input ends up whole in its PDF, and kept, deleted
// or moved whole; a failure that stands is reported once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "console/calvorarun.h"
#include "foundation/filedescriptor.h"

using namespace tsytest;

namespace {

using std::chrono::milliseconds;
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

// The ways a file arrives, each at its own pace: 20 lines over 2 s.
using Writer = std::function<void(const std::string& folder, const std::string& name)>;

void appendTo(int fd, int line) {
    const std::string text = lines(1, line);
    ASSERT_TRUE(tsylib::writeAll(fd, text.data(), text.size()));
}

const std::map<std::string, Writer>& writers() {
    static const std::map<std::string, Writer> all = {
        // A scanner: the file held open while the lines come.
        {"held",
         [](const std::string& folder, const std::string& name) {
             tsylib::FileDescriptor file(::open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
             for (int i = 1; i <= 20; ++i) {
                 appendTo(file.get(), i);
                 std::this_thread::sleep_for(milliseconds(100));
             }
         }},
        // A logger: each piece appended with the file opened anew.
        {"reopened",
         [](const std::string& folder, const std::string& name) {
             for (int i = 1; i <= 20; ++i) {
                 tsylib::FileDescriptor file(
                     ::open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644));
                 appendTo(file.get(), i);
                 file.close();
                 std::this_thread::sleep_for(milliseconds(100));
             }
         }},
        // A careful copier: written under a name the walk does not take, then renamed.
        {"renamed",
         [](const std::string& folder, const std::string& name) {
             const std::string part = folder + "/" + name + ".part";
             {
                 tsylib::FileDescriptor file(::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
                 for (int i = 1; i <= 20; ++i) {
                     appendTo(file.get(), i);
                     std::this_thread::sleep_for(milliseconds(100));
                 }
             }
             ASSERT_EQ(::rename(part.c_str(), (folder + "/" + name).c_str()), 0);
         }},
        // cp of a whole file.
        {"copied",
         [](const std::string& folder, const std::string& name) {
             const std::string source = folder + "/../" + name + ".source";
             writeFile(source, lines(20));
             ASSERT_EQ(std::system(("cp " + quote(source) + " " + quote(folder + "/" + name)).c_str()), 0);
         }},
    };
    return all;
}

// Each writer's file into a watched folder, under each mode of the wizard.
// The loop converts a file again while it changes (keep), or takes it up only
// once it stays unchanged and removes or moves only what it read whole: at
// the end every PDF holds the 20 lines once each, and every input is whole
// where its mode puts it.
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
    for (const std::string& mode : modes)
        for (const auto& [name, writer] : writers())
            writing.emplace_back(writer, at(mode + "/W"), name + ".txt");
    for (std::thread& thread : writing)
        thread.join();

    const std::string whole = lines(20);
    const auto done = [&](const std::string& mode) {
        for (const auto& entry : writers()) {
            const std::string name = entry.first;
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
            EXPECT_EQ(text(at(modes[i] + "/P/" + name + ".pdf")), page(whole));
            EXPECT_TRUE(checks(at(modes[i] + "/P/" + name + ".pdf")));
            EXPECT_EQ(exists(at(modes[i] + "/W/" + name + ".txt")), modes[i] == "keep");
            EXPECT_EQ(exists(at(modes[i] + "/P/" + name + ".txt")), modes[i] == "move");
        }
        EXPECT_EQ(readFile(log).find("**** Warning"), std::string::npos) << readFile(log);
    }
}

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
