#include "foundation/tsyini.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace tsylib;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries entriesOf(const IniProfile& p) {
    Entries r;
    for (const auto& [k, v] : p)
        r.emplace_back(k, v);
    return r;
}

// A private folder for profile files, removed with the fixture.
class IniFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }

    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = dir_ / name;
        tsytest::writeFile(path, bytes);
        return path;
    }

    tsytest::TempDir dir_{"tsyini-"};
};

// Expected error: 0 for none, else the code; "%F" in the message stands for the path.
struct LoadCase {
    const char* name;
    std::string content;
    std::string profile;
    Entries preset;
    Entries expected; // the map afterwards, also when load throws
    int32_t errorCode;
    std::string errorMessage;
};

std::string withPath(std::string msg, const std::string& path) {
    const auto at = msg.find("%F");
    if (at != std::string::npos)
        msg.replace(at, 2, path);
    return msg;
}

const std::string kNotFound = " in %F file";

TEST_F(IniFiles, LoadTable) {
    const std::string longValue(1020, 'v');      // "k=" + 1020 + "x" = 1023 characters
    const std::string veryLong(5000, 'w');
    const std::vector<LoadCase> cases = {
        {"first of two sections", "[default]\nsize=1\n[other]\nsize=2\n", "default", {}, {{"size", "1"}}, 0, ""},
        {"second of two sections", "[default]\nsize=1\n[other]\nsize=2\n", "other", {}, {{"size", "2"}}, 0, ""},
        {"section names respect case", "[default]\nsize=1\n", "Default", {}, {}, 2100,
         "Could not find profile \"Default\"" + kNotFound},
        {"missing profile after _common loaded", "[_common]\nc=1\n[default]\nsize=1\n", "Default", {},
         {{"c", "1"}}, 2100, "Could not find profile \"Default\"" + kNotFound},
        {"common then profile", "[_common]\nsize=0\nname=c\n[default]\nsize=1\n", "default", {},
         {{"name", "c"}, {"size", "1"}}, 0, ""},
        {"common after the profile", "[default]\nb=1\n[_common]\na=2\nb=0\n", "default", {},
         {{"a", "2"}, {"b", "1"}}, 0, ""},
        {"exact name after a longer one", "[web-cleanup]\ndeletefiles=true\n[web]\nweboptimize=true\n", "web", {},
         {{"weboptimize", "true"}}, 0, ""},
        {"exact name first", "[web] ; fast\nweboptimize=true\n[web-cleanup]\ndeletefiles=true\n", "web", {},
         {{"weboptimize", "true"}}, 0, ""},
        {"prefix alone takes the first that begins so", "[other]\n[default]\na=1\n[defaults]\na=2\nb=2\n", "def",
         {}, {{"a", "1"}}, 0, ""},
        {"prefix alone, last setting without line feed", "[default]\na=1", "def", {}, {{"a", "1"}}, 0, ""},
        {"exact name on a header without ']'", "[default]\na=1\n[def\na=2\n", "def", {}, {{"a", "2"}}, 0, ""},
        {"byte-order mark before the profile", "\xEF\xBB\xBF[default]\na=1\n", "default", {}, {{"a", "1"}}, 0, ""},
        {"byte-order mark before _common", "\xEF\xBB\xBF[_common]\nc=1\n[default]\na=1\n", "default", {},
         {{"a", "1"}, {"c", "1"}}, 0, ""},
        {"header with trailing comment", "[default] ; main\na=1\n", "default", {}, {{"a", "1"}}, 0, ""},
        {"longer name does not match shorter header", "[def]\na=1\n", "default", {}, {}, 2100,
         "Could not find profile \"default\"" + kNotFound},
        {"blank before bracket is no header", " [default]\na=1\n", "default", {}, {}, 2100,
         "Could not find profile \"default\"" + kNotFound},
        {"blank before key belongs to key", "[default]\n k=v\n", "default", {}, {{" k", "v"}}, 0, ""},
        {"blanks around equals", "[default]\nkey = value\n", "default", {}, {{"key ", " value"}}, 0, ""},
        {"first equals splits", "[default]\na=b=c\n", "default", {}, {{"a", "b=c"}}, 0, ""},
        {"empty key", "[default]\n=x\n", "default", {}, {{"", "x"}}, 0, ""},
        {"empty value", "[default]\nk=\n", "default", {}, {{"k", ""}}, 0, ""},
        {"lines without equals ignored", "[default]\nnoequals\n\nk=v\n", "default", {}, {{"k", "v"}}, 0, ""},
        {"comments ignored", "[default]\n;a=1\n#b=2\nc=3\n", "default", {}, {{"c", "3"}}, 0, ""},
        {"comment header skipped", ";[default]\n#[default]\n[default]\na=1\n", "default", {}, {{"a", "1"}}, 0, ""},
        {"keys fold case, first spelling kept", "[default]\nFont=A\nFONT=B\n", "default", {}, {{"Font", "B"}}, 0, ""},
        {"profile repeats common key", "[_common]\nFont=C\n[default]\nfont=P\n", "default", {}, {{"Font", "P"}}, 0, ""},
        {"second section of same name unread", "[default]\na=1\n[default]\na=2\nb=2\n", "default", {},
         {{"a", "1"}}, 0, ""},
        {"section ends at any bracket line", "[default]\na=1\n[x\nb=2\n", "default", {}, {{"a", "1"}}, 0, ""},
        {"header then end of file", "[default]\n", "default", {}, {}, 0, ""},
        {"header on last line without line feed", "[default]", "default", {}, {}, 2100,
         "Could not find profile \"default\"" + kNotFound},
        {"last setting without line feed counts", "[default]\na=1\nb=2", "default", {}, {{"a", "1"}, {"b", "2"}}, 0, ""},
        {"crlf line ends", "[_common]\r\nc=0\r\n[default]\r\na=1\r\nb=2\r\n", "default", {},
         {{"a", "1"}, {"b", "2"}, {"c", "0"}}, 0, ""},
        {"every cr dropped", "[default]\na=1\r2\r\n", "default", {}, {{"a", "12"}}, 0, ""},
        {"ctrl-z ends the file", "[default]\na=1\x1a\nb=2\n", "default", {}, {{"a", "1"}}, 0, ""},
        {"ctrl-z on header line", "[default]\x1a\na=1\n", "default", {}, {}, 2100,
         "Could not find profile \"default\"" + kNotFound},
        {"ctrl-z before the profile", "[_common]\nc=1\n\x1a[default]\na=1\n", "default", {}, {{"c", "1"}}, 2100,
         "Could not find profile \"default\"" + kNotFound},
        {"load _common only", "[_common]\na=1\n[default]\nb=2\n", "_common", {}, {{"a", "1"}}, 0, ""},
        {"missing _common", "[default]\nb=2\n", "_common", {}, {}, 2100,
         "Could not find profile \"_common\"" + kNotFound},
        {"empty file", "", "default", {}, {}, 2100, "Could not find profile \"default\"" + kNotFound},
        {"loaded values replace preset ones", "[default]\nsize=1\n", "default",
         {{"keep", "p"}, {"SIZE", "p"}}, {{"keep", "p"}, {"SIZE", "1"}}, 0, ""},
        {"line of 1023 characters read whole", "[default]\nk=" + longValue + "x\nz=1\n", "default", {},
         {{"k", longValue + "x"}, {"z", "1"}}, 0, ""},
        {"longer line read whole", "[default]\nk=" + veryLong + "\nz=1\n", "default", {},
         {{"k", veryLong}, {"z", "1"}}, 0, ""},
        {"high bytes and nul kept", std::string("[default]\nk=\xE9\0x\n", 15), "default", {},
         {{"k", std::string("\xE9\0x", 3)}}, 0, ""},
    };
    int i = 0;
    for (const auto& c : cases) {
        const std::string path = write("case" + std::to_string(i++) + ".ini", c.content);
        IniProfile p;
        for (const auto& [k, v] : c.preset)
            p[k] = v;
        try {
            p.load(path, c.profile);
            EXPECT_EQ(c.errorCode, 0) << c.name << ": no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.code, c.errorCode) << c.name << ": " << e.message;
            EXPECT_EQ(e.message, withPath(c.errorMessage, path)) << c.name;
        }
        EXPECT_EQ(entriesOf(p), c.expected) << c.name;
    }
}

TEST_F(IniFiles, MissingFileIsAnOpenError) {
    const std::string path = dir_ / "absent.ini";
    IniProfile p;
    p["kept"] = "yes";
    for (const char* profile : {"default", "_common", "folder"}) {
        if (std::string(profile) == "folder") {
            ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); // a folder of that name is no profile file
        }
        try {
            p.load(path, profile);
            ADD_FAILURE() << "no exception";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.code, 2001);
            EXPECT_EQ(e.message, "Could not open initialization file " + path);
        }
    }
    EXPECT_EQ(entriesOf(p), (Entries{{"kept", "yes"}}));
}

TEST_F(IniFiles, LineBeyondTheLimitIsRefusedNamingTheFile) {
    // A file without line feeds is one line; it must end in an error, not a huge read.
    const std::string path = write("long.ini", "[default]\nk=" + std::string(IniProfile::maxLineLength, 'x') + "\n");
    IniProfile p;
    try {
        p.load(path, "default");
        ADD_FAILURE() << "no exception";
    } catch (const EProfileError& e) {
        EXPECT_EQ(e.code, 2100);
        EXPECT_EQ(e.message, "Line too long in initialization file " + path);
    }
}

TEST(IniProfileStream, ReadsFromTheStreamPosition) {
    std::istringstream in("garbage\n[_common]\nc=1\n[default]\na=1\n");
    std::string skipped;
    std::getline(in, skipped);
    IniProfile p;
    p.load(in, "memory", "default");
    EXPECT_EQ(entriesOf(p), (Entries{{"a", "1"}, {"c", "1"}}));
}

TEST(ParseBool, Table) {
    const std::vector<std::pair<std::string, bool>> good = {
        {"true", true}, {"True", true}, {"TRUE", true}, {"t", true}, {"on", true},
        {"Enable", true}, {"yes", true}, {"y", true}, {"false", false}, {"F", false},
        {"off", false}, {"DISABLE", false}, {"no", false}, {"n", false},
    };
    for (const auto& [v, expected] : good)
        EXPECT_EQ(parseBool("key", v), expected) << v;

    for (const std::string v : {"", "true ", " yes", "1", "0", "tru", "yess", "\xD9"}) {
        try {
            parseBool("compression", v);
            ADD_FAILURE() << "no exception for '" << v << "'";
        } catch (const EProfileParameterError& e) {
            EXPECT_EQ(e.code, 2101);
            EXPECT_EQ(e.message, "Invalid value for 'compression', try 'True' or 'False'");
        }
    }
}

TEST(ParseNumber, Table) {
    const std::vector<std::pair<std::string, int32_t>> good = {
        {"20971520", 20971520},
        {"64k", 65536},
        {"64KB", 65536},
        {"64kB", 65536},
        {"2M", 2097152},
        {"2mb", 2097152},
        {".5M", 524288},
        {"1.5K", 1},   // ".5K" is no suffix
        {"0.5M", 0},
        {"10 K", 10},  // " K" is no suffix
        {"1e3", 1000},
        {"1E3", 1000},
        {"1e+3", 1000},
        {"2e1K", 20},
        {"1e", 1},
        {"1e+", 1},
        {"12abc", 12},
        {"  12  ", 12},
        {"123456789", 123456792},  // single precision
        {"0", 0},
        {".", 0},
        {"5.", 5},
        {"0x10", 0},
        {"1e-5", 0},
        {"1e-400", 0},
        {"0.99", 0},
        {std::string(1000, '0') + "7", 7},
        {"2047M", 2146435072},
        {"2097151K", 2147482624},
        {"2147483520", 2147483520},  // the largest float below 2^31
    };
    for (const auto& [v, expected] : good)
        EXPECT_EQ(IniProfile::parseNumber("canvassize", v), expected) << v;

    const std::vector<std::string> bad = {
        "abc", "", "   ", "-5", "+5", "\t5", "K",
        "4096M", "2048M", "2097152K", "2147483648", "2147483600", // beyond 32 bits
        "1e40", "1e400", std::string(400, '9'), "0.0000000001e400", "3.5e38",
    };
    for (const auto& v : bad) {
        try {
            IniProfile::parseNumber("canvassize", v);
            ADD_FAILURE() << "no exception for '" << v << "'";
        } catch (const EProfileParameterError& e) {
            EXPECT_EQ(e.code, 2101);
            EXPECT_EQ(e.message, "No number specified for'canvassize'");
        }
    }
}

TEST(ParseNumber, CalledOnAProfile) {
    IniProfile p;
    p["canvassize"] = "1K";
    EXPECT_EQ(p.parseNumber("canvassize", p["canvassize"]), 1024);
}

} // namespace
