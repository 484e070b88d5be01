#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "converter/converter.h"
#include "foundation/filedescriptor.h"
#include "foundation/filestate.h"
#include "foundation/interrupt.h"
#include "foundation/ostools.h"
#include "foundation/writerwatch.h"
#include "pdf/pdfbase.h"
#include "pdf/pdfobject.h"
#include "support/pdftools.h"
#include "testconverter.h"

using namespace tsylib;
using namespace tsytest;

namespace {

// Passes the first `budget` bytes on and then fails every write, as a full
// disk would.
class FailingBuffer : public std::streambuf {
public:
    FailingBuffer(std::streambuf* target, std::streamsize budget) : target_(target), budget_(budget) {}
    bool failed() const { return failed_; }

protected:
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof()))
            return traits_type::not_eof(ch);
        const char c = traits_type::to_char_type(ch);
        return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        const std::streamsize k = std::min(n, budget_);
        budget_ -= k;
        const std::streamsize written = k > 0 ? target_->sputn(s, k) : 0;
        if (written < n)
            failed_ = true;
        return written;
    }
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
        return target_->pubseekoff(off, dir, which);
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        return target_->pubseekpos(pos, which);
    }

private:
    std::streambuf* target_;
    std::streamsize budget_;
    bool failed_ = false;
};

// Its document goes out through a stream that fails part-way.
class FailingWriteConverter : public PageConverter {
protected:
    void writeDocument(std::ostream& out) override {
        FailingBuffer buffer(out.rdbuf(), 300);
        std::ostream failing(&buffer);
        try {
            Converter::writeDocument(failing);
        } catch (...) {
            out.setstate(std::ios::badbit); // the output failed under the writer
            throw;
        }
        if (!failing || buffer.failed())
            out.setstate(std::ios::badbit);
    }
};

// The steps of a move or a delete refused as a file system refuses them:
// the rename of an input (EXDEV, as across file systems, or another errno),
// the removal of a chosen name (ENOENT: someone else removed it first).
class RefusingConverter : public PageConverter {
public:
    int renameError = 0;                     // 0: the rename as the system does it
    std::map<std::string, int> removeErrors; // by path
    std::function<void(const std::string&)> beforeRename; // what happens right before it

protected:
    bool renameWithoutReplacing(const std::string& from, const std::string& to) override {
        if (beforeRename)
            beforeRename(to);
        if (renameError != 0) {
            errno = renameError;
            return false;
        }
        return PageConverter::renameWithoutReplacing(from, to);
    }
    bool removeName(const std::string& path) override {
        const auto refused = removeErrors.find(path);
        if (refused == removeErrors.end())
            return PageConverter::removeName(path);
        if (refused->second == ENOENT)
            ::unlink(path.c_str());
        errno = refused->second;
        return false;
    }
};

// A folder on another file system than `folder` (a move there copies), or
// "" when there is none at hand.
std::string otherFileSystem(const std::string& folder) {
    struct stat here{}, there{};
    if (::stat(folder.c_str(), &here) == 0 && ::stat("/dev/shm", &there) == 0 && S_ISDIR(there.st_mode) &&
        here.st_dev != there.st_dev && ::access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    return "";
}

// Where a move test's inputs go: `d`/saved, or with `across` a new folder on
// another file system, held by `elsewhere`; "" when there is none at hand.
std::string copyFolder(const TempDir& d, bool across, std::unique_ptr<TempDir>& elsewhere) {
    if (across) {
        const std::string other = otherFileSystem(d.path());
        if (other.empty())
            return "";
        elsewhere = std::make_unique<TempDir>("tsytest-", other);
    }
    const std::string saved = elsewhere ? elsewhere->path() : d / "saved";
    ::mkdir(saved.c_str(), 0755);
    return saved;
}

class Lifecycle : public ::testing::Test {
protected:
    TempDir dir;
    std::string out = dir / "out.pdf";

    void SetUp() override { clearInterrupt(); }
    void TearDown() override { clearInterrupt(); }

    // Set up as a console run would, with `settings` over the defaults,
    // writing to `out`.
    void prepare(PageConverter& c, const std::vector<std::pair<std::string, std::string>>& settings = {}) {
        c.useDefaults();
        for (const auto& [key, value] : settings)
            c.parameters[key] = value;
        c.applyCommonParameters();
        c.outputName = out;
    }

    std::vector<std::string> makeInputs(int n, const std::string& sub = "in") {
        ::mkdir((dir / sub).c_str(), 0755);
        std::vector<std::string> files;
        for (int i = 1; i <= n; ++i) {
            files.push_back(dir / (sub + "/f" + std::to_string(i) + ".txt"));
            writeFile(files.back(), "input " + std::to_string(i));
        }
        return files;
    }
};

TEST(LockFileName, StandsBesideTheOutput) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"out.pdf", "out.lck"},
        {"out", "out.lck"},
        {"./out", "./out.lck"},
        {"../x/out", "../x/out.lck"},
        {"/home/u/.cache/out", "/home/u/.cache/out.lck"},
        {"a.b/out", "a.b/out.lck"},
        {"/d/report.final.pdf", "/d/report.final.lck"},
    };
    for (const auto& [output, lock] : cases)
        EXPECT_EQ(Converter::lockFileName(output), lock) << output;
}

TEST_F(Lifecycle, LockFilePresentWritesNothing) {
    writeFile(out, "OLD");
    writeFile(dir / "out.lck", "");
    PageConverter c;
    prepare(c);
    c.convertedFiles.push_back({"stale", FileState(), false});
    try {
        c.createPdf();
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.message, "lock file present for " + out + ", cannot create file");
        EXPECT_EQ(e.code, 1000);
    }
    EXPECT_EQ(c.document, nullptr);
    EXPECT_TRUE(c.convertedFiles.empty());
    EXPECT_EQ(readFile(out), "OLD");
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"out.lck", "out.pdf"}));
}

TEST_F(Lifecycle, CreateLeavesNoEmptyFileBehind) {
    PageConverter c;
    prepare(c);
    c.newDocument = false;
    c.createPdf();
    EXPECT_NE(c.document, nullptr);
    EXPECT_TRUE(c.newDocument);
    EXPECT_FALSE(c.isPdfOpen());
    EXPECT_TRUE(listDir(dir.path()).empty());

    // Cancelled before writing: still nothing under the output name.
    c.document->newPage(612, 792);
    ++c.statistics->pagesInPdf;
    requestInterrupt();
    c.closePdf();
    EXPECT_EQ(c.document, nullptr);
    EXPECT_TRUE(listDir(dir.path()).empty());
    EXPECT_EQ(c.statistics->pdfFilesWritten, 0);
}

TEST_F(Lifecycle, OutputThatCannotBeCreated) {
    ::mkdir((dir / "adir").c_str(), 0755);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // The message carries the system's reason; a FIFO without a reader does
    // not block the test.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {dir / "missing/out.pdf", "No such file or directory"},
        {dir / "adir", "Is a directory"},
        {dir / "fifo", "No such device or address"},
        {std::string(), "No such file or directory"},
    };
    for (const auto& [name, reason] : cases) {
        PageConverter c;
        c.useDefaults();
        c.outputName = name;
        c.newDocument = false;
        try {
            c.createPdf();
            ADD_FAILURE() << "no exception for " << name;
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.message, "Could not create pdf file " + name + ": " + reason);
            EXPECT_EQ(e.code, 2002);
        }
        EXPECT_TRUE(c.newDocument);
        EXPECT_EQ(c.document, nullptr);
    }
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"adir", "fifo"}));
}

TEST_F(Lifecycle, WritesThroughATemporaryFileOntoTheOutput) {
    writeFile(out, "OLD");
    auto inputs = makeInputs(2);
    PageConverter c;
    prepare(c);
    c.createPdf();
    EXPECT_EQ(readFile(out), "OLD"); // untouched until the document is complete
    for (const auto& in : inputs)
        c.convertFile(in, "");
    c.closePdf();

    EXPECT_EQ(c.document, nullptr);
    EXPECT_EQ(c.statistics->pdfFilesWritten, 1);
    EXPECT_EQ(c.statistics->pagesInPdf, 0);
    EXPECT_EQ(c.statistics->pagesInFile, 0);
    EXPECT_EQ(c.lines, (std::vector<std::string>{"writing " + out}));
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"in", "out.pdf"}));
    tsytest::expectQpdfClean(out);
    auto info = tsytest::run("pdfinfo '" + out + "'");
    EXPECT_TRUE(std::regex_search(info.output, std::regex("\nPages: +2\n"))) << info.output;
}

// A document lent by its owner (as a library handle lends its one) is let go,
// never deleted, by every road that ends a converter's document.
TEST_F(Lifecycle, ALentDocumentOutlivesTheConverter) {
    auto inputs = makeInputs(2);
    PdfBase lent(nullptr, 1024, 8, 20, 4);
    {
        PageConverter c;
        prepare(c);
        c.document.lend(lent);
        c.convertFile(inputs[0], "");
        c.discardDocument();
        EXPECT_FALSE(c.hasDocument());
        c.document.lend(lent);
        c.convertFile(inputs[1], "");
        c.closePdf();
        EXPECT_FALSE(c.hasDocument());
        c.document.lend(lent);
    }
    EXPECT_EQ(lent.pages.size(), 2u);
    tsytest::expectQpdfClean(out);
    EXPECT_EQ(tsytest::qpdfPageCount(out), 2);
}

TEST_F(Lifecycle, WriteFailureKeepsOutputAndInputs) {
    writeFile(out, "OLD");
    auto inputs = makeInputs(2);
    FailingWriteConverter c;
    prepare(c, {{"deletefiles", "true"}});
    try {
        c.convertAll(inputs);
        FAIL() << "no exception";
    } catch (const EFCreateError& e) {
        // A run that deletes its inputs writes beside an existing output.
        EXPECT_EQ(e.message.rfind("Could not write pdf file " + dir / "out-2.pdf" + ": ", 0), 0u) << e.message;
        EXPECT_EQ(e.code, 2002);
    }
    EXPECT_EQ(readFile(out), "OLD");
    for (const auto& in : inputs)
        EXPECT_TRUE(exists(in)) << in;
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"in", "out.pdf"}));
    EXPECT_NE(c.document, nullptr);
    EXPECT_EQ(c.statistics->pdfFilesWritten, 0);
    EXPECT_EQ(c.statistics->pagesInPdf, 2);
}

// A real write error from the file system: the file-size limit makes every
// write past it fail, as a full disk does.
TEST_F(Lifecycle, FileSystemWriteErrorKeepsOutput) {
    writeFile(out, "OLD");
    auto inputs = makeInputs(3);
    PageConverter c;
    prepare(c, {{"deletefiles", "true"}});
    c.createPdf();
    for (const auto& in : inputs) {
        c.convertNoted(in);
    }

    std::string message;
    try {
        const FileSizeLimit limit(200);
        c.closePdf();
    } catch (const Exception& e) {
        message = e.message;
    }

    EXPECT_EQ(message, "Could not write pdf file " + dir / "out-2.pdf" + ": File too large");
    EXPECT_EQ(readFile(out), "OLD");
    for (const auto& in : inputs)
        EXPECT_TRUE(exists(in)) << in;
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"in", "out.pdf"}));
}

// The temporary name is never a file that already exists: an input named like
// it survives.
TEST_F(Lifecycle, TemporaryNameNeverHitsAnInput) {
    const std::string input = dir / "data.tmp";
    writeFile(input, "precious");
    PageConverter c;
    c.useDefaults();
    c.outputName = dir / "data.pdf";
    c.convertAll({input});
    EXPECT_EQ(readFile(input), "precious");
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"data.pdf", "data.tmp"}));
    tsytest::expectQpdfClean(dir / "data.pdf");
}

// Its document is written whole, and a stop is requested just before the
// output would be put in place.
class StoppedWhileWritingConverter : public PageConverter {
protected:
    void writeDocument(std::ostream& out) override {
        Converter::writeDocument(out);
        requestInterrupt();
    }
};

// A stop keeps the earlier output, its inputs and the earlier table of
// contents: the table goes with a PDF that was not written.
TEST_F(Lifecycle, AStoppedOutputKeepsTheEarlierFilesAndTableOfContents) {
    struct Case {
        const char* name;
        bool stopDuringWrite; // otherwise stopped before closePdf
    };
    for (const Case& t : std::vector<Case>{{"stopped before the write", false}, {"stopped during the write", true}}) {
        SCOPED_TRACE(t.name);
        clearInterrupt();
        TempDir d;
        const std::string output = d / "out.pdf";
        writeFile(output, "OLD");
        writeFile(d / "toc.txt", "old toc");
        writeFile(d / "f1.txt", "input 1");
        StoppedWhileWritingConverter stopping;
        PageConverter plain;
        PageConverter& c = t.stopDuringWrite ? stopping : plain;
        prepare(c, {{"deletefiles", "true"}, {"toc", "true"}, {"tocfilename", d / "toc.txt"}});
        c.outputName = output;
        c.createPdf();
        c.tocStream = std::make_unique<std::stringstream>("f1 ... 1\n");
        c.convertNoted(d / "f1.txt");
        if (!t.stopDuringWrite)
            requestInterrupt();
        c.closePdf();
        EXPECT_EQ(readFile(output), "OLD");
        EXPECT_EQ(readFile(d / "toc.txt"), "old toc");
        EXPECT_EQ(readFile(d / "f1.txt"), "input 1");
        EXPECT_EQ(listDir(d.path()), (std::vector<std::string>{"f1.txt", "out.pdf", "toc.txt"}));
        EXPECT_EQ(c.document, nullptr);
        EXPECT_EQ(c.tocStream, nullptr); // its entries went with the document
        EXPECT_EQ(c.statistics->pdfFilesWritten, 0);
        EXPECT_EQ(c.statistics->pagesInPdf, 1);
    }
}

TEST_F(Lifecycle, NoPagesToConvert) {
    struct Case {
        bool perFile;
        bool perDirectory;
        bool fileError;
    };
    for (const Case& t : std::vector<Case>{{false, false, false}, {true, false, true}, {false, true, true}}) {
        PageConverter c;
        prepare(c);
        c.perFileOutput = t.perFile;
        c.perDirectoryOutput = t.perDirectory;
        c.createPdf();
        try {
            c.closePdf();
            ADD_FAILURE() << "no exception";
        } catch (const EFileConvertError& e) {
            EXPECT_TRUE(t.fileError);
            EXPECT_EQ(e.message, "No pages to convert");
        } catch (const Exception& e) {
            EXPECT_FALSE(t.fileError);
            EXPECT_EQ(e.message, "No pages to convert");
            EXPECT_EQ(e.code, 1000);
        }
        EXPECT_NE(c.document, nullptr);
        EXPECT_FALSE(exists(out));
        // The same document can still be finished.
        c.convertFile(makeInputs(1)[0], "");
        c.closePdf();
        EXPECT_TRUE(exists(out));
        ::unlink(out.c_str());
    }
}

// What happens to the converted inputs after the document is written.
TEST_F(Lifecycle, CopyAndDeleteConvertedInputs) {
    struct Case {
        const char* name;
        bool copy;
        bool remove;
        std::string copyDir;        // relative to the folder; "" for beside the output
        bool inputsRemain;
        std::vector<std::string> copiesIn; // folder (relative) that must hold copies
    };
    const std::vector<Case> cases = {
        {"neither", false, false, "", true, {}},
        {"delete only", false, true, "", false, {}},
        {"copy only", true, false, "saved", true, {"saved"}},
        {"copy and delete", true, true, "saved", false, {"saved"}},
        {"copy beside the output", true, false, "", true, {"outdir"}},
        {"move beside the output", true, true, "", false, {"outdir"}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        TempDir d;
        ::mkdir((d / "in").c_str(), 0755);
        ::mkdir((d / "saved").c_str(), 0755);
        ::mkdir((d / "outdir").c_str(), 0755);
        std::vector<std::string> inputs = {d / "in/a.txt", d / "in/b.txt"};
        for (const auto& in : inputs)
            writeFile(in, "content of " + in);
        PageConverter c;
        c.useDefaults();
        c.parameters["copyfiles"] = t.copy ? "true" : "false";
        c.parameters["deletefiles"] = t.remove ? "true" : "false";
        c.parameters["copydirectory"] = t.copyDir.empty() ? "" : d / t.copyDir;
        c.applyCommonParameters();
        c.outputName = d / "outdir/out.pdf";
        c.convertAll(inputs);
        EXPECT_TRUE(exists(d / "outdir/out.pdf"));
        for (const auto& in : inputs)
            EXPECT_EQ(exists(in), t.inputsRemain) << in;
        for (const auto& folder : t.copiesIn)
            for (const auto& name : {"a.txt", "b.txt"})
                EXPECT_EQ(readFile(d / (folder + "/" + name)), "content of " + d / (std::string("in/") + name));
        if (t.copiesIn.empty()) {
            EXPECT_TRUE(listDir(d / "saved").empty());
        }
    }
}

// An input that cannot be copied, moved or deleted once its PDF is in place
// stays where it is with a warning; the other inputs are handled, nothing
// throws, and the run is told it is incomplete.
TEST_F(Lifecycle, ARefusedCopyOrDeleteKeepsThatInputWithAWarning) {
    struct Case {
        const char* name;
        bool copy, remove;
        std::function<void(TempDir&)> before; // what refuses, set up after the conversion
        rlim_t sizeLimit;                     // for closePdf; 0: none
        std::vector<bool> inputsRemain;       // f1, f2
        std::vector<std::string> warnings;    // with IN and SAVED for the folders
        bool savedElsewhere = false;          // SAVED on another file system: moves copy
        std::string f2 = "input";
    };
    const std::string big(200000, 'x');
    const std::vector<Case> cases = {
        {"copy onto a different file of that name", true, false,
         [](TempDir& d) { writeFile(d / "saved/f2.txt", "someone else's file"); }, 0, {true, true},
         {"Could not copy file IN/f2.txt to SAVED/f2.txt: a different file of that name exists"}},
        {"move into a folder that is gone", true, true, [](TempDir& d) { ::rmdir((d / "saved").c_str()); }, 0,
         {true, true},
         {"Could not move file IN/f1.txt to SAVED/f1.txt, kept in place: No such file or directory",
          "Could not move file IN/f2.txt to SAVED/f2.txt, kept in place: No such file or directory"}},
        {"move onto a full disk", true, true, [](TempDir&) {}, 100000, {false, true},
         {"Could not move file IN/f2.txt to SAVED/f2.txt, kept in place: File too large"}, true, big},
        // (A folder in the file's place: root may delete any file.)
        {"delete refused", false, true,
         [](TempDir& d) {
             ::unlink((d / "in/f2.txt").c_str());
             ::mkdir((d / "in/f2.txt").c_str(), 0755);
         },
         0, {false, true}, {"Could not delete file IN/f2.txt, kept in place: Is a directory"}},
        {"delete of an input already gone", false, true, [](TempDir& d) { ::unlink((d / "in/f2.txt").c_str()); }, 0,
         {false, false}, {}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        TempDir d;
        ::mkdir((d / "in").c_str(), 0755);
        // A move within one file system is a rename; only a copy meets a full disk.
        std::unique_ptr<TempDir> elsewhere;
        const std::string saved = copyFolder(d, t.savedElsewhere, elsewhere);
        if (saved.empty()) {
            std::cout << "No other file system to move to: \"" << t.name << "\" not run\n";
            continue;
        }
        if (elsewhere) {
            ASSERT_EQ(::symlink(saved.c_str(), (d / "saved").c_str()), 0);
        }
        const std::vector<std::string> inputs = {d / "in/f1.txt", d / "in/f2.txt"};
        writeFile(inputs[0], "input");
        writeFile(inputs[1], t.f2);
        PageConverter c;
        prepare(c, {{"copyfiles", t.copy ? "true" : "false"},
                    {"deletefiles", t.remove ? "true" : "false"},
                    {"copydirectory", d / "saved"}});
        c.outputName = d / "out.pdf";
        c.createPdf();
        for (const auto& in : inputs) {
            c.convertNoted(in);
        }
        t.before(d);
        {
            std::unique_ptr<FileSizeLimit> limit;
            if (t.sizeLimit != 0)
                limit = std::make_unique<FileSizeLimit>(t.sizeLimit);
            c.closePdf();
        }
        EXPECT_TRUE(tsytest::qpdfFindsNothingWrong(d / "out.pdf"));
        std::vector<std::string> warnings;
        for (const std::string& line : c.lines)
            if (line.rfind("**** Warning: ", 0) == 0)
                warnings.push_back(std::regex_replace(
                    std::regex_replace(line.substr(14), std::regex(d / "in/"), "IN/"), std::regex(d / "saved/"),
                    "SAVED/"));
        EXPECT_EQ(warnings, t.warnings);
        EXPECT_EQ(c.undoneAfterWrite, static_cast<int32_t>(t.warnings.size()));
        for (size_t i = 0; i < inputs.size(); ++i) {
            EXPECT_EQ(exists(inputs[i]), t.inputsRemain[i]) << inputs[i];
            if (t.copy && !t.inputsRemain[i]) {
                EXPECT_EQ(readFile(d / ("saved/f" + std::to_string(i + 1) + ".txt")), i == 0 ? "input" : t.f2);
            }
        }
        if (t.copy && fileExists(d / "saved/f2.txt") && t.inputsRemain[1]) {
            EXPECT_EQ(readFile(d / "saved/f2.txt"), "someone else's file"); // never replaced
        }
        for (const std::string& name : listDir(d / "saved"))
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
}

// A move whose last step fails leaves the input in one place: within a file
// system the rename is refused as a whole; across file systems the copy,
// already in place, is taken back when the input cannot be deleted. The
// warning gives the failed step's own reason.
TEST_F(Lifecycle, AMoveWhoseInputCannotGoLeavesItInOnePlace) {
    for (const bool across : {false, true}) {
        SCOPED_TRACE(across ? "across file systems" : "within one file system");
        TempDir d;
        ::mkdir((d / "in").c_str(), 0755);
        std::unique_ptr<TempDir> elsewhere;
        const std::string saved = copyFolder(d, across, elsewhere);
        if (saved.empty()) {
            std::cout << "No other file system to move to: the copy's take-back not run\n";
            continue;
        }
        const std::string input = d / "in/f1.txt";
        writeFile(input, "input");
        PageConverter c;
        prepare(c, {{"copyfiles", "true"}, {"deletefiles", "true"}, {"copydirectory", saved}});
        c.outputName = d / "out.pdf";
        c.createPdf();
        c.convertFile(input, "");
        c.noteConvertedFile(input, FileState::of(input));
        {
            const EntriesKept kept(d / "in");
            if (!kept.active())
                GTEST_SKIP() << "no way to make an unlink fail here (no append-only flag, no permissions)";
            c.closePdf();
            const std::string expected = "**** Warning: Could not move file " + input + " to " + saved +
                                         "/f1.txt, kept in place: " + std::strerror(kept.refusal());
            EXPECT_EQ(std::count(c.lines.begin(), c.lines.end(), expected), 1) << ::testing::PrintToString(c.lines);
        }
        EXPECT_EQ(c.undoneAfterWrite, 1);
        EXPECT_TRUE(tsytest::qpdfFindsNothingWrong(d / "out.pdf"));
        EXPECT_EQ(readFile(input), "input");
        EXPECT_EQ(listDir(saved), std::vector<std::string>{});
    }
}

// Across file systems the copy is put in place before the input goes; an
// input that cannot go then takes its copy back, so it stands in one place,
// and only where even that is refused does the warning say it stands in two.
// An input someone else removed meanwhile is moved: its copy stays.
TEST_F(Lifecycle, TheCopyOfAnInputThatCannotGoIsTakenBack) {
    struct Case {
        const char* name;
        int inputRemoval, copyRemoval; // errno of each removal; 0: done
        bool inputStays, copyStays;
        std::string warning; // with IN and SAVED for the folders; "" when none
    };
    const std::vector<Case> cases = {
        {"the input goes", 0, 0, false, true, ""},
        {"the input cannot go", EPERM, 0, true, false,
         "Could not move file IN/f1.txt to SAVED/f1.txt, kept in place: Operation not permitted"},
        {"neither the input nor its copy can go", EPERM, EBUSY, true, true,
         "Could not move file IN/f1.txt to SAVED/f1.txt: Operation not permitted, and its copy could not be "
         "removed: Device or resource busy"},
        {"the input was removed meanwhile", ENOENT, 0, false, true, ""},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        TempDir d;
        ::mkdir((d / "in").c_str(), 0755);
        ::mkdir((d / "saved").c_str(), 0755);
        const std::string input = d / "in/f1.txt", copy = d / "saved/f1.txt";
        writeFile(input, "input");
        RefusingConverter c;
        c.renameError = EXDEV;
        if (t.inputRemoval != 0)
            c.removeErrors[input] = t.inputRemoval;
        if (t.copyRemoval != 0)
            c.removeErrors[copy] = t.copyRemoval;
        prepare(c, {{"copyfiles", "true"}, {"deletefiles", "true"}, {"copydirectory", d / "saved"}});
        c.outputName = d / "out.pdf";
        c.createPdf();
        c.convertNoted(input);
        c.closePdf();
        EXPECT_TRUE(tsytest::qpdfFindsNothingWrong(d / "out.pdf"));
        EXPECT_EQ(exists(input), t.inputStays);
        EXPECT_EQ(exists(copy), t.copyStays);
        if (t.copyStays) {
            EXPECT_EQ(readFile(copy), "input");
        }
        if (t.inputStays) {
            EXPECT_EQ(readFile(input), "input");
        }
        std::vector<std::string> warnings;
        for (const std::string& line : c.lines)
            if (line.rfind("**** Warning: ", 0) == 0)
                warnings.push_back(std::regex_replace(
                    std::regex_replace(line.substr(14), std::regex(d / "in/"), "IN/"), std::regex(d / "saved/"),
                    "SAVED/"));
        EXPECT_EQ(warnings, t.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{t.warning});
        ASSERT_EQ(c.convertedFiles.size(), 1u);
        EXPECT_EQ(c.convertedFiles[0].removed, !t.inputStays);
        EXPECT_EQ(listDir(d / "saved").size(), t.copyStays ? 1u : 0u) << "a temporary file stayed";
    }
}

// A move into a folder where the input's name is taken takes the next free
// name beside it, the number of the PDF that holds it first: every input
// moved stays, and nothing of the folder is replaced. A name taken by
// something that is no file, or meanwhile, is passed over like any taken
// name; a file with the input's own bytes is its copy already. Within one
// file system and across (where another is at hand) alike.
TEST_F(Lifecycle, AMoveOntoATakenNameTakesTheNextFreeName) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> before; // saved files: name, content ("/": a folder)
        bool earlierPdf;           // out.pdf is there: the PDF goes to out-2.pdf
        std::string takenMeanwhile; // a name made right before the rename
        std::string movedTo;        // "" when the input goes without a copy of its own
    };
    const std::vector<Case> cases = {
        {"free", {}, false, "", "f1.txt"},
        {"taken by another file", {{"f1.txt", "other"}}, false, "", "f1-2.txt"},
        {"taken, and the PDF's number free", {{"f1.txt", "other"}}, true, "", "f1-2.txt"},
        {"taken, and the PDF's number too", {{"f1.txt", "other"}, {"f1-2.txt", "other"}}, true, "", "f1-3.txt"},
        {"taken by a folder", {{"f1.txt", "/"}}, false, "", "f1-2.txt"},
        {"its copy is there already", {{"f1.txt", "input"}}, false, "", ""},
        {"taken meanwhile", {}, false, "f1.txt", "f1-2.txt"},
    };
    for (const bool across : {false, true}) {
        for (const Case& t : cases) {
            SCOPED_TRACE(std::string(t.name) + (across ? ", across file systems" : ""));
            TempDir d;
            std::unique_ptr<TempDir> elsewhere;
            const std::string saved = copyFolder(d, across, elsewhere);
            if (saved.empty()) {
                std::cout << "No other file system to move to: \"" << t.name << "\" not run across\n";
                continue;
            }
            ::mkdir((d / "in").c_str(), 0755);
            for (const auto& [name, content] : t.before) {
                if (content == "/")
                    ::mkdir((saved + "/" + name).c_str(), 0755);
                else
                    writeFile(saved + "/" + name, content);
            }
            if (t.earlierPdf)
                writeFile(d / "out.pdf", "an earlier PDF");
            const std::string input = d / "in/f1.txt";
            writeFile(input, "input");
            RefusingConverter c;
            if (!t.takenMeanwhile.empty())
                c.beforeRename = [&](const std::string& to) {
                    if (to == saved + "/" + t.takenMeanwhile && !exists(to))
                        writeFile(to, "made meanwhile");
                };
            prepare(c, {{"copyfiles", "true"}, {"deletefiles", "true"}, {"copydirectory", saved}});
            c.outputName = d / "out.pdf";
            c.createPdf();
            c.convertNoted(input);
            c.closePdf();
            EXPECT_TRUE(tsytest::qpdfFindsNothingWrong(d / (t.earlierPdf ? "out-2.pdf" : "out.pdf")));
            EXPECT_EQ(c.output().find("Warning"), std::string::npos) << c.output();
            EXPECT_FALSE(exists(input));
            if (!t.movedTo.empty()) {
                EXPECT_EQ(readFile(saved + "/" + t.movedTo), "input");
            }
            for (const auto& [name, content] : t.before)
                if (content != "/") {
                    EXPECT_EQ(readFile(saved + "/" + name), content) << name;
                }
            if (!t.takenMeanwhile.empty()) {
                EXPECT_EQ(readFile(saved + "/" + t.takenMeanwhile), "made meanwhile");
            }
            for (const std::string& name : listDir(saved))
                EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        }
    }
}

// In a run that deletes its inputs an output is replaced only while every
// input it holds is still there as it was read: the output of an input
// that stayed (here its delete is refused) holds nothing that is not there;
// once that input is rewritten, replaced, removed by someone else or by the
// run, the output holds the only copy of what was read, and the next
// output of that name takes the next free name.
TEST_F(Lifecycle, AnOutputIsReplacedOnlyWhileEveryInputItHoldsIsThereAsItWasRead) {
    struct Case {
        const char* name;
        std::function<void(const std::string& input)> meanwhile;
        bool deletedByTheRun;
        const char* second; // where the second output goes
    };
    const std::vector<Case> cases = {
        {"the input stays as it was", [](const std::string&) {}, false, "out.pdf"},
        {"the input is rewritten in place", [](const std::string& in) { writeFile(in, "another version"); }, false,
         "out-2.pdf"},
        {"the input is replaced by a file renamed in",
         [](const std::string& in) {
             writeFile(in + ".new", "another version");
             ASSERT_EQ(::rename((in + ".new").c_str(), in.c_str()), 0);
         },
         false, "out-2.pdf"},
        {"the input is deleted by someone else", [](const std::string& in) { ::unlink(in.c_str()); }, false,
         "out-2.pdf"},
        {"the input is deleted by the run", [](const std::string&) {}, true, "out-2.pdf"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        TempDir d;
        const std::string first = d / "first.txt", second = d / "second.txt";
        writeFile(first, "first");
        writeFile(second, "second");
        RefusingConverter c;
        if (!t.deletedByTheRun)
            c.removeErrors[first] = EPERM;
        prepare(c, {{"deletefiles", "true"}});
        for (const std::string& input : {first, second}) {
            c.outputName = d / "out.pdf";
            c.createPdf();
            c.convertNoted(input);
            if (input == second) {
                c.document->newPage(612, 792); // two pages: told apart from the first output
                ++c.statistics->pagesInPdf;
            }
            c.closePdf();
            if (input == first)
                t.meanwhile(first);
        }
        EXPECT_EQ(checkedPageCount(d / t.second), 2);
        const bool replaced = t.second == std::string("out.pdf");
        EXPECT_EQ(exists(d / "out-2.pdf"), !replaced);
        if (!replaced) {
            EXPECT_EQ(checkedPageCount(d / "out.pdf"), 1);
        }
    }
}

// A writer that arrives while a move across file systems copies the input
// is seen by the last look before the copy is put in place: the copy goes
// and the input stays. The copy's first read of the input is held (a
// fanotify permission event) until the writer has come: it opens the input
// for writing, and appends when the open is not held off by the lease.
TEST_F(Lifecycle, AWriterArrivingDuringAMoveAcrossFileSystemsKeepsTheInput) {
    TempDir d;
    const std::string other = otherFileSystem(d.path());
    if (other.empty())
        GTEST_SKIP() << "no other file system to move to";
    TempDir saved("tsytest-", other);
    ::mkdir((d / "in").c_str(), 0755);
    const std::string input = d / "in/f1.txt";
    writeFile(input, "input");
    PageConverter c;
    prepare(c, {{"copyfiles", "true"}, {"deletefiles", "true"}, {"copydirectory", saved.path()}});
    c.outputName = d / "out.pdf";
    c.createPdf();
    c.convertFile(input, "");
    c.noteConvertedFile(input, FileState::of(input));
    const FileDescriptor events(::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY));
    if (!events.isOpen())
        GTEST_SKIP() << "fanotify permission events need CAP_SYS_ADMIN: " << std::strerror(errno);
    ASSERT_EQ(::fanotify_mark(events.get(), FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, input.c_str()), 0)
        << std::strerror(errno);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread writer([&] {
        while (!done) {
            struct pollfd ready{events.get(), POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0)
                continue;
            alignas(struct fanotify_event_metadata) char buffer[4096];
            const ssize_t got = ::read(events.get(), buffer, sizeof buffer);
            const auto* event = reinterpret_cast<const struct fanotify_event_metadata*>(buffer);
            for (ssize_t left = got; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
                if (reads++ == 0) {
                    const FileDescriptor appender(::open(input.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC));
                    if (appender.isOpen()) {
                        EXPECT_TRUE(writeAll(appender.get(), " more", 5));
                    }
                }
                const struct fanotify_response allow{event->fd, FAN_ALLOW};
                EXPECT_EQ(::write(events.get(), &allow, sizeof allow), ssize_t(sizeof allow));
                ::close(event->fd);
            }
        }
    });
    c.closePdf();
    done = true;
    writer.join();
    EXPECT_GE(reads, 1);
    const std::vector<std::string> seen = {"**** Warning: File " + input + " is still being written, kept in place",
                                           "**** Warning: File " + input +
                                               " changed while it was converted, kept in place"};
    EXPECT_EQ(std::count_if(c.lines.begin(), c.lines.end(),
                            [&](const std::string& line) {
                                return std::find(seen.begin(), seen.end(), line) != seen.end();
                            }),
              1)
        << ::testing::PrintToString(c.lines);
    EXPECT_TRUE(fileExists(input));
    EXPECT_EQ(listDir(saved.path()), std::vector<std::string>{});
    EXPECT_TRUE(tsytest::qpdfFindsNothingWrong(d / "out.pdf"));
}

// An input is deleted or moved only while it is still the file that was
// read: one written to after it was read, or held open by a writer, stays in
// place with a warning that leaves the run incomplete. A watch loop, which
// converts it again, only notes it at level 2.
TEST_F(Lifecycle, AnInputThatChangedSinceItWasReadIsKeptInPlace) {
    enum class Writer { none, appended, holdsItOpen };
    struct Case {
        const char* name;
        bool move;
        Writer writer;
        bool loop;
        std::string line; // "" when the input went
    };
    const std::string changed = "File IN/f1.txt changed while it was converted, kept in place";
    const std::string busy = "File IN/f1.txt is still being written, kept in place";
    const std::vector<Case> cases = {
        {"deleted", false, Writer::none, false, ""},
        {"moved", true, Writer::none, false, ""},
        {"appended to before the delete", false, Writer::appended, false, "**** Warning: " + changed},
        {"appended to before the move", true, Writer::appended, false, "**** Warning: " + changed},
        {"held open before the delete", false, Writer::holdsItOpen, false, "**** Warning: " + busy},
        {"held open before the move", true, Writer::holdsItOpen, false, "**** Warning: " + busy},
        {"appended to, in a watch loop", true, Writer::appended, true, changed},
        {"held open, in a watch loop", false, Writer::holdsItOpen, true, busy},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        TempDir d;
        ::mkdir((d / "in").c_str(), 0755);
        ::mkdir((d / "saved").c_str(), 0755);
        const std::string input = d / "in/f1.txt";
        writeFile(input, "first part");
        PageConverter c;
        prepare(c, {{"copyfiles", t.move ? "true" : "false"}, {"deletefiles", "true"}, {"copydirectory", d / "saved"}});
        c.retryChangedInputs = t.loop;
        c.outputName = d / "out.pdf";
        c.createPdf();
        c.convertNoted(input);
        FileDescriptor writer;
        if (t.writer == Writer::appended)
            std::ofstream(input, std::ios::app) << ", second part";
        else if (t.writer == Writer::holdsItOpen)
            writer = FileDescriptor(::open(input.c_str(), O_WRONLY | O_APPEND));
        c.closePdf();
        writer.close();
        EXPECT_TRUE(exists(d / "out.pdf"));
        const bool kept = t.writer != Writer::none;
        EXPECT_EQ(exists(input), kept);
        EXPECT_EQ(exists(d / "saved/f1.txt"), t.move && !kept);
        if (kept) {
            EXPECT_EQ(readFile(input), t.writer == Writer::appended ? "first part, second part" : "first part");
        } else if (t.move) {
            EXPECT_EQ(readFile(d / "saved/f1.txt"), "first part");
        }
        std::vector<std::string> lines;
        for (const std::string& line : c.lines)
            if (line.find("f1.txt") != std::string::npos)
                lines.push_back(std::regex_replace(line, std::regex(d / "in/"), "IN/"));
        EXPECT_EQ(lines, t.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{t.line});
        EXPECT_EQ(c.undoneAfterWrite, kept && !t.loop ? 1 : 0);
        ASSERT_EQ(c.convertedFiles.size(), 1u);
        EXPECT_EQ(c.convertedFiles[0].changed, kept);
    }
}

// Drops a capability from the calling thread's effective set while it lives.
class CapabilityDropped {
public:
    explicit CapabilityDropped(int capability) {
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct without[_LINUX_CAPABILITY_U32S_3];
        std::copy(std::begin(saved_), std::end(saved_), without);
        without[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
        active_ = ::syscall(SYS_capset, &header_, without) == 0;
    }
    ~CapabilityDropped() {
        if (active_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    CapabilityDropped(const CapabilityDropped&) = delete;
    CapabilityDropped& operator=(const CapabilityDropped&) = delete;
    bool active() const { return active_; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[_LINUX_CAPABILITY_U32S_3]{};
    bool active_ = false;
};

// A writer that rewrote the input in place within the file system's time
// granularity leaves its size and times as read (here: the state is taken
// after the rewrite), and where no lease is granted (another user's file,
// without CAP_LEASE) only the folder's write events show it still holds the
// file: the delete keeps it.
TEST_F(Lifecycle, AWriterOnlyTheFolderEventsShowKeepsTheInput) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give the input another owner and take the lease away";
    ::mkdir((dir / "in").c_str(), 0755);
    const std::string input = dir / "in/f1.txt";
    writeFile(input, "first text");
    ASSERT_EQ(::chown(input.c_str(), 65534, 65534), 0);
    WriterWatch watch;
    watch.watchFolder(dir / "in");
    PageConverter c;
    prepare(c, {{"deletefiles", "true"}});
    c.writerWatch = &watch;
    c.createPdf();
    c.convertFile(input, "");
    const FileDescriptor writer(::open(input.c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(writer.isOpen());
    ASSERT_EQ(::pwrite(writer.get(), "FIRST", 5, 0), 5);
    c.noteConvertedFile(input, FileState::of(input));
    {
        const CapabilityDropped noLease(CAP_LEASE);
        ASSERT_TRUE(noLease.active());
        c.closePdf();
    }
    EXPECT_EQ(readFile(input), "FIRST text");
    EXPECT_EQ(std::count(c.lines.begin(), c.lines.end(),
                         "**** Warning: File " + input + " is still being written, kept in place"),
              1)
        << ::testing::PrintToString(c.lines);
    EXPECT_TRUE(qpdfFindsNothingWrong(out));
}

// Once the last output is in place its completed status stands; an input kept
// in place after that makes it the incomplete one, which a second signal then
// ends the program with.
TEST_F(Lifecycle, AnInputKeptAfterTheLastOutputMakesTheCompletedStatusIncomplete) {
    auto inputs = makeInputs(1);
    ::mkdir((dir / "saved").c_str(), 0755);
    EXPECT_EXIT(
        {
            installControlCHandler();
            RefusingConverter c;
            c.renameError = EACCES;
            prepare(c, {{"copyfiles", "true"}, {"deletefiles", "true"}, {"copydirectory", dir / "saved"}});
            armCompletedStatus(0);
            c.convertAll(inputs);
            ::raise(SIGINT);
            ::raise(SIGINT);
            std::_Exit(99);
        },
        ::testing::ExitedWithCode(2), "");
    EXPECT_EQ(readFile(inputs[0]), "input 1");
}

// A symbolic link named as the input is moved as its file: the copy is a
// file (a relative link would lead nowhere from the other folder), the link
// goes and the file it named stays.
TEST_F(Lifecycle, AnInputNamedThroughALinkIsMovedAsItsFile) {
    auto inputs = makeInputs(1);
    ::mkdir((dir / "saved").c_str(), 0755);
    ASSERT_EQ(::symlink("f1.txt", (dir / "in/link.txt").c_str()), 0);
    PageConverter c;
    prepare(c, {{"copyfiles", "true"}, {"deletefiles", "true"}, {"copydirectory", dir / "saved"}});
    c.convertAll({dir / "in/link.txt"});
    struct stat st{};
    ASSERT_EQ(::lstat((dir / "saved/link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(readFile(dir / "saved/link.txt"), "input 1");
    EXPECT_FALSE(exists(dir / "in/link.txt"));
    EXPECT_EQ(readFile(inputs[0]), "input 1");
    EXPECT_EQ(c.undoneAfterWrite, 0) << c.output();
}

// Moving an input into the folder it already stands in leaves it there.
TEST_F(Lifecycle, MoveIntoItsOwnFolderKeepsTheInput) {
    auto inputs = makeInputs(1);
    PageConverter c;
    prepare(c, {{"copyfiles", "true"}, {"deletefiles", "true"}, {"copydirectory", dir / "in"}});
    c.convertAll(inputs);
    EXPECT_EQ(readFile(inputs[0]), "input 1");
}

// A run that deletes or moves its inputs never writes its output over one
// named like it: the PDF takes the next free name, and the input goes as
// any other.
TEST_F(Lifecycle, DeleteNeverRemovesTheOutput) {
    const std::string input = "an input with the output's name";
    for (const bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "move" : "delete");
        ::mkdir((dir / "saved").c_str(), 0755);
        ::unlink((dir / "out-2.pdf").c_str());
        writeFile(out, input);
        PageConverter c;
        prepare(c, {{"deletefiles", "true"}, {"copyfiles", copy ? "true" : "false"}, {"copydirectory", dir / "saved"}});
        c.convertAll({out});
        EXPECT_EQ(readFile(dir / "out-2.pdf").substr(0, 5), "%PDF-");
        EXPECT_FALSE(exists(out));
        EXPECT_EQ(exists(dir / "saved/out.pdf"), copy);
    }
}

TEST_F(Lifecycle, InputsAreListedForCopyWithoutDelete) {
    struct Case {
        bool copy, remove, listed;
    };
    for (const Case& t : std::vector<Case>{{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}}) {
        PageConverter c;
        c.copyFiles = t.copy;
        c.deleteFiles = t.remove;
        c.noteConvertedFile("x.txt", FileState());
        EXPECT_EQ(c.convertedFiles.size(), t.listed ? 1u : 0u);
    }
}

TEST_F(Lifecycle, TableOfContentsFile) {
    auto inputs = makeInputs(1);
    writeFile(dir / "toc.txt", "an older, longer table of contents\n");
    PageConverter c;
    prepare(c, {{"tocfilename", dir / "toc.txt"}});
    c.createPdf();
    auto toc = std::make_unique<std::stringstream>();
    *toc << "f1 ... 1\nChapter\\Two ... 12\n";
    toc->setstate(std::ios::eofbit); // a stream left at its end by the writer
    c.tocStream = std::move(toc);
    c.convertFile(inputs[0], "");
    c.closePdf();
    EXPECT_EQ(readFile(dir / "toc.txt"), "f1 ... 1\nChapter\\Two ... 12\n");
    EXPECT_EQ(c.tocStream, nullptr);
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"in", "out.pdf", "toc.txt"}));
}

// A table of contents that cannot be written stops the output before
// anything is written: the earlier PDF, table of contents and inputs stay. The
// name is checked when the output is created, and again before the PDF is
// written (it may have changed in between).
TEST_F(Lifecycle, TableOfContentsThatCannotBeWritten) {
    ::mkdir((dir / "adir").c_str(), 0755);
    struct Case {
        std::string name;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {dir / "missing/toc.txt", "No such file or directory"},
        {dir / "adir", "Is a directory"},
        {std::string(), "No such file or directory"},
    };
    for (const Case& t : cases) {
        for (const bool atCreate : {true, false}) {
            SCOPED_TRACE(t.name + (atCreate ? ", when the output is created" : ", before the PDF is written"));
            writeFile(out, "OLD");
            auto inputs = makeInputs(1);
            PageConverter c;
            prepare(c, {{"toc", "true"}, {"tocfilename", atCreate ? t.name : dir / "toc.txt"}, {"deletefiles", "true"}});
            const std::string expected = "Can't open table of contents file " + t.name + ": " + t.reason;
            if (atCreate) {
                try {
                    c.createPdf();
                    ADD_FAILURE() << "no exception";
                } catch (const Exception& e) {
                    EXPECT_EQ(e.message, expected);
                    EXPECT_EQ(e.code, 1000);
                }
                EXPECT_EQ(c.document, nullptr);
            } else {
                c.createPdf();
                c.tocStream = std::make_unique<std::stringstream>("x ... 1\n");
                c.convertNoted(inputs[0]);
                c.tocFileName = t.name;
                try {
                    c.closePdf();
                    ADD_FAILURE() << "no exception";
                } catch (const Exception& e) {
                    EXPECT_EQ(e.message, expected);
                    EXPECT_EQ(e.code, 1000);
                }
                EXPECT_NE(c.tocStream, nullptr);
                EXPECT_NE(c.document, nullptr); // not written: the document stays open
                EXPECT_EQ(c.statistics->pdfFilesWritten, 0);
            }
            EXPECT_EQ(readFile(out), "OLD");
            EXPECT_EQ(readFile(inputs[0]), "input 1");
            EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"adir", "in", "out.pdf"}));
        }
    }
}

TEST_F(Lifecycle, DocumentInfoEntries) {
    PageConverter c;
    c.useDefaults();
    c.parameters["info"] = "Title:Report,Author:Me,Keywords,Subject:a:b";
    c.applyCommonParameters();
    CommandLine cl(0, nullptr);
    c.infoValues = std::make_unique<CommandLineArgMultiString>(&cl, 'i', "");
    c.infoValues->push_back("Creator:x");
    c.infoValues->push_back("Author:You");
    c.outputName = out;
    c.createPdf();
    auto entry = [&](const char* key) -> std::string {
        auto* s = dynamic_cast<PdfString*>(c.document->info->get(key));
        return s ? std::string(*s) : std::string("<none>");
    };
    EXPECT_EQ(entry("Title"), "Report");
    EXPECT_EQ(entry("Author"), "You");
    EXPECT_EQ(entry("Subject"), "a:b");
    EXPECT_EQ(entry("Keywords"), "<none>");
    EXPECT_EQ(entry("Creator"), "https://tessaly.example/");
    EXPECT_EQ(entry("CreationDate").substr(0, 2), "D:");

    c.infoValues->push_back("NoColon");
    try {
        c.createPdf();
        FAIL() << "no exception";
    } catch (const ECommandLineError& e) {
        EXPECT_EQ(e.message, "option -i parameter does not contain a colon (':')");
    }
    ASSERT_NE(c.document, nullptr); // the new document stays with what was set
    EXPECT_EQ(entry("Creator"), "x"); // the -i entries before the bad one are in
    EXPECT_EQ(entry("CreationDate"), "<none>");
}

TEST_F(Lifecycle, ConvertFileOpensOnlyRegularFiles) {
    auto inputs = makeInputs(1);
    PageConverter c;
    prepare(c);
    c.createPdf();
    for (const std::string& bad : {dir / "missing.txt", dir / "in"}) {
        try {
            c.convertFile(bad, "");
            ADD_FAILURE() << "no exception for " << bad;
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.message, "Can not open file " + bad);
            EXPECT_EQ(e.code, 2001);
        }
    }
    EXPECT_EQ(c.currentFileName, "");
    EXPECT_NE(c.convertFile(inputs[0], ""), nullptr);
    EXPECT_NE(c.convertFile(inputs[0], "My title"), nullptr);
    EXPECT_EQ(c.currentFileName, inputs[0]);
    EXPECT_EQ(c.titles, (std::vector<std::string>{inputs[0], "My title"}));
}

} // namespace
