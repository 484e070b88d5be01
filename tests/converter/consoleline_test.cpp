#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "converter/converter.h"
#include "foundation/exception.h"
#include "foundation/ostools.h"
#include "testconverter.h"

using namespace tsylib;
using namespace tsytest;

namespace {

// Counts how often the converter's own apply step runs.
class CountingConverter : public PageConverter {
public:
    int applied = 0;
    void applyParameters() override { ++applied; }
};

struct Argv {
    std::vector<std::string> text;
    std::vector<const char*> ptrs;
    explicit Argv(std::vector<std::string> words) : text(std::move(words)) {
        text.insert(text.begin(), "/usr/bin/calvora");
        for (const auto& w : text)
            ptrs.push_back(w.c_str());
        ptrs.push_back(nullptr);
    }
    int32_t argc() const { return static_cast<int32_t>(text.size()); }
};

class ConsoleLine : public ::testing::Test {
protected:
    TempDir dir;
    std::unique_ptr<ScopedEnvVar> windir;

    void SetUp() override {
        writeFile(dir / "calvora.ini",
                  "[_common]\nverboselevel=3\nflatelevel=4\n"
                  "[default]\nverboselevel=4\n"
                  "[other]\nverboselevel=6\n");
        ::mkdir((dir / "outdir").c_str(), 0755);
        windir = std::make_unique<ScopedEnvVar>("WINDIR", dir.path().c_str());
    }

    void prepare(PageConverter& c) {
        c.programName = "calvora";
        c.profileFileName = "calvora.ini";
        c.defaultOutputName = "calvora.pdf";
        c.programDirectory = dir / "nowhere/";
    }
};

TEST_F(ConsoleLine, UsageText) {
    const std::vector<std::string> expected = {
        "syntax: calvora [-1] [-2] [-c commandfile] [-f] [-i key:value [-i key:value]] [-o outfile] "
        "[-p profile] [-P key:value [-P key:value]] [-r] [-s] [-?] [file1 file2 ...] [dir1 dir2 ...]",
        "        -1: create 1 PDF for each file",
        "        -2: create 1 PDF for each directory",
        "        -c: process specified command file",
        "        -f: force overwriting existing PDF file when using -1 option",
        "        -i: info key and value",
        "        -o: output file name (default: calvora.pdf)",
        "        -p: profile name from calvora.ini file (default: default)",
        "        -P: profile parameter and value",
        "        -r: recurse into subdirectories",
        "        -s: sort filenames given on command line(default: no sort)",
        "        -?: this help text",
        "        file1 file2 ...: files to convert",
        "        dir1 dir2 ...: directories to process",
    };
    // No words at all, or -? among valid options: the usage and nothing else.
    windir.reset();
    ScopedEnvVar noProfile("WINDIR", (dir / "nowhere").c_str());
    for (const std::vector<std::string>& words : {std::vector<std::string>{}, {"-?", "-r", "x.txt"}}) {
        CountingConverter c;
        prepare(c);
        Argv a(words);
        CommandLine cl(a.argc(), a.ptrs.data());
        EXPECT_FALSE(c.parseCommandLine(cl));
        EXPECT_EQ(c.lines, expected);
        EXPECT_EQ(c.applied, 0);
        EXPECT_TRUE(c.parameters.empty());
        EXPECT_FALSE(c.recurse);
        EXPECT_NE(c.infoValues, nullptr);
        EXPECT_NE(c.profileValues, nullptr);
    }
}

TEST_F(ConsoleLine, ErrorsAndTheirMessages) {
    struct Case {
        std::vector<std::string> words;
        std::string message;
        int32_t code;
        bool commandLineError; // thrown as ECommandLineError
    };
    const std::string missing = dir / "missing";
    const std::vector<Case> cases = {
        {{"-x"}, "Invalid command line option (-x)", 1000, true},
        {{"-"}, "Invalid command line option (-)", 1000, true},
        {{"-ab"}, "Parameter '-ab' should contain only one character", 1000, true},
        {{"-?", "-x"}, "Invalid command line option (-x)", 1000, true},
        {{"x.txt", "-o"}, "No parameter specified For option '-o'", 1000, true},
        {{"-o", "-r"}, "No parameter specified For option '-o'", 1000, true},
        {{"-P", "key", "x.txt"}, "-P parameter must contain a colon (':')", 1000, true},
        {{"-P", "a:1", "-P", "key"}, "-P parameter must contain a colon (':')", 1000, true},
        {{"-i", "Title", "x.txt"}, "option -i parameter does not contain a colon (':')", 1000, true},
        {{"-1", "-2", "x.txt"}, "Cannot use both -1 and -2 options", 1000, false},
        {{"-2", "-1", "-o", missing}, "-o option must point to existing directory when used with the -2 option", 1000, false},
        {{"-1", "-o", missing}, "-o option must point to existing directory when used with the -1 option", 1000, false},
        {{"-2", "-o", dir / "calvora.ini"}, "-o option must point to existing directory when used with the -2 option", 1000, false},
        {{"-p", "nosuch", "x.txt"}, "Could not find profile \"nosuch\" in " + dir / "calvora.ini" + " file", 2100, false},
        {{"-P", "flatelevel:12", "x.txt"}, "The FlateLevel parameter must be between -1 and 9", 1000, false},
        {{"-P", "bookmark:maybe", "x.txt"}, "Invalid value for 'bookmark', try 'True' or 'False'", 2101, false},
    };
    for (const Case& t : cases) {
        std::string joined;
        for (const auto& w : t.words)
            joined += w + " ";
        SCOPED_TRACE(joined);
        PageConverter c;
        prepare(c);
        Argv a(t.words);
        CommandLine cl(a.argc(), a.ptrs.data());
        try {
            c.parseCommandLine(cl);
            ADD_FAILURE() << "no exception";
        } catch (const ECommandLineError& e) {
            EXPECT_TRUE(t.commandLineError);
            EXPECT_EQ(e.message, t.message);
            EXPECT_EQ(e.code, t.code);
        } catch (const Exception& e) {
            EXPECT_FALSE(t.commandLineError);
            EXPECT_EQ(e.message, t.message);
            EXPECT_EQ(e.code, t.code);
        }
        EXPECT_TRUE(c.lines.empty()); // no usage text with an error
    }
}

TEST_F(ConsoleLine, SettingsFromOptions) {
    const std::string outdir = dir / "outdir";
    struct Case {
        std::vector<std::string> words;
        std::function<void(const CountingConverter&, const CommandLine&)> check;
    };
    const std::vector<Case> cases = {
        {{"a.txt"},
         [](auto& c, auto& cl) {
             EXPECT_EQ(c.outputName, "calvora.pdf");
             EXPECT_EQ(cl.words, (std::deque<std::string>{"a.txt"}));
             EXPECT_EQ(c.verboseLevel, 4); // the named section wins over _common
             EXPECT_EQ(c.flateLevel, 4);
             EXPECT_EQ(c.applied, 1);
             EXPECT_FALSE(c.recurse || c.force || c.perFileOutput || c.perDirectoryOutput);
         }},
        {{"-o", "x.pdf", "a.txt"}, [](auto& c, auto&) { EXPECT_EQ(c.outputName, "x.pdf"); }},
        {{"-o", "", "a.txt"}, [](auto& c, auto&) { EXPECT_EQ(c.outputName, "calvora.pdf"); }},
        {{"-2", "-o", outdir},
         [outdir](auto& c, auto&) {
             EXPECT_TRUE(c.perDirectoryOutput);
             EXPECT_TRUE(c.outputIsDirectory);
             EXPECT_EQ(c.outputDirectory, outdir + "/");
             EXPECT_EQ(c.outputName, outdir + "/");
         }},
        {{"-2", "-o", outdir + "/"}, [outdir](auto& c, auto&) { EXPECT_EQ(c.outputDirectory, outdir + "/"); }},
        {{"-1", "-o", outdir, "a.txt"},
         [outdir](auto& c, auto&) {
             EXPECT_TRUE(c.perFileOutput);
             EXPECT_EQ(c.outputDirectory, outdir + "/");
             EXPECT_EQ(c.outputName, "kept.pdf");
         }},
        {{"-1", "a.txt"},
         [](auto& c, auto&) {
             EXPECT_TRUE(c.perFileOutput);
             EXPECT_FALSE(c.outputIsDirectory);
             EXPECT_EQ(c.outputDirectory, "");
             EXPECT_EQ(c.outputName, "kept.pdf");
         }},
        {{"-s", "b", "B", "a"}, [](auto&, auto& cl) { EXPECT_EQ(cl.words, (std::deque<std::string>{"B", "a", "b"})); }},
        {{"b", "B", "a"}, [](auto&, auto& cl) { EXPECT_EQ(cl.words, (std::deque<std::string>{"b", "B", "a"})); }},
        {{"-c", "cmd.txt", "w"},
         [](auto& c, auto& cl) {
             EXPECT_EQ(c.commandFileName, "cmd.txt");
             EXPECT_EQ(cl.words, (std::deque<std::string>{"w"}));
         }},
        {{"-r", "-f", "x"}, [](auto& c, auto&) { EXPECT_TRUE(c.recurse && c.force); }},
        {{"-p", "other", "x"}, [](auto& c, auto&) { EXPECT_EQ(c.verboseLevel, 6); }},
        {{"-P", "key:", "x"}, [](auto& c, auto&) { EXPECT_EQ(c.parameters.at("key"), ""); }},
        {{"-P", "key: v ", "x"}, [](auto& c, auto&) { EXPECT_EQ(c.parameters.at("key"), "v"); }},
        {{"-P", "a:b:c", "x"}, [](auto& c, auto&) { EXPECT_EQ(c.parameters.at("a"), "b:c"); }},
        {{"-P", " key:v", "x"},
         [](auto& c, auto&) {
             EXPECT_EQ(c.parameters.at(" key"), "v");
             EXPECT_EQ(c.parameters.count("key"), 0u);
         }},
        {{"-P", "VerboseLevel:1", "-P", "verboselevel:5", "x"},
         [](auto& c, auto&) {
             EXPECT_EQ(c.verboseLevel, 5);
             EXPECT_EQ(c.parameters.at("verboselevel"), "5");
             EXPECT_EQ(c.applied, 3); // once for the profile, once per -P value
         }},
        {{"-i", "Title:T", "-i", "Author:A", "x"},
         [](auto& c, auto&) {
             ASSERT_NE(c.infoValues, nullptr);
             EXPECT_EQ(*c.infoValues, (std::list<std::string>{"Title:T", "Author:A"}));
         }},
    };
    for (const Case& t : cases) {
        std::string joined;
        for (const auto& w : t.words)
            joined += w + " ";
        SCOPED_TRACE(joined);
        CountingConverter c;
        prepare(c);
        c.outputName = "kept.pdf";
        Argv a(t.words);
        CommandLine cl(a.argc(), a.ptrs.data());
        ASSERT_TRUE(c.parseCommandLine(cl));
        t.check(c, cl);
    }
}

// Where the profile file is looked for: WINDIR, the user's configuration folder,
// the program's folder; a file in the current folder alone is never read.
TEST(ProfilePath, LookupOrder) {
    struct Case {
        const char* name;
        bool windirSet;
        bool inWindir;
        bool inConfig;
        bool inCwd;
        bool inProgram;
        std::string expected; // "windir", "config" or "program"
    };
    const std::vector<Case> cases = {
        {"WINDIR wins over everything", true, true, true, true, true, "windir"},
        {"WINDIR without the file", true, false, false, true, true, "program"},
        {"configuration folder before the program's", false, false, true, true, true, "config"},
        {"WINDIR without the file, then the configuration folder", true, false, true, false, true, "config"},
        {"the current folder is never searched", false, false, false, true, true, "program"},
        {"program folder even when missing", false, false, false, true, false, "program"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        TempDir dir;
        for (const char* sub : {"win", "cwd", "prog", "config", "config/tessaly"})
            ::mkdir((dir / sub).c_str(), 0755);
        if (t.inWindir)
            writeFile(dir / "win/tool.ini", "");
        if (t.inConfig)
            writeFile(dir / "config/tessaly/tool.ini", "");
        if (t.inCwd)
            writeFile(dir / "cwd/tool.ini", "");
        if (t.inProgram)
            writeFile(dir / "prog/tool.ini", "");
        ScopedEnvVar env("WINDIR", t.windirSet ? (dir / "win").c_str() : nullptr);
        ScopedEnvVar config("XDG_CONFIG_HOME", (dir / "config").c_str());
        ScopedCwd cwd(dir / "cwd");
        PageConverter c;
        c.profileFileName = "tool.ini";
        c.programDirectory = dir / "prog/";
        const std::string expected = t.expected == "windir"   ? dir / "win/tool.ini"
                                     : t.expected == "config" ? dir / "config/tessaly/tool.ini"
                                                              : dir / "prog/tool.ini";
        EXPECT_EQ(c.profilePath(), expected);
    }
}

TEST(ProfilePath, ConfigurationFolderFallsBackToHome) {
    TempDir dir;
    ::mkdir((dir / ".config").c_str(), 0755);
    ::mkdir((dir / ".config/tessaly").c_str(), 0755);
    writeFile(dir / ".config/tessaly/tool.ini", "");
    ScopedEnvVar env("WINDIR", nullptr);
    ScopedEnvVar config("XDG_CONFIG_HOME", nullptr);
    ScopedEnvVar home("HOME", dir.path().c_str());
    EXPECT_EQ(findProfile("tool.ini", "/nowhere/"), dir / ".config/tessaly/tool.ini");
}

TEST(ProfilePath, ProgramDirectoryOfThisProcess) {
    const std::string d = executableDirectory();
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(d.back(), '/');
    EXPECT_TRUE(tsytest::exists(d + "converter_tests"));
}

TEST(LoadProfile, OrderAndErrors) {
    TempDir dir;
    writeFile(dir / "tool.ini",
              "[_common]\nverboselevel=3\nbookmark=true\n"
              "[A]\nmaxpages=9\ncustom=a\n"
              "[B]\nverboselevel=5\n"
              "[Bad]\ndefaultdpi=0\n");
    ScopedEnvVar env("WINDIR", dir.path().c_str());
    CountingConverter c;
    c.profileFileName = "tool.ini";
    c.loadProfile("A");
    EXPECT_EQ(c.verboseLevel, 3);
    EXPECT_EQ(c.maxPages, 9);
    EXPECT_TRUE(c.bookmark);
    EXPECT_EQ(c.applied, 1);

    c.loadProfile("B"); // the defaults come back; only A's own extra key stays
    EXPECT_EQ(c.verboseLevel, 5);
    EXPECT_EQ(c.maxPages, 0);
    EXPECT_EQ(c.parameters.at("custom"), "a");

    try {
        c.loadProfile("Bad");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message, "The DefaultDPI parameter must be greater than zero");
    }
    EXPECT_EQ(c.applied, 2);

    CountingConverter missing;
    missing.profileFileName = "none.ini";
    missing.programDirectory = dir / "prog/";
    try {
        missing.loadProfile("A");
        FAIL() << "no exception";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.message, "Could not open initialization file " + dir / "prog/none.ini");
        EXPECT_EQ(e.code, 2001);
    }
    EXPECT_EQ(missing.parameters.at("verboselevel"), "2"); // the defaults are in
    EXPECT_EQ(missing.applied, 0);
}

} // namespace
