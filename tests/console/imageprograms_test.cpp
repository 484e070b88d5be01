// ombrix and dolvex end to end: the built programs run in a fresh folder, and
// their PDFs are judged with qpdf, pdfinfo, pdfimages and mutool.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "console/programrun.h"
#include "jpegbmp/jpegfiles.h"
#include "support/imagefixtures.h"
#include "support/pdftools.h"
#include "support/testsupport.h"

using namespace tsytest;

namespace {

struct Program {
    const char* name;
    const char* defaultOutput;
    const char* extension; // of its inputs
};

// GoogleTest finds this overload by argument-dependent lookup and prints a parameter with it in
// failure messages. Without it, a failing BothPrograms test would show the struct as raw bytes.
void PrintTo(const Program& p, std::ostream* out) { *out << p.name; }

const Program ombrix{"ombrix", "jpeg.pdf", ".jpg"};
const Program dolvex{"dolvex", "bmp.pdf", ".bmp"};

// GoogleTest builds a new fixture object for every test, so each starts in its own folder. The
// tested programs run inside that folder and take relative names; qpdf, pdfinfo, pdfimages and
// mutool are not started there, so they get full paths from at().
class ImageProgramTest : public ::testing::Test {
protected:
    TempDir dir;

    // The folder must exist before the first run, because runProgram() points XDG_CONFIG_HOME at
    // it and ProfileLookup makes a subfolder in it. A failed ASSERT here keeps the test body from
    // running.
    void SetUp() override { ASSERT_EQ(::mkdir(at("config").c_str(), 0700), 0); }

    // Runs the program in the test folder with `environment` set (WINDIR
    // unset unless it names it). The user's own configuration folder is
    // never read.
    CommandResult runProgram(const Program& p, const std::vector<std::string>& args,
                             std::vector<std::string> environment = {}) {
        // The list is taken by value, so this entry is added to a copy and a caller can use its
        // own list again.
        environment.push_back("XDG_CONFIG_HOME=" + at("config"));
        return run(programCommand(dir.path(), p.name, args, environment));
    }
    std::string at(const std::string& name) const { return dir / name; }

    // A valid input of the program's kind.
    void putInput(const Program& p, const std::string& name) {
        // Comparing the name pointers is enough: a Program copied as a test parameter still points
        // at the same literal as the constant it came from. A Program built elsewhere with an
        // equal name would not be sure to match.
        writeFile(at(name), p.name == ombrix.name ? jpegFiles().bytes("rgb.jpg") : smallBmp());
    }

    // Pages of a PDF as qpdf counts them, after qpdf --check accepts it; -1 if not.
    int pages(const std::string& name) { return checkedPageCount(at(name)); }

    // "W x H" of every page as pdfinfo gives it.
    std::vector<std::string> pageSizes(const std::string& name) {
        // The helper is qualified because the fixture's own runProgram() hides it. pdfinfo lists
        // the size of each page when it is given a page range; without one it prints a single
        // "Page size:" line. Pages after the 1000th would be left out.
        const CommandResult info = tsytest::runProgram({"pdfinfo", "-f", "1", "-l", "1000", at(name)});
        EXPECT_EQ(info.status, 0) << info.output;
        std::vector<std::string> sizes;
        // The page number is required, so a plain "Page size:" line does not match. From "Page
        // 1 size: 46.08 x 30.72 pts" the group keeps "46.08 x 30.72", and a paper name after "pts"
        // is ignored.
        const std::regex line("Page +\\d+ size: +([0-9.]+ x [0-9.]+) pts");
        // The iterator refers to both the text and the regex, so both are named objects that
        // outlive the loop. A default-constructed iterator marks the end.
        for (std::sregex_iterator m(info.output.begin(), info.output.end(), line), end; m != end; ++m)
            sizes.push_back((*m)[1]);
        return sizes;
    }

    // An object of page `page` (from 1), as mutool shows it.
    std::string pageObject(const std::string& name, int page, const std::string& path, bool body = false) {
        std::vector<std::string> words{"mutool", "show"};
        // With -b mutool writes just the stream's data, without the object around it, so a content
        // stream can be compared as a whole string.
        if (body)
            words.push_back("-b");
        words.push_back(at(name));
        // mutool counts array elements from 1, as `page` does. Page 8 with "Contents" gives
        // trailer/Root/Pages/Kids/8/Contents, and an empty path gives the page object itself. This
        // relies on the pages standing directly under the root node; in a nested page tree Kids/8
        // would be something else.
        words.push_back("trailer/Root/Pages/Kids/" + std::to_string(page) + (path.empty() ? "" : "/" + path));
        return tsytest::runProgram(words).output;
    }
};

// The parameter is added in a class of its own so that ImageProgramTest stays a plain fixture:
// TEST_P tests here run once per program, while the TEST_F tests further down belong to one
// program.
class BothPrograms : public ImageProgramTest, public ::testing::WithParamInterface<Program> {};

// Three exit statuses are told apart: 0 for a run without trouble, 1 for an error that stops it, 2
// for a run in which an input failed. The cases share one folder, and none of them may leave the
// default output behind.
TEST_P(BothPrograms, UsageOptionErrorsAndExitStatuses) {
    const Program& p = GetParam();
    const std::string name = p.name;
    writeFile(at("empty.tkf"), "");
    writeFile(at("text" + std::string(p.extension)), "This is no image.\n");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string output; // text the output must hold
    };
    // "x" names no file here, so a run that got past the bad option or parameter before it would
    // end like the missing input, with status 2 instead of 1. The text for a missing profile stops
    // after "in " because the rest depends on where the program looked.
    const std::vector<Case> cases = {
        {"no argument", {}, 0, "syntax: " + name + " [-1] [-2] [-c commandfile]"},
        {"-?", {"-?"}, 0, "        -o: output file name (default: " + std::string(p.defaultOutput) + ")\n"
                          "        -p: profile name from " + name + ".ini file (default: default)\n"},
        {"unknown option", {"-x"}, 1,
         "**** Error: error in command line: Invalid command line option (-x)\nUse -? for command line syntax\n"},
        {"bad parameter", {"-P", "defaultdpi:0", "x"}, 1,
         "**** Error: The DefaultDPI parameter must be greater than zero\n"},
        {"bad boolean", {"-P", "thumbnail:maybe", "x"}, 1,
         "**** Error: Invalid value for 'thumbnail', try 'True' or 'False'\n"},
        {"missing profile", {"-p", "nosuch", "x"}, 1, "**** Error: Could not find profile \"nosuch\" in "},
        {"missing command file", {"-c", "no.tkf"}, 1, "**** Error: Could not open command file no.tkf\n"},
        {"missing input", {"nothere"}, 2, "**** Warning: nothere is not an existing file or directory\n"},
        {"only a bad input", {"text" + std::string(p.extension)}, 2,
         "**** Warning: No pages to convert, " + std::string(p.defaultOutput) + " not written\n"},
        {"nothing to do", {"-c", "empty.tkf"}, 0, "\nprocessed 0 page(s)/0 files(s)/0 pdf(s) in 0:00:00\n\n"},
    };
    // The checks in the loop are EXPECTs, so one failing case does not hide the ones after it; the
    // trace names the case.
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        const CommandResult r = runProgram(p, tc.args);
        EXPECT_EQ(r.status, tc.status) << r.output;
        EXPECT_NE(r.output.find(tc.output), std::string::npos) << r.output;
    }
    EXPECT_FALSE(exists(at(p.defaultOutput)));
}

TEST_P(BothPrograms, OutputsOfTheOptionsAndCommandFiles) {
    const Program& p = GetParam();
    const std::string x = p.extension;
    // mkdir makes one level at a time, so "tree" has to come before "tree/sub". "out" is made here
    // because the per-folder case writes out/sub.pdf into it.
    for (const char* folder : {"tree", "tree/sub", "out"})
        ASSERT_EQ(::mkdir(at(folder).c_str(), 0700), 0);
    // One image lies at each depth that matters: a and b at the top, c in tree, d in tree/sub. A
    // plain walk of tree therefore gives one page and a recursive one two.
    for (const std::string name : {"a", "b", "tree/c", "tree/sub/d"})
        putInput(p, name + x);
    // The walks of tree meet this file and must still end with status 0: a file with another
    // extension found in a folder is passed over, not counted as a failed input.
    writeFile(at("tree/notes.txt"), "not an image");
    // Three pages are expected from this job: a from its file line, then c and d from the dir
    // line, whose "r" takes in tree/sub as -r does on the command line.
    writeFile(at("job.tkf"), std::string("#!") + p.name + "\ncreate joined.pdf\nfile a" + x + "\ndir tree r\n");
    // After "cd tree" the name ../b leads back to the b at the top, so both file lines find their
    // images and the PDF has two pages.
    writeFile(at("cd.tkf"), "create cd.pdf\nfile a" + x + "\ncd tree\nfile ../b" + x + "\n");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, int>> pdfs; // output and its pages
    };
    // The cases run in one folder and their PDFs pile up, so each output name is used by one case;
    // a repeated name could let an earlier run's file satisfy a later check.
    const std::vector<Case> cases = {
        {"default output", {"a" + x, "b" + x}, {{p.defaultOutput, 2}}},
        {"one output", {"-o", "both.pdf", "a" + x, "b" + x}, {{"both.pdf", 2}}},
        {"per file", {"-1", "a" + x, "b" + x}, {{"a.pdf", 1}, {"b.pdf", 1}}},
        {"a folder", {"-o", "top.pdf", "tree"}, {{"top.pdf", 1}}},
        {"recursive", {"-r", "-o", "all.pdf", "tree"}, {{"all.pdf", 2}}},
        {"per folder", {"-2", "-r", "-o", "out", "tree"}, {{"out.pdf", 1}, {"out/sub.pdf", 1}}},
        {"command file", {"-c", "job.tkf"}, {{"joined.pdf", 3}}},
        // Each file line's name is taken from the folder current when it ran.
        {"a cd in a command file", {"-c", "cd.tkf"}, {{"cd.pdf", 2}}},
        {"a profile", {"-p", "web", "-o", "web.pdf", "a" + x}, {{"web.pdf", 1}}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        const CommandResult r = runProgram(p, tc.args);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("\nprocessed "), std::string::npos) << r.output;
        for (const auto& [pdf, count] : tc.pdfs)
            EXPECT_EQ(pages(pdf), count) << pdf;
    }
    // web.pdf is left by the last case, which asks for the "web" profile, so this check has to
    // follow the loop. qpdf's own sentence is looked for because it also tells a linearized file
    // from an ordinary one.
    const CommandResult linearized = tsytest::runProgram({"qpdf", "--check-linearization", at("web.pdf")});
    EXPECT_NE(linearized.output.find("no linearization errors"), std::string::npos) << linearized.output;
}

// The profile is looked up in WINDIR, then $XDG_CONFIG_HOME/tessaly/, then
// beside the program; a profile in the current folder alone is never read.
TEST_P(BothPrograms, ProfileLookup) {
    const Program& p = GetParam();
    const std::string ini = std::string(p.name) + ".ini";
    // A run of an empty command file converts nothing, so its exit status speaks for the profile
    // alone: 0 when it was found, 1 when it was not.
    writeFile(at("empty.tkf"), "");
    ASSERT_EQ(::mkdir(at("windir").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(at("config/tessaly").c_str(), 0700), 0);
    // Each ini file holds one section named after its place, so the profile that is found tells
    // which file was read.
    writeFile(at("windir/" + ini), "[fromwindir]\n");
    writeFile(at("config/tessaly/" + ini), "[fromconfig]\n");
    writeFile(at(ini), "[fromhere]\n");
    const std::string windir = "WINDIR=" + at("windir");
    // The first file found is the one used, and the others are not searched for a missing profile:
    // with WINDIR set, "fromconfig" fails although its file exists. An empty WINDIR counts as
    // unset. "thumbnails" stands in the file beside the program and stays hidden while the user's
    // file is there.
    struct Case {
        const char* profile;
        std::string env; // "": WINDIR unset
        int status;
    } cases[] = {
        {"fromwindir", windir, 0},
        {"fromconfig", windir, 1},
        {"fromconfig", "", 0},
        {"fromconfig", "WINDIR=", 0},
        {"thumbnails", "", 1},
        {"fromhere", "", 1},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::string(tc.profile) + " with " + (tc.env.empty() ? "WINDIR unset" : tc.env));
        std::vector<std::string> environment;
        // An empty `env` adds no entry, which leaves WINDIR unset; "WINDIR=" does add one, with an
        // empty value. The table needs both, since a program can tell them apart.
        if (!tc.env.empty())
            environment.push_back(tc.env);
        const CommandResult r = runProgram(p, {"-p", tc.profile, "-c", "empty.tkf"}, environment);
        EXPECT_EQ(r.status, tc.status) << r.output;
    }
    // Without the user's file, the one beside the program; still never the current folder's.
    ASSERT_EQ(::unlink(at("config/tessaly/" + ini).c_str()), 0);
    // The same profile gave status 1 in the table; removing the user's file is what makes it
    // visible.
    EXPECT_EQ(runProgram(p, {"-p", "thumbnails", "-c", "empty.tkf"}).status, 0);
    const CommandResult here = runProgram(p, {"-p", "fromhere", "-c", "empty.tkf"});
    EXPECT_EQ(here.status, 1);
    EXPECT_NE(here.output.find("Could not find profile \"fromhere\" in "), std::string::npos) << here.output;
}

// A file that is no image of the program's kind is a failed input: its skip
// line, exit status 2, no page, and it is never deleted with the converted ones.
TEST_P(BothPrograms, FailedInputsAreReportedAndNeverDeleted) {
    const Program& p = GetParam();
    const std::string x = p.extension;
    putInput(p, "good" + x);
    writeFile(at("photo" + x), "plain text\n");
    const CommandResult r = runProgram(p, {"-P", "deletefiles:true", "good" + x, "photo" + x});
    // Status 2 does not mean that nothing was written: the good input still gives its page, which
    // the page count below confirms.
    EXPECT_EQ(r.status, 2) << r.output;
    // The message itself begins with the file's name, so the full line carries it twice: "Skipping
    // file photo.jpg: photo.jpg is not a valid JPEG file".
    const std::string message =
        p.name == ombrix.name ? "photo.jpg is not a valid JPEG file" : "photo.bmp is not a valid BMP file";
    EXPECT_NE(r.output.find("\nSkipping file photo" + x + ": " + message + "\n"), std::string::npos) << r.output;
    EXPECT_EQ(pages(p.defaultOutput), 1);
    EXPECT_FALSE(exists(at("good" + x)));
    // Comparing the content shows that the file was neither deleted nor rewritten.
    EXPECT_EQ(readFile(at("photo" + x)), "plain text\n");
}

// The generator puts the program's name into the test name, as in
// Programs/BothPrograms.ProfileLookup/ombrix. GoogleTest wants these suffixes unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Programs, BothPrograms, ::testing::Values(ombrix, dolvex),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- ombrix

// pdfimages -j gives back every file byte for byte; the pages have the sizes
// the JFIF densities and defaultdpi give.
TEST_F(ImageProgramTest, OmbrixPagesCarryTheFilesUnchanged) {
    const auto& files = jpegFiles();
    const std::string rgb = files.bytes("rgb.jpg");
    // The first 20 bytes are the 2-byte SOI marker and an 18-byte APP0 segment. What is left can
    // follow a new SOI and a JFIF segment with other densities, giving the same picture at another
    // page size.
    const std::string body = rgb.substr(20); // after cjpeg's JFIF segment
    // The order fixes the page numbers and the image names checked at the end: cmyk.jpg, third
    // here, is page 3 and image I-2.
    const std::vector<std::string> names = {"gray.jpg", "rgb.jpg", "cmyk.jpg", "progressive.jpg", "restart.jpg",
                                            "exif.jpg"};
    std::vector<std::string> inputs;
    for (const auto& name : names) {
        writeFile(at(name), files.bytes(name));
        inputs.push_back(name);
    }
    // Unit 0 gives a ratio and no resolution: with densities 1 and 2 the page keeps the default
    // width and is half as high. Unit 1 counts pixels per inch and unit 2 per centimetre, so 100
    // there means 254 dpi.
    writeFile(at("units0.jpg"), jpegSOI + jfifSegment(1, 1, 0, 1, 2) + body);
    writeFile(at("units1.jpg"), jpegSOI + jfifSegment(1, 1, 1, 72, 72) + body);
    writeFile(at("units2.jpg"), jpegSOI + jfifSegment(1, 1, 2, 100, 100) + body);
    for (const char* name : {"units0.jpg", "units1.jpg", "units2.jpg"})
        inputs.push_back(name);
    // A trailing copy is not part of the image.
    writeFile(at("twice.jpg"), rgb + rgb);
    inputs.push_back("twice.jpg");

    // Both rounds write photos.pdf, so the checks after the loop see the file made at 300 dpi.
    for (const char* dpi : {"150", "300"}) {
        SCOPED_TRACE(std::string("defaultdpi ") + dpi);
        std::vector<std::string> args{"-P", std::string("defaultdpi:") + dpi, "-o", "photos.pdf"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        const CommandResult r = runProgram(ombrix, args);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("rgb.jpg .\n"), std::string::npos) << r.output;
        EXPECT_EQ(pages("photos.pdf"), 10);
        // The picture is 96 x 64 pixels, and 96 * 72 / 150 = 46.08 while 64 * 72 / 150 = 30.72. At
        // 300 dpi both are halved.
        const std::string d = std::string(dpi) == "150" ? "46.08 x 30.72" : "23.04 x 15.36";
        const std::string half = std::string(dpi) == "150" ? "46.08 x 15.36" : "23.04 x 7.68";
        // The pages of units1.jpg and units2.jpg keep their sizes in both rounds because their own
        // density overrides defaultdpi. For the second, 96 * 72 / 254 = 27.2126.
        EXPECT_EQ(pageSizes("photos.pdf"),
                  (std::vector<std::string>{d, d, d, d, d, d, half, "96 x 64", "27.2126 x 18.1417", d}));
    }

    // A folder of its own holds nothing but the extracted images, so its listing can be matched
    // with the inputs one by one.
    ASSERT_EQ(::mkdir(at("images").c_str(), 0700), 0);
    const CommandResult extracted =
        tsytest::runProgram({"pdfimages", "-j", at("photos.pdf"), at("images/image")});
    ASSERT_EQ(extracted.status, 0) << extracted.output;
    // The last image is compared with rgb.jpg and not with twice.jpg, since just the first of the
    // two copies may be embedded.
    std::vector<std::string> expected = names;
    for (const char* name : {"units0.jpg", "units1.jpg", "units2.jpg", "rgb.jpg"})
        expected.push_back(name);
    const std::vector<std::string> got = listDir(at("images"));
    // This must stop the test on a mismatch, because the loop uses the same index in both lists.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(got[i]);
        // pdfimages numbers its files from 0 with three digits, so the tenth is image-009.jpg.
        EXPECT_EQ(got[i], "image-" + std::string(i < 10 ? "00" : "0") + std::to_string(i) + ".jpg");
        // EXPECT_TRUE on the comparison keeps a failure from printing two binary files.
        EXPECT_TRUE(readFile(at("images/" + got[i])) == readFile(at(expected[i])));
    }

    // The page's content and the CMYK image's inverting Decode.
    EXPECT_EQ(pageObject("photos.pdf", 8, "Contents", true), "q\n96 0 0 64 0 0 cm\n/I-7 Do\nQ\n");
    // A Decode pair of 1 0 turns a sample round, so a stored 0 is read as full ink; four pairs
    // cover the four CMYK components.
    const std::string cmyk = pageObject("photos.pdf", 3, "Resources/XObject/I-2");
    EXPECT_NE(cmyk.find("/ColorSpace /DeviceCMYK\n  /Decode [ 1 0 1 0 1 0 1 0 ]"), std::string::npos) << cmyk;
}

TEST_F(ImageProgramTest, OmbrixThumbnailsGoOnEveryPage) {
    const auto& files = jpegFiles();
    std::vector<std::string> args{"-p", "thumbnails", "-o", "thumbs.pdf"};
    for (const char* name : {"gray.jpg", "rgb.jpg", "cmyk.jpg", "exif.jpg", "big.jpg"}) {
        writeFile(at(name), files.bytes(name));
        args.push_back(name);
    }
    const CommandResult r = runProgram(ombrix, args);
    ASSERT_EQ(r.status, 0) << r.output;
    // A thumbnail that cannot be made costs a warning and not the page, so a good page count alone
    // would not show the loss.
    EXPECT_EQ(r.output.find("Warning"), std::string::npos) << r.output;
    ASSERT_EQ(pages("thumbs.pdf"), 5);
    for (int page = 1; page <= 5; ++page) {
        SCOPED_TRACE(page);
        EXPECT_NE(pageObject("thumbs.pdf", page, "Thumb").find("/Width "), std::string::npos);
    }
    const CommandResult mode = tsytest::runProgram({"mutool", "show", at("thumbs.pdf"), "trailer/Root/PageMode"});
    EXPECT_EQ(mode.output, "/UseThumbs\n");
}

// Cut, corrupt and unsupported files give their skip lines; the good ones
// still convert. Without thumbnails damaged scan data is not looked at; with
// them it costs the thumbnail, not the page.
TEST_F(ImageProgramTest, OmbrixSkipsDamagedFiles) {
    const std::string rgb = jpegFiles().bytes("rgb.jpg");
    // This takes the segments between the JFIF segment and the SOF0 marker (FF C0), so that files
    // with another frame header can be put together from real ones.
    const std::string tables = rgb.substr(20, rgb.find("\xFF\xC0") - 20);
    writeFile(at("good.jpg"), rgb);
    writeFile(at("cut.jpg"), rgb.substr(0, rgb.size() / 2));
    // A segment's length includes its own two bytes, so 2 is the least it can be and 1 is invalid.
    writeFile(at("badlength.jpg"), jpegSOI + "\xFF\xDB" + big16(1) + rgb.substr(20));
    // Marker C3 is SOF3, the lossless frame type. The rest of the file is put together like the
    // next one, which has an ordinary SOF0 frame but two components, a number that fits neither
    // gray, RGB nor CMYK.
    writeFile(at("lossless.jpg"), jpegSOI + tables + frameHeader(0xC3, 8, 8, 3) + scanHeader(3) + jpegEOI);
    writeFile(at("twocolours.jpg"), jpegSOI + tables + frameHeader(0xC0, 8, 8, 2) + scanHeader(2) + jpegEOI);
    const size_t scan = rgb.find("\xFF\xDA");
    // The cut falls halfway between the scan header and the end of the file, and an EOI marker
    // closes it again. The marker structure stays whole and just the compressed data is short,
    // which a check of the headers alone does not notice.
    writeFile(at("shortscan.jpg"), rgb.substr(0, (scan + rgb.size()) / 2) + jpegEOI);

    const std::vector<std::string> inputs = {"good.jpg", "cut.jpg", "badlength.jpg", "lossless.jpg",
                                             "twocolours.jpg", "shortscan.jpg"};
    for (const bool thumbnails : {false, true}) {
        SCOPED_TRACE(thumbnails);
        std::vector<std::string> args{"-P", thumbnails ? "thumbnail:true" : "thumbnail:false"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        const CommandResult r = runProgram(ombrix, args);
        EXPECT_EQ(r.status, 2) << r.output;
        // Every expected line begins and ends with a newline, so it must stand alone in the output
        // and not as part of a longer line.
        for (const char* line : {"\nSkipping file cut.jpg: unexpected end of file\n",
                                 "\nSkipping file badlength.jpg: JPEG segment length is invalid\n",
                                 "\nSkipping file lossless.jpg: JPEG SOF3 frame header is not supported\n",
                                 "\nSkipping file twocolours.jpg: Unsupported JPEG color space\n"})
            EXPECT_NE(r.output.find(line), std::string::npos) << line << r.output;
        // The result is compared with `thumbnails` itself, so the warning must appear in the
        // second round and must be absent in the first.
        const bool warned = r.output.find("**** Warning: no thumbnail for shortscan.jpg: Corrupt JPEG data") !=
                            std::string::npos;
        EXPECT_EQ(warned, thumbnails) << r.output;
        // The warning's line is the input's last: no empty line after it.
        EXPECT_FALSE(std::regex_search(r.output, std::regex("no thumbnail for [^\n]*\n\n"))) << r.output;
        EXPECT_EQ(pages("jpeg.pdf"), 2);
    }
}

// Files every reader of the page would fail on are refused, and their skip
// lines are written at every verbose level; with nothing else, no PDF.
TEST_F(ImageProgramTest, OmbrixRefusesHeadersNoDecoderTakes) {
    std::vector<std::string> inputs;
    std::vector<AlteredJpeg> refused;
    // The fixture gives each altered file a verdict and the message it should draw. Accepted ones
    // are left out, because a single convertible input would produce the PDF that must not exist
    // here.
    for (const AlteredJpeg& altered : alteredJpegs()) {
        if (altered.verdict == JpegVerdict::accepted)
            continue;
        writeFile(at(altered.name), altered.bytes);
        inputs.push_back(altered.name);
        refused.push_back(altered);
    }
    writeFile(at("cut.jpg"), jpegFiles().bytes("rgb.jpg").substr(0, 100));
    inputs.push_back("cut.jpg");
    for (const char* level : {"0", "2"}) {
        SCOPED_TRACE(level);
        std::vector<std::string> args{"-P", std::string("verboselevel:") + level};
        args.insert(args.end(), inputs.begin(), inputs.end());
        const CommandResult r = runProgram(ombrix, args);
        EXPECT_EQ(r.status, 2) << r.output;
        for (const AlteredJpeg& damaged : refused) {
            const std::string line = "\nSkipping file " + std::string(damaged.name) + ": " + damaged.message + "\n";
            EXPECT_NE(r.output.find(line), std::string::npos) << line << r.output;
        }
        EXPECT_NE(r.output.find("\nSkipping file cut.jpg: unexpected end of file\n"), std::string::npos) << r.output;
        EXPECT_FALSE(exists(at("jpeg.pdf")));
    }
}

// A page beyond 14400 units a side (1 dpi) is scaled down to fit, and the
// image covers it whole.
TEST_F(ImageProgramTest, OmbrixFitsLargePagesOnTheLargestPage) {
    const std::string big = jpegFiles().bytes("big.jpg");
    // This file states 1 dpi itself; the next one has no JFIF segment and so takes defaultdpi,
    // 0.5. Both must end at the same size: the longer side at the limit and the other in
    // proportion, 14400 * 3 / 4 = 10800.
    writeFile(at("onedpi.jpg"), jpegSOI + jfifSegment(1, 1, 1, 1, 1) + big.substr(20));
    writeFile(at("nodensity.jpg"), jpegSOI + big.substr(20));
    const CommandResult r = runProgram(ombrix, {"-P", "defaultdpi:0.5", "onedpi.jpg", "nodensity.jpg"});
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(pages("jpeg.pdf"), 2);
    EXPECT_EQ(pageSizes("jpeg.pdf"), (std::vector<std::string>{"14400 x 10800", "14400 x 10800"}));
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        // Noise everywhere: no corner of the page is left white.
        const RenderedPage drawn = renderPage(at("jpeg.pdf"), page, 1, "gray", 0);
        // At 1 dpi a pixel covers 72 units, and 14400 / 72 = 200 while 10800 / 72 = 150. A wrong
        // size stops the test before the corners are read at fixed positions.
        ASSERT_EQ(drawn.width, 200);
        ASSERT_EQ(drawn.height, 150);
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {199, 0}, {0, 149}, {199, 149}})
            EXPECT_LT(*drawn.at(x, y), 250) << x << "," << y;
    }
}

// ---- dolvex

// Every depth, both row orders and the three information headers: each page
// is drawn with the file's pixels (mutool at four device pixels an image
// pixel, read at the pixel centres).
TEST_F(ImageProgramTest, DolvexPagesRenderToTheirPixels) {
    // Seven pixels do not fill whole bytes at 1 or 4 bits, so the rows end in a partly used byte,
    // and the unequal sides show a swap of width and height.
    const int w = 7, h = 5;
    // A fixed start value gives the same pixels in every run, so a failure can be repeated. The
    // unsigned arithmetic wraps at 32 bits, and the top byte is used because the low bits of such
    // a generator repeat quickly.
    uint32_t state = 9;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<uint8_t>(state >> 24);
    };
    struct Input {
        std::string name;
        BmpSpec spec;
        std::vector<uint8_t> rgb; // expected pixels, top row first
    };
    std::vector<Input> inputs;
    std::vector<uint32_t> palette;
    for (int i = 0; i < 256; ++i)
        palette.push_back(uint32_t(next()) | uint32_t(next()) << 8 | uint32_t(next()) << 16);
    // Black and white either way, blue and green, a single blue entry.
    const std::vector<std::vector<uint32_t>> monochrome = {
        {0x000000, 0xFFFFFF}, {0xFFFFFF, 0x000000}, {0x0000FF, 0x00FF00}, {0x0000FF}};
    int n = 0;
    // Header sizes 40, 108 and 124 are the information headers; 12 is the short one, whose height
    // has no sign, so it appears bottom-up only. The two 1-bit entries run with four palettes each
    // and the other seven once, which makes 15 files.
    for (const auto& [bits, header, topDown] : std::vector<std::tuple<int, uint32_t, bool>>{
             {1, 40, false}, {1, 108, true}, {4, 40, false}, {4, 124, true}, {8, 40, true}, {8, 108, false},
             {24, 40, false}, {24, 124, true}, {24, 12, false}}) {
        for (size_t variant = 0; variant < (bits == 1 ? monochrome.size() : 1u); ++variant) {
            Input in;
            in.name = std::to_string(n++) + ".bmp";
            in.spec.width = w;
            // A negative height marks a file whose rows are stored from the top down. The loops
            // below still add the rows and the expected pixels from the top in both cases.
            in.spec.height = topDown ? -h : h;
            in.spec.bits = bits;
            in.spec.headerSize = header;
            if (bits == 1)
                in.spec.palette = monochrome[variant];
            else if (bits <= 8)
                in.spec.palette.assign(palette.begin(), palette.begin() + (1 << bits));
            for (int y = 0; y < h; ++y) {
                // The bits are rounded up to whole bytes: 7 pixels take 1 byte at 1 bit, 4 at 4
                // bits, 7 at 8 bits and 21 at 24 bits.
                std::string row((size_t(bits) * w + 7) / 8, '\0');
                for (int x = 0; x < w; ++x) {
                    uint32_t colour;
                    if (bits == 24) {
                        colour = uint32_t(next()) | uint32_t(next()) << 8 | uint32_t(next()) << 16;
                        // Colours are held as 0xRRGGBB and a BMP stores blue first, so the lowest
                        // byte is written first.
                        for (int c = 0; c < 3; ++c)
                            row[size_t(3 * x + c)] = static_cast<char>(colour >> (8 * c));
                    } else {
                        const int index = next() % (1 << bits);
                        // An entry the file lacks is black.
                        colour = size_t(index) < in.spec.palette.size() ? in.spec.palette[size_t(index)] : 0;
                        // The leftmost pixel takes the highest bits of its byte. At 4 bits, x = 5
                        // falls in byte 5 * 4 / 8 = 2 with shift 0, the low half; at 1 bit, x = 2
                        // has shift 5.
                        const int shift = bits == 8 ? 0 : bits == 4 ? (x % 2 ? 0 : 4) : 7 - x % 8;
                        row[size_t(x * bits / 8)] = static_cast<char>(row[size_t(x * bits / 8)] | index << shift);
                    }
                    // The expected bytes go in as red, green, blue, the order of the "rgb"
                    // rendering they are compared with.
                    for (int c = 2; c >= 0; --c)
                        in.rgb.push_back(static_cast<uint8_t>(colour >> (8 * c)));
                }
                in.spec.rows.push_back(row);
            }
            writeFile(at(in.name), bmpFile(in.spec));
            inputs.push_back(in);
        }
    }

    std::vector<std::string> args{"-P", "defaultdpi:72", "-P", "compression:true", "-o", "pixels.pdf"};
    for (const auto& in : inputs)
        args.push_back(in.name);
    const CommandResult r = runProgram(dolvex, args);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(pages("pixels.pdf"), static_cast<int>(inputs.size()));
    // 2835 pixels per metre are 72 dpi; the short header gives none, so the default.
    EXPECT_EQ(pageSizes("pixels.pdf"), std::vector<std::string>(inputs.size(), "7 x 5"));
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(inputs[i].name);
        // 288 dpi is four times 72, so a 7 x 5 page comes out as 28 x 20 device pixels.
        const RenderedPage page = renderPage(at("pixels.pdf"), int(i) + 1, 288, "rgb");
        ASSERT_EQ(page.width, 4 * w);
        ASSERT_EQ(page.height, 4 * h);
        std::vector<uint8_t> centres;
        // Offset 2 in each block of four lies at the middle of an image pixel, away from edges
        // where neighbouring colours could blend. Three bytes are taken at each point.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                centres.insert(centres.end(), page.at(4 * x + 2, 4 * y + 2), page.at(4 * x + 2, 4 * y + 2) + 3);
        EXPECT_EQ(centres, inputs[i].rgb);
    }
}

TEST_F(ImageProgramTest, DolvexSkipsWhatItCannotDraw) {
    BmpSpec good; // large enough for a thumbnail
    good.width = 200;
    good.height = 100;
    // Each row has 600 bytes, three for each of the 200 pixels.
    good.rows.assign(100, std::string(600, '\x22'));
    // The change is made to a copy, so every refused file departs from the good one in its own way
    // and changes do not add up.
    auto file = [&](auto change) {
        BmpSpec s = good;
        change(s);
        return bmpFile(s);
    };
    writeFile(at("a-good.bmp"), bmpFile(good));
    writeFile(at("b-rle.bmp"), file([](BmpSpec& s) { s.bits = 8; s.compression = 1; }));
    writeFile(at("c-16.bmp"), file([](BmpSpec& s) { s.bits = 16; }));
    writeFile(at("d-32.bmp"), file([](BmpSpec& s) { s.bits = 32; }));
    // The file and information headers take 14 + 40 = 54 bytes, so 60 leaves them whole and cuts
    // the pixel data after 6 bytes.
    writeFile(at("e-cut.bmp"), bmpFile(good).substr(0, 60));
    writeFile(at("f-empty.bmp"), file([](BmpSpec& s) { s.width = 0; }));
    // 252 colours declared, the pixels at offset 54 where they should be.
    std::string inside = file([](BmpSpec& s) { s.bits = 8; });
    // Offset 46 is the field for the number of colours used, 32 bytes into the information header.
    // With 4 bytes an entry, 252 colours would reach from 54 to 54 + 1008 = 1062, past the stated
    // start of the pixels.
    writeFile(at("g-inside.bmp"), inside.replace(46, 4, little32(252)));
    // The inputs come from a walk of the current folder, so the bad files must be reported there
    // as well, under names without a leading "./".
    const CommandResult r = runProgram(dolvex, {"-P", "thumbnail:true", "."});
    EXPECT_EQ(r.status, 2) << r.output;
    for (const char* line : {"\nSkipping file b-rle.bmp: Unsupported BMP compression mode\n",
                             "\nSkipping file c-16.bmp: Unsupported BMP color mode\n",
                             "\nSkipping file d-32.bmp: Unsupported BMP color mode\n",
                             "\nSkipping file e-cut.bmp: BMP file is truncated\n",
                             "\nSkipping file f-empty.bmp: Invalid BMP image width: 0\n",
                             "\nSkipping file g-inside.bmp: BMP pixel data offset 54 lies inside the palette of 252 colours\n"})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << r.output;
    EXPECT_EQ(pages("bmp.pdf"), 1);
    const CommandResult mode = tsytest::runProgram({"mutool", "show", at("bmp.pdf"), "trailer/Root/PageMode"});
    EXPECT_EQ(mode.output, "/UseThumbs\n");
}

} // namespace
