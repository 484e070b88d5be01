/*
 * Exercises addPageExtras, the step that follows the drawing of a page: it counts the page, adds
 * text layer and annotation, writes a contents line, compresses the page's streams and enforces
 * the page limit. Some tests hand it single pages from drawPage; others run convertFile or
 * convertAll, where page errors are collected and the limit ends the input. The counters in
 * statistics link the parts, as pagesInFile decides whether a page writes a contents line. The
 * last group checks finished files with qpdf and the poppler tools.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "converter/converter.h"
#include "foundation/stagestream.h"
#include "extrasconverter.h"
#include "pdf/filters.h"
#include "pdf/pdfbase.h"
#include "support/pdftools.h"

using namespace tsylib;
using namespace tsytest;

namespace {

using Strings = std::vector<std::string>;

// A snapshot for comparing all counters at once. {7, 0, 1, 1, 1, 2} means 7 files, no PDF written,
// one page in the PDF, in the file and in total, and 2 as the number of the next page.
struct Counters {
    int32_t files, pdfs, inPdf, inFile, total, page;
    bool operator==(const Counters&) const = default;
};

Counters countersOf(const ConverterStats& s) {
    // The order must follow the members of Counters; all six are int32_t, so a swap would compile.
    return {s.filesConverted, s.pdfFilesWritten, s.pagesInPdf, s.pagesInFile, s.totalPages, s.pageNumber};
}

std::string inflate(IPdfStream* stream) {
    std::istringstream packed(streamBody(stream));
    std::ostringstream plain;
    FilterFlate flate;
    flate.unencode(packed, plain, -1);
    return plain.str();
}

bool hasFlateFilter(IPdfStream* stream) {
    auto* filter = dynamic_cast<PdfArray*>(stream->get("Filter"));
    // Only an array with exactly one name counts; a /Filter that is a bare name gives false.
    auto* name = filter && filter->size() == 1 ? dynamic_cast<PdfName*>(filter->at(0)) : nullptr;
    return name && std::string(*name) == "FlateDecode";
}

// No convertFile runs on this fixture's own converter, so SetUp opens the document and names an
// existing input itself.
class PageExtras : public ::testing::Test {
protected:
    TempDir dir;
    ExtrasConverter c;
    void SetUp() override {
        c.useDefaults();
        c.openDocument();
        c.currentFileName = dir / "in.txt";
        writeFile(c.currentFileName, "input");
    }
};

TEST_F(PageExtras, CountsEveryPageOnEveryPath) {
    *c.statistics = ConverterStats();
    // A value other than zero shows that the page step leaves the file count alone.
    c.statistics->filesConverted = 7;
    c.addPageExtras(c.drawPage());
    EXPECT_EQ(countersOf(*c.statistics), (Counters{7, 0, 1, 1, 1, 2}));

    // A failing step still leaves the page counted, and its error comes out.
    c.set({{"textlayer", "true"}, {"textlayeroptions", "PITCH:0"}});
    try {
        c.addPageExtras(c.drawPage());
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message, "Font pitch in TextLayerOptions param must be greater than zero");
    }
    EXPECT_EQ(countersOf(*c.statistics), (Counters{7, 0, 2, 2, 2, 3}));
}

TEST_F(PageExtras, PageLimit) {
    // Each input offers 5 pages. Zero or a negative number means no limit; 5 counts as reached
    // although no page is lost, 6 does not. In the last row all three pages fail, but the third
    // one's error gives way to the limit, which leaves 2 page errors.
    const struct {
        const char* maxPages;
        const char* textLayerOptions;
        int pagesInDocument;
        bool limitReached;
        size_t pageErrors;
    } cases[] = {
        {"0", "", 5, false, 0},
        {"-1", "", 5, false, 0},
        {"1", "", 1, true, 0},
        {"3", "", 3, true, 0},
        {"5", "", 5, true, 0},
        {"6", "", 5, false, 0},
        // Pages whose extras fail still count against the limit.
        {"3", "PITCH:0", 3, true, 2},
    };
    for (const auto& t : cases) {
        ExtrasConverter x;
        x.useDefaults();
        x.set({{"maxpages", t.maxPages}, {"textlayer", "true"}, {"textlayeroptions", t.textLayerOptions}});
        x.outputName = dir / "limit.pdf";
        x.pagesPerInput = 5;
        x.createPdf();
        x.convertFile(dir / "in.txt", "");
        EXPECT_EQ(x.document->pages.size(), size_t(t.pagesInDocument)) << t.maxPages;
        EXPECT_EQ(x.limitReached, t.limitReached) << t.maxPages;
        EXPECT_EQ(x.pageErrors.size(), t.pageErrors) << t.maxPages;
        x.closePdf();
        // The next document takes its own pages again.
        x.limitReached = false;
        x.createPdf();
        x.convertFile(dir / "in.txt", "");
        // The same count again shows that the limit applies to each document and not to the
        // running total.
        EXPECT_EQ(x.document->pages.size(), size_t(t.pagesInDocument)) << t.maxPages;
        x.document.reset();
    }
}

// A failure of the temporary store while a page's extras are made ends the
// run even on the page that reaches the limit; an ordinary failure there
// gives way to the limit (PageLimit).
TEST_F(PageExtras, AStoreFailureOutranksThePageLimit) {
    struct FullStore : std::streambuf {
        // This buffer has no put area, so the first character written already lands here. A
        // standard stream would normally turn the exception into badbit; the test needs it to come
        // out as EStoreError.
        int_type overflow(int_type) override {
            throw EStoreError("Could not write temporary file /tmp/tmpsX: File too large");
        }
    } full;
    // With a limit of 1 the same page both fails and reaches the limit, so the two errors compete.
    c.set({{"maxpages", "1"}, {"toc", "true"}});
    c.tocStream = std::make_unique<StageStream>(&full);
    c.statistics->pagesInFile = 0; // the input's first page writes its line
    try {
        c.addPageExtras(c.drawPage());
        ADD_FAILURE() << "no error";
    } catch (const EStoreError& e) {
        EXPECT_EQ(e.code, 2003);
    } catch (const EMaxPagesExceeded&) {
        ADD_FAILURE() << "the page limit hid the store's failure";
    }
    EXPECT_EQ(c.statistics->pagesInPdf, 1); // counted all the same
}

TEST_F(PageExtras, Compression) {
    c.set({{"compression", "true"}, {"flatelevel", "9"}, {"annotationtext", "Page &p"}});
    IPdfDict* page = c.drawPage();
    IPdfStream* body = c.document->getContents(page);
    // Copied before the call, because the stream's body is replaced by its packed form.
    const std::string original = streamBody(body);
    c.addPageExtras(page);
    EXPECT_TRUE(hasFlateFilter(body));
    EXPECT_EQ(inflate(body), original);
    EXPECT_EQ(tsytest::keysOf(*body).back(), "Filter");
    // The annotation's appearance stream stays as it is.
    auto* annots = dynamic_cast<PdfArray*>(page->get("Annots"));
    auto* ap = dynamic_cast<PdfDict*>(dynamic_cast<PdfDict*>(annots->at(0))->get("AP"));
    auto* appearance = dynamic_cast<IPdfStream*>(ap->get("N"));
    EXPECT_EQ(appearance->get("Filter"), nullptr);
    // The readable start of the appearance shows that its body was not deflated either.
    EXPECT_EQ(streamBody(appearance).rfind("q 0 0 576 20 re", 0), 0u);

    // In an array only the streams without a filter are deflated.
    IPdfDict* second = c.drawPage();
    IPdfStream* filtered = c.document->getContents(second);
    // The body is not really hex; it is the presence of a /Filter that makes the step pass over
    // this stream.
    filtered->put("Filter", new PdfName("ASCIIHexDecode"));
    auto* plain = new IPdfStream(c.document.get());
    plain->body().write("0 0 m 10 10 l S\n", 16);
    auto* array = new PdfArray();
    second->put("Contents", array);
    array->add(filtered);
    array->add(plain);
    c.addPageExtras(second);
    // Still a bare name: no second filter was put on top of the first.
    EXPECT_NE(dynamic_cast<PdfName*>(filtered->get("Filter")), nullptr);
    EXPECT_TRUE(hasFlateFilter(plain));
    EXPECT_EQ(inflate(plain), "0 0 m 10 10 l S\n");

    // No contents, an empty array: nothing to do.
    IPdfDict* bare = c.document->newPage(612, 792);
    c.addPageExtras(bare);
    EXPECT_EQ(bare->get("Contents"), nullptr);
    IPdfDict* empty = c.document->newPage(612, 792);
    empty->put("Contents", new PdfArray());
    // Returning without an exception is the whole check here.
    c.addPageExtras(empty);

    // Compression off: as drawn.
    c.set({{"compression", "false"}});
    IPdfDict* off = c.drawPage();
    c.addPageExtras(off);
    EXPECT_EQ(c.document->getContents(off)->get("Filter"), nullptr);
}

TEST_F(PageExtras, TableOfContentsLines) {
    // Backslashes split the title into levels, empty ones dropped, and the number of levels picks
    // the template. Reports\2004\March has three, so tocstring3 applies; &A gives the last level,
    // March, and &R the page number in Roman numerals. A level without a template, such as five,
    // still writes its line end. &f gives the output name without its folder.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> parameters;
        const char* title;
        const char* line;
    } cases[] = {
        {"one level", {}, "notes.txt", "notes.txt ... 1\n"},
        {"three levels", {}, "Reports\\2004\\March", "March ... 1\n"},
        {"level of its own", {{"tocstring3", "  &A (&R)"}}, "Reports\\2004\\March", "  March (I)\n"},
        {"five levels, no template", {}, "a\\b\\c\\d\\e", "\n"},
        {"no title: level 0", {}, "", "\n"},
        {"level 0 template", {{"tocstring0", "&f p&p"}}, "", "out.pdf p1\n"},
        {"empty levels dropped", {}, "\\Reports\\", "Reports ... 1\n"},
        {"apostrophe", {}, "O'Brien.txt", "O'Brien.txt ... 1\n"},
    };
    for (const auto& t : cases) {
        ExtrasConverter x;
        x.useDefaults();
        x.set({{"toc", "true"}});
        x.set(t.parameters);
        x.openDocument();
        x.outputName = "/docs/out.pdf";
        x.openTocStream();
        ASSERT_NE(x.tocStream, nullptr);
        x.currentTitle = t.title;
        x.addPageExtras(x.drawPage()); // the input's first page: a line
        x.addPageExtras(x.drawPage()); // its second page: none
        const std::string status = x.output(); // through the converter's output, not the console
        x.tocStream->seekg(0);
        std::string written((std::istreambuf_iterator<char>(*x.tocStream)), std::istreambuf_iterator<char>());
        EXPECT_EQ(written, t.line) << t.name;
        // The status has two lines for the one entry, with the write position before and after it.
        // For "notes.txt ... 1" and its line end p goes from 0 to 16, and the second page adds
        // nothing.
        const std::string length = std::to_string(std::string(t.line).size());
        EXPECT_EQ(status, "g: 0 p: 0 bad: 0 fail: 0 eof: 0\ng: 0 p: " + length + " bad: 0 fail: 0 eof: 0\n")
            << t.name;
    }
}

TEST_F(PageExtras, NoTableOfContentsLine) {
    // Each row breaks one of the conditions for a line: toc on, a stream present, and pagesInFile
    // at 0 before the page is counted.
    const struct {
        const char* name;
        bool toc;
        bool open;
        int32_t counter;
    } cases[] = {
        {"toc off", false, true, 0},
        {"no stream", true, false, 0},
        {"not the first page", true, true, 1},
        {"parity blank page", true, true, -1},
    };
    for (const auto& t : cases) {
        ExtrasConverter x;
        x.useDefaults();
        x.set({{"toc", t.toc ? "true" : "false"}});
        x.openDocument();
        if (t.open)
            x.tocStream = std::make_unique<std::stringstream>();
        // Every page adds 1, so a blank page that runs at -1 brings the counter to 0 and the
        // input's real first page can still write its line.
        x.statistics->pagesInFile = t.counter;
        testing::internal::CaptureStdout();
        x.addPageExtras(x.drawPage());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << t.name;
        EXPECT_EQ(x.output(), "") << t.name;
        if (t.open) {
            EXPECT_EQ(x.tocStream->tellp(), 0) << t.name;
        }
    }
}

// The scratch data of the table of contents leaves nothing in the working
// folder; the file named by tocfilename is there after the document closes.
TEST_F(PageExtras, TableOfContentsFile) {
    TempDir work;
    // Declared after `work`, so the old working folder is restored before `work` is deleted, even
    // if the test ends early.
    std::optional<ScopedCwd> inWork(std::in_place, work.path());
    writeFile(dir / "a.txt", "a");
    writeFile(dir / "b.txt", "b");
    ExtrasConverter x;
    x.useDefaults();
    x.set({{"toc", "true"}, {"tocfilename", dir / "contents.txt"}});
    x.outputName = dir / "out.pdf";
    x.pagesPerInput = 2;
    testing::internal::CaptureStdout();
    x.convertAll({dir / "a.txt", dir / "b.txt"}, "");
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(listDir(work.path()).empty());
    inWork.reset();
    // Two pages per input put the start of b.txt on page 3. With no title given the whole path is
    // shown; its slashes do not make levels.
    EXPECT_EQ(readFile(dir / "contents.txt"), dir / "a.txt ... 1\n" + dir / "b.txt ... 3\n");
    EXPECT_EQ(x.tocStream, nullptr);
}

// Rendered, extracted and checked by standard tools.
class WrittenPages : public PageExtras {
protected:
    // Converts one input into `pages` pages and returns the PDF's path. The text files match the
    // pattern >@-###.txt, with @ as the input's base name and ### as the page counted from 000.
    // The picture is only a placeholder, as the converter draws its own body text.
    std::string write(const std::vector<std::pair<std::string, std::string>>& parameters, int pages = 2) {
        writeFile(dir / "scan.tif", "image");
        writeFile(dir / "scan-000.txt", "Hidden words on page one\nsecond line\n");
        writeFile(dir / "scan-001.txt", "Hidden words on page two\n");
        ExtrasConverter x;
        x.useDefaults();
        x.set(parameters);
        x.outputName = dir / "out.pdf";
        x.pagesPerInput = pages;
        try {
            x.convertAll({dir / "scan.tif"});
        } catch (const Exception& e) {
            ADD_FAILURE() << e.message;
        }
        // Reaching maxpages must not count as an error, neither here nor in the catch above.
        EXPECT_TRUE(x.pageErrors.empty());
        return x.outputName;
    }
    // Pixels darker than mid-grey on a page rendered at 50 dpi.
    size_t darkPixels(const std::string& pdf, int page) {
        const std::string prefix = dir / "render";
        // pdftoppm appends page number and extension to the prefix, so the image is found by
        // listing the folder. It is deleted after reading, which keeps it out of the next call's
        // search.
        const auto r = run("pdftoppm -r 50 -gray -f " + std::to_string(page) + " -l " + std::to_string(page) +
                           " '" + pdf + "' '" + prefix + "'");
        EXPECT_EQ(r.status, 0) << r.output;
        std::vector<std::string> names = listDir(dir.path());
        std::string image;
        for (const auto& n : names)
            if (n.rfind("render", 0) == 0)
                image = dir / n;
        std::ifstream in(image, std::ios::binary);
        std::string magic;
        int width = 0, height = 0, maxValue = 0;
        in >> magic >> width >> height >> maxValue;
        // Exactly one whitespace byte separates the header from the pixels; leaving it would shift
        // the image by one.
        in.get();
        EXPECT_EQ(magic, "P5");
        std::string pixels(size_t(width) * size_t(height), '\0');
        in.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
        ::unlink(image.c_str());
        size_t dark = 0;
        // With a signed char, values from 128 up would be negative and count as dark.
        for (unsigned char p : pixels)
            dark += p < 128;
        return dark;
    }
};

TEST_F(WrittenPages, PassQpdfAndShowTheirText) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> parameters;
    } cases[] = {
        {"hidden layer, annotation, compression",
         {{"textlayer", "true"},
          {"textlayeroptions", "FILENAME:>@-###.txt"},
          {"annotationtext", "Page &p of &f"},
          {"annotationoptions", "allpages:true"},
          {"compression", "true"}}},
        {"shown layer", {{"textlayer", "true"}, {"textlayeroptions", "FILENAME:>@-###.txt,MODE:SHOW"}}},
        {"page limit", {{"textlayer", "true"}, {"textlayeroptions", "FILENAME:>@-###.txt"}, {"maxpages", "2"}}},
        {"title annotation on the first page",
         {{"textlayer", "true"},
          {"textlayeroptions", "FILENAME:>@-###.txt"},
          {"annotationtext", "&A (&r)"},
          {"compression", "true"}}},
    };
    for (const auto& t : cases) {
        // Three pages but only two text files: a page without its file must pass without an error.
        const std::string pdf = write(t.parameters, 3);
        {
            SCOPED_TRACE(t.name);
            expectQpdfClean(pdf);
        }
        const auto text = run("pdftotext '" + pdf + "' -");
        EXPECT_NE(text.output.find("Hidden words on page one"), std::string::npos) << t.name << text.output;
        EXPECT_NE(text.output.find("Hidden words on page two"), std::string::npos) << t.name << text.output;
        EXPECT_NE(text.output.find("Body text"), std::string::npos) << t.name;
    }
    const auto info = run("pdfinfo '" + write({{"maxpages", "2"}}, 5) + "'");
    EXPECT_TRUE(std::regex_search(info.output, std::regex("\nPages: +2\n"))) << info.output;
}

// The white of a hidden layer must not reach the page's own black text.
TEST_F(WrittenPages, BodyTextStaysBlackUnderAHiddenLayer) {
    // Both runs write the same out.pdf, so this count has to be finished before the next write.
    const size_t plain = darkPixels(write({}), 1);
    // Guards against a blank rendering, which would make the two counts equal for no good reason.
    ASSERT_GT(plain, 50u);
    const size_t hidden = darkPixels(write({{"textlayer", "true"}, {"textlayeroptions", "FILENAME:>@-###.txt"}}), 1);
    EXPECT_EQ(hidden, plain);
}

} // namespace
