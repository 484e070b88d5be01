// What the front end decides around running a converter: the converter a
// command file names, the program it starts (only one that wtessaly.ini
// lists), the output Run replaces and opens, and what an exit status means.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "foundation/exception.h"
#include "gui/core/programrun.h"
#include "gui/core/soundfile.h"
#include "gui/platform/startenvironment.h"
#include "support/testsupport.h"

using namespace tsylib;
using namespace tsylib::gui;
using namespace tsytest;

namespace {

using Words = std::vector<std::string>;

// Writes the text as wtessaly.ini in the test's folder and loads the converters from it. The path
// has to be set before loadConverterProfile, which has no other argument to find the file by, and
// it stays in the result because the refusal message names it.
FrontEndConfig configWith(const std::string& iniText, TempDir& dir) {
    writeFile(dir / "wtessaly.ini", iniText);
    FrontEndConfig config;
    config.iniFilePath = dir / "wtessaly.ini";
    loadConverterProfile(config);
    return config;
}

TEST(ProgramRunTest, TheFirstLineNamesTheConverter) {
    TempDir dir;
    // After "#!" at least one separator is needed, a blank, tab or comma, so "#!calvora" is
    // refused. Quotes keep blanks inside the name, and words after the name are ignored. One byte
    // order mark is skipped, a second is not. In the long case 3 + 1016 bytes come before
    // "abcdefgh", which leaves 4 of the 1023 for "abcd".
    const struct {
        std::string firstLines;
        std::string converter; // empty: refused with `message`
        std::string message;
    } cases[] = {
        {"#! calvora\nprofile default\n", "calvora", ""},
        {"#!,calvora extra words\r\n", "calvora", ""},
        {"#!\t\"tools/cal vora\"\n", "tools/cal vora", ""},
        {"#! calvora", "calvora", ""}, // no line end at all
        {"\xEF\xBB\xBF#! calvora\r\n", "calvora", ""}, // saved by a Windows editor
        {"\xEF\xBB\xBF\xEF\xBB\xBF#! calvora\n", "", "No converter specified in command file"},
        {"#!calvora\n", "", "No converter specified in command file"},
        {"#!\n#! calvora\n", "", "No converter specified in command file"},
        {"#! \"\" calvora\n", "", "No converter specified in command file"},
        {"# calvora\n", "", "No converter specified in command file"},
        {"", "", "No converter specified in command file"},
        // Only the first 1023 bytes count: the name is cut there.
        {"#! " + std::string(1016, 'x') + "abcdefgh\n", std::string(1016, 'x') + "abcd", ""},
        {std::string(1030, ' ') + "#! calvora\n", "", "No converter specified in command file"},
    };
    for (const auto& c : cases) {
        // The trace is cut to 40 characters because two of the cases are more than a thousand
        // long.
        SCOPED_TRACE(c.firstLines.substr(0, 40));
        writeFile(dir / "job.tkf", c.firstLines);
        try {
            EXPECT_EQ(commandFileConverter(dir / "job.tkf"), c.converter);
            // Reached only when no exception came, so a case that expects a refusal fails here
            // even if an empty name was returned.
            EXPECT_TRUE(c.message.empty());
        } catch (const Exception& e) {
            EXPECT_EQ(e.message, c.message);
            EXPECT_EQ(e.code, 1000);
        }
    }
    // Nothing to read: a missing file, a folder, a pipe (which would block).
    ASSERT_EQ(::mkfifo((dir / "pipe.tkf").c_str(), 0600), 0);
    // Opening a pipe for reading waits until someone opens it for writing, and nobody does here,
    // so a plain blocking open would hang the test instead of failing it.
    for (const std::string& name : {dir / "missing.tkf", dir.path(), dir / "pipe.tkf"}) {
        try {
            commandFileConverter(name);
            ADD_FAILURE() << name;
        } catch (const Exception& e) {
            EXPECT_EQ(e.message, "Could not open " + name);
        }
    }
    // A quote that is never closed is an error of its own type, not the "No converter specified"
    // refusal.
    writeFile(dir / "job.tkf", "#! \"calvora\n");
    EXPECT_THROW(commandFileConverter(dir / "job.tkf"), EStringError);
}

// A command file cannot start an arbitrary program: only a listed converter
// runs, from the program folder, by the spelling of its entry.
TEST(ProgramRunTest, OnlyListedConvertersAreStarted) {
    TempDir dir;
    const FrontEndConfig config = configWith("[converter]\ncalvora=title:Text\ntools/Other=title:Other\n", dir);
    // The name is matched without regard to letter case, but the path is built from the spelling
    // in the INI file: "CALVORA" starts /opt/tt/calvora. This matters on a file system that tells
    // the cases apart.
    const ProgramCommand command = converterCommand(config, "/opt/tt/", "CALVORA", "/tmp/x/TKF a\"b");
    EXPECT_EQ(command.program, "/opt/tt/calvora");
    // The path stays one argument exactly as given, with its blank and its quote. The quotes added
    // around it appear only in displayText, which is text to show and not what is passed to the
    // program.
    EXPECT_EQ(command.arguments, (Words{"-c", "/tmp/x/TKF a\"b"}));
    EXPECT_EQ(command.displayText(), "/opt/tt/calvora -c \"/tmp/x/TKF a\"b\"");
    EXPECT_EQ(converterCommand(config, "/opt/tt/", "tools/other", "j.tkf").program, "/opt/tt/tools/Other");
    // The status shows only the part after the last slash, in the spelling passed in, since no
    // configuration is given to look it up.
    EXPECT_EQ(runningStatusText("tools/other"), "Running other converter");
    // An absolute path, a path that climbs out of the program folder, a longer name that begins
    // with a listed one and an empty name are all refused, because the whole name has to match an
    // entry.
    for (const std::string converter : {"/bin/sh", "../bin/sh", "calvora2", ""}) {
        try {
            converterCommand(config, "/opt/tt/", converter, "j.tkf");
            ADD_FAILURE() << converter;
        } catch (const Exception& e) {
            EXPECT_EQ(e.message, "The converter " + converter + " is not one of the converters listed in " +
                                     config.iniFilePath);
        }
    }
}

TEST(ProgramRunTest, TheOutputOfAllFilesIsTheNamedOrTheDefaultPdf) {
    TempDir dir;
    const FrontEndConfig config =
        configWith("[converter]\ncalvora=title:Text,defaultpdf:text.pdf\nbare=title:Bare\n", dir);
    // Only mode 0 has a single output. A relative name is taken against the work folder, so
    // "sub/a.pdf" becomes /work/sub/a.pdf. An empty name falls back to the converter's defaultpdf,
    // and where there is none, or no converter is chosen, the result is empty.
    const struct {
        int32_t mode;
        std::string fileName;
        std::string converter;
        std::string output;
    } cases[] = {
        {0, "/out/a.pdf", "calvora", "/out/a.pdf"},
        {0, "sub/a.pdf", "calvora", "/work/sub/a.pdf"},
        {0, "", "calvora", "/work/text.pdf"},
        {0, "", "bare", ""},
        {0, "", "", ""},
        {1, "/out/a.pdf", "calvora", ""},
        {2, "", "calvora", ""},
    };
    for (const auto& c : cases) {
        JobFormValues form;
        form.convertMode = c.mode;
        form.fileName = c.fileName;
        form.converter = c.converter;
        // The index has to agree with the name in the form: 0 stands for no converter chosen.
        form.converterIndex = c.converter.empty() ? 0 : 1;
        EXPECT_EQ(jobOutputFile(config, form, "/work"), c.output) << c.mode << " " << c.fileName << c.converter;
    }
}

// Run never deletes a file that the job is to convert.
TEST(ProgramRunTest, AnInputIsNeverDeletedAsTheOldOutput) {
    TempDir dir;
    writeFile(dir / "notes.txt", "x");
    writeFile(dir / "old.pdf", "x");
    ASSERT_EQ(::symlink((dir / "notes.txt").c_str(), (dir / "link.pdf").c_str()), 0);
    // The list holds one file and the folder that contains all the files of this test, so the
    // checks below tell a listed file from one that merely lies in a listed folder.
    const std::vector<ConversionListEntry> entries{{dir / "notes.txt", "notes.txt", 0}, {dir.path(), "", 1}};
    EXPECT_FALSE(mayDeleteOldOutput(dir / "notes.txt", entries));
    // The link has another name but leads to the listed notes.txt, so comparing the path texts
    // would not be enough.
    EXPECT_FALSE(mayDeleteOldOutput(dir / "link.pdf", entries));
    // old.pdf lies in the listed folder but is not itself an entry, and that does not protect it.
    EXPECT_TRUE(mayDeleteOldOutput(dir / "old.pdf", entries));
    EXPECT_TRUE(mayDeleteOldOutput(dir / "missing.pdf", entries));
}

TEST(ProgramRunTest, TheExitStatusDecidesHowTheRunEnded) {
    // The checks have an order: a run that was terminated is reported so whatever its exit status,
    // even 0; then comes an abnormal end, and only then the code. Codes 0 and 2 both mean that
    // output was written, with 2 for a run that left some inputs out; other codes are failures,
    // and 130 has a text of its own.
    const struct {
        bool terminated, normalExit;
        int32_t exitCode;
        RunEnd end;
        std::string text;
        bool wroteOutput;
    } cases[] = {
        {false, true, 0, RunEnd::finished, "Program finished", true},
        {false, true, 2, RunEnd::incomplete, "Program finished, but some inputs were not converted", true},
        {false, true, 1, RunEnd::failed, "Program failed with exit status 1", false},
        {false, true, 130, RunEnd::failed, "Program failed: it was interrupted", false},
        {false, true, 77, RunEnd::failed, "Program failed with exit status 77", false},
        {false, false, 0, RunEnd::failed, "Program failed: it ended abnormally", false},
        {true, true, 0, RunEnd::terminated, "Program terminated", false},
        {true, false, 9, RunEnd::terminated, "Program terminated", false},
    };
    for (const auto& c : cases) {
        const RunOutcome outcome = runOutcome(c.terminated, c.normalExit, c.exitCode);
        EXPECT_EQ(outcome.end, c.end) << c.text;
        EXPECT_EQ(outcome.text, c.text);
        EXPECT_EQ(outcome.wroteOutput(), c.wroteOutput) << c.text;
    }
}

TEST(ProgramRunTest, TemporaryCommandFilesAreNewPrivateFiles) {
    TempDir dir;
    ScopedEnvVar tmp("TMP", dir.path().c_str());
    const std::string a = createTempFile("TKF");
    // The first file already exists on disk when the second is asked for, so the second has to get
    // another name.
    const std::string b = createTempFile("TKF");
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(dir / "TKF", 0), 0u) << a;
    struct stat st {};
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    // The mask keeps only the permission bits: the owner may read and write, and nobody else has
    // access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    // With a TMP folder that does not exist the result is an empty name rather than an exception,
    // so callers have to test for it.
    ScopedEnvVar nowhere("TMP", (dir / "missing").c_str());
    EXPECT_EQ(createTempFile("TKF"), "");
}

// The completion sound's player waits for ever on a file that ends early:
// only whole PCM WAV files reach it.
TEST(SoundFileTest, OnlyWholePcmWaveFilesArePlayed) {
    // Builds an id, a four-byte little-endian size and the body. Only the two low size bytes are
    // filled, which is enough below 65536: 800 is 0x320 and gives 0x20, 0x03. No pad byte is added
    // after an odd body.
    const auto chunk = [](const std::string& id, const std::string& body) {
        const auto n = static_cast<int>(body.size());
        return id + bytes({n & 0xff, (n >> 8) & 0xff, 0, 0}) + body;
    };
    // Gives the 16 bytes of a format chunk. The block size is derived from the other values, for
    // example 1 channel * 16 bits / 8 = 2 bytes.
    const auto format = [](int tag, int channels, int bits) {
        const int align = channels * bits / 8;
        return bytes({tag, 0, channels, 0, 0x40, 0x1f, 0, 0, 0, 0, 0, 0, align, 0, bits, 0});
    };
    const std::string pcm = chunk("fmt ", format(1, 1, 16));
    const std::string data = chunk("data", std::string(800, '\x10'));
    // The size field of the RIFF header is left at 0, and such files still count as playable, so
    // the check goes by the chunks and the real length.
    const auto riff = [](const std::string& chunks) { return "RIFF" + bytes({0, 0, 0, 0}) + "WAVE" + chunks; };
    // The RIFF header takes 12 bytes, the format chunk 24 and the data chunk's head 8, so the file
    // cut at 100 keeps 56 of its 800 data bytes. RIFF chunks start at even offsets, and "junk"
    // with 3 bytes lacks its pad byte, so the chunk after it is not where a reader looks for it.
    const struct {
        std::string name;
        std::string file;
        bool playable;
    } cases[] = {
        {"plain", riff(pcm + data), true},
        {"a list chunk first", riff(pcm + chunk("LIST", "INFOabcd") + data), true},
        {"8 bits stereo", riff(chunk("fmt ", format(1, 2, 8)) + data), true},
        {"no sound data", riff(pcm + chunk("data", "")), true},
        {"data cut short", riff(pcm + data).substr(0, 100), false},
        {"header only", riff(pcm), false},
        {"shorter than a header", "RIFF", false},
        {"data before its format", riff(data + pcm), false},
        {"float samples", riff(chunk("fmt ", format(3, 1, 32)) + data), false},
        {"no channels", riff(chunk("fmt ", format(1, 0, 16)) + data), false},
        {"odd chunk", riff(pcm + chunk("junk", "abc") + data), false},
        {"two formats", riff(pcm + pcm + data), false},
        {"not RIFF", "RIFX" + riff(pcm + data).substr(4), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPlayableWave(c.file, c.file.size()), c.playable) << c.name;
    // A chunk whose size runs past what the file holds.
    const std::string huge = riff(pcm + "data" + bytes({0xff, 0xff, 0xff, 0xff}) + "xx");
    // The size has to be compared with the bytes that are left; adding it to an offset in 32 bits
    // would wrap round and seem to fit.
    EXPECT_FALSE(isPlayableWave(huge, huge.size()));
    // The length passed in is the limit, not the size of the string: 10 bytes do not even cover
    // the RIFF header of this otherwise playable file.
    EXPECT_FALSE(isPlayableWave(riff(pcm + data), 10));
}

} // namespace
