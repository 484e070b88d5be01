// Helpers of the console driver's tests: a converter whose inputs say what
// they should do, a fixture that works inside a fresh folder, and running a
// command line through CLIConverter::run.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "console/lib/console.h"
#include "console/lib/consolerun.h"
#include "converter/converter.h"
#include "foundation/interrupt.h"
#include "pdf/pdfbase.h"
#include "support/capturingconverter.h"
#include "support/pdftools.h"
#include "support/testsupport.h"

namespace tsytest {

// Input contents understood by ScriptConverter (anything else gives one page):
//   ""          no page
//   "FAIL"      the conversion fails
//   "PAGES n"   n pages
//   "CANCEL"    Control-C during the conversion: one page, SIGINT, then the
//               cancel error that a page loop raises
//   "LATE"      one page, then SIGINT once the conversion has finished
//   "AFTER"     one page, then SIGINT once the output it went into is
//               written (closePdf), noting the run's completed status that
//               stood then, the one a second signal would end it with
//               (statusAtSignal, -1 when none stood)
//   "BROKEN n"  n pages, then the conversion fails
//   "LEFTOUT"   one page, and one left out for a fault (as a TIFF page the
//               converter cannot read)
//   "NOMEM"     the conversion runs out of memory
// A file whose name holds "refused" is one no converter takes, and a stop
// comes just while it is refused (after the walk last looked for one).
class ScriptConverter : public CapturingConverter {
public:
    std::vector<std::string> inputs; // converted file names, in order
    std::vector<std::string> titles;
    std::optional<int> statusAtSignal;

    ScriptConverter() {
        programName = "scripttest";
        profileFileName = "scripttest.ini";
        defaultOutputName = "text.pdf";
    }

    void setParameterDefaults() override { parameters["filematch"] = "*.txt,*.bat"; }

    tsylib::IPdfDict* convertStream(std::istream& input, std::string title) override {
        inputs.push_back(currentFileName);
        currentTitle = title;
        titles.push_back(title);
        const std::string body((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
        if (body.rfind("FAIL", 0) == 0)
            throw tsylib::EFilterError("bad input data");
        if (body.rfind("NOMEM", 0) == 0)
            throw std::bad_alloc();
        int pages = 1;
        if (body.empty())
            pages = 0;
        else if (body.rfind("PAGES ", 0) == 0)
            pages = std::atoi(body.c_str() + 6);
        else if (body.rfind("BROKEN ", 0) == 0)
            pages = std::atoi(body.c_str() + 7);
        tsylib::IPdfDict* first = nullptr;
        for (int i = 0; i < pages; ++i) {
            tsylib::IPdfDict* page = addPage();
            if (!first)
                first = page;
        }
        if (body.rfind("CANCEL", 0) == 0) {
            ::raise(SIGINT);
            tsylib::throwIfInterrupted<tsylib::ERunEndingError>();
        }
        if (body.rfind("LATE", 0) == 0)
            ::raise(SIGINT);
        if (body.rfind("AFTER", 0) == 0)
            signalAfterWrite = true;
        if (body.rfind("BROKEN ", 0) == 0)
            throw tsylib::EFilterError("broken after its pages");
        if (body.rfind("LEFTOUT", 0) == 0)
            ++statistics->pagesSkipped;
        return first;
    }

    std::string knownRefusal(const std::string& fileName) const override {
        return fileName.find("refused") != std::string::npos ? "No converter specified" : std::string();
    }

    tsylib::IPdfDict* convertFile(std::string fileName, std::string title) override {
        if (const std::string refusal = knownRefusal(fileName); !refusal.empty()) {
            ::raise(SIGINT);
            throw tsylib::EFileConvertError(refusal);
        }
        return CapturingConverter::convertFile(fileName, title);
    }

    void closePdf() override {
        CapturingConverter::closePdf();
        if (signalAfterWrite) {
            signalAfterWrite = false;
            ::raise(SIGINT);
            statusAtSignal = tsylib::standingCompletedStatus();
        }
    }

private:
    bool signalAfterWrite = false;

    // A page, finished as every converter finishes its pages.
    tsylib::IPdfDict* addPage() {
        tsylib::IPdfDict* page = document->newPage(612, 792);
        addPageExtras(page);
        return page;
    }
};

// Runs inside a fresh folder (the working directory during the test) that
// also holds the test converter's profile file.
class ConsoleTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string savedCwd;
    // The walk's nesting counter after the last run; back at 0 however it ended.
    int32_t lastNesting = 0;

    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        char buffer[4096];
        ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
        savedCwd = buffer;
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
        ::unsetenv("WINDIR");
        tsylib::clearInterrupt();
        writeFile("scripttest.ini", "[default]\n[other]\nverboselevel=1\n");
    }
    void TearDown() override {
        signal(SIGINT, SIG_DFL);
        tsylib::clearInterrupt();
        ASSERT_EQ(::chdir(savedCwd.c_str()), 0);
        EXPECT_EQ(lastNesting, 0);
    }

    // Files and folders below the test folder; folders along the way are made.
    void put(const std::string& path, const std::string& content = "text") {
        makeParents(path);
        writeFile(path, content);
    }
    void makeDir(const std::string& path) {
        makeParents(path + "/x");
    }
    static void makeParents(const std::string& path) {
        for (size_t i = path.find('/'); i != std::string::npos; i = path.find('/', i + 1))
            ::mkdir(path.substr(0, i).c_str(), 0755);
    }
    // Sets a file's modification time `seconds` from now.
    static void age(const std::string& path, int seconds) {
        struct timespec times[2];
        ::clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec += seconds;
        times[1] = times[0];
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }

    // Runs a command line (program name first is added) through run().
    int run(ScriptConverter& c, const std::vector<std::string>& args) {
        std::vector<const char*> argv{"scripttest"};
        for (const auto& a : args)
            argv.push_back(a.c_str());
        argv.push_back(nullptr);
        tsylib::CommandLine commandLine(static_cast<int32_t>(argv.size() - 1), argv.data());
        c.programDirectory = dir.path() + "/";
        tsylib::ConsoleRun consoleRun(c);
        const int status = consoleRun.run(commandLine);
        lastNesting = consoleRun.walk.nesting;
        return status;
    }

    // Every PDF below the test folder, relative and sorted.
    std::vector<std::string> pdfs(const std::string& base = "") {
        std::vector<std::string> found;
        for (const std::string& path : filesBelow(base.empty() ? "." : base)) {
            const std::string name = path.substr(path.rfind('/') + 1);
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pdf") == 0)
                found.push_back(base.empty() ? path : base + "/" + path);
        }
        return found;
    }
    // Pages of a PDF as qpdf counts them, after qpdf --check accepts it; -1 if not.
    static int pages(const std::string& pdf) { return checkedPageCount(pdf); }
};

} // namespace tsytest
