// The TIFF converter: its parameters and their messages, the shipped profile,
// and the page loop judged by the standard tools: progress marks, skipped
// pages, thumbnails, the turn on both roads, image names across inputs,
// conversions from memory, and linearised output.
#include "tiff/tiffconverter.h"

#include "converter/interrupt.h"
#include "pdf/pdfbase.h"
#include "support/capturingconverter.h"
#include "support/pdfsupport.h"
#include "support/tiffjudge.h"
#include "tiff/tiffpdffunction.h"
#include "tiff/toolpages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

using namespace tsylib;
using namespace tifftest;
using tsytest::objectText;
using tsytest::TempDir;

namespace {

class TestConverter : public tsytest::Capturing<TiffConverter> {
public:
    using Capturing::Capturing;

    std::string marks;    // the progress marks written: "." passed through, "+" decoded
    std::string progress; // the marks of the inputs of convertAll

    void writeText(std::string text) override {
        if (text == "." || text == "+")
            marks += text;
        Capturing::writeText(std::move(text));
    }

    // A parameter as -P gives it.
    void set(const std::string& key, const std::string& value) {
        parameters[key] = value;
        applyCommonParameters();
        applyParameters();
    }

    // One output of the inputs as a console run makes it, which ends each
    // input's line; the first page of each input. The document stays open for
    // a look inside unless `close`.
    std::vector<IPdfDict*> convertAll(const std::vector<std::string>& inputs, const std::string& pdf,
                                      bool close = true) {
        outputName = pdf;
        createPdf();
        std::vector<IPdfDict*> firsts;
        for (const std::string& input : inputs) {
            IPdfDict* page = convertFile(input, "");
            writeLine("");
            firsts.push_back(page);
            if (page) {
                addBookmark(page, input, "");
                setOpenAction(page);
            }
            newDocument = false;
        }
        progress = marks;
        if (close)
            closePdf();
        return firsts;
    }
};

std::unique_ptr<TestConverter> converter() {
    auto c = std::make_unique<TestConverter>();
    c->useDefaults();
    return c;
}

// The message of what `run` throws.
std::string failure(const std::function<void()>& run) {
    try {
        run();
    } catch (const Exception& e) {
        return e.message;
    }
    return "no error";
}

TEST(TiffConverterParameters, ReadAndChecked) {
    auto c = converter();
    EXPECT_EQ(c->programName, "morvesk");
    EXPECT_EQ(c->fileMatch, "*.tif,*.tiff");
    EXPECT_EQ(c->damagedRowCount, 0);
    EXPECT_EQ(c->thumbnailTagThreshold, -1);
    EXPECT_FALSE(c->archive);
    EXPECT_FLOAT_EQ(c->defaultDpi, 300.0f);

    struct Case {
        const char* key;
        const char* value;
        std::string error; // empty: accepted
        std::function<void(const TestConverter&)> check;
    };
    const Case cases[] = {
        {"defaultdpi", "0.00005", "The DefaultDPI parameter must be greater than zero", nullptr},
        {"defaultdpi", "0.5", "", [](const TestConverter& t) { EXPECT_FLOAT_EQ(t.defaultDpi, 0.5f); }},
        {"defaultdpi", "300dpi", "", [](const TestConverter& t) { EXPECT_FLOAT_EQ(t.defaultDpi, 300.0f); }},
        {"DefaultDPI", "   72", "", [](const TestConverter& t) { EXPECT_FLOAT_EQ(t.defaultDpi, 72.0f); }},
        {"damagedrowcount", "-1", "The DamagedRowCount value in morvesk.ini must be non-negative", nullptr},
        {"damagedrowcount", "letters", "", [](const TestConverter& t) { EXPECT_EQ(t.damagedRowCount, 0); }},
        {"damagedrowcount", "7x", "", [](const TestConverter& t) { EXPECT_EQ(t.damagedRowCount, 7); }},
        {"thumbnailtagthreshold", "letters", "", [](const TestConverter& t) { EXPECT_EQ(t.thumbnailTagThreshold, 0); }},
        {"thumbnailtagthreshold", "-5", "", [](const TestConverter& t) { EXPECT_EQ(t.thumbnailTagThreshold, -5); }},
        {"archive", "YES", "", [](const TestConverter& t) { EXPECT_TRUE(t.archive); }},
        {"archive", "maybe", "Invalid value for 'archive', try 'True' or 'False'", nullptr},
        {"filematch", "*.tif", "", [](const TestConverter& t) { EXPECT_EQ(t.fileMatch, "*.tif"); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.key) + "=" + k.value);
        auto t = converter();
        const std::string error = failure([&] { t->set(k.key, k.value); });
        if (k.error.empty()) {
            EXPECT_EQ(error, "no error");
            k.check(*t);
        } else {
            EXPECT_EQ(error, k.error);
        }
    }
    // The converter's own check of the resolution, when the common one has not run.
    c->parameters["defaultdpi"] = "0";
    EXPECT_EQ(failure([&] { c->readSettings(); }), "The DefaultDPI value in morvesk.ini must be greater than zero");
}

TEST(TiffConverterParameters, TheShippedProfilesLoad) {
    const tsytest::ScopedEnvVar windir("WINDIR", TSY_TEST_DATA "/../../profiles");
    for (const char* profile : {"default", "archive", "thumbnails", "fax", "web"}) {
        SCOPED_TRACE(profile);
        TestConverter c;
        EXPECT_EQ(failure([&] { c.loadProfile(profile); }), "no error");
    }
    TestConverter c;
    c.loadProfile("archive");
    EXPECT_TRUE(c.archive);
}

// Files made by the tools, and a mixed file of them with a page we cannot read.
class TiffConversion : public ToolFolder<TiffConversion> {
protected:
    static void SetUpTestSuite() {
        makeFolder("tsytiffconv");
        makeSources(*folder);
        tsytest::writeFile(path("tall.pbm"), bilevelPbm(40, 90, 5));
        const std::string commands[] = {
            "pnmtotiff -g4 -xresolution 72 -yresolution 72 bw.pbm > g4.tif",
            "pnmtotiff -g4 -xresolution 72 -yresolution 72 tall.pbm > tall-g4.tif",
            "pnmtotiff -packbits -minisblack -xresolution 72 -yresolution 72 gray.pgm > gray-packbits.tif",
            "pnmtotiff -lzw -minisblack -xresolution 72 -yresolution 72 gray.pgm > gray-lzw.tif",
            std::string("pnmdepth 15 gray.pgm > gray15.pgm && pnmtotiff -none -minisblack -xresolution 72 ") +
                "-yresolution 72 gray15.pgm > gray4.tif",
            "pnmtotiff -none -truecolor -xresolution 72 -yresolution 72 color.ppm > rgb.tif",
            "tiffcp -c jpeg:r rgb.tif rgb-jpeg.tif",
            "pnmtotiff -none -indexbits 8 -xresolution 72 -yresolution 72 pal200.ppm > pal8.tif",
            "pnmtotiff -none -indexbits 1 -xresolution 72 -yresolution 72 pal2.ppm > pal1.tif",
            "tiffcp -c g3:2d g4.tif g3.tif",
            "tiffcp g4.tif gray-packbits.tif gray-lzw.tif rgb-jpeg.tif rgb.tif pal8.tif mixed.tif",
            // ImageMagick gives a palette page WhitePoint and PrimaryChromaticities,
            // which nothing reads; tiffcp writes each page's data, its directory,
            // then its values.
            "convert pal16.ppm -type Palette -compress none -define tiff:rows-per-strip=4 pal4.tif && "
            "tiffcp pal4.tif pal4.tif pal-pages.tif && tiffcp -B pal-pages.tif pal-pages-mm.tif",
        };
        for (const std::string& command : commands)
            makeToolFile(*folder, "", command);
    }

    void SetUp() override { clearInterrupt(); }
    void TearDown() override { clearInterrupt(); }
};

// Files of pages made in code.
class TiffPageLoop : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return folder / name; }
    std::string written(const std::string& name, const std::vector<PageSpec>& pages) const {
        tsytest::writeFile(path(name), tiffOf(pages));
        return path(name);
    }

    TempDir folder{"tsytiffloop"};
};

// A valid uncompressed 1-bit page.
PageSpec plainPage(uint32_t width = 16, uint32_t height = 8) {
    PageSpec s;
    s.width = width;
    s.height = height;
    s.pieces = {filledRows(width, height, '\x3C')};
    return s;
}

// A two-dimensional Group 3 page with fill bits (so it is decoded) whose data
// asks for uncompressed mode.
PageSpec brokenFaxPage() {
    PageSpec s;
    s.width = 64;
    s.height = 8;
    s.compression = 3;
    s.t4Options = 5;
    s.pieces = {std::string("\x97\x50\x01\x01\x21\x6c", 6)};
    return s;
}

TEST_F(TiffConversion, AMixedFileWithABrokenPage) {
    for (const bool linearized : {false, true}) {
        SCOPED_TRACE(linearized ? "linearised" : "plain");
        auto c = converter();
        if (linearized)
            c->set("weboptimize", "true");
        const std::string pdf = path(linearized ? "mixed-web.pdf" : "mixed.pdf");
        const std::vector<IPdfDict*> firsts = c->convertAll({path("mixed.tif")}, pdf, false);
        ASSERT_NE(firsts.at(0), nullptr);
        // The JPEG page (YCbCr) is the broken one; its message stands on a
        // line of its own between the marks.
        EXPECT_EQ(c->output(),
                  ".+..\nSkipping page 4 in mixed.tif: Unsupported or invalid value for tag PHOTOMETRICINTERPRETATION\n"
                  "..\n");
        EXPECT_EQ(c->statistics->pagesInPdf, 5);
        c->closePdf();
        if (linearized) {
            tsytest::expectLinearized(pdf, 5);
            continue;
        }
        tsytest::expectQpdfClean(pdf);
        const int tiffPages[] = {0, 1, 2, 4, 5};
        const char* const spaces[] = {"gray", "gray", "gray", "rgb", "rgb"};
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            expectSamePixels(tsytest::renderPage(pdf, i + 1, 72, spaces[i]),
                             decodedByConvert(folder->path(), "mixed.tif", spaces[i], tiffPages[i]));
        }
    }
}

// A two-page palette file cut short, in either byte order: a page whose
// directory, or any value of it, is cut off is left out for a fault, whatever
// tag the values belong to; the pages read whole stay. Cut inside its first
// page's directory or values, the file has no page. Every cut inside the
// values nobody reads, which end the file; cuts after the first, a middle and
// the last but one byte of every other part.
TEST_F(TiffConversion, PagesCutShortAreLeftOut) {
    for (const char* file : {"pal-pages.tif", "pal-pages-mm.tif"}) {
        SCOPED_TRACE(file);
        const std::string whole = tsytest::readFile(path(file));
        std::vector<tsytest::TiffImage> dirs;
        ASSERT_TRUE(tsytest::parseTiffPages(whole, dirs));
        ASSERT_EQ(dirs.size(), 2u);
        using Span = std::pair<size_t, size_t>; // [first byte, end)
        const auto values = [&](size_t d, uint16_t tag) {
            const tsytest::TiffJudgeEntry& e = dirs[d].entries.at(tag);
            return Span(e.at, e.at + e.raw.size());
        };
        const auto table = [&](size_t d) { return Span(dirs[d].offset, dirs[d].offset + 6 + 12 * dirs[d].entryCount); };
        const auto unused = [&](size_t d) { return Span(values(d, 318).first, values(d, 319).second); };
        ASSERT_EQ(values(1, 318).second, values(1, 319).first);
        ASSERT_EQ(unused(1), Span(whole.size() - 64, whole.size()));
        const auto skipped = [&](size_t d, const char* why) {
            return "Skipping page " + std::to_string(d + 1) + " in cut.tif: the directory at offset " +
                   std::to_string(dirs[d].offset) + why + "\n";
        };
        const std::string page1Lost = "\n" + skipped(0, " is cut short") + skipped(1, " lies past the end of the file");
        const std::string page2Lost = ".\n" + skipped(1, " is cut short");
        struct Part {
            const char* what;
            Span bytes;
            bool everyCut;
            std::string output; // as a console run writes it after the input's name
            size_t pages;
            int32_t skipped;
        };
        const Part parts[] = {
            {"page 2's WhitePoint and PrimaryChromaticities", unused(1), true, page2Lost, 1, 1},
            {"page 2's ColorMap", values(1, 320), false, page2Lost, 1, 1},
            {"page 2's StripOffsets", values(1, 273), false, page2Lost, 1, 1},
            {"page 2's directory", table(1), false, page2Lost, 1, 1},
            {"page 1's WhitePoint and PrimaryChromaticities", unused(0), false, page1Lost, 0, 2},
            {"page 1's StripOffsets", values(0, 273), false, page1Lost, 0, 2},
            {"page 1's directory", table(0), false, "\n" + skipped(0, " is cut short"), 0, 1},
        };
        for (const Part& part : parts) {
            std::vector<size_t> sizes;
            if (part.everyCut) {
                for (size_t n = part.bytes.first; n < part.bytes.second; ++n)
                    sizes.push_back(n);
            } else {
                sizes = {part.bytes.first + 1, (part.bytes.first + part.bytes.second) / 2, part.bytes.second - 1};
            }
            for (const size_t size : sizes) {
                SCOPED_TRACE(std::string(part.what) + ", cut at " + std::to_string(size));
                tsytest::writeFile(path("cut.tif"), whole.substr(0, size));
                auto c = converter();
                c->outputName = path("cut.pdf");
                c->createPdf();
                const std::string error = failure([&] { c->convertFile(path("cut.tif"), ""); });
                c->writeLine("");
                EXPECT_EQ(error, part.pages == 0 ? "No pages to convert" : "no error");
                EXPECT_EQ(c->output(), part.output);
                EXPECT_EQ(c->document->pages.size(), part.pages);
                EXPECT_EQ(c->statistics->pagesSkipped, part.skipped);
            }
        }
    }
}

TEST_F(TiffConversion, FromMemoryAsFromAFile) {
    auto c = converter();
    c->outputName = path("memory.pdf");
    c->createPdf();
    const std::string bytes = tsytest::readFile(path("mixed.tif"));
    IPdfDict* first = c->convertBuffer(bytes.data(), bytes.size(), "in memory/mixed.tif");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(c->document->pages.size(), 5u);
    EXPECT_EQ(c->document->pages.front(), first);
    EXPECT_EQ(c->output(),
              ".+..\nSkipping page 4 in mixed.tif: Unsupported or invalid value for tag PHOTOMETRICINTERPRETATION\n..");
    c->closePdf();
    tsytest::expectQpdfClean(path("memory.pdf"));
    // A buffer that is no TIFF is named by its title, as a file is.
    c->createPdf();
    const std::string text = "just some text";
    try {
        c->convertBuffer(text.data(), text.size(), "in memory/notes.tif");
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message, "notes.tif is not a valid TIFF file");
    }
}

TEST_F(TiffPageLoop, PagesThatFailAreSkipped) {
    struct Case {
        const char* name;
        std::vector<PageSpec> pages;
        std::string output; // as a console run writes it after the input's name
        size_t pagesMade;
        int32_t skipped; // pages left out for a fault (a thumbnail is none)
        int firstFrom;   // the TIFF page the returned page was made of
        bool archive = false;
    };
    PageSpec noCompression = plainPage();
    noCompression.compression.reset();
    PageSpec thumbnail = plainPage(8, 4);
    thumbnail.subFileType = 1;
    PageSpec noStrips = plainPage();
    noStrips.pieces.clear();
    // Entries that hold no value: of a field type nobody knows, with a count of
    // 0, lying outside the file (the directory cannot be read whole), too short.
    PageSpec unknownType = plainPage();
    unknownType.compression.reset();
    unknownType.extra.push_back({259, 13, 1, std::string("\1\0\0\0", 4)});
    PageSpec noValue = plainPage();
    noValue.xres.reset();
    noValue.extra.push_back({282, 5, 0, std::string(4, '\0')});
    PageSpec outside = plainPage();
    outside.yres.reset();
    outside.extra.push_back({283, 5, 1, std::string("\0\0\1\0", 4)});
    PageSpec shortMap = plainPage();
    shortMap.photometric = 3;
    shortMap.colorMap = {0, 0, 0, 0, 0};
    PageSpec unknownCounts = plainPage();
    unknownCounts.byteCounts = false;
    unknownCounts.extra.push_back({279, 0, 1, std::string("\x10\0\0\0", 4)});
    const std::string outsideCut =
        "the directory at offset " + std::to_string(tsytest::tiffDirectoryOffset(tiffOf({plainPage(), outside}), 1)) +
        " is cut short";
    const Case cases[] = {
        {"a fax page that does not decode", {plainPage(), brokenFaxPage(), plainPage(24, 8)},
         ".+\nSkipping page 2 in pages.tif: Error in FilterFax.unencode(): Uncompressed mode is not supported\n.\n", 2,
         1, 0},
        {"a page without Compression", {plainPage(), noCompression, plainPage(24, 8)},
         ".\nSkipping page 2 in pages.tif: Can't find Compression tag\n.\n", 2, 1, 0},
        {"the first page fails", {brokenFaxPage(), plainPage(24, 8)},
         "+\nSkipping page 1 in pages.tif: Error in FilterFax.unencode(): Uncompressed mode is not supported\n.\n", 1,
         1, 1},
        {"a reduced-resolution page is no page", {plainPage(), thumbnail},
         ".\nSkipping page 2 in pages.tif: TIFF thumbnail\n", 1, 0, 0},
        {"a reduced-resolution page is no page, decoding", {plainPage(), thumbnail},
         "+\nSkipping page 2 in pages.tif: TIFF thumbnail\n", 1, 0, 0, true},
        {"a strip table without values", {noStrips, plainPage(24, 8)},
         "\nSkipping page 1 in pages.tif: Can't read StripOffsets tag: it holds no values\n.\n", 1, 1, 1},
        {"a strip table without values, decoding", {noStrips, plainPage(24, 8)},
         "\nSkipping page 1 in pages.tif: Can't read StripOffsets tag: it holds no values\n+\n", 1, 1, 1, true},
        {"a Compression of an unknown type", {plainPage(), unknownType},
         ".\nSkipping page 2 in pages.tif: Can't read Compression tag: unknown field type 13\n", 1, 1, 0},
        {"an XResolution without values", {plainPage(), noValue},
         ".\nSkipping page 2 in pages.tif: Can't read XResolution tag: it holds no values\n", 1, 1, 0},
        {"a YResolution outside the file", {plainPage(), outside},
         ".\nSkipping page 2 in pages.tif: " + outsideCut + "\n", 1, 1, 0},
        {"a short ColorMap", {plainPage(), shortMap},
         ".\nSkipping page 2 in pages.tif: Can't read ColorMap tag: it holds 5 values, where a palette of 1 bit "
         "takes 6\n",
         1, 1, 0},
        {"a short ColorMap, decoding", {plainPage(), shortMap},
         "+\nSkipping page 2 in pages.tif: Can't read ColorMap tag: it holds 5 values, where a palette of 1 bit "
         "takes 6\n",
         1, 1, 0, true},
        {"StripByteCounts of an unknown type", {plainPage(), unknownCounts},
         ".\nSkipping page 2 in pages.tif: Can't read StripByteCounts tag: unknown field type 0\n", 1, 1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = converter();
        if (k.archive)
            c->set("archive", "true");
        const std::string input = written("pages.tif", k.pages);
        const std::vector<IPdfDict*> firsts = c->convertAll({input}, path("pages.pdf"), false);
        EXPECT_EQ(c->output(), k.output);
        EXPECT_EQ(c->statistics->pagesSkipped, k.skipped);
        ASSERT_EQ(c->document->pages.size(), k.pagesMade);
        EXPECT_EQ(firsts.at(0), c->document->pages.front());
        const auto* box = dynamic_cast<PdfArray*>(firsts.at(0)->get("MediaBox"));
        EXPECT_EQ(objectText(box->at(2)), k.firstFrom == 0 ? "16" : "24");
        c->closePdf();
        tsytest::expectQpdfClean(path("pages.pdf"));
    }
}

// A disk that cannot read the bytes in [from, to): reads there fail as a
// failing file read does, the stream going bad.
class BrokenDisk : public std::streambuf {
public:
    BrokenDisk(std::string data, std::streamoff from, std::streamoff to)
        : bytes(std::move(data)), badFrom(from), badTo(to) {}

protected:
    std::streamsize xsgetn(char* s, std::streamsize n) override {
        n = std::min<std::streamsize>(n, static_cast<std::streamsize>(bytes.size()) - at);
        if (n > 0 && at < badTo && at + n > badFrom)
            throw std::ios_base::failure("read error");
        std::memcpy(s, bytes.data() + at, static_cast<size_t>(std::max<std::streamsize>(n, 0)));
        at += std::max<std::streamsize>(n, 0);
        return std::max<std::streamsize>(n, 0);
    }
    int_type underflow() override {
        char c;
        if (xsgetn(&c, 1) != 1)
            return traits_type::eof();
        --at;
        return traits_type::to_int_type(c);
    }
    int_type uflow() override {
        const int_type c = underflow();
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            ++at;
        return c;
    }
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        const off_type base = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? at : off_type(bytes.size());
        return seekpos(base + off, std::ios_base::in);
    }
    pos_type seekpos(pos_type to, std::ios_base::openmode) override {
        if (to < 0 || to > off_type(bytes.size()))
            return pos_type(off_type(-1));
        at = to;
        return to;
    }

private:
    std::string bytes;
    std::streamoff badFrom, badTo;
    std::streamoff at = 0;
};

// Bytes the input has but cannot deliver are no fault of the page: the input
// ends there, keeping the pages made before.
TEST_F(TiffPageLoop, AReadErrorEndsTheInput) {
    // The strips lie first in the file, 16 bytes each from offset 8.
    BrokenDisk disk(tiffOf(std::vector<PageSpec>{plainPage(), plainPage(), plainPage(24, 8)}), 24, 40);
    std::istream input(&disk);
    auto c = converter();
    c->outputName = path("broken.pdf");
    c->createPdf();
    try {
        c->convertStream(input, "broken.tif");
        ADD_FAILURE() << "no error";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.message, "error reading strip data");
    }
    EXPECT_TRUE(c->lines.empty());
    EXPECT_EQ(c->pending, "..");
    EXPECT_EQ(c->document->pages.size(), 1u);
}

TEST_F(TiffPageLoop, InputsWithoutPagesFail) {
    struct Case {
        const char* name;
        std::string bytes;
        int32_t code;
        std::string message;
        std::string output;
    };
    PageSpec thumbnail = plainPage();
    thumbnail.subFileType = 1;
    const std::string one = tiffOf(plainPage());
    const Case cases[] = {
        {"not TIFF", "just some text", 2800, "none.tif is not a valid TIFF file", ""},
        {"a header cut short", one.substr(0, 7), 2800, "none.tif is not a valid TIFF file", ""},
        {"every page broken", tiffOf(std::vector<PageSpec>{brokenFaxPage(), brokenFaxPage()}), 1000,
         "No pages to convert",
         "+\nSkipping page 1 in none.tif: Error in FilterFax.unencode(): Uncompressed mode is not supported\n"
         "+\nSkipping page 2 in none.tif: Error in FilterFax.unencode(): Uncompressed mode is not supported"},
        {"only a thumbnail", tiffOf(thumbnail), 1000, "No pages to convert",
         "\nSkipping page 1 in none.tif: TIFF thumbnail"},
        // A file cut short before its first page is a page left out as any
        // later one, not a file of another kind.
        {"the first directory cut short", one.substr(0, tsytest::tiffDirectoryOffset(one, 0) + 20), 1000,
         "No pages to convert",
         "\nSkipping page 1 in none.tif: the directory at offset " +
             std::to_string(tsytest::tiffDirectoryOffset(one, 0)) + " is cut short"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = converter();
        tsytest::writeFile(path("none.tif"), k.bytes);
        c->outputName = path("none.pdf");
        c->createPdf();
        try {
            c->convertFile(path("none.tif"), "");
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.code, k.code);
            EXPECT_EQ(e.message, k.message);
        }
        EXPECT_EQ(c->output(), k.output);
        EXPECT_TRUE(c->document->pages.empty());
    }
}

TEST_F(TiffConversion, WhatEndsAnInput) {
    auto c = converter();
    c->set("maxpages", "2");
    c->outputName = path("limit.pdf");
    c->createPdf();
    EXPECT_THROW(c->convertFile(path("mixed.tif"), ""), EMaxPagesExceeded);
    EXPECT_EQ(c->document->pages.size(), 2u);

    auto d = converter();
    d->outputName = path("interrupted.pdf");
    d->createPdf();
    requestInterrupt();
    EXPECT_THROW(d->convertFile(path("mixed.tif"), ""), EConsoleInterruptError);
    clearInterrupt();
    EXPECT_TRUE(d->document->pages.empty());
}

TEST_F(TiffPageLoop, ArchiveDecodesEveryPage) {
    for (const bool archive : {false, true}) {
        SCOPED_TRACE(archive);
        auto c = converter();
        c->set("archive", archive ? "true" : "false");
        const std::string input = written("two.tif", {plainPage(), plainPage(24, 8)});
        c->convertAll({input}, path("two.pdf"));
        EXPECT_EQ(c->progress, archive ? "++" : "..");
        const std::vector<tsytest::PdfImageEntry> images = tsytest::pdfImages(path("two.pdf"));
        ASSERT_EQ(images.size(), 2u);
        // Canvas pages are Flate-compressed; pass-through pages keep the stored bytes.
        const std::string object =
            tsytest::runProgram({"qpdf", "--show-object=" + std::to_string(images[0].object), path("two.pdf")}).output;
        EXPECT_EQ(object.find("/FlateDecode") != std::string::npos, archive) << object;
    }
}

TEST_F(TiffConversion, ThumbnailsOnBothRoads) {
    auto c = converter();
    c->set("thumbnail", "true");
    c->set("icompression", "false");
    c->convertAll({path("g4.tif"), path("gray-packbits.tif"), path("gray-lzw.tif")}, path("thumbs.pdf"), false);
    const std::deque<IPdfDict*>& pages = c->document->pages;
    ASSERT_EQ(pages.size(), 3u);
    // The pass-through page's thumbnail is deflated whatever icompression says; the canvas page's follows it.
    auto* passed = dynamic_cast<IPdfStream*>(pages[0]->get("Thumb"));
    auto* decoded = dynamic_cast<IPdfStream*>(pages[1]->get("Thumb"));
    ASSERT_NE(passed, nullptr);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(objectText(passed->get("Filter")), "/FlateDecode");
    EXPECT_EQ(decoded->get("Filter"), nullptr);
    // LZW pages are not decoded, so they get no thumbnail and stay.
    EXPECT_EQ(pages[2]->get("Thumb"), nullptr);
    EXPECT_EQ(c->output(),
              ".\n+\n.\nThumbnail not generated: LZW decompression not supported due to LZW patent restrictions\n");
    EXPECT_EQ(objectText(c->document->catalog->get("PageMode")), "/UseThumbs");
    c->closePdf();
    tsytest::expectQpdfClean(path("thumbs.pdf"));
}

// Every orientation of the common parameter `rotate`, on a portrait page that
// is passed through unless it turns and a landscape page that is decoded: each
// shows its source turned once. Positive angles turn counter-clockwise,
// ImageMagick's clockwise.
TEST_F(TiffConversion, RotateTurnsPagesOnBothRoadsOnce) {
    struct Case {
        const char* rotate;
        int portraitTurn;  // clockwise, of the 40 x 90 page
        int landscapeTurn; // clockwise, of the 37 x 29 page
    };
    const Case cases[] = {
        {"0", 0, 0},     {"90", 270, 270}, {"180", 180, 180}, {"270", 90, 90},
        {"+P", 0, 270}, {"-P", 0, 90},    {"+L", 270, 0},    {"-L", 90, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.rotate);
        auto c = converter();
        c->set("rotate", k.rotate);
        const std::string pdf = path("turned.pdf");
        c->convertAll({path("tall-g4.tif"), path("gray-packbits.tif")}, pdf);
        EXPECT_EQ(c->progress, std::string(k.portraitTurn ? "+" : ".") + "+");
        tsytest::expectQpdfClean(pdf);
        const char* const inputs[] = {"tall-g4.tif", "gray-packbits.tif"};
        const int turns[] = {k.portraitTurn, k.landscapeTurn};
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(tsytest::runIn(folder->path(), "convert " + std::string(inputs[i]) + " -rotate " +
                                                           std::to_string(turns[i]) + " -strip -depth 8 turned.pgm"));
            expectSamePixels(tsytest::renderPage(pdf, i + 1, 72, "gray"), tsytest::readNetpbm(path("turned.pgm")));
        }
    }
}

// Pages the decoder cannot turn, LZW data and 4-bit samples, are passed
// through unturned rather than lost, each with a line that says why, also the
// page that reaches the page limit; `archive`, which asks for decoding, skips
// an LZW page with its message.
TEST_F(TiffConversion, PagesTheDecoderCannotTurnPassThroughUnturned) {
    struct Case {
        const char* key; // a parameter, or "profile"
        const char* value;
    };
    const Case cases[] = {{"rotate", "90"}, {"rotate", "180"}, {"rotate", "+P"}, {"profile", "fax"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.key) + " " + k.value);
        auto c = converter();
        if (std::string(k.key) == "profile") {
            const tsytest::ScopedEnvVar windir("WINDIR", TSY_TEST_DATA "/../../profiles");
            c->loadProfile(k.value);
            EXPECT_EQ(c->rotateMode, 0);
        } else {
            c->set(k.key, k.value);
        }
        const std::string pdf = path("unturned.pdf");
        c->convertAll({path("gray-lzw.tif"), path("gray4.tif")}, pdf);
        EXPECT_EQ(c->progress, "..");
        // Each says why it stays unturned.
        EXPECT_EQ(c->lines,
                  (std::vector<std::string>{".", "Page 1 of gray-lzw.tif kept unturned: LZW data is not decoded", ".",
                                            "Page 1 of gray4.tif kept unturned: a 4-bit page does not turn",
                                            "writing " + pdf}));
        tsytest::expectQpdfClean(pdf);
        const std::vector<tsytest::PdfImageEntry> images = tsytest::pdfImages(pdf);
        ASSERT_EQ(images.size(), 2u);
        const std::string lzw =
            tsytest::runProgram({"qpdf", "--show-object=" + std::to_string(images[0].object), pdf}).output;
        EXPECT_NE(lzw.find("/LZWDecode"), std::string::npos) << lzw;
        EXPECT_EQ(images[1].bitsPerComponent, 4);
        expectSamePixels(tsytest::renderPage(pdf, 1, 72, "gray"),
                         decodedByConvert(folder->path(), "gray-lzw.tif", "gray"));
        expectSamePixels(tsytest::renderPage(pdf, 2, 72, "gray"),
                         decodedByConvert(folder->path(), "gray15.pgm", "gray"));
    }

    auto c = converter();
    c->set("archive", "true");
    c->set("rotate", "90");
    c->outputName = path("archived.pdf");
    c->createPdf();
    EXPECT_EQ(failure([&] { c->convertFile(path("gray-lzw.tif"), ""); }), "No pages to convert");
    EXPECT_EQ(c->output(),
              "+\nSkipping page 1 in gray-lzw.tif: LZW decompression not supported due to LZW patent restrictions");

    // A page kept unturned that reaches the page limit stays, and says so.
    auto limited = converter();
    limited->set("rotate", "90");
    limited->set("maxpages", "1");
    limited->outputName = path("limited.pdf");
    limited->createPdf();
    EXPECT_THROW(limited->convertFile(path("gray-lzw.tif"), ""), EMaxPagesExceeded);
    EXPECT_EQ(limited->lines,
              (std::vector<std::string>{".", "Page 1 of gray-lzw.tif kept unturned: LZW data is not decoded"}));
    EXPECT_EQ(limited->document->pages.size(), 1u);
}

// A 1-bit palette page decodes, under `archive` and for the thumbnail of its
// passed-through page, in its own two colours.
TEST_F(TiffConversion, OneBitPalettePagesDecode) {
    for (const bool archive : {true, false}) {
        SCOPED_TRACE(archive);
        auto c = converter();
        c->set("archive", archive ? "true" : "false");
        c->set("thumbnail", "true");
        const std::string pdf = path("pal1.pdf");
        c->convertAll({path("pal1.tif")}, pdf, false);
        EXPECT_EQ(c->progress, archive ? "+" : ".");
        ASSERT_EQ(c->document->pages.size(), 1u);
        EXPECT_NE(c->document->pages[0]->get("Thumb"), nullptr);
        c->closePdf();
        tsytest::expectQpdfClean(pdf);
        expectSamePixels(tsytest::renderPage(pdf, 1, 72, "rgb"), decodedByConvert(folder->path(), "pal1.tif", "rgb"));
    }
}

TEST_F(TiffConversion, ImageNamesGoOnThroughTheDocument) {
    auto c = converter();
    c->convertAll({path("g4.tif"), path("g4.tif")}, path("names.pdf"), false);
    std::vector<std::string> names;
    for (IPdfDict* page : c->document->pages)
        for (const PdfDictPair* pair :
             *dynamic_cast<PdfDict*>(dynamic_cast<PdfDict*>(page->get("Resources"))->get("XObject")))
            names.push_back(pair->key());
    EXPECT_EQ(names, (std::vector<std::string>{"I-0", "I-1"}));
    c->closePdf();
    // A new document starts again from I-0.
    c->convertAll({path("g4.tif")}, path("names2.pdf"), false);
    EXPECT_EQ(TiffPdfFunction::imageCounter(*c->document), 1);
    c->closePdf();
}

TEST_F(TiffConversion, DamagedRowsOfGroup3Images) {
    for (const char* count : {"0", "3"}) {
        SCOPED_TRACE(count);
        auto c = converter();
        c->set("damagedrowcount", count);
        c->convertAll({path("g3.tif")}, path("damaged.pdf"), false);
        auto* resources = dynamic_cast<PdfDict*>(c->document->pages.at(0)->get("Resources"));
        auto* image = dynamic_cast<IPdfStream*>(dynamic_cast<PdfDict*>(resources->get("XObject"))->get("I-0"));
        auto* parameters = dynamic_cast<PdfDict*>(image->get("DecodeParms"));
        EXPECT_EQ(parameters->get("EndOfLine") != nullptr, std::string(count) == "3");
        EXPECT_EQ(parameters->get("DamagedRowsBeforeError") != nullptr, std::string(count) == "3");
        c->closePdf();
        tsytest::expectQpdfClean(path("damaged.pdf"));
    }
}

} // namespace
