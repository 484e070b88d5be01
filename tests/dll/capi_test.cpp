// The C program capi (capi.c) drives the whole interface from C; these tests
// give it its input files, run it and judge what it wrote with the standard
// tools.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "jpegbmp/jpegfiles.h"
#include "support/imagefixtures.h"
#include "support/pdftools.h"
#include "support/testsupport.h"

using namespace tsytest;

namespace {

// Dates and the file identifier are the only bytes two writes of one
// document may differ in; they keep their length, so offsets stay.
std::string masked(std::string bytes) {
    bytes = std::regex_replace(bytes, std::regex("\\(D:[0-9]{14}[^)]*\\)"), "(D:)");
    bytes = std::regex_replace(bytes, std::regex("<[0-9a-fA-F]{32}>"), "<>");
    return bytes;
}

std::string pageText(const std::string& pdf, int page) {
    const CommandResult r = runProgram(
        {"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), "-layout", pdf, "-"});
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
}

std::vector<std::string> outlineTitles(const std::string& pdf) {
    std::vector<std::string> titles;
    const std::string shown = run("mutool show " + quote(pdf) + " outline").output;
    const std::regex item("\"([^\"]*)\"");
    for (std::sregex_iterator m(shown.begin(), shown.end(), item), end; m != end; ++m)
        titles.push_back((*m)[1]);
    return titles;
}

class CapiTest : public ::testing::Test {
protected:
    static inline TempDir* dir = nullptr;
    static inline CommandResult result;

    // One run of the program serves every test of the suite.
    static void SetUpTestSuite() {
        dir = new TempDir("tsycapi-");
        writeFile(*dir / "photo.jpg", jpegFiles().bytes("rgb.jpg"));
        writeFile(*dir / "picture.bmp", smallBmp());
        std::string text;
        for (int i = 1; i <= 150; ++i)
            text += "Line " + std::to_string(i) + " of the text file\n";
        writeFile(*dir / "notes.txt", text);
        // Three pages of G4 data.
        const CommandResult made = run("cd " + quote(dir->path()) +
                                       " && convert -size 200x120 pattern:checkerboard -monochrome -compress Group4 "
                                       "page.tif && tiffcp page.tif page.tif page.tif scan.tif");
        EXPECT_EQ(made.status, 0) << made.output;
        result = runProgram({TSY_CAPI, dir->path(), *dir / "photo.jpg", *dir / "picture.bmp", *dir / "notes.txt",
                             *dir / "scan.tif"});
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static std::string at(const std::string& name) { return *dir / name; }
};

TEST_F(CapiTest, EveryCheckOfTheCProgramHolds) {
    EXPECT_EQ(result.status, 0) << result.output;
}

TEST_F(CapiTest, WrittenFilesPassQpdf) {
    for (const char* name : {"plain.pdf", "buffer.pdf", "pages.pdf", "cstrings.pdf", "mixed.pdf",
                             "not-yet-linearized.pdf", "thread-1.pdf", "thread-2.pdf", "thread-3.pdf",
                             "thread-4.pdf"}) {
        SCOPED_TRACE(name);
        expectQpdfClean(at(name));
    }
    // weboptimize counts only once a call has applied it.
    EXPECT_EQ(qpdfCheck(at("not-yet-linearized.pdf")).output.find("File is linearized"), std::string::npos);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(qpdfPageCount(at("thread-" + std::to_string(i) + ".pdf")), 12);
}

TEST_F(CapiTest, PreparedBufferEqualsTheWrittenFile) {
    const std::string file = readFile(at("plain.pdf"));
    const std::string buffer = readFile(at("buffer.pdf"));
    ASSERT_GT(file.size(), 1000u);
    EXPECT_EQ(masked(buffer), masked(file));
    EXPECT_EQ(buffer.size(), file.size());
    expectLinearized(at("lin.pdf"), 2);
    expectLinearized(at("lin-buffer.pdf"), 2);
    EXPECT_EQ(masked(readFile(at("lin-buffer.pdf"))), masked(readFile(at("lin.pdf"))));
}

TEST_F(CapiTest, InfoHoldsTheLibrarysProducerAndCreator) {
    const CommandResult info = runProgram({"pdfinfo", at("plain.pdf")});
    EXPECT_TRUE(std::regex_search(info.output, std::regex("Title:\\s+Output test\n"))) << info.output;
    EXPECT_TRUE(std::regex_search(info.output, std::regex("Producer:\\s+Tessaly DLL \\(https://tessaly.example/\\)\n")))
        << info.output;
    EXPECT_TRUE(std::regex_search(info.output, std::regex("Creator:\\s+https://tessaly.example/\n"))) << info.output;
    EXPECT_TRUE(std::regex_search(info.output, std::regex("CreationDate:\\s+\\S"))) << info.output;
}

TEST_F(CapiTest, OwnPagesShowTheirLastContent) {
    const std::string pdf = at("pages.pdf");
    const CommandResult info = runProgram({"pdfinfo", "-f", "1", "-l", "3", pdf});
    EXPECT_TRUE(std::regex_search(info.output, std::regex("Page +1 size: +1 x 1 pts"))) << info.output;
    EXPECT_TRUE(std::regex_search(info.output, std::regex("Page +2 size: +612 x 792 pts"))) << info.output;
    EXPECT_TRUE(std::regex_search(info.output, std::regex("Page +3 size: +300 x 200 pts"))) << info.output;
    const std::string second = pageText(pdf, 2);
    EXPECT_NE(second.find("Hello from C"), std::string::npos) << second;
    EXPECT_NE(second.find("in Times"), std::string::npos) << second;
    EXPECT_EQ(second.find("Replaced content"), std::string::npos) << second;
    EXPECT_EQ(second.find("Never shown"), std::string::npos) << second;
    const std::string third = pageText(pdf, 3);
    EXPECT_NE(third.find("Compressed page"), std::string::npos) << third;
    EXPECT_EQ(third.find("Never shown"), std::string::npos) << third;
    // Our writer keeps every object readable: the compressed content of the
    // third page and /ProcSet [/PDF /Text] on both pages that have content.
    const std::string bytes = readFile(pdf);
    EXPECT_NE(bytes.find("/FlateDecode"), std::string::npos);
    const std::regex procSet("/ProcSet\\s*\\[\\s*/PDF\\s*/Text\\s*\\]");
    EXPECT_EQ(std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), procSet), std::sregex_iterator()), 2);
    // "Times-Roman" named alone under the parameter defaultencoding.
    EXPECT_TRUE(std::regex_search(bytes, std::regex("/BaseFont\\s*/Times-Roman\\s*/Encoding\\s*/WinAnsiEncoding")));
}

// A length of 0 takes the caller's bytes up to their first zero byte.
TEST_F(CapiTest, CStringsEndAtTheirZeroByte) {
    const std::string pdf = at("cstrings.pdf");
    const std::string own = pageText(pdf, 1);
    EXPECT_NE(own.find("Content as a C string"), std::string::npos) << own;
    EXPECT_EQ(own.find("Past the content"), std::string::npos) << own;
    const std::string converted = pageText(pdf, 2);
    EXPECT_NE(converted.find("Text as a C string"), std::string::npos) << converted;
    EXPECT_EQ(converted.find("Past the text"), std::string::npos) << converted;
}

TEST_F(CapiTest, EveryInputGoesIntoOneDocument) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(result.output, m, std::regex("pages (\\d+)"))) << result.output;
    const std::string pdf = at("mixed.pdf");
    // TIFF 3 twice + JPEG 1 + text 3 + BMP 1, from the files and from memory.
    EXPECT_EQ(qpdfPageCount(pdf), 22);
    EXPECT_EQ(std::stoi(m[1]), 22);
    const std::vector<std::string> titles{
        "TIFF file",   "TIFF file by name",   "JPEG file",   "Text file",   "BMP file",
        "TIFF buffer", "TIFF buffer by name", "JPEG buffer", "Text buffer", "BMP buffer"};
    EXPECT_EQ(outlineTitles(pdf), titles);
    EXPECT_NE(pageText(pdf, 8).find("Line 1 of the text file"), std::string::npos);
    EXPECT_NE(pageText(pdf, 21).find("Line 150 of the text file"), std::string::npos);
    // The TIFF pages carry their G4 data unchanged.
    int ccitt = 0;
    for (const PdfImageEntry& image : pdfImages(pdf))
        ccitt += image.encoding == "ccitt";
    EXPECT_EQ(ccitt, 12);
    // With openaction fit the document opens at the first page of the first input.
    std::smatch first, action;
    const std::string pagesShown = runProgram({"qpdf", "--show-pages", pdf}).output;
    ASSERT_TRUE(std::regex_search(pagesShown, first, std::regex("page 1: (\\d+) 0 R"))) << pagesShown;
    const std::string bytes = readFile(pdf);
    ASSERT_TRUE(std::regex_search(bytes, action, std::regex("/OpenAction *\\[ *(\\d+) 0 R */Fit *\\]")));
    EXPECT_EQ(action[1], first[1]);
}

} // namespace
