// Errors that end a run against every handler that goes on after a failure:
// the JPEG and TIFF thumbnail warnings, the TIFF page loop on its pass-through,
// decode and turn roads, the walk's skipped file, a command-file line and
// sandrel's reading of the library's codes. Each road runs a console run in
// this process; the input's last read (or, for sandrel, the library's
// conversion) throws a store failure or a stop, and the run must end with
// that error's own message and status, no warning or skip line before it,
// and the earlier output untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <streambuf>
#include <string>
#include <type_traits>
#include <vector>

#include "console/consoletest.h"
#include "console/sandrel/fileconverter.h"
#include "fonts/fontbase.h"
#include "foundation/interrupt.h"
#include "jpegbmp/jpegconverter.h"
#include "jpegbmp/jpegfiles.h"
#include "text/textconverter.h"
#include "tiff/tiffconverter.h"
#include "tsylib.h"

using namespace tsytest;
using tsylib::IPdfDict;

namespace {

// How a road fails: what is thrown, and how the run must end.
struct Fault {
    const char* what;
    std::function<void()> raise;
    int status;
    std::string message;
};

const std::string storeMessage = "Could not write temporary file /tmp/tmpsX1: No space left on device";

// The input's bytes read through a buffer of `chunk` bytes; the refill
// numbered `failAt` runs the fault instead.
class FaultyInput : public std::streambuf {
public:
    int64_t reads = 0;

    FaultyInput(std::string input, int64_t failAtRead, const Fault* failure)
        : bytes(std::move(input)), failAt(failAtRead), fault(failure) {
        setg(bytes.data(), bytes.data(), bytes.data());
    }

protected:
    int_type underflow() override {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        const size_t at = static_cast<size_t>(gptr() - eback());
        if (at >= bytes.size())
            return traits_type::eof();
        if (++reads == failAt && fault)
            fault->raise();
        setg(bytes.data(), bytes.data() + at, bytes.data() + at + std::min(chunk, bytes.size() - at));
        return traits_type::to_int_type(*gptr());
    }
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        const off_type here = gptr() - eback();
        const off_type to = dir == std::ios_base::beg   ? off
                            : dir == std::ios_base::cur ? here + off
                                                        : static_cast<off_type>(bytes.size()) + off;
        if (to < 0 || to > static_cast<off_type>(bytes.size()))
            return pos_type(off_type(-1));
        if (to != here)
            setg(bytes.data(), bytes.data() + to, bytes.data() + to);
        return pos_type(to);
    }
    pos_type seekpos(pos_type to, std::ios_base::openmode which) override {
        return seekoff(off_type(to), std::ios_base::beg, which);
    }

private:
    static constexpr size_t chunk = 1024;
    std::string bytes;
    const int64_t failAt;
    const Fault* fault;
};

// What sandrel's converter reaches through the C interface: the library in
// this process, converting nothing; the faulty input's conversion fails as
// the library's boundary reports an exception (its code, its message).
struct FakeLibrary {
    std::string faultyInput;
    const Fault* fault = nullptr;
    int32_t pages = 0;
    std::string error;
} library;

// A converter of the programs whose faulty input is read through FaultyInput.
template <class Base>
class Faulty : public Capturing<Base> {
public:
    std::string faultyInput; // the end of its path
    int64_t failAt = 0;
    const Fault* fault = nullptr;
    int64_t readsOfFaultyInput = 0;

    IPdfDict* convertStream(std::istream& input, std::string title) override {
        if (!this->currentFileName.ends_with(faultyInput))
            return Base::convertStream(input, title);
        FaultyInput buffer(std::string(std::istreambuf_iterator<char>(input), {}), failAt, fault);
        std::istream in(&buffer);
        // What the buffer throws reaches the converter.
        in.exceptions(std::ios_base::badbit);
        IPdfDict* first = Base::convertStream(in, title);
        readsOfFaultyInput += buffer.reads;
        return first;
    }
};

enum class Program { text, jpeg, tiff, sandrel };

struct Road {
    const char* what;
    Program program;
    std::vector<std::string> args;
    const char* faultyInput;
};

struct Outcome {
    int status = -1;
    std::string output;
    int64_t reads = 0;
};

class RunEndingTest : public ConsoleTest {
protected:
    tsylib::VFontBase fonts;

    void SetUp() override {
        ConsoleTest::SetUp();
        // Level 2 shows the page loop's own lines ("Skipping page", "Thumbnail
        // not generated", "kept unturned").
        writeFile("roads.ini", "[default]\nverboselevel=2\n[_converter]\nTXT=txt\nTIFF=tif\n");
        put("a.txt", "A line of text.\nAnother line.\n");
        put("in/a.txt", "The first file of a folder.\n");
        put("in/b.txt", "The second one.\n");
        put("job.tkf", "create out.pdf\nfile a.txt\n");
        put("a.jpg", jpegFiles().bytes("rgb.jpg"));
        ASSERT_TRUE(runIn(dir.path(), "convert -size 96x64 xc:white -fill black -draw 'rectangle 8,8 60,40' "
                                      "-monochrome -compress Group4 g4.tif && tiffcp g4.tif g4.tif two.tif"));
    }

    template <class Base>
    Outcome runOn(const Road& road, int64_t failAt, const Fault* fault) {
        Faulty<Base> c;
        c.programName = "roads";
        c.profileFileName = "roads.ini";
        c.defaultOutputName = "out.pdf";
        c.fontRegistry = &fonts;
        if constexpr (std::is_same_v<Base, tsylib::JPEGConverter>)
            c.imagesFromInputFiles = true; // as ombrix reads its images
        c.faultyInput = road.faultyInput;
        c.failAt = failAt;
        c.fault = fault;
        library = FakeLibrary();
        library.faultyInput = road.faultyInput;
        library.fault = fault;

        std::vector<const char*> argv{"roads"};
        for (const auto& a : road.args)
            argv.push_back(a.c_str());
        argv.push_back(nullptr);
        tsylib::CommandLine commandLine(static_cast<int32_t>(argv.size() - 1), argv.data());
        c.programDirectory = dir.path() + "/";
        tsylib::ConsoleRun run(c);
        Outcome outcome;
        outcome.status = run.run(commandLine);
        outcome.output = c.output();
        outcome.reads = c.readsOfFaultyInput;
        return outcome;
    }

    Outcome runOn(const Road& road, int64_t failAt, const Fault* fault) {
        switch (road.program) {
        case Program::text:
            return runOn<tsylib::TextConverter>(road, failAt, fault);
        case Program::jpeg:
            return runOn<tsylib::JPEGConverter>(road, failAt, fault);
        case Program::tiff:
            return runOn<tsylib::TiffConverter>(road, failAt, fault);
        case Program::sandrel:
            return runOn<tsylib::FileConverter>(road, failAt, fault);
        }
        return {};
    }
};

TEST_F(RunEndingTest, StoreFailuresAndStopsPassEveryCatchThatGoesOn) {
    const std::vector<Road> roads = {
        {"a JPEG thumbnail", Program::jpeg, {"-P", "thumbnail:true", "-o", "out.pdf", "a.jpg"}, "a.jpg"},
        {"a TIFF thumbnail", Program::tiff, {"-P", "thumbnail:true", "-o", "out.pdf", "g4.tif"}, "g4.tif"},
        {"a TIFF page passed through", Program::tiff, {"-o", "out.pdf", "two.tif"}, "two.tif"},
        {"a TIFF page decoded", Program::tiff, {"-P", "archive:true", "-o", "out.pdf", "two.tif"}, "two.tif"},
        {"a TIFF page turned", Program::tiff, {"-P", "rotate:90", "-o", "out.pdf", "two.tif"}, "two.tif"},
        {"a file named", Program::text, {"-o", "out.pdf", "a.txt"}, "a.txt"},
        {"a file of a folder", Program::text, {"-o", "out.pdf", "in"}, "in/a.txt"},
        {"a command-file line", Program::text, {"-c", "job.tkf"}, "a.txt"},
        {"sandrel through the library", Program::sandrel, {"-o", "out.pdf", "a.txt"}, "a.txt"},
    };
    const std::vector<Fault> faults = {
        {"a store failure", [] { throw tsylib::EStoreError(storeMessage); }, tsylib::exitError, storeMessage},
        {"a stop",
         [] {
             tsylib::requestInterrupt();
             throw tsylib::EConsoleInterruptError(tsylib::cancelledMessage);
         },
         tsylib::exitInterrupted, tsylib::cancelledMessage},
        {"the library's own stop",
         [] {
             tsylib::requestInterrupt();
             throw tsylib::ERunEndingError(tsylib::cancelledMessage);
         },
         tsylib::exitInterrupted, tsylib::cancelledMessage},
    };
    for (const Road& road : roads) {
        // The road as it runs without a fault: how often the input is read.
        const Outcome clean = runOn(road, 0, nullptr);
        ASSERT_EQ(clean.status, tsylib::exitDone) << road.what << "\n" << clean.output;
        ASSERT_TRUE(road.program == Program::sandrel || clean.reads > 0) << road.what;
        for (const Fault& fault : faults) {
            SCOPED_TRACE(std::string(road.what) + ", " + fault.what);
            tsylib::clearInterrupt();
            writeFile("out.pdf", "earlier output\n");
            const Outcome r = runOn(road, clean.reads, &fault);
            tsylib::clearInterrupt();
            EXPECT_EQ(r.status, fault.status) << r.output;
            const std::string last = "**** Error: " + fault.message + "\n";
            EXPECT_TRUE(r.output == last || r.output.ends_with("\n" + last)) << r.output;
            for (const char* other : {"Warning", "thumbnail", "Thumbnail", "Skipping", "unturned", "Error in line",
                                      "processing command file", "processed"})
                EXPECT_EQ(r.output.find(other), std::string::npos) << other << " in\n" << r.output;
            EXPECT_EQ(readFile("out.pdf"), "earlier output\n");
        }
    }
}

} // namespace

// The library's C functions that sandrel's converter calls, over FakeLibrary.
extern "C" {

int32_t createHandle(void) { return 1; }
int32_t releaseHandle(int32_t) { return 0; }
int32_t setInfo(int32_t, const char*, const char*) { return 0; }
int32_t setParameter(int32_t, const char*, const char*) { return 0; }

int32_t convertFile(int32_t, const char*, const char* fileName, const char*) {
    try {
        if (library.fault && std::string(fileName).ends_with(library.faultyInput))
            library.fault->raise();
        ++library.pages;
        return 0;
    } catch (const tsylib::Exception& e) {
        library.error = e.message;
        return e.code;
    }
}

int32_t getPageCount(int32_t, int32_t* count) {
    *count = library.pages;
    return 0;
}

int32_t writePdf(int32_t, const char* fileName) {
    tsytest::writeFile(fileName, "%PDF-1.2 of the library that converts nothing\n");
    return 0;
}

int32_t getInfoText(int32_t, const char*, char* buffer, int32_t length) {
    const std::string text = library.error.substr(0, static_cast<size_t>(length - 1));
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    library.error.clear();
    return 0;
}

} // extern "C"
