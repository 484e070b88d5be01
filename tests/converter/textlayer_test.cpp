/*
 * Checks the text layer that a converter adds to a page from a text file lying near the input
 * file. The file name comes from a pattern in the textlayeroptions parameter, filled in from the
 * input's name and the page number. addTextLayer then turns the file's lines into a content stream
 * and puts it before the page's own content when hidden, after it when shown. The tests set
 * options and the current file name on the converter, draw a page, add the layer and compare the
 * resulting stream, contents array and fonts. Options that cannot be used throw and leave the
 * page's contents alone, while a missing text file is passed over quietly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/converter.h"
#include "extrasconverter.h"
#include "fonts/fontresources.h"
#include "pdf/pdfbase.h"

using namespace tsylib;
using namespace tsytest;

namespace {

using Strings = std::vector<std::string>;

TEST(TextLayerFileName, Patterns) {
    // The number is pagesInPdf + startPage - 1, and a run of # takes its last digits: 1234 in ###
    // gives 234, and -1 is padded to 0-1. In "#a##" only the last run is filled. The code >#
    // stands for the whole number, so ">###" with 5 is "5" followed by "05". A single @ takes the
    // next letter of the input's name and stays as it is once the letters run out, while >@ takes
    // the name without folder and extension.
    const struct {
        const char* pattern;
        int32_t pagesInPdf;
        const char* startPage;
        const char* input;
        const char* name;
    } cases[] = {
        {">@-###.txt", 0, "1", "/scans/report.tif", "report-000.txt"},
        {">@-###.txt", 1, "1", "/scans/report.tif", "report-001.txt"},
        {"x###.txt", 1234, "1", "a", "x234.txt"},
        {"x###.txt", 7, "1", "a", "x007.txt"},
        {"x###.txt", 0, "0", "a", "x0-1.txt"},
        {"x###.txt", 0, "100", "a", "x099.txt"},
        {"#a##", 7, "1", "a", "#a07"},
        {">###", 5, "1", "a", "505"},
        {">#", 42, "1", "a", "42"},
        {"@@@", 0, "1", "ab.txt", "ab@"},
        {"@-@", 0, "1", "x.tif", "x-@"},
        {"p>@.txt", 0, "1", "/in/scan7.tif", "pscan7.txt"},
        {">@.txt", 0, "1", "", ">@.txt"},
        {"@>@.txt", 0, "1", "/in/abc.tif", "aabc.txt"}, // one letter, then the whole name
        {"no codes.txt", 3, "1", "a", "no codes.txt"},
        {"Bob's ##.txt", 2, "1", "a", "Bob's 02.txt"},
        {"x#.txt", 5, "2147483647", "a", "x7.txt"}, // the number saturates
    };
    for (const auto& t : cases) {
        ExtrasConverter c;
        c.useDefaults();
        c.set({{"textlayeroptions", std::string("STARTPAGE:") + t.startPage}});
        // Set by hand, so a page number can be tried without drawing that many pages.
        c.statistics->pagesInPdf = t.pagesInPdf;
        c.currentFileName = t.input;
        EXPECT_EQ(c.textLayerFileName(t.pattern), t.name) << t.pattern << " " << t.input;
    }
}

TEST(TextLayerFileName, PatternFromTheOptions) {
    // The first FILENAME that is not empty gives the pattern, and the key may be in any letter
    // case. Text without the key is no pattern, so the name is empty.
    const struct {
        const char* options;
        const char* name;
    } cases[] = {
        {"FILENAME:a##.txt", "a00.txt"},
        {"FILENAME:,FILENAME:b##.txt", "b00.txt"},
        {"FILENAME:a.txt,FILENAME:b.txt", "a.txt"},
        {"filename:>@.txt", "report.txt"},
        {">@-###.txt", ""},
        {"FILENAME:O'Brien-#.txt,MODE:show", "O'Brien-0.txt"},
    };
    for (const auto& t : cases) {
        ExtrasConverter c;
        c.useDefaults();
        c.set({{"textlayeroptions", t.options}});
        c.currentFileName = "/in/report.tif";
        // An empty argument makes the converter look for the pattern in its options.
        EXPECT_EQ(c.textLayerFileName(""), t.name) << t.options;
    }
}

// A converter with an open document and the layer switched on, whose current input is a file in a
// temporary folder. The tests put their text files into that folder, because relative layer names
// are looked up there.
class TextLayer : public ::testing::Test {
protected:
    // Must stay ahead of input, whose initializer uses it.
    TempDir dir;
    ExtrasConverter c;
    std::string input = dir / "report.tif";

    void SetUp() override {
        writeFile(input, "image");
        c.useDefaults();
        c.openDocument();
        c.currentFileName = input;
        c.set({{"textlayer", "true"}});
    }
    IPdfDict* layered(const std::string& options) {
        c.set({{"textlayeroptions", options}});
        IPdfDict* page = c.drawPage();
        c.addTextLayer(page);
        return page;
    }
    // The stream at index i of a contents array, or null when the contents are no array, the index
    // is past its end or the entry is no stream.
    static IPdfStream* stream(PdfObject* contents, size_t i) {
        auto* array = dynamic_cast<PdfArray*>(contents);
        return array && i < array->size() ? dynamic_cast<IPdfStream*>(array->at(i)) : nullptr;
    }
};

TEST_F(TextLayer, HiddenLayerGoesFirstInItsOwnGraphicsState) {
    writeFile(dir / "report-000.txt", "Hello\nWorld\n");
    IPdfDict* page = c.drawPage();
    // Fetched before the layer is added, to show later that the page's own stream is kept and only
    // moves to second place.
    IPdfStream* body = c.document->getContents(page);
    c.set({{"textlayeroptions", "FILENAME:>@-###.txt"}});
    c.addTextLayer(page);

    auto* contents = dynamic_cast<PdfArray*>(page->get("Contents"));
    ASSERT_NE(contents, nullptr);
    ASSERT_EQ(contents->size(), 2u);
    EXPECT_EQ(contents->at(1), body);
    ASSERT_NE(stream(contents, 0), nullptr);
    EXPECT_FALSE(stream(contents, 0)->isOpen()); // complete: parked on the store
    // The layer is white (1 G 1 g) and painted first, so the page's content covers it, and q and Q
    // keep the colour from reaching that content. The start is 792 - 18 - 10 = 764, one leading
    // above the first baseline, because the ' operator moves down a line before it shows its text.
    EXPECT_EQ(streamBody(stream(contents, 0)),
              "q\nBT\n1 G 1 g\n10 TL\n/Cour 10 Tf \n18 764 Td \n(Hello) '\n(World) '\nET\nQ\n");
    EXPECT_EQ(c.pending, "t");
    auto* fonts = dynamic_cast<PdfDict*>(dynamic_cast<PdfDict*>(page->get("Resources"))->get("Font"));
    EXPECT_EQ(keysOf(*fonts), (Strings{"Helv", "Cour"}));
}

TEST_F(TextLayer, ShownLayerGoesLast) {
    writeFile(dir / "p.txt", "(a)\\b");
    IPdfDict* page = layered("FILENAME:p.txt,mode:Show,LM:36,TM:72,LEADING:12,PITCH:11.5,FONT:Times-Bold");
    auto* contents = dynamic_cast<PdfArray*>(page->get("Contents"));
    ASSERT_NE(contents, nullptr);
    ASSERT_EQ(contents->size(), 2u);
    // A shown layer sets no colour. Its start is 792 - 72 - 12 = 708, and brackets and backslashes
    // are escaped, since bare ones would change where the PDF string ends.
    EXPECT_EQ(streamBody(stream(contents, 1)),
              "q\nBT\n12 TL\n/TiBo 11.5 Tf \n36 708 Td \n(\\(a\\)\\\\b) '\nET\nQ\n");
}

TEST_F(TextLayer, EmptyFileStillGivesALayer) {
    writeFile(dir / "p.txt", "");
    IPdfDict* page = layered("FILENAME:p.txt");
    EXPECT_EQ(streamBody(stream(page->get("Contents"), 0)), "q\nBT\n1 G 1 g\n10 TL\n/Cour 10 Tf \n18 764 Td \nET\nQ\n");
    EXPECT_EQ(c.pending, "t");
}

// The last line's baseline never goes below the bottom margin.
TEST_F(TextLayer, LeadingShrinksToKeepTheLastLineAboveTheBottomMargin) {
    // The space between the margins is 100 - 10 - 10 = 80 points and has to hold one leading more
    // than there are lines. Eight lines need nine leadings, so 80 / 9 = 8.8889 replaces 10 and the
    // start becomes 90 - 8.8889 = 81.1111.
    const struct {
        int lines;
        const char* leading;
        const char* start; // the Td line
    } cases[] = {
        {7, "10", "18 80 Td "},           // 8 leadings fit 80 points exactly
        {8, "8.8889", "18 81.1111 Td "},  // 9 leadings would need 90
        {30, "2.5806", "18 87.4194 Td "},
        {0, "10", "18 80 Td "},
    };
    c.pageHeight = 100;
    for (const auto& t : cases) {
        std::string text;
        for (int i = 0; i < t.lines; ++i)
            text += "x\n";
        writeFile(dir / "p.txt", text);
        IPdfDict* page = layered("FILENAME:p.txt,TM:10,BM:10");
        const std::string body = streamBody(stream(page->get("Contents"), 0));
        // The newline in front makes the whole number match, not just the tail of a longer one.
        EXPECT_NE(body.find(std::string("\n") + t.leading + " TL\n"), std::string::npos) << t.lines << body;
        EXPECT_NE(body.find(std::string("\n") + t.start + "\n"), std::string::npos) << t.lines << body;
    }
}

TEST_F(TextLayer, NothingHappens) {
    writeFile(dir / "a.txt", "text");
    // An empty FILENAME at the end turns the layer off even though an earlier one names an
    // existing file. A page without contents gets no layer either, yet the "t" is still printed.
    const struct {
        const char* name;
        const char* options;
        bool removeContents;
        bool printsT;
    } cases[] = {
        {"default options", ">@-###.txt", false, false},
        {"last FILENAME empty", "FILENAME:a.txt,FILENAME:", false, false},
        {"missing file", "FILENAME:missing.txt", false, false},
        {"a folder", "FILENAME:.", false, false},
        {"no contents", "FILENAME:a.txt", true, true},
    };
    for (const auto& t : cases) {
        c.pending.clear();
        c.set({{"textlayeroptions", t.options}});
        IPdfDict* page = c.drawPage();
        if (t.removeContents)
            page->put("Contents", nullptr);
        PdfObject* before = page->get("Contents");
        // Counted after the page is drawn, so an object left behind by addTextLayer would show.
        const auto objects = c.document->objects.size();
        c.addTextLayer(page);
        EXPECT_EQ(page->get("Contents"), before) << t.name;
        EXPECT_EQ(c.document->objects.size(), objects) << t.name;
        EXPECT_EQ(c.pending, t.printsT ? "t" : "") << t.name;
    }
}

TEST_F(TextLayer, BadOptions) {
    const struct {
        const char* options;
        // Null where the message is only compared by its beginning.
        const char* message;
    } cases[] = {
        {"PITCH:0", "Font pitch in TextLayerOptions param must be greater than zero"},
        {"PITCH:-3", "Font pitch in TextLayerOptions param must be greater than zero"},
        {"pitch:abc,FILENAME:a.txt", "Font pitch in TextLayerOptions param must be greater than zero"},
        {"PITCH:0.0009", "Font pitch in TextLayerOptions param must be greater than zero"},
        {"PITCH:1e30", "Font pitch in TextLayerOptions param must not be greater than 14400"},
        {"LM:1e30", "Margins and leading in TextLayerOptions param must be between -14400 and 14400"},
        {"BM:-1e40", "Margins and leading in TextLayerOptions param must be between -14400 and 14400"},
        {"LEADING:99999999999999999999", "Margins and leading in TextLayerOptions param must be between -14400 and 14400"},
        {"MODE: hide", "Invalid MODE in TextLayerOptions parameter, should be 'hide' or 'show'"},
        {"MODE:invisible", "Invalid MODE in TextLayerOptions parameter, should be 'hide' or 'show'"},
        {"FILENAME:../a.txt", nullptr},
        {"FILENAME:sub/../../a.txt", nullptr},
        {"FILENAME:/etc/hostname", nullptr},
        {"FILENAME:>@/a.txt", nullptr}, // with the input named "..." below
    };
    for (const auto& t : cases) {
        c.set({{"textlayeroptions", t.options}});
        // The name "..." without its extension is "..", so the pattern >@/a.txt becomes ../a.txt
        // and leaves the folder only after it is filled in.
        c.currentFileName = std::string(t.options).find(">@") != std::string::npos ? dir / "..." : input;
        IPdfDict* page = c.drawPage();
        PdfObject* before = page->get("Contents");
        try {
            c.addTextLayer(page);
            ADD_FAILURE() << t.options;
        } catch (const Exception& e) {
            EXPECT_EQ(e.code, 1000);
            if (t.message) {
                EXPECT_EQ(e.message, t.message) << t.options;
            } else {
                EXPECT_EQ(e.message.rfind("The FILENAME in TextLayerOptions must name a file in the input file's "
                                          "folder",
                                          0),
                          0u)
                    << e.message;
            }
        }
        EXPECT_EQ(page->get("Contents"), before) << t.options;
    }
    // PITCH at its smallest is accepted.
    c.currentFileName = input;
    c.set({{"textlayeroptions", "PITCH:0.001"}});
    c.addTextLayer(c.drawPage());
    try {
        c.set({{"textlayeroptions", "FILENAME:a.txt,FONT:Garamond"}});
        writeFile(dir / "a.txt", "x");
        c.addTextLayer(c.drawPage());
        ADD_FAILURE();
    } catch (const EFontError& e) {
        EXPECT_EQ(e.code, 2400);
    }
}

TEST_F(TextLayer, FileInASubfolder) {
    ASSERT_EQ(::mkdir((dir / "layers").c_str(), 0700), 0);
    writeFile(dir / "layers/report.txt", "deep");
    // Going down into a folder is allowed; only names that lead out of the input's folder are
    // refused.
    IPdfDict* page = layered("FILENAME:layers/>@.txt");
    EXPECT_NE(streamBody(stream(page->get("Contents"), 0)).find("(deep) '"), std::string::npos);
}

// A page whose content is already several streams keeps one flat array.
TEST_F(TextLayer, ContentArrayIsFlattened) {
    writeFile(dir / "p.txt", "x");
    for (const bool hide : {true, false}) {
        IPdfDict* page = c.drawPage();
        IPdfStream* first = c.document->getContents(page);
        auto* second = new IPdfStream(c.document.get());
        auto* array = new PdfArray();
        page->put("Contents", array);
        array->add(first);
        array->add(second);
        c.set({{"textlayeroptions", hide ? "FILENAME:p.txt" : "FILENAME:p.txt,MODE:SHOW"}});
        c.addTextLayer(page);
        auto* contents = dynamic_cast<PdfArray*>(page->get("Contents"));
        ASSERT_NE(contents, nullptr);
        ASSERT_EQ(contents->size(), 3u);
        // A hidden layer takes index 0 and moves both streams up by one, while a shown layer
        // leaves them in place and takes index 2.
        EXPECT_EQ(contents->at(hide ? 1 : 0), first);
        EXPECT_EQ(contents->at(hide ? 2 : 1), second);
        EXPECT_NE(dynamic_cast<IPdfStream*>(contents->at(hide ? 0 : 2)), nullptr);
    }
}

// The layer never takes the resource name of another font the page uses.
TEST_F(TextLayer, FontNameAlreadyTaken) {
    writeFile(dir / "p.txt", "x");
    IPdfDict* page = c.drawPage();
    addFontToPage(*c.document, page, "Courier-Bold", "Cour"); // another font under the layer's name
    auto* fonts = dynamic_cast<PdfDict*>(dynamic_cast<PdfDict*>(page->get("Resources"))->get("Font"));
    PdfObject* bold = fonts->get("Cour");
    c.set({{"textlayeroptions", "FILENAME:p.txt"}});
    c.addTextLayer(page);
    EXPECT_EQ(fonts->get("Cour"), bold);
    const std::string body = streamBody(stream(page->get("Contents"), 0));
    // The first slash in the stream starts the font's resource name, which runs to the next blank:
    // "/Cour 10 Tf" would give "Cour".
    const auto slash = body.find('/');
    const std::string name = body.substr(slash + 1, body.find(' ', slash) - slash - 1);
    EXPECT_NE(name, "Cour");
    auto* font = dynamic_cast<PdfDict*>(fonts->get(name));
    ASSERT_NE(font, nullptr) << name;
    EXPECT_EQ(std::string(*dynamic_cast<PdfName*>(font->get("BaseFont"))), "Courier");

    // The same font under that name is simply shared.
    IPdfDict* plain = c.drawPage();
    // This is the same font and encoding the layer uses by default, so the existing entry fits and
    // no second name is needed.
    addFontToPage(*c.document, plain, "Courier WinAnsiEncoding", "Cour");
    c.addTextLayer(plain);
    EXPECT_NE(streamBody(stream(plain->get("Contents"), 0)).find("/Cour 10 Tf"), std::string::npos);
}

} // namespace
