// sandrel end to end: the built program (with the shared library beside it)
// runs in a fresh folder; its PDFs are judged with qpdf, pdfinfo and
// pdftotext.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "console/programrun.h"
#include "jpegbmp/jpegfiles.h"
#include "support/imagefixtures.h"
#include "support/pdftools.h"
#include "support/testsupport.h"
#include "support/tiffjudge.h"

using namespace tsytest;

namespace {

const std::string sandrel = std::string(TSY_BIN_DIR) + "/sandrel";

// A text of `lines` numbered lines: 66 of them fill a page.
std::string lines(int count, const std::string& word = "Line") {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += word + " " + std::to_string(i) + "\n";
    return text;
}

class SandrelTest : public ::testing::Test {
protected:
    TempDir dir;

    void SetUp() override { ASSERT_EQ(::mkdir(at("config").c_str(), 0700), 0); }

    // Runs sandrel in the test folder with the profile beside the program,
    // or, with `profileFolder`, the one in that folder.
    CommandResult sandrelRun(const std::vector<std::string>& args, const std::string& profileFolder = "") {
        std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + at("config")};
        if (!profileFolder.empty())
            environment.push_back("WINDIR=" + profileFolder);
        return run(programCommand(dir.path(), "sandrel", args, environment));
    }
    std::string at(const std::string& name) const { return dir / name; }

    // One input of every kind in `folder` (made when missing): 3 + 1 + 1 + 2
    // pages, and a file that no converter takes.
    int putMixedInputs(const std::string& folder) {
        ::mkdir(at(folder).c_str(), 0700);
        const CommandResult made = run("cd " + quote(at(folder)) +
                                       " && convert -size 200x120 pattern:checkerboard -monochrome -compress Group4 "
                                       "one.tif && tiffcp one.tif one.tif one.tif scan.TIF && rm one.tif");
        EXPECT_EQ(made.status, 0) << made.output;
        writeFile(at(folder + "/photo.jpg"), jpegFiles().bytes("rgb.jpg"));
        writeFile(at(folder + "/picture.BMP"), smallBmp());
        writeFile(at(folder + "/notes.txt"), lines(100));
        writeFile(at(folder + "/data.xyz"), "no converter for this\n");
        return 7;
    }

    int pages(const std::string& name) { return checkedPageCount(at(name)); }
};

TEST_F(SandrelTest, BannerAndUsage) {
    const CommandResult r = sandrelRun({"-?"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.rfind("**** All files to PDF Converter\n"
                             "**** Tessaly Tools version 3.0.1 April 4, 2005\n"
                             "**** DLL Version 3.0.1 April 4, 2005\n\n"
                             "syntax: sandrel ",
                             0),
              0u)
        << r.output;
    EXPECT_NE(r.output.find("-o: output file name (default: file.pdf)"), std::string::npos) << r.output;
}

// A mixed folder into one PDF; a file without a converter is skipped, and
// the run says so in its exit status, as calvora does.
TEST_F(SandrelTest, MixedFolderIntoOnePdf) {
    const int expected = putMixedInputs("in");
    const CommandResult r = sandrelRun({"-o", "all.pdf", "in"});
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find("Skipping file data.xyz: No converter specified"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("processed 7 page(s)/5 files(s)/1 pdf(s)"), std::string::npos) << r.output;
    EXPECT_EQ(pages("all.pdf"), expected);
    const std::string text = run("pdftotext " + quote(at("all.pdf")) + " -").output;
    EXPECT_NE(text.find("Line 100"), std::string::npos) << text;

    // Everything known converted: exit status 0.
    ASSERT_EQ(::unlink(at("in/data.xyz").c_str()), 0);
    EXPECT_EQ(sandrelRun({"-o", "all.pdf", "in"}).status, 0);
}

TEST_F(SandrelTest, OnePdfPerFileAndPerDirectory) {
    putMixedInputs("in");
    putMixedInputs("in/sub");
    CommandResult r = sandrelRun({"-1", "in"});
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_EQ(pages("in/photo.pdf"), 1);
    EXPECT_EQ(pages("in/picture.pdf"), 1);
    EXPECT_EQ(pages("in/notes.pdf"), 2);
    EXPECT_EQ(pages("in/scan.pdf"), 3);
    EXPECT_FALSE(exists(at("in/data.pdf")));
    EXPECT_FALSE(exists(at("in/sub/photo.pdf")));

    r = sandrelRun({"-2", "-r", "in"});
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_EQ(pages("in.pdf"), 7);
    EXPECT_EQ(pages("in/sub.pdf"), 7);
}

// sandrel takes every file, so a second run over a tree meets the PDFs the
// first one wrote: beside their inputs with -1, in the folder above with -2
// (a subfolder's). Found by the walk, such a file is an earlier output,
// passed over with a level-2 line; named on the command line it is refused.
TEST_F(SandrelTest, ARerunPassesOverItsEarlierOutputs) {
    ::mkdir(at("inbox").c_str(), 0700);
    ::mkdir(at("inbox/sub").c_str(), 0700);
    writeFile(at("inbox/a.txt"), lines(10));
    writeFile(at("inbox/sub/photo.jpg"), jpegFiles().bytes("rgb.jpg"));
    CommandResult r = sandrelRun({"-1", "-r", "inbox"});
    ASSERT_EQ(r.status, 0) << r.output;
    r = sandrelRun({"-1", "-r", "inbox"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(hasLine(r.output, "Skipping file a.pdf: the input is the output file inbox/a.pdf")) << r.output;
    EXPECT_TRUE(hasLine(r.output, "Skipping file photo.pdf: the input is the output file inbox/sub/photo.pdf"))
        << r.output;
    r = sandrelRun({"-1", "-r", "-P", "verboselevel:1", "inbox"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("Skipping"), std::string::npos) << r.output;
    EXPECT_EQ(pages("inbox/a.pdf"), 1);

    r = sandrelRun({"-1", "inbox/a.pdf"});
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_TRUE(hasLine(r.output, "Skipping file a.pdf: the input is the output file inbox/a.pdf")) << r.output;
    EXPECT_EQ(pages("inbox/a.pdf"), 1);

    // One PDF per folder: the subfolder's lies in the folder above it.
    ::mkdir(at("tree").c_str(), 0700);
    ::mkdir(at("tree/sub").c_str(), 0700);
    writeFile(at("tree/a.txt"), lines(10));
    writeFile(at("tree/sub/photo.jpg"), jpegFiles().bytes("rgb.jpg"));
    for (int round = 1; round <= 2; ++round) {
        r = sandrelRun({"-2", "-r", "tree"});
        EXPECT_EQ(r.status, 0) << r.output;
    }
    EXPECT_TRUE(hasLine(r.output, "Skipping file sub.pdf: the input is the output file tree/sub.pdf")) << r.output;
    EXPECT_EQ(pages("tree.pdf"), 1);
    EXPECT_EQ(pages("tree/sub.pdf"), 1);
}

// TIFF pages that a setting would turn but the decoder cannot turn are kept
// unturned with a line of their own that says why: LZW data passed through,
// 4-bit PackBits data decoded; only `archive`, which asks for decoding, skips
// the LZW page. A page that neither road takes is skipped without that line.
TEST_F(SandrelTest, TurnedTiffPagesTheDecoderCannotTurnStay) {
    const CommandResult made = run("cd " + quote(dir.path()) +
                                   " && convert -size 60x40 gradient: -depth 8 g.pgm && "
                                   "pnmtotiff -lzw -minisblack -xresolution 72 -yresolution 72 g.pgm > scan.tif && "
                                   "convert -size 64x48 gradient: -colorspace gray -depth 4 g4.tif && "
                                   "tiffcp -c packbits g4.tif g4p.tif && tiffcp -c zip scan.tif zip.tif");
    ASSERT_EQ(made.status, 0) << made.output;
    struct Case {
        const char* file;
        const char* parameter;
        int status;
        const char* line;
    };
    const Case cases[] = {
        {"scan.tif", "rotate:90", 0, "scan.tif .\nPage 1 of scan.tif kept unturned: LZW data is not decoded\n"},
        {"scan.tif", "rotate:+P", 0, "scan.tif .\nPage 1 of scan.tif kept unturned: LZW data is not decoded\n"},
        {"scan.tif", "archive:true", 2,
         "scan.tif +\nSkipping page 1 in scan.tif: LZW decompression not supported due to LZW patent restrictions\n"},
        {"g4p.tif", "rotate:90", 0, "g4p.tif +\nPage 1 of g4p.tif kept unturned: a 4-bit page does not turn\n"},
        {"g4p.tif", "rotate:+P", 0, "g4p.tif +\nPage 1 of g4p.tif kept unturned: a 4-bit page does not turn\n"},
        {"zip.tif", "rotate:90", 2, "zip.tif .\nSkipping page 1 in zip.tif: Unsupported compression type (8)\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.file) + " " + k.parameter);
        ::unlink(at("out.pdf").c_str());
        const CommandResult r = sandrelRun({"-P", k.parameter, "-o", "out.pdf", k.file});
        EXPECT_EQ(r.status, k.status) << r.output;
        EXPECT_NE(r.output.find(k.line), std::string::npos) << r.output;
        if (k.status == 0) {
            EXPECT_EQ(pages("out.pdf"), 1);
        } else {
            EXPECT_FALSE(exists(at("out.pdf")));
            EXPECT_EQ(r.output.find("kept unturned"), std::string::npos) << r.output;
        }
    }
}

// A TIFF page left out for a fault (a depth the converter does not take, a
// directory cut short) and an input that adds no page leave the run
// incomplete, as a skipped file does; the input with a page left out is not
// deleted with the others. A thumbnail passed over on purpose is no fault.
TEST_F(SandrelTest, PagesLeftOutAndEmptyInputsLeaveTheRunIncomplete) {
    const CommandResult made = run(
        "cd " + quote(dir.path()) +
        " && convert -size 64x32 pattern:checkerboard -monochrome -compress Group4 g4.tif"
        " && convert -size 64x32 gradient: -depth 16 -compress none g16.tif && tiffcp g4.tif g16.tif mix.tif"
        " && tiffcp g4.tif g4.tif g4.tif three.tif"
        " && convert -size 16x8 pattern:checkerboard -monochrome -compress Group4 small.tif"
        " && tiffcp g4.tif small.tif thumb.tif && tiffset -d 1 -s 254 1 thumb.tif");
    ASSERT_EQ(made.status, 0) << made.output;
    // The third directory ends before its StripByteCounts (tag 279, the eighth entry tiffcp writes).
    const std::string three = readFile(at("three.tif"));
    const size_t third = tiffDirectoryOffset(three, 2);
    writeFile(at("cut.tif"), three.substr(0, third + 2 + 12 * 7));
    writeFile(at("a.txt"), lines(3));
    writeFile(at("e.txt"), "");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string line;
        const char* pdf;
        int pages;
    };
    const Case cases[] = {
        {{"-o", "out.pdf", "mix.tif"},
         2,
         "mix.tif .+\nSkipping page 2 in mix.tif: Unsupported color depth",
         "out.pdf",
         1},
        {{"-1", "mix.tif"}, 2, "mix.tif .+\nSkipping page 2 in mix.tif: Unsupported color depth", "mix.pdf", 1},
        {{"-o", "out.pdf", "cut.tif"},
         2,
         "cut.tif ..\nSkipping page 3 in cut.tif: the directory at offset " + std::to_string(third) + " is cut short",
         "out.pdf",
         2},
        {{"-o", "out.pdf", "a.txt", "e.txt"}, 2, "Skipping file e.txt: No pages to convert", "out.pdf", 1},
        {{"-o", "out.pdf", "thumb.tif"}, 0, "thumb.tif .\nSkipping page 2 in thumb.tif: TIFF thumbnail", "out.pdf", 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args.back());
        ::unlink(at(k.pdf).c_str());
        const CommandResult r = sandrelRun(k.args);
        EXPECT_EQ(r.status, k.status) << r.output;
        EXPECT_TRUE(hasLine(r.output, k.line)) << r.output;
        EXPECT_EQ(pages(k.pdf), k.pages);
    }
    // Only the whole input goes.
    ::unlink(at("out.pdf").c_str());
    const CommandResult r = sandrelRun({"-P", "deletefiles:true", "-o", "out.pdf", "mix.tif", "g4.tif"});
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_TRUE(exists(at("mix.tif")));
    EXPECT_FALSE(exists(at("g4.tif")));
    EXPECT_EQ(pages("out.pdf"), 2);
}

// A TIFF file cut short (an interrupted copy, a scanner still writing) keeps
// its input under deletefiles, whatever the cut took: the pages read whole
// are in the PDF, and each page lost is reported as left out for a fault, on
// a line of its own after the progress marks. A three-page file cut at each
// directory's start, inside it and at its end; a two-page palette file cut
// inside the values nobody reads (WhitePoint and PrimaryChromaticities, which
// end the file), inside its ColorMap, StripOffsets and directories. Cut before
// or inside its first page, the file gives no PDF at all.
TEST_F(SandrelTest, ATiffFileCutShortKeepsItsInputAndSaysWhichPageIsLost) {
    const CommandResult made = run("cd " + quote(dir.path()) +
                                   " && convert -size 96x40 xc:white -size 96x40 xc:white -size 96x40 xc:white"
                                   " -monochrome -compress Group4 m.tif"
                                   " && convert -size 64x40 gradient:red-blue -colors 16 -type Palette -compress none"
                                   " -define tiff:rows-per-strip=4 p.tif && tiffcp p.tif p.tif pal.tif");
    ASSERT_EQ(made.status, 0) << made.output;
    struct Cut {
        const char* file;
        size_t size;
        int pages;                     // of the directories read whole
        std::vector<std::string> lost; // why each page after them is lost
    };
    std::vector<Cut> cuts;
    std::map<std::string, std::string> whole;
    std::map<std::string, std::vector<TiffImage>> dirs;
    for (const char* file : {"m.tif", "pal.tif"}) {
        whole[file] = readFile(at(file));
        ASSERT_TRUE(parseTiffPages(whole[file], dirs[file]));
    }
    const auto where = [&](const char* file, size_t n) {
        return "the directory at offset " + std::to_string(dirs[file][n].offset);
    };
    for (size_t n = 0; n < 3; ++n) {
        const size_t start = dirs["m.tif"][n].offset;
        const size_t end = start + 6 + 12 * dirs["m.tif"][n].entryCount;
        const int pages = static_cast<int>(n);
        // The writer puts each page's data before its directory.
        ASSERT_LT(whole["m.tif"].find_first_not_of('\0', 8), start);
        cuts.push_back({"m.tif", start, pages, {where("m.tif", n) + " lies past the end of the file"}});
        cuts.push_back({"m.tif", start + 2 + 12 * 3, pages, {where("m.tif", n) + " is cut short"}});
        cuts.push_back({"m.tif", end - 2, pages, {where("m.tif", n) + " is cut short"}});
        if (n < 2)
            cuts.push_back({"m.tif", end, pages + 1, {where("m.tif", n + 1) + " lies past the end of the file"}});
    }
    const std::vector<TiffImage>& pal = dirs["pal.tif"];
    const size_t size = whole["pal.tif"].size();
    ASSERT_EQ(pal.at(1).entries.at(318).at, size - 64);
    ASSERT_EQ(pal.at(1).entries.at(319).at, size - 48);
    const std::string secondCut = where("pal.tif", 1) + " is cut short";
    for (const size_t cut : {size - 64, size - 1})
        cuts.push_back({"pal.tif", cut, 1, {secondCut}});
    cuts.push_back({"pal.tif", pal[1].entries.at(320).at + 10, 1, {secondCut}});
    cuts.push_back({"pal.tif", pal[1].entries.at(273).at + 6, 1, {secondCut}});
    cuts.push_back({"pal.tif", pal[1].offset + 40, 1, {secondCut}});
    cuts.push_back({"pal.tif", pal[0].offset + 40, 0, {where("pal.tif", 0) + " is cut short"}});
    cuts.push_back({"pal.tif",
                    pal[0].entries.at(273).at + 6,
                    0,
                    {where("pal.tif", 0) + " is cut short", where("pal.tif", 1) + " lies past the end of the file"}});

    for (const Cut& cut : cuts) {
        SCOPED_TRACE(std::string(cut.file) + " cut at " + std::to_string(cut.size));
        ::unlink(at("cut.pdf").c_str());
        const std::string kept = whole[cut.file].substr(0, cut.size);
        writeFile(at("cut.tif"), kept);
        const CommandResult r = sandrelRun({"-1", "-P", "deletefiles:true", "cut.tif"});
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_EQ(readFile(at("cut.tif")), kept);
        std::string said = "cut.tif " + std::string(static_cast<size_t>(cut.pages), '.');
        for (size_t k = 0; k < cut.lost.size(); ++k)
            said += "\nSkipping page " + std::to_string(cut.pages + 1 + k) + " in cut.tif: " + cut.lost[k];
        EXPECT_TRUE(hasLine(r.output, said)) << r.output;
        if (cut.pages == 0) {
            EXPECT_TRUE(hasLine(r.output, "Skipping file cut.tif: No pages to convert")) << r.output;
            EXPECT_FALSE(exists(at("cut.pdf")));
            continue;
        }
        EXPECT_EQ(pdfInfoEntry(at("cut.pdf"), "Pages"), std::to_string(cut.pages));
        // An image for each strip of each page made.
        const std::vector<PdfImageEntry> images = pdfImages(at("cut.pdf"));
        ASSERT_EQ(images.size(), static_cast<size_t>(cut.pages) * dirs[cut.file][0].strips.size());
        for (const PdfImageEntry& image : images)
            EXPECT_EQ(image.width, std::string(cut.file) == "m.tif" ? 96 : 64);
    }
}

// At the page limit sandrel keeps the pages up to it, as calvora does: the
// page that reaches the limit stays, the message ends the input's line, the
// input counts as converted and later inputs are passed over; status 0.
// Three pages of each kind, then a later input of one page.
TEST_F(SandrelTest, ThePageLimitKeepsThePagesUpToIt) {
    const CommandResult made =
        run("cd " + quote(dir.path()) +
            " && convert -size 64x32 pattern:checkerboard -monochrome -compress Group4 g4.tif"
            " && tiffcp g4.tif g4.tif g4.tif three.tif");
    ASSERT_EQ(made.status, 0) << made.output;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        writeFile(at(name), jpegFiles().bytes("rgb.jpg"));
    writeFile(at("three.txt"), lines(150));
    writeFile(at("later.txt"), lines(3));
    const std::vector<std::string> tiff = {"three.tif"}, jpeg = {"a.jpg", "b.jpg", "c.jpg"}, text = {"three.txt"};
    struct Case {
        const std::vector<std::string>& inputs;
        int limit;
        int pages;
        const char* line; // the input's line at the limit; empty: not reached
        const char* totals;
    };
    const Case cases[] = {
        {tiff, 2, 2, "three.tif ..Maximum # of pages reached", "processed 2 page(s)/1 files(s)/1 pdf(s)"},
        {tiff, 3, 3, "three.tif ...Maximum # of pages reached", "processed 3 page(s)/1 files(s)/1 pdf(s)"},
        {tiff, 5, 4, "", "processed 4 page(s)/2 files(s)/1 pdf(s)"},
        {jpeg, 2, 2, "b.jpg .Maximum # of pages reached", "processed 2 page(s)/2 files(s)/1 pdf(s)"},
        {jpeg, 3, 3, "c.jpg .Maximum # of pages reached", "processed 3 page(s)/3 files(s)/1 pdf(s)"},
        {jpeg, 5, 4, "", "processed 4 page(s)/4 files(s)/1 pdf(s)"},
        {text, 2, 2, "three.txt ..Maximum # of pages reached", "processed 2 page(s)/1 files(s)/1 pdf(s)"},
        {text, 3, 3, "three.txt ...Maximum # of pages reached", "processed 3 page(s)/1 files(s)/1 pdf(s)"},
        {text, 5, 4, "", "processed 4 page(s)/2 files(s)/1 pdf(s)"},
    };
    for (const Case& k : cases) {
        std::vector<std::string> args = {"-P", "maxpages:" + std::to_string(k.limit), "-o", "out.pdf"};
        args.insert(args.end(), k.inputs.begin(), k.inputs.end());
        args.push_back("later.txt");
        // calvora, which converts only the text, is the measure.
        for (const bool byCalvora : {false, true}) {
            if (byCalvora && &k.inputs != &text)
                continue;
            SCOPED_TRACE(std::string(byCalvora ? "calvora " : "sandrel ") + k.inputs.front() + " maxpages " +
                         std::to_string(k.limit));
            ::unlink(at("out.pdf").c_str());
            const CommandResult r = byCalvora ? run(programCommand(dir.path(), "calvora", args)) : sandrelRun(args);
            EXPECT_EQ(r.status, 0) << r.output;
            EXPECT_EQ(pages("out.pdf"), k.pages);
            EXPECT_TRUE(hasLine(r.output, *k.line ? k.line : "later.txt .")) << r.output;
            EXPECT_EQ(r.output.find("later.txt") != std::string::npos, !*k.line) << r.output;
            EXPECT_NE(r.output.find(k.totals), std::string::npos) << r.output;
        }
    }
}

TEST_F(SandrelTest, WebOptimizedOutputIsLinearized) {
    const int expected = putMixedInputs("in");
    ASSERT_EQ(::unlink(at("in/data.xyz").c_str()), 0);
    const CommandResult r = sandrelRun({"-p", "web", "-i", "Title:Everything", "-o", "web.pdf", "in"});
    ASSERT_EQ(r.status, 0) << r.output;
    expectLinearized(at("web.pdf"), expected);
    const std::string info = runProgram({"pdfinfo", at("web.pdf")}).output;
    EXPECT_TRUE(std::regex_search(info, std::regex("Title:\\s+Everything\n"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Creator:\\s+https://tessaly.example/\n"))) << info;
    const std::string outline = run("mutool show " + quote(at("web.pdf")) + " outline").output;
    for (const char* title : {"notes", "photo", "picture", "scan"})
        EXPECT_NE(outline.find(title), std::string::npos) << outline;
}

// The converter table: the "_converter" section alone, keys and extensions
// trimmed, letters in any case, the extension from the file name only.
TEST_F(SandrelTest, ConverterTableFromItsSectionAlone) {
    ::mkdir(at("profile").c_str(), 0700);
    writeFile(at("profile/sandrel.ini"), "[_common]\nverboselevel=2\n\n"
                                         "[_converter]\n  JPEG = JPG ,, 'jpe'\ntext=TXT  README\n\n"
                                         "[default]\ndescription=test\n");
    writeFile(at("PHOTO.jpg"), jpegFiles().bytes("rgb.jpg"));
    writeFile(at("other.JPE"), jpegFiles().bytes("rgb.jpg"));
    writeFile(at("notes.Txt"), lines(3));
    writeFile(at("README"), lines(2));
    writeFile(at("level.2"), lines(2));
    ::mkdir(at("my.docs").c_str(), 0700);
    writeFile(at("my.docs/LICENSE"), lines(2));
    const CommandResult r = sandrelRun({"-o", "out.pdf", "PHOTO.jpg", "other.JPE", "notes.Txt", "README", "level.2",
                                        "my.docs/LICENSE"},
                                       at("profile"));
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find("Skipping file level.2: No converter specified"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Skipping file LICENSE: No converter specified"), std::string::npos) << r.output;
    EXPECT_EQ(pages("out.pdf"), 4);

    // No "_converter" section: the profile error ends the run before any input.
    writeFile(at("profile/sandrel.ini"), "[default]\ndescription=test\n");
    const CommandResult missing = sandrelRun({"-o", "none.pdf", "PHOTO.jpg"}, at("profile"));
    EXPECT_EQ(missing.status, 1) << missing.output;
    EXPECT_NE(missing.output.find("**** Error: Could not find profile \"_converter\""), std::string::npos)
        << missing.output;
    EXPECT_FALSE(exists(at("none.pdf")));
}

TEST_F(SandrelTest, LockFileAndUnwritableOutput) {
    writeFile(at("notes.txt"), lines(3));
    writeFile(at("out.lck"), "");
    CommandResult r = sandrelRun({"-o", "out.pdf", "notes.txt"});
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find("lock file present for out.pdf, cannot create file"), std::string::npos) << r.output;
    EXPECT_FALSE(exists(at("out.pdf")));

    // An output that cannot be made is the run's error before any input, as in calvora.
    r = sandrelRun({"-o", "no/such/folder/out.pdf", "notes.txt"});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_TRUE(hasLine(r.output, "**** Error: Could not create pdf file no/such/folder/out.pdf: No such file or directory"))
        << r.output;
}

// deletefiles removes only the inputs that added pages to a PDF that was
// written.
TEST_F(SandrelTest, DeletesOnlyInputsThatAreInTheWrittenPdf) {
    writeFile(at("notes.txt"), lines(3));
    writeFile(at("empty.txt"), "");
    writeFile(at("broken.jpg"), "not a JPEG");
    writeFile(at("data.xyz"), "x");
    const CommandResult r = sandrelRun(
        {"-P", "deletefiles:true", "-o", "out.pdf", "notes.txt", "empty.txt", "broken.jpg", "data.xyz"});
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_EQ(pages("out.pdf"), 1);
    EXPECT_FALSE(exists(at("notes.txt")));
    for (const char* kept : {"empty.txt", "broken.jpg", "data.xyz"})
        EXPECT_TRUE(exists(at(kept))) << kept;
}

TEST_F(SandrelTest, ControlCLeavesNoPdf) {
    ::mkdir(at("in").c_str(), 0700);
    for (int i = 0; i < 200; ++i)
        writeFile(at("in/part" + std::to_string(1000 + i) + ".txt"), lines(2000, "Word"));
    writeFile(at("out.pdf"), "earlier output");
    const std::string log = at("log.txt");
    const pid_t pid = spawnProgram(sandrel, {"-P", "compression:true", "-o", "out.pdf", "in"}, dir.path(), log,
                                   {"XDG_CONFIG_HOME=" + at("config")});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (readFile(log).find("part1001.txt") == std::string::npos && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(pid, SIGINT);
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(120)), 130) << readFile(log);
    const std::string output = readFile(log);
    EXPECT_NE(output.find("** Control-C detected, please wait **"), std::string::npos) << output;
    EXPECT_EQ(output.find("part1199.txt"), std::string::npos) << output;
    EXPECT_EQ(readFile(at("out.pdf")), "earlier output");
    for (const std::string& name : listDir(dir.path()))
        EXPECT_TRUE(name == "in" || name == "config" || name == "out.pdf" || name == "log.txt") << name;
}

} // namespace
