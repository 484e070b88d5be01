// The shared library as a file (its exported names, its install with the
// pkg-config file) and the parts of the interface a C program cannot reach
// easily: the boundary's handling of every kind of failure, a full disk, the
// size limit of a prepared buffer.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <pthread.h>
#include <utime.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dll/boundary.h"
#include "dll/buffersize.h"
#include "dll/filesizesignal.h"
#include "foundation/filedescriptor.h"
#include "foundation/interrupt.h"
#include "support/pdftools.h"
#include "support/testsupport.h"
#include "support/tiffjudge.h"
#include "tsylib.h"

using namespace tsytest;

namespace {

std::string errorOf(int32_t h) {
    char text[512];
    EXPECT_EQ(getInfoText(h, "ERROR", text, sizeof text), 0);
    return text;
}

// What a child process that ran `body` reported, and how it ended.
struct ChildRun {
    std::string line;
    int status = 0;
};

// Runs `body` in a child process, so that what it does to the process's
// signals stays there; the child writes its text back through a pipe.
ChildRun runInChild(const std::function<std::string()>& body) {
    ChildRun result;
    int report[2];
    if (::pipe(report) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return result;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        const std::string line = body();
        [[maybe_unused]] const auto written = ::write(report[1], line.data(), line.size());
        ::_exit(0);
    }
    ::close(report[1]);
    char buffer[256];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        result.line.append(buffer, static_cast<size_t>(n));
    ::close(report[0]);
    if (child < 0 || ::waitpid(child, &result.status, 0) != child)
        ADD_FAILURE() << "the child process could not be run or waited for";
    return result;
}

TEST(SharedLibrary, ExportsExactlyTheCFunctions) {
    const CommandResult nm = runProgram({"nm", "-D", "--defined-only", TSY_LIBRARY});
    ASSERT_EQ(nm.status, 0) << nm.output;
    std::vector<std::string> names;
    std::istringstream lines(nm.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string address, type, name;
        words >> address >> type >> name;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected{
        "addPage",     "convertBuffer",  "convertFile",   "convertTiffBuffer", "convertTiffFile", "createHandle",     "getInfoText",  "getPageCount",
        "getPdfBuffer", "getTextLength", "preparePdfBuffer", "releaseHandle", "rewindPdfBuffer", "setInfo",
        "setParameter", "useFont",       "writePage",     "writePdf"};
    EXPECT_EQ(names, expected) << nm.output;
    const CommandResult soname = runProgram({"readelf", "-d", TSY_LIBRARY});
    EXPECT_NE(soname.output.find("Library soname: [libtsylib.so.3]"), std::string::npos) << soname.output;
}

// A host's object of the shared interrupt state's name is taken for that
// state only when it is one: an object of its size and version number (a
// larger object with the right version, one of the same size with another
// version, a function, a smaller object with the right version, a function
// symbol of the state's size). Each host raises the flag in its object, so an
// object taken wrongly cancels the conversion; the real layout's must be taken.
TEST(SharedInterruptState, OnlyAnObjectOfTheSameLayoutAndVersionIsShared) {
    struct Case {
        const char* host;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"foreignstate_larger", "0 "},
        {"foreignstate_otherversion", "0 "},
        {"foreignstate_function", "0 "},
        {"foreignstate_smaller", "0 "},
        {"foreignstate_statesizedfunction", "0 "},
        {"foreignstate_shared", "1000 program cancelled by user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const CommandResult r = runProgram(
            {std::string(TSY_TESTS_DIR) + "/" + c.host, std::to_string(tsylib::interruptStateVersion)});
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(("\n" + r.output).ends_with("\n" + c.line + "\n")) << r.output;
    }
    // What the hosts export: the sizes are the state's, the function's type is
    // what refuses it.
    const auto symbol = [](const char* host) {
        const CommandResult r = runProgram({"readelf", "--dyn-syms", "-W", std::string(TSY_TESTS_DIR) + "/" + host});
        std::smatch m;
        EXPECT_TRUE(std::regex_search(r.output, m, std::regex(R"(: [0-9a-f]+ +(\d+) (\w+) .* tsylibInterruptState\n)")))
            << r.output;
        return m.size() == 3 ? m[1].str() + " " + m[2].str() : std::string();
    };
    const std::string shared = symbol("foreignstate_shared");
    EXPECT_TRUE(shared.ends_with(" OBJECT")) << shared;
    EXPECT_EQ(symbol("foreignstate_statesizedfunction"), shared.substr(0, shared.find(' ')) + " FUNC");
    EXPECT_LT(std::stoi(symbol("foreignstate_smaller")), std::stoi(shared));
}

// A host's state whose registry pointer is null is taken for its flag, and
// the library keeps its temporary outputs in its own registry: the PDF is
// written, and the flag the host raises afterwards cancels the next
// conversion.
TEST(SharedInterruptState, AStateWithoutARegistryIsSharedForItsFlag) {
    TempDir dir;
    const std::string pdf = dir / "out.pdf";
    const CommandResult r = runProgram({std::string(TSY_TESTS_DIR) + "/foreignstate_nullregistry",
                                        std::to_string(tsylib::interruptStateVersion), pdf});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(("\n" + r.output).ends_with("\n0 \n\n0 \n\n1000 program cancelled by user\n")) << r.output;
    EXPECT_EQ(checkedPageCount(pdf), 1);
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"out.pdf"}); // no temporary output left
}

// Whatever a piece of work throws becomes a status and a kept message; the
// status comes back even when keeping the message fails.
TEST(Boundary, EveryFailureBecomesAStatus) {
    using tsylib::statusOf;
    std::string kept;
    const auto keep = [&](std::string message) { kept = std::move(message); };
    EXPECT_EQ(statusOf([] {}, keep), 0);
    EXPECT_EQ(kept, "");
    EXPECT_EQ(statusOf([] { throw tsylib::EFCreateError("no room"); }, keep), 2002);
    EXPECT_EQ(kept, "no room");
    EXPECT_EQ(statusOf([] { throw std::bad_alloc(); }, keep), 2300);
    EXPECT_EQ(kept, "out of memory");
    EXPECT_EQ(statusOf([] { throw std::runtime_error("broken"); }, keep), 1000);
    EXPECT_EQ(kept, "unexpected error"); // never the C++ library's own text
    EXPECT_EQ(statusOf([] { throw 42; }, keep), 1000);
    EXPECT_EQ(kept, "unexpected error");
    EXPECT_EQ(statusOf([] { throw tsylib::EDLLError("x"); }, [](const std::string&) { throw std::bad_alloc(); }),
              3000);
}

TEST(Boundary, PreparedDocumentsOf2GiBAreRefused) {
    EXPECT_EQ(tsylib::preparedBufferSize(0), 0);
    EXPECT_EQ(tsylib::preparedBufferSize(2147483647LL), 2147483647);
    EXPECT_THROW(tsylib::preparedBufferSize(2147483648LL), tsylib::EDLLError);
    EXPECT_THROW(tsylib::preparedBufferSize(5000000000LL), tsylib::EDLLError);
}

// A write that fails part-way (a full disk) is an error naming the file, and
// an earlier file of that name stays as it was.
TEST(WritePdf, FullDiskKeepsTheEarlierFile) {
    TempDir dir;
    const std::string target = dir / "out.pdf";
    writeFile(target, "earlier");
    const int32_t h = createHandle();
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "A line of text that fills pages " + std::to_string(i) + "\n";
    ASSERT_EQ(convertBuffer(h, "text", "t", text.data(), static_cast<int32_t>(text.size())), 0);
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.active());
        EXPECT_EQ(writePdf(h, target.c_str()), 2002);
    }
    EXPECT_NE(errorOf(h).find("Could not write pdf file " + target), std::string::npos);
    EXPECT_EQ(readFile(target), "earlier");
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"out.pdf"});
    // A folder is no output.
    EXPECT_EQ(writePdf(h, dir.path().c_str()), 2002);
    EXPECT_EQ(errorOf(h), "Can't create file " + dir.path() + ": Is a directory");
    ASSERT_EQ(writePdf(h, target.c_str()), 0);
    expectQpdfClean(target);
    EXPECT_EQ(releaseHandle(h), 0);
}

// A client that leaves SIGXFSZ at its default is not killed by a write past
// the file-size limit: the store's write fails with 2003 and the PDF's with
// 2002, and the client's disposition and mask stay as they were, with no
// signal left pending for later, also when the client blocks it itself. The
// client is a child process with the default disposition.
TEST(Conversions, AFileSizeLimitIsAStatusNotASignal) {
    TempDir dir;
    const std::string target = dir / "out.pdf";
    std::string big;
    for (int i = 0; big.size() < (size_t(2) << 20); ++i)
        big += "A line of text that fills pages " + std::to_string(i) + "\n";
    // The statuses of the calls, then the client's signal state after them.
    const auto client = [&](bool blocks) {
        struct sigaction deflt{};
        deflt.sa_handler = SIG_DFL;
        sigemptyset(&deflt.sa_mask);
        ::sigaction(SIGXFSZ, &deflt, nullptr);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, SIGXFSZ);
        ::sigprocmask(blocks ? SIG_BLOCK : SIG_UNBLOCK, &only, nullptr);
        struct rlimit unlimited{};
        ::getrlimit(RLIMIT_FSIZE, &unlimited);
        const auto limitTo = [&](rlim_t bytes) {
            struct rlimit limit = unlimited;
            limit.rlim_cur = bytes;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        };
        limitTo(64 * 1024);
        const int32_t h = createHandle();
        std::string line = std::to_string(convertBuffer(h, "text", "big", big.data(), int32_t(big.size())));
        // A document made without the limit, written under it.
        limitTo(unlimited.rlim_cur);
        const int32_t other = createHandle();
        line += " " + std::to_string(convertBuffer(other, "text", "part", big.data(), 256 * 1024));
        limitTo(16 * 1024);
        line += " " + std::to_string(writePdf(other, target.c_str()));
        struct sigaction now{};
        ::sigaction(SIGXFSZ, nullptr, &now);
        sigset_t mask, pending;
        ::sigprocmask(SIG_BLOCK, nullptr, &mask);
        ::sigpending(&pending);
        line += now.sa_handler == SIG_DFL ? " default" : " changed";
        line += sigismember(&mask, SIGXFSZ) ? " blocked" : " unblocked";
        line += sigismember(&pending, SIGXFSZ) ? " pending" : " none";
        return line;
    };
    for (const bool blocks : {false, true}) {
        SCOPED_TRACE(blocks ? "the client blocks SIGXFSZ" : "SIGXFSZ at its default");
        const auto [line, ended] = runInChild([&] { return client(blocks); });
        EXPECT_TRUE(WIFEXITED(ended)) << (WIFSIGNALED(ended) ? strsignal(WTERMSIG(ended)) : "");
        EXPECT_EQ(line, std::string("2003 0 2002 default ") + (blocks ? "blocked" : "unblocked") + " none");
        EXPECT_FALSE(exists(target));
    }
}

// Whose SIGXFSZ is it: a call takes only the one its own writes raise, and
// any other reaches the client's disposition once the call returns. Each
// case runs in a child process under each disposition: a handler (its count
// of deliveries), ignored, the default (which ends the child when the signal
// reaches it) and blocked by the client (then it stays pending). "During the
// call" cases run inside the hold that every interface call runs in, so the
// signal comes while it is held back, at a fixed point before or after the
// call's own write; the others are real calls. Standard signals do not
// queue, so no case sends the thread one while the call's own is pending.
namespace sizesignal {

enum class Disposition { handler, ignored, deflt, blocked };
// A signal from this process to the calling thread (pthread_kill), or from
// another process: to the whole process (kill) or to the calling thread
// (tgkill).
enum class Sender { none, thread, process, processToThread };
// The call's own write past the file-size limit: none; one inside the hold;
// a real call whose temporary store goes past it (2003); a real call whose
// only write past it is its progress, on a standard output at the limit.
enum class Write { none, held, store, progress };

volatile sig_atomic_t deliveries = 0;
void countDelivery(int) { deliveries = deliveries + 1; }

void send(Sender sender) {
    if (sender == Sender::thread) {
        const pthread_t caller = ::pthread_self();
        std::thread([caller] { ::pthread_kill(caller, SIGXFSZ); }).join();
    } else if (sender == Sender::process || sender == Sender::processToThread) {
        const pid_t client = ::getpid();
        const pid_t caller = ::gettid();
        const pid_t other = ::fork();
        if (other == 0) {
            if (sender == Sender::process)
                ::kill(client, SIGXFSZ);
            else
                ::syscall(SYS_tgkill, client, caller, SIGXFSZ);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(other, &status, 0);
    }
}

// The file-size limit lowered for as long as it lives.
class SizeLimit {
public:
    explicit SizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        struct rlimit limit = before_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~SizeLimit() { ::setrlimit(RLIMIT_FSIZE, &before_); }
    SizeLimit(const SizeLimit&) = delete;
    SizeLimit& operator=(const SizeLimit&) = delete;

private:
    struct rlimit before_{};
};

// A write of this thread past the file-size limit, as the library's own.
void writePastTheLimit(const std::string& path) {
    bool written;
    int error;
    {
        const SizeLimit limit(4096);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string bytes(8192, 'x');
        written = tsylib::writeAll(fd, bytes.data(), bytes.size());
        error = errno;
        ::close(fd);
    }
    if (written || error != EFBIG)
        ::_exit(3);
}

// A real call that writes past the limit: the text store fails with 2003.
int32_t callPastTheLimit() {
    std::string big;
    for (int i = 0; big.size() < (size_t(1) << 20); ++i)
        big += "A line of text that fills pages " + std::to_string(i) + "\n";
    const SizeLimit limit(64 * 1024);
    const int32_t h = createHandle();
    return convertBuffer(h, "text", "big", big.data(), int32_t(big.size()));
}

// A real call whose only write past the limit is its progress: standard
// output is a file that has reached it. The conversion itself succeeds.
int32_t callWithProgressAtTheLimit(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string full(4096, 'x');
    if (!tsylib::writeAll(fd, full.data(), full.size()) || ::dup2(fd, STDOUT_FILENO) < 0)
        ::_exit(3);
    ::close(fd);
    const int32_t h = createHandle();
    const SizeLimit limit(full.size());
    const char text[] = "one line\n";
    return convertBuffer(h, "text", "small", text, 0);
}

struct Case {
    const char* name;
    Sender before;         // sent (and held pending by the client's mask) before the call
    Sender during;         // sent while the call holds the signal back, before its own write
    Write ownWrite;        // the call's own write past the file-size limit
    int reachesTheClient;  // deliveries the client's handler counts
};

} // namespace sizesignal

TEST(Conversions, OnlyTheCallsOwnFileSizeSignalIsTaken) {
    using namespace sizesignal;
    const Case cases[] = {
        {"own write past the limit", Sender::none, Sender::none, Write::store, 0},
        {"progress on a standard output at the limit", Sender::none, Sender::none, Write::progress, 0},
        {"pthread_kill during the call", Sender::none, Sender::thread, Write::none, 1},
        {"another process during the call", Sender::none, Sender::process, Write::none, 1},
        {"another process during a call that writes past the limit", Sender::none, Sender::process, Write::held, 1},
        // Pending for the thread when the call's own comes, which merges with
        // it: taken to look at, and put back.
        {"another process's tgkill pending when the call's own write fails", Sender::none, Sender::processToThread,
         Write::held, 1},
        {"pthread_kill pending before a call that writes past the limit", Sender::thread, Sender::none, Write::store,
         1},
        {"another process pending before a call that writes past the limit", Sender::process, Sender::none,
         Write::store, 1},
    };
    TempDir dir;
    for (const Case& c : cases) {
        for (const Disposition disposition :
             {Disposition::handler, Disposition::ignored, Disposition::deflt, Disposition::blocked}) {
            const char* dispositionName = disposition == Disposition::handler   ? "handler"
                                          : disposition == Disposition::ignored ? "ignored"
                                          : disposition == Disposition::deflt   ? "default"
                                                                                : "blocked";
            SCOPED_TRACE(std::string(c.name) + ", " + dispositionName);
            const auto [line, ended] = runInChild([&] {
                // The conversion's progress is no part of the report.
                const int quiet = ::open("/dev/null", O_WRONLY);
                ::dup2(quiet, STDOUT_FILENO);
                const struct rlimit noCore{};
                ::setrlimit(RLIMIT_CORE, &noCore);
                struct sigaction action{};
                sigemptyset(&action.sa_mask);
                action.sa_handler = disposition == Disposition::ignored ? SIG_IGN
                                    : disposition == Disposition::deflt ? SIG_DFL
                                                                        : countDelivery;
                ::sigaction(SIGXFSZ, &action, nullptr);
                sigset_t only;
                sigemptyset(&only);
                sigaddset(&only, SIGXFSZ);
                const bool blocks = disposition == Disposition::blocked;
                ::pthread_sigmask(blocks || c.before != Sender::none ? SIG_BLOCK : SIG_UNBLOCK, &only, nullptr);
                send(c.before);
                int32_t status = 0;
                if (c.ownWrite == Write::store) {
                    status = callPastTheLimit();
                } else if (c.ownWrite == Write::progress) {
                    status = callWithProgressAtTheLimit(dir / "stdout.txt");
                } else {
                    const tsylib::FileSizeSignalHold hold;
                    send(c.during);
                    if (c.ownWrite == Write::held)
                        writePastTheLimit(dir / "big");
                }
                if (!blocks)
                    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
                sigset_t pending;
                ::sigpending(&pending);
                return std::to_string(status) + " " + std::to_string(deliveries) +
                       (sigismember(&pending, SIGXFSZ) ? " pending" : " none");
            });
            const std::string callStatus = c.ownWrite == Write::store ? "2003" : "0";
            if (disposition == Disposition::deflt && c.reachesTheClient > 0) {
                EXPECT_TRUE(WIFSIGNALED(ended) && WTERMSIG(ended) == SIGXFSZ) << line;
                continue;
            }
            EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 0)
                << (WIFSIGNALED(ended) ? strsignal(WTERMSIG(ended)) : "") << line;
            const int counted = disposition == Disposition::handler ? c.reachesTheClient : 0;
            const bool pending = disposition == Disposition::blocked && c.reachesTheClient > 0;
            EXPECT_EQ(line, callStatus + " " + std::to_string(counted) + (pending ? " pending" : " none"));
        }
    }
}

// The library's temporary store that cannot be used is code 2003 with the
// store's message, never a failed output (2002) or a failed input.
TEST(Conversions, AStoreFailureIsCode2003) {
    const ScopedEnvVar tmp("TMP", "/nonexistent-tsy-dir");
    const int32_t h = createHandle();
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "A line of text that fills pages " + std::to_string(i) + "\n";
    EXPECT_EQ(convertBuffer(h, "text", "t", text.data(), static_cast<int32_t>(text.size())), 2003);
    EXPECT_EQ(errorOf(h).rfind("Could not create temporary file /nonexistent-tsy-dir/tmps", 0), 0u) << errorOf(h);
    EXPECT_EQ(releaseHandle(h), 0);
}

// A buffer names no file: a page extra that needs the input's file does not
// quietly take the file converted before it.
TEST(ConvertBuffer, NamesNoFileOfAnEarlierInput) {
    TempDir dir;
    const std::string file = dir / "old.txt";
    writeFile(file, "From a file\n");
    struct utimbuf times{};
    times.actime = times.modtime = 981158400; // 2001-02-03 00:00:00 UTC
    ASSERT_EQ(::utime(file.c_str(), &times), 0);
    const int32_t h = createHandle();
    ASSERT_EQ(setParameter(h, "annotationtext", "dated &d"), 0);
    ASSERT_EQ(setParameter(h, "annotationoptions", "allpages:true"), 0);
    ASSERT_EQ(convertFile(h, "text", file.c_str(), "file"), 0);
    const char text[] = "From memory\n";
    EXPECT_EQ(convertBuffer(h, "text", "buffer", text, sizeof text - 1), 1000);
    EXPECT_EQ(errorOf(h), "error reading text file information");
    int32_t pages = 0;
    ASSERT_EQ(getPageCount(h, &pages), 0);
    EXPECT_EQ(pages, 1);
    ASSERT_EQ(setParameter(h, "annotationtext", "page &p"), 0);
    EXPECT_EQ(convertBuffer(h, "text", "buffer", text, sizeof text - 1), 0);
    const std::string out = dir / "out.pdf";
    ASSERT_EQ(writePdf(h, out.c_str()), 0);
    const std::string bytes = readFile(out);
    EXPECT_TRUE(std::regex_search(bytes, std::regex("dated 2001-02-0[23]"))) << bytes;
    const CommandResult shown = runProgram({"pdftotext", out, "-"});
    EXPECT_NE(shown.output.find("From a file"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("From memory"), std::string::npos) << shown.output;
    EXPECT_EQ(releaseHandle(h), 0);
}

// Texts cross the C interface as the bytes given: UTF-8 in the PDF shows as
// its characters.
TEST(TextStrings, UtfEightThroughTheCInterface) {
    TempDir dir;
    const std::string file = dir / "a.txt";
    writeFile(file, "text\n");
    const std::string title = "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 \xE2\x82\xAC";
    const std::string author = "Ren\xC3\xA9" "e (\xC3\x89" "diteur)";
    const int32_t h = createHandle();
    ASSERT_EQ(setInfo(h, "Title", title.c_str()), 0);
    ASSERT_EQ(setInfo(h, "Author", author.c_str()), 0);
    ASSERT_EQ(setParameter(h, "bookmark", "true"), 0);
    ASSERT_EQ(convertFile(h, "text", file.c_str(), author.c_str()), 0);
    const std::string out = dir / "out.pdf";
    ASSERT_EQ(writePdf(h, out.c_str()), 0);
    EXPECT_EQ(releaseHandle(h), 0);
    expectQpdfClean(out);
    EXPECT_EQ(pdfInfoEntry(out, "Title"), title);
    EXPECT_EQ(pdfInfoEntry(out, "Author"), author);
    EXPECT_EQ(outlineTitles(out), std::vector<std::string>{author});
}

std::string infoOf(int32_t h, const char* key) {
    char text[64];
    EXPECT_EQ(getInfoText(h, key, text, sizeof text), 0);
    return text;
}

// A conversion that leaves out a page for a fault still succeeds, and tells
// how many it left out; a thumbnail passed over on purpose is none, and a
// call that failed left out nothing of an input it did not convert. A buffer
// cut short loses the page whose directory is cut; with no page left, the call
// fails as for any input without pages.
TEST(Conversions, PagesLeftOutAreCounted) {
    TempDir dir;
    const CommandResult made = run(
        "cd " + quote(dir.path()) +
        " && convert -size 64x32 pattern:checkerboard -monochrome -compress Group4 g4.tif"
        " && convert -size 64x32 gradient: -depth 16 -compress none g16.tif && tiffcp g4.tif g16.tif g16.tif mix.tif"
        " && convert -size 16x8 pattern:checkerboard -monochrome -compress Group4 small.tif"
        " && tiffcp g4.tif small.tif thumb.tif && tiffset -d 1 -s 254 1 thumb.tif");
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string mix = readFile(dir / "mix.tif");
    // Cut inside the third directory, and inside the first.
    const std::string lastCut = mix.substr(0, tiffDirectoryOffset(mix, 2) + 10);
    const std::string firstCut = mix.substr(0, tiffDirectoryOffset(mix, 0) + 10);
    const int32_t h = createHandle();
    EXPECT_EQ(infoOf(h, "skipped_pages"), "0");
    const struct {
        const char* what;
        std::function<int32_t()> call;
        int32_t status;
        std::string skipped;
        std::string error;
    } cases[] = {
        {"two pages left out", [&] { return convertTiffFile(h, (dir / "mix.tif").c_str(), ""); }, 0, "2", ""},
        {"a thumbnail", [&] { return convertFile(h, "tiff", (dir / "thumb.tif").c_str(), ""); }, 0, "0", ""},
        {"from memory", [&] { return convertBuffer(h, "TIFF", "mix.tif", mix.data(), int32_t(mix.size())); }, 0, "2",
         ""},
        {"a failed call", [&] { return convertTiffBuffer(h, "none.tif", "text", 0); }, 2800, "0",
         "none.tif is not a valid TIFF file"},
        {"cut inside its last page",
         [&] { return convertTiffBuffer(h, "cut.tif", lastCut.data(), int32_t(lastCut.size())); }, 0, "2", ""},
        {"cut inside its first page",
         [&] { return convertTiffBuffer(h, "cut.tif", firstCut.data(), int32_t(firstCut.size())); }, 1000, "0",
         "No pages to convert"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.status);
        EXPECT_EQ(infoOf(h, "SKIPPED_PAGES"), c.skipped);
        EXPECT_EQ(errorOf(h), c.error);
    }
    int32_t count = 0;
    ASSERT_EQ(getPageCount(h, &count), 0);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(releaseHandle(h), 0);
}

// The page limit is a result of its own: the pages up to it stay, and a full
// document takes nothing more, whichever converter is asked.
TEST(Conversions, ThePageLimitIsAResultOfItsOwn) {
    TempDir dir;
    const CommandResult made = run("cd " + quote(dir.path()) +
                                   " && convert -size 64x32 pattern:checkerboard -monochrome -compress Group4 g4.tif"
                                   " && tiffcp g4.tif g4.tif g4.tif three.tif");
    ASSERT_EQ(made.status, 0) << made.output;
    const int32_t h = createHandle();
    ASSERT_EQ(setParameter(h, "maxpages", "2"), 0);
    const char text[] = "one page\n";
    const struct {
        const char* what;
        std::function<int32_t()> call;
    } cases[] = {
        {"three pages", [&] { return convertTiffFile(h, (dir / "three.tif").c_str(), ""); }},
        {"into the full document", [&] { return convertBuffer(h, "text", "more", text, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), 1001);
        EXPECT_EQ(errorOf(h), "Maximum # of pages reached");
        int32_t count = 0;
        ASSERT_EQ(getPageCount(h, &count), 0);
        EXPECT_EQ(count, 2);
    }
    const std::string out = dir / "out.pdf";
    ASSERT_EQ(writePdf(h, out.c_str()), 0);
    EXPECT_EQ(checkedPageCount(out), 2);
    EXPECT_EQ(releaseHandle(h), 0);
}

// A refused JPEG input is named in the error text: a file by its name, a
// buffer by its title, whatever the bookmark title says.
TEST(Conversions, ARefusedJpegIsNamed) {
    TempDir dir;
    const std::string file = dir / "t.jpg";
    writeFile(file, "text\n");
    const char text[] = "text\n";
    const int32_t h = createHandle();
    const struct {
        const char* what;
        std::function<int32_t()> call;
        std::string error;
    } cases[] = {
        {"file", [&] { return convertFile(h, "jpeg", file.c_str(), "Holiday"); }, "t.jpg is not a valid JPEG file"},
        {"buffer", [&] { return convertBuffer(h, "jpeg", "photos/holiday.jpg", text, 0); },
         "holiday.jpg is not a valid JPEG file"},
        {"buffer without a title", [&] { return convertBuffer(h, "jpeg", "", text, 0); }, "not a valid JPEG file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), 2900);
        EXPECT_EQ(errorOf(h), c.error);
    }
    EXPECT_EQ(releaseHandle(h), 0);
}

} // namespace
