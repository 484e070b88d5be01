// What a Linux user writes shows as written: UTF-8 names, values and text
// files through the built programs, judged by pdfinfo, qpdf and pdftotext.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "console/calvorarun.h"
#include "support/imagefixtures.h"

using namespace tsytest;

namespace {

const std::string shippedProfiles = std::string(TSY_TEST_DATA) + "/../../profiles";
const std::string sandrel = std::string(TSY_BIN_DIR) + "/sandrel";

// Every road a text string takes into a PDF, each text of the table given
// once through it and read back by a standard tool as the characters given:
// each UTF-8 sequence is its character and every other byte its Windows-1252
// character, in one text as in the next. A text-layer file, drawn in a
// WinAnsi font, shows the same characters where the font has them (it
// starts with a byte-order mark, which is not drawn). qpdf's JSON gives a
// text in UTF-16 or of ASCII as a text string ("u:"), control characters
// included; one in PDFDocEncoding with more than a fifth of its bytes beyond
// ASCII it gives as bytes, whatever it holds, so those are not asked of it.
TEST_F(CalvoraTest, TextStringsShowTheCharactersGiven) {
    const struct {
        const char* name;
        std::string given;
        std::string shown;
        const char* drawn; // by the text layer; null: not tried there
        bool qpdfText = false;
    } texts[] = {
        {"ASCII", "Plain report", "Plain report", "Plain report", true},
        {"Latin letters",
         "\xC3\x9Cn\xC3\xAF"
         "c\xC3\xB6"
         "d\xC3\xA9 (Stra\xC3\x9F"
         "e)",
         "\xC3\x9Cn\xC3\xAF"
         "c\xC3\xB6"
         "d\xC3\xA9 (Stra\xC3\x9F"
         "e)",
         "\xC3\x9Cn\xC3\xAF"
         "c\xC3\xB6"
         "d\xC3\xA9 (Stra\xC3\x9F"
         "e)"},
        {"euro", "Preis 5 \xE2\x82\xAC", "Preis 5 \xE2\x82\xAC", "Preis 5 \xE2\x82\xAC"},
        {"Cyrillic", "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 (\xD0\xB8\xD1\x82\xD0\xBE\xD0\xB3)",
         "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 (\xD0\xB8\xD1\x82\xD0\xBE\xD0\xB3)", "????? (???" "?)", true},
        {"Windows-1252", "caf\xE9 cr\xE8me", "caf\xC3\xA9 cr\xC3\xA8me", "caf\xC3\xA9 cr\xC3\xA8me"},
        {"Windows-1252 signs", "\x80 \x93q\x94 \x99", "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x84\xA2",
         "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x84\xA2"},
        {"mixed", "caf\xC3\xA9 caf\xE9 \xE2\x80\x93 \x96", "caf\xC3\xA9 caf\xC3\xA9 \xE2\x80\x93 \xE2\x80\x93",
         "caf\xC3\xA9 caf\xC3\xA9 \xE2\x80\x93 \xE2\x80\x93"},
        {"no-break space and soft hyphen",
         "a\xC2\xA0"
         "b\xC2\xAD"
         "c",
         "a\xC2\xA0"
         "b\xC2\xAD"
         "c",
         nullptr, true},
        // PDFDocEncoding has the tab but no other control character.
        {"control characters", "a\tb\x01" "c\x1B" "d\x7F" "e", "a\tb\x01" "c\x1B" "d\x7F" "e", "a b?c?d?e", true},
    };
    writeFile(at("a.txt"), "text\n");
    ASSERT_EQ(::mkdir(at("profile").c_str(), 0700), 0);
    for (const char* profile : {"sandrel.ini", "quorbel.ini", "vintrel.ini"})
        writeFile(at("profile/") + profile, readFile(shippedProfiles + "/" + profile));
    const std::string env = "WINDIR=" + quote(at("profile"));
    // Another program of the build in the test folder, with the test's profiles.
    const auto program = [&](const char* name, const std::vector<std::string>& args) {
        std::string command = "cd " + quote(dir.path()) + " && env " + env + " " +
                              quote(std::string(TSY_BIN_DIR) + "/" + name);
        for (const std::string& a : args)
            command += " " + quote(a);
        const CommandResult r = run(command);
        EXPECT_EQ(r.status, 0) << r.output;
    };
    const auto plainProfile = [&] { writeFile(at("profile/calvora.ini"), "[default]\n"); };
    const auto info = [](const std::string& pdf) { return std::vector<std::string>{pdfInfoEntry(pdf, "Title")}; };
    // The first version of qpdf's JSON gives every string as text; a
    // page's /Contents is a reference there.
    const auto stringsOf = [](const std::string& pdf, const char* key) {
        const CommandResult json = runProgram({"qpdf", "--json=1", "--json-key=objects", pdf});
        std::vector<std::string> texts;
        for (const std::string& value : qpdfJsonValues(json.output, key))
            if (!value.ends_with(" 0 R"))
                texts.push_back(value);
        return texts;
    };
    const auto annotationContents = [&](const std::string& pdf) { return stringsOf(pdf, "/Contents"); };
    const auto titles = [&](const std::string& pdf) { return stringsOf(pdf, "/Title"); };
    // Every text string of the PDF under the key, as qpdf's JSON gives it: a
    // text string is "u:" and its characters, anything else is bytes.
    const auto textStrings = [](const std::string& pdf, const char* key) {
        const CommandResult json = runProgram({"qpdf", "--json", "--json-key=qpdf", pdf});
        std::vector<std::string> texts;
        for (const std::string& value : qpdfJsonValues(json.output, key))
            if (!value.ends_with(" 0 R"))
                texts.push_back(value.starts_with("u:") ? value.substr(2) : "(not text) " + value);
        return texts;
    };
    struct Source {
        const char* name;
        // Runs a program with the text; returns the PDF it wrote.
        std::function<std::string(const std::string& given, int n)> make;
        std::function<std::vector<std::string>(const std::string& pdf)> read;
        // The key whose text string holds the text; null: it is drawn.
        const char* key;
    };
    const std::vector<Source> sources = {
        {"-i",
         [&](const std::string& given, int) {
             plainProfile();
             EXPECT_EQ(calvoraRun({"-i", "Title:" + given, "-o", "i.pdf", "a.txt"}, env).status, 0);
             return at("i.pdf");
         },
         info, "/Title"},
        {"-P info",
         [&](const std::string& given, int) {
             plainProfile();
             EXPECT_EQ(calvoraRun({"-P", "info:Title:" + given, "-o", "pi.pdf", "a.txt"}, env).status, 0);
             return at("pi.pdf");
         },
         info, "/Title"},
        {"profile",
         [&](const std::string& given, int) {
             writeFile(at("profile/calvora.ini"), "[default]\ninfo=Title:" + given + "\n");
             EXPECT_EQ(calvoraRun({"-o", "p.pdf", "a.txt"}, env).status, 0);
             return at("p.pdf");
         },
         info, "/Title"},
        {"command file info",
         [&](const std::string& given, int) {
             plainProfile();
             writeFile(at("job.tkf"), "#!calvora\ninfo Title \"" + given + "\"\ncreate c.pdf\nfile a.txt\n");
             EXPECT_EQ(calvoraRun({"-c", "job.tkf"}, env).status, 0);
             return at("c.pdf");
         },
         info, "/Title"},
        {"command file bookmark title",
         [&](const std::string& given, int) {
             plainProfile();
             writeFile(at("job.tkf"),
                       "#!calvora\nparam bookmark true\ncreate b.pdf\nfile a.txt \"" + given + "\"\n");
             EXPECT_EQ(calvoraRun({"-c", "job.tkf"}, env).status, 0);
             return at("b.pdf");
         },
         outlineTitles, "/Title"},
        {"file name as bookmark",
         [&](const std::string& given, int n) {
             plainProfile();
             const std::string folder = "named" + std::to_string(n);
             EXPECT_EQ(::mkdir(at(folder).c_str(), 0700), 0);
             writeFile(at(folder + "/" + given + ".txt"), "text\n");
             EXPECT_EQ(calvoraRun({"-P", "bookmark:true", "-o", "f.pdf", folder}, env).status, 0);
             return at("f.pdf");
         },
         outlineTitles, "/Title"},
        {"command file title of an article thread",
         [&](const std::string& given, int) {
             plainProfile();
             writeFile(at("job.tkf"),
                       "#!calvora\nparam articles true\ncreate r.pdf\nfile a.txt \"" + given + "\"\n");
             EXPECT_EQ(calvoraRun({"-c", "job.tkf"}, env).status, 0);
             return at("r.pdf");
         },
         titles, "/Title"},
        {"annotation",
         [&](const std::string& given, int) {
             plainProfile();
             EXPECT_EQ(calvoraRun({"-P", "annotationtext:" + given, "-o", "n.pdf", "a.txt"}, env).status, 0);
             return at("n.pdf");
         },
         annotationContents, "/Contents"},
        {"text layer",
         [&](const std::string& given, int n) {
             plainProfile();
             const std::string folder = "layer" + std::to_string(n);
             EXPECT_EQ(::mkdir(at(folder).c_str(), 0700), 0);
             writeFile(at(folder + "/t.txt"), "body\n");
             writeFile(at(folder + "/t-000.txt"), "\xEF\xBB\xBF" + given + "\n");
             EXPECT_EQ(calvoraRun({"-P", "textlayer:true", "-P", "textlayeroptions:FILENAME:>@-###.txt,MODE:show", "-o",
                                   "t.pdf", folder + "/t.txt"},
                                  env)
                           .status,
                       0);
             return at("t.pdf");
         },
         [&](const std::string& pdf) {
             std::vector<std::string> lines;
             std::istringstream shown(text(pdf));
             for (std::string line; std::getline(shown, line);)
                 if (!line.empty() && line != "\f" && line != "body")
                     lines.push_back(line);
             return lines;
         },
         nullptr},
        {"C interface (sandrel -i)",
         [&](const std::string& given, int) {
             program("sandrel", {"-i", "Title:" + given, "-o", "s.pdf", "a.txt"});
             return at("s.pdf");
         },
         info, "/Title"},
        {"quorbel -i",
         [&](const std::string& given, int) {
             program("quorbel", {"-i", "Title:" + given, "-o", "q.pdf", "1"});
             return at("q.pdf");
         },
         info, "/Title"},
        {"vintrel -i",
         [&](const std::string& given, int) {
             program("vintrel", {"-i", "Title:" + given, "-o", "v.pdf", "1"});
             return at("v.pdf");
         },
         info, "/Title"},
    };
    int n = 0;
    for (const auto& text : texts) {
        for (const Source& source : sources) {
            const bool drawn = std::string(source.name) == "text layer";
            if (drawn && !text.drawn)
                continue;
            SCOPED_TRACE(std::string(text.name) + " through " + source.name);
            const std::string pdf = source.make(text.given, n++);
            expectQpdfClean(pdf);
            EXPECT_EQ(source.read(pdf), std::vector<std::string>{drawn ? text.drawn : text.shown});
            if (source.key && text.qpdfText) {
                const std::vector<std::string> strings = textStrings(pdf, source.key);
                EXPECT_NE(std::find(strings.begin(), strings.end(), text.shown), strings.end())
                    << ::testing::PrintToString(strings);
            }
        }
    }
}

// calvora in the test folder with a profile of its own: only what the
// arguments set differs from the built-in defaults.
class UserText : public CalvoraTest {
protected:
    void SetUp() override {
        ASSERT_EQ(::mkdir(at("profile").c_str(), 0700), 0);
        writeFile(at("profile/calvora.ini"), "[default]\n");
    }
    CommandResult convert(std::vector<std::string> args) {
        args.insert(args.begin(), {"-P", "font:Courier WinAnsiEncoding"});
        return calvoraRun(args, "WINDIR=" + quote(at("profile")));
    }
};

// The bytes of a text input and what pdftotext reads from the page: UTF-8 as
// its characters, a leading byte-order mark dropped, characters the font's
// encoding lacks as "?" (counted on the file's line), everything else as
// Windows-1252, also a UTF-8 sequence cut by the end of the file.
TEST_F(UserText, TextInputsDrawTheirCharacters) {
    // A sequence cut by the converter's block of 64 KiB: the lead byte ends
    // the first block.
    std::string boundary(65534, 'a');
    for (size_t i = 59; i < boundary.size(); i += 60)
        boundary[i] = '\n';
    boundary.back() = '\n';
    boundary += "X\xC3\xA9Y\n";
    ASSERT_EQ(boundary.substr(65535, 2), "\xC3\xA9");
    const struct {
        const char* name;
        std::string bytes;
        std::string shown;
        std::string line; // what the file's line adds
    } cases[] = {
        {"ASCII", "plain words\n", "plain words", ""},
        {"Windows-1252", "caf\xE9 \x80 5\n", "caf\xC3\xA9 \xE2\x82\xAC 5", ""},
        {"UTF-8", "caf\xC3\xA9 \xE2\x82\xAC 5\n", "caf\xC3\xA9 \xE2\x82\xAC 5", ""},
        {"byte-order mark", "\xEF\xBB\xBF" "caf\xC3\xA9\n", "caf\xC3\xA9", ""},
        {"Cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 mir\n", "?????? mir",
         " (6 characters not in the font's encoding drawn as \"?\")"},
        {"cut at the end", "abc\xE2\x82", "abc\xC3\xA2\xE2\x80\x9A", ""},
        {"cut at a block boundary", boundary, "X\xC3\xA9Y", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(at("in.txt"), c.bytes);
        const CommandResult r = convert({"-P", "verboselevel:1", "-o", "out.pdf", "in.txt"});
        ASSERT_EQ(r.status, 0) << r.output;
        if (c.line.empty()) {
            EXPECT_EQ(r.output.find("drawn as"), std::string::npos) << r.output;
        } else {
            EXPECT_NE(r.output.find("in.txt ." + c.line + "\n"), std::string::npos) << r.output;
        }
        expectQpdfClean(at("out.pdf"));
        const std::string shown = text(at("out.pdf"));
        EXPECT_NE(shown.find(c.shown + "\n"), std::string::npos) << shown.substr(0, 200);
        EXPECT_EQ(shown.find("\xC3\x83"), std::string::npos) << "a UTF-8 byte drawn as a letter";
    }
}

// The layout sees one byte a character: a UTF-8 text and its Windows-1252
// twin give the same pages, tab stops and line breaks included.
TEST_F(UserText, UtfEightLaysOutAsItsSingleByteTwin) {
    std::string utf8, windows1252;
    for (int i = 0; i < 40; ++i) {
        utf8 += "\xC3\xA9t\xC3\xA9\t\xC3\xA0 la\tcr\xC3\xA8me \xE2\x82\xAC ";
        windows1252 += "\xE9t\xE9\t\xE0 la\tcr\xE8me \x80 ";
        if (i % 10 == 9) {
            utf8 += "\n\t\xC3\xA9\n";
            windows1252 += "\n\t\xE9\n";
        }
    }
    writeFile(at("utf8.txt"), utf8);
    writeFile(at("cp1252.txt"), windows1252);
    for (const char* wrap : {"word", "truncate"}) {
        SCOPED_TRACE(wrap);
        const std::vector<std::string> options = {"-P", std::string("wrapmode:") + wrap, "-P", "tabspace:6"};
        std::vector<std::string> first = options, second = options;
        first.insert(first.end(), {"-o", "utf8.pdf", "utf8.txt"});
        second.insert(second.end(), {"-o", "cp1252.pdf", "cp1252.txt"});
        ASSERT_EQ(convert(first).status, 0);
        ASSERT_EQ(convert(second).status, 0);
        const auto layout = [](const std::string& pdf) {
            return runProgram({"pdftotext", "-layout", pdf, "-"}).output;
        };
        const std::string shown = layout(at("utf8.pdf"));
        EXPECT_NE(shown.find("\xC3\xA9t\xC3\xA9"), std::string::npos) << shown;
        EXPECT_EQ(shown, layout(at("cp1252.pdf")));
    }
}

// Names and values that the codes of the bands and the annotation put in
// are drawn as their characters in each font, and a text-layer file is read
// as a text input is.
TEST_F(UserText, NamesAndValuesInBandsAnnotationAndLayer) {
    ASSERT_EQ(::mkdir(at("in").c_str(), 0700), 0);
    const std::string name = "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9";
    writeFile(at("in/" + name + ".txt"), "body\n");
    writeFile(at("in/" + name + "-000.txt"), "\xEF\xBB\xBFlayer na\xC3\xAFve \xE2\x82\xAC\n");
    const CommandResult r = convert(
        {"-i", "Title:Prix 5 \xE2\x82\xAC", "-P", "header:true", "-P", "footer:true", "-P", "headerstring:&A|&w|",
         "-P", "footerstring:&f||", "-P", "headerfont:Helvetica WinAnsiEncoding", "-P",
         "footerfont:Times-Roman MacRomanEncoding", "-P", "annotationtext:&A", "-P",
         "annotationfont:Helvetica-Bold WinAnsiEncoding", "-P", "textlayer:true", "-P",
         "textlayeroptions:FILENAME:>@-###.txt,MODE:show", "-P", "bookmarkdelimiter:/", "-o",
         "R\xC3\xA9sum\xC3\xA9.pdf", "in"});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string pdf = at("R\xC3\xA9sum\xC3\xA9.pdf");
    expectQpdfClean(pdf);
    const std::string shown = text(pdf);
    for (const std::string& expected :
         {name + ".txt", std::string("Prix 5 \xE2\x82\xAC"), std::string("R\xC3\xA9sum\xC3\xA9.pdf"),
          std::string("layer na\xC3\xAFve \xE2\x82\xAC")}) {
        EXPECT_NE(shown.find(expected), std::string::npos) << expected << "\n" << shown;
    }
    EXPECT_EQ(shown.find("\xC3\x83"), std::string::npos) << shown;
}

// A Windows-1252 "café" and its UTF-8 twin come out as written through
// every shipped profile of calvora and through sandrel's text road: the
// profiles give one-word font specs WinAnsiEncoding, where 0xE9 is é.
TEST_F(CalvoraTest, ShippedProfilesDrawAccentedLetters) {
    writeFile(at("cp1252.txt"), "caf\xE9 cr\xE8me \x80\n");
    writeFile(at("utf8.txt"), "caf\xC3\xA9 cr\xC3\xA8me \xE2\x82\xAC\n");
    const std::string env = "WINDIR=" + quote(shippedProfiles);
    const std::string expected = "caf\xC3\xA9 cr\xC3\xA8me \xE2\x82\xAC\n";
    for (const char* input : {"cp1252.txt", "utf8.txt"}) {
        for (const char* profile : {"default", "a4", "landscape", "web"}) {
            SCOPED_TRACE(std::string(input) + " through calvora -p " + profile);
            const CommandResult r = calvoraRun({"-p", profile, "-P", "header:true", "-o", "c.pdf", input}, env);
            ASSERT_EQ(r.status, 0) << r.output;
            EXPECT_NE(text(at("c.pdf")).find(expected), std::string::npos) << text(at("c.pdf"));
        }
        SCOPED_TRACE(std::string(input) + " through sandrel");
        const CommandResult r = run("cd " + quote(dir.path()) + " && env " + env + " " + quote(sandrel) +
                                    " -o s.pdf " + input);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(text(at("s.pdf")).find(expected), std::string::npos) << text(at("s.pdf"));
    }
}

// One text as UTF-8, as Windows-1252 and the two mixed, drawn in fonts of
// four encodings in the body and in a header: every byte is its character
// first, then the font's code for it or "?", and the body's "?" are counted
// on the input's line. A font named alone takes the profile's default
// encoding, except the symbol font, which keeps its own.
TEST_F(CalvoraTest, TextIsDecodedBeforeAnyFontsEncoding) {
    ASSERT_EQ(::mkdir(at("profile").c_str(), 0700), 0);
    writeFile(at("profile/calvora.ini"), "[default]\ndefaultencoding=WinAnsiEncoding\n");
    const std::string env = "WINDIR=" + quote(at("profile"));
    const struct {
        const char* name;
        std::string bytes;
    } inputs[] = {
        {"UTF-8", "caf\xC3\xA9 \xC3\x9F \xC5\x92 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"},
        {"Windows-1252", "caf\xE9 \xDF \x8C \x80 \x93q\x94"},
        {"mixed", "caf\xC3\xA9 \xDF \xC5\x92 \x80 \xE2\x80\x9Cq\x94"},
    };
    const struct {
        const char* font;
        std::string shown;
        int missing;
    } fonts[] = {
        {"Courier", "caf\xC3\xA9 \xC3\x9F \xC5\x92 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D", 0},
        {"Courier StandardEncoding", "caf? \xC3\x9F \xC5\x92 ? \xE2\x80\x9Cq\xE2\x80\x9D", 2},
        {"Courier MacRomanEncoding", "caf\xC3\xA9 \xC3\x9F \xC5\x92 ? \xE2\x80\x9Cq\xE2\x80\x9D", 1},
        {"Symbol", "\xCF\x87\xCE\xB1\xCF\x86? ? ? ? ?\xCE\xB8?", 6}, // its own glyphs for ASCII
    };
    for (const auto& input : inputs) {
        writeFile(at("in.txt"), input.bytes + "\n");
        for (const auto& font : fonts) {
            SCOPED_TRACE(std::string(input.name) + " in " + font.font);
            CommandResult r = calvoraRun({"-P", std::string("font:") + font.font, "-P", "verboselevel:1", "-o",
                                          "body.pdf", "in.txt"},
                                         env);
            ASSERT_EQ(r.status, 0) << r.output;
            expectQpdfClean(at("body.pdf"));
            EXPECT_NE(text(at("body.pdf")).find(font.shown + "\n"), std::string::npos) << text(at("body.pdf"));
            if (font.missing == 0) {
                EXPECT_EQ(r.output.find("drawn as"), std::string::npos) << r.output;
            } else {
                EXPECT_NE(r.output.find("in.txt . (" + std::to_string(font.missing) +
                                        (font.missing == 1 ? " character" : " characters") +
                                        " not in the font's encoding drawn as \"?\")\n"),
                          std::string::npos)
                    << r.output;
            }
            writeFile(at("plain.txt"), "body\n");
            r = calvoraRun({"-P", "header:true", "-P", "headerstring:" + input.bytes, "-P",
                            std::string("headerfont:") + font.font, "-o", "header.pdf", "plain.txt"},
                           env);
            ASSERT_EQ(r.status, 0) << r.output;
            EXPECT_NE(text(at("header.pdf")).find(font.shown + "\n"), std::string::npos) << text(at("header.pdf"));
        }
    }
}

// A control character the text converter does not act on is one no font
// has: drawn as "?" and counted in the body, "?" uncounted in a header and
// a text-layer line, where a tab is a blank; the body expands its tab. The
// content streams are read as qpdf writes them out.
TEST_F(CalvoraTest, ControlCharactersAreDrawnAsQuestionMarks) {
    ASSERT_EQ(::mkdir(at("profile").c_str(), 0700), 0);
    writeFile(at("profile/calvora.ini"), "[default]\n");
    const std::string env = "WINDIR=" + quote(at("profile"));
    writeFile(at("body.txt"), "body\n");
    const struct {
        const char* name;
        char control;
        const char* drawnInBody;
        const char* drawnInLine; // a header's or a text-layer file's
    } controls[] = {
        {"0x01", '\x01', "(x?y)", "(x?y)"},
        {"escape", '\x1B', "(x?y)", "(x?y)"},
        {"DEL", '\x7F', "(x?y)", "(x?y)"},
        {"tab", '\t', "(x       y)", "(x y)"},
    };
    const struct {
        const char* name;
        bool body;
        std::function<std::vector<std::string>(const std::string& text, const std::string& font)> args;
    } places[] = {
        {"body", true,
         [&](const std::string& text, const std::string& font) {
             writeFile(at("in.txt"), text + "\n");
             return std::vector<std::string>{"-P", "font:" + font, "in.txt"};
         }},
        {"header", false,
         [&](const std::string& text, const std::string& font) {
             return std::vector<std::string>{"-P", "header:true",  "-P", "headerstring:" + text, "-P",
                                             "headerfont:" + font, "body.txt"};
         }},
        {"text layer", false,
         [&](const std::string& text, const std::string& font) {
             writeFile(at("body-000.txt"), text + "\n");
             return std::vector<std::string>{"-P", "textlayer:true", "-P",
                                             "textlayeroptions:FILENAME:>@-###.txt,MODE:show,FONT:" + font,
                                             "body.txt"};
         }},
    };
    for (const char* font : {"Courier WinAnsiEncoding", "Courier StandardEncoding"}) {
        for (const auto& place : places) {
            for (const auto& c : controls) {
                SCOPED_TRACE(std::string(c.name) + " in the " + place.name + " in " + font);
                std::vector<std::string> args = place.args(std::string("x") + c.control + "y", font);
                args.insert(args.begin(), {"-o", "out.pdf"});
                const CommandResult r = calvoraRun(args, env);
                ASSERT_EQ(r.status, 0) << r.output;
                expectQpdfClean(at("out.pdf"));
                const CommandResult qdf = runProgram({"qpdf", "--qdf", "--object-streams=disable", at("out.pdf"), "-"});
                const std::string drawn = place.body ? c.drawnInBody : c.drawnInLine;
                EXPECT_NE(qdf.output.find(drawn), std::string::npos) << qdf.output;
                const bool counted = place.body && c.control != '\t';
                EXPECT_EQ(r.output.find(" (1 character not in the font's encoding drawn as \"?\")\n") != std::string::npos,
                          counted)
                    << r.output;
            }
        }
    }
}

// A text font named alone takes the shipped profile's default encoding
// wherever it is named: a text layer's FONT, annotationfont (also in ombrix)
// and headerfont each draw "café €", as mutool reads the page with its
// annotation.
TEST_F(CalvoraTest, EveryFontNamedAloneTakesTheDefaultEncoding) {
    const std::string env = "WINDIR=" + quote(shippedProfiles);
    const std::string cafe = "caf\xC3\xA9 \xE2\x82\xAC";
    writeFile(at("a.txt"), "body\n");
    writeFile(at("a-000.txt"), "L " + cafe + "\n");
    ASSERT_TRUE(runIn(dir.path(), "convert -size 900x300 xc:white photo.jpg")); // 6 by 2 inches
    const struct {
        const char* name;
        const char* program;
        std::vector<std::string> args;
        std::string shown;
    } places[] = {
        {"text layer", "calvora",
         {"-P", "textlayer:true", "-P", "textlayeroptions:FILENAME:>@-###.txt,MODE:show,FONT:Helvetica", "a.txt"},
         "L " + cafe},
        {"annotation", "calvora", {"-P", "annotationtext:A " + cafe, "-P", "annotationfont:Times-Roman", "a.txt"},
         "A " + cafe},
        {"header", "calvora", {"-P", "header:true", "-P", "headerstring:H " + cafe, "-P", "headerfont:Helvetica", "a.txt"},
         "H " + cafe},
        {"ombrix annotation", "ombrix",
         {"-P", "annotationtext:A " + cafe, "-P", "annotationfont:Helvetica", "photo.jpg"}, "A " + cafe},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        std::string command = "cd " + quote(dir.path()) + " && env " + env + " " +
                              quote(std::string(TSY_BIN_DIR) + "/" + place.program) + " -o out.pdf";
        for (const std::string& a : place.args)
            command += " " + quote(a);
        const CommandResult r = run(command);
        ASSERT_EQ(r.status, 0) << r.output;
        expectQpdfClean(at("out.pdf"));
        const CommandResult shown = runProgram({"mutool", "draw", "-q", "-F", "txt", at("out.pdf"), "1"});
        EXPECT_NE(shown.output.find(place.shown + "\n"), std::string::npos) << shown.output;
    }
}

// Symbol under a text encoding has none of its glyphs: every input is
// skipped with a message that names the font and the encoding.
TEST_F(CalvoraTest, AFontAndAnEncodingThatDoNotFitSaySo) {
    writeFile(at("s.txt"), "text\n");
    const struct {
        const char* font;
        const char* message;
    } cases[] = {
        {"Symbol WinAnsiEncoding",
         "Skipping file s.txt: Font Symbol does not have the glyphs of WinAnsiEncoding (quotedbl not found in font "
         "Symbol)\n"},
        {"ZapfDingbats MacRomanEncoding",
         "Skipping file s.txt: Font ZapfDingbats does not have the glyphs of MacRomanEncoding (breve not found in "
         "font ZapfDingbats)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.font);
        const CommandResult r = calvoraRun({"-P", std::string("font:") + c.font, "-o", "s.pdf", "s.txt"});
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}

// A library handle's fonts keep their own encoding when no default encoding
// is set: sandrel's text, and a header, are decoded into it.
TEST_F(CalvoraTest, LibraryTextIsDecodedIntoTheFontsOwnEncoding) {
    ASSERT_EQ(::mkdir(at("profile").c_str(), 0700), 0);
    std::string profile = readFile(shippedProfiles + "/sandrel.ini");
    const size_t line = profile.find("defaultencoding=WinAnsiEncoding\n");
    ASSERT_NE(line, std::string::npos);
    profile.erase(line, std::string("defaultencoding=WinAnsiEncoding\n").size());
    writeFile(at("profile/sandrel.ini"), profile);
    writeFile(at("in.txt"), "caf\xE9 \xC3\xA9t\xC3\xA9 \xDF\n");
    const CommandResult r = run("cd " + quote(dir.path()) + " && env WINDIR=" + quote(at("profile")) + " " +
                                quote(sandrel) + " -P header:true -P " + quote("headerstring:Ent\xEAte") +
                                " -o s.pdf in.txt");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string shown = text(at("s.pdf"));
    EXPECT_NE(shown.find("Ent?te\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("caf? ?t? \xC3\x9F\n"), std::string::npos) << shown;
}

// Every character of the WinAnsi set is measured with the width readers draw
// it with: a long line of euro signs and z carons in each standard font
// breaks before the right margin (x 576 on a 612-point page), as the page's
// inked box says. The symbol fonts draw their "?" in its place.
TEST_F(CalvoraTest, EuroAndZCaronLinesStayInsideTheMargin) {
    ASSERT_EQ(::mkdir(at("profile").c_str(), 0700), 0);
    writeFile(at("profile/calvora.ini"), "[default]\ndefaultencoding=WinAnsiEncoding\n");
    std::string line;
    for (int i = 0; i < 100; ++i)
        line += "\xE2\x82\xAC\xC5\xBD\xC5\xBE";
    writeFile(at("e.txt"), line + "\n");
    for (const char* font : {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique", "Helvetica",
                             "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Times-Roman",
                             "Times-Bold", "Times-Italic", "Times-BoldItalic", "Symbol", "ZapfDingbats"}) {
        SCOPED_TRACE(font);
        const CommandResult r =
            calvoraRun({"-P", std::string("font:") + font, "-o", "e.pdf", "e.txt"}, "WINDIR=" + quote(at("profile")));
        ASSERT_EQ(r.status, 0) << r.output;
        const CommandResult box = runProgram({"gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=bbox",
                                              "-dFirstPage=1", "-dLastPage=1", at("e.pdf")});
        const size_t found = box.output.find("%%HiResBoundingBox: ");
        ASSERT_NE(found, std::string::npos) << box.output;
        std::istringstream numbers(box.output.substr(found + 20));
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        numbers >> x0 >> y0 >> x1 >> y1;
        EXPECT_GE(x0, 35.0) << box.output;
        // A slanted glyph's ink may pass its advance width by a point or two.
        EXPECT_LE(x1, 578.0) << box.output;
        EXPECT_GT(x1, 500.0) << "the line should fill the width: " << box.output;
    }
}

} // namespace
