// What a Linux user writes shows as written: UTF-8 names, values and text
// files through the built programs, judged by pdfinfo, qpdf and pdftotext.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "console/calvorarun.h"

using namespace tsytest;

namespace {

const std::string shippedProfiles = std::string(TSY_TEST_DATA) + "/../../profiles";
const std::string sandrel = std::string(TSY_BIN_DIR) + "/sandrel";

// Every road a text string takes into a PDF, each text of the table given
// once through it and read back by a standard tool as the characters given:
// bytes that are not UTF-8 stay Windows-1252 (a reader takes é from them).
TEST_F(CalvoraTest, TextStringsShowTheCharactersGiven) {
    const struct {
        const char* name;
        std::string given;
        std::string shown;
    } texts[] = {
        {"ASCII", "Plain report", "Plain report"},
        {"Latin letters", "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9 (Stra\xC3\x9F" "e)",
         "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9 (Stra\xC3\x9F" "e)"},
        {"euro", "Preis 5 \xE2\x82\xAC", "Preis 5 \xE2\x82\xAC"},
        {"Cyrillic", "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 (\xD0\xB8\xD1\x82\xD0\xBE\xD0\xB3)",
         "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 (\xD0\xB8\xD1\x82\xD0\xBE\xD0\xB3)"},
        {"not UTF-8", "caf\xE9 cr\xE8me", "caf\xC3\xA9 cr\xC3\xA8me"},
    };
    writeFile(at("a.txt"), "text\n");
    ASSERT_EQ(::mkdir(at("profile").c_str(), 0700), 0);
    writeFile(at("profile/sandrel.ini"), readFile(shippedProfiles + "/sandrel.ini"));
    const std::string env = "WINDIR=" + quote(at("profile"));
    const auto plainProfile = [&] { writeFile(at("profile/calvora.ini"), "[default]\n"); };
    const auto info = [](const std::string& pdf) { return std::vector<std::string>{pdfInfoEntry(pdf, "Title")}; };
    // The first version of qpdf's JSON gives every string as text; a
    // page's /Contents is a reference there.
    const auto annotationContents = [](const std::string& pdf) {
        const CommandResult json = runProgram({"qpdf", "--json=1", "--json-key=objects", pdf});
        std::vector<std::string> texts;
        for (const std::string& value : qpdfJsonValues(json.output, "/Contents"))
            if (!value.ends_with(" 0 R"))
                texts.push_back(value);
        return texts;
    };
    struct Source {
        const char* name;
        // Runs a program with the text; returns the PDF it wrote.
        std::function<std::string(const std::string& given, int n)> make;
        std::function<std::vector<std::string>(const std::string& pdf)> read;
    };
    const std::vector<Source> sources = {
        {"-i",
         [&](const std::string& given, int) {
             plainProfile();
             EXPECT_EQ(calvoraRun({"-i", "Title:" + given, "-o", "i.pdf", "a.txt"}, env).status, 0);
             return at("i.pdf");
         },
         info},
        {"profile",
         [&](const std::string& given, int) {
             writeFile(at("profile/calvora.ini"), "[default]\ninfo=Title:" + given + "\n");
             EXPECT_EQ(calvoraRun({"-o", "p.pdf", "a.txt"}, env).status, 0);
             return at("p.pdf");
         },
         info},
        {"command file info",
         [&](const std::string& given, int) {
             plainProfile();
             writeFile(at("job.tkf"), "#!calvora\ninfo Title \"" + given + "\"\ncreate c.pdf\nfile a.txt\n");
             EXPECT_EQ(calvoraRun({"-c", "job.tkf"}, env).status, 0);
             return at("c.pdf");
         },
         info},
        {"command file bookmark title",
         [&](const std::string& given, int) {
             plainProfile();
             writeFile(at("job.tkf"),
                       "#!calvora\nparam bookmark true\ncreate b.pdf\nfile a.txt \"" + given + "\"\n");
             EXPECT_EQ(calvoraRun({"-c", "job.tkf"}, env).status, 0);
             return at("b.pdf");
         },
         outlineTitles},
        {"file name as bookmark",
         [&](const std::string& given, int n) {
             plainProfile();
             const std::string folder = "named" + std::to_string(n);
             EXPECT_EQ(::mkdir(at(folder).c_str(), 0700), 0);
             writeFile(at(folder + "/" + given + ".txt"), "text\n");
             EXPECT_EQ(calvoraRun({"-P", "bookmark:true", "-o", "f.pdf", folder}, env).status, 0);
             return at("f.pdf");
         },
         outlineTitles},
        {"annotation",
         [&](const std::string& given, int) {
             plainProfile();
             EXPECT_EQ(calvoraRun({"-P", "annotationtext:" + given, "-o", "n.pdf", "a.txt"}, env).status, 0);
             return at("n.pdf");
         },
         annotationContents},
        {"C interface (sandrel -i)",
         [&](const std::string& given, int) {
             const CommandResult r = run("cd " + quote(dir.path()) + " && env " + env + " " + quote(sandrel) +
                                         " -i " + quote("Title:" + given) + " -o s.pdf a.txt");
             EXPECT_EQ(r.status, 0) << r.output;
             return at("s.pdf");
         },
         info},
    };
    int n = 0;
    for (const auto& text : texts) {
        for (const Source& source : sources) {
            SCOPED_TRACE(std::string(text.name) + " through " + source.name);
            const std::string pdf = source.make(text.given, n++);
            expectQpdfClean(pdf);
            EXPECT_EQ(source.read(pdf), std::vector<std::string>{text.shown});
        }
    }
}

} // namespace
