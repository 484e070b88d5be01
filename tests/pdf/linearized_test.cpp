#include "foundation/exception.h"
#include "pdf/pdfbase.h"
#include "pdf/pdfdate.h"
#include "pdf/pdfoptimizer.h"
#include "support/pdfsupport.h"
#include "support/pdftools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ext/stdio_filebuf.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace tsylib;
using namespace tsytest;

namespace {

class Linearized : public PdfFileTest {
protected:
    Linearized() : PdfFileTest("linear") {}

    std::string writeTo(PdfBase& doc, const std::string& name)
    {
        const std::string file = path(name);
        doc.linearize = true;
        writeDocument(doc, file);
        return file;
    }
};

// What a document carries besides its pages' text.
struct Shape {
    const char* name;
    bool fonts;
    bool outlines;
    bool useOutlines;
    bool thumbnails;
    bool threads;
};

IPdfDict* newFont(PdfBase& doc, const char* name)
{
    auto* font = new IPdfDict(&doc, "Font");
    font->put("Subtype", new PdfName("Type1"));
    font->put("BaseFont", new PdfName(name));
    return font;
}

PdfDict* resources(IPdfDict* page, const char* kind)
{
    auto* all = dynamic_cast<PdfDict*>(page->get("Resources"));
    auto* group = dynamic_cast<PdfDict*>(all->get(kind));
    if (!group) {
        group = new PdfDict;
        all->put(kind, group);
    }
    return group;
}

IPdfStream* newImage(PdfBase& doc)
{
    auto* image = new IPdfStream(&doc);
    image->put("Type", new PdfName("XObject"));
    image->put("Subtype", new PdfName("Image"));
    image->put("Width", new PdfNumber(2));
    image->put("Height", new PdfNumber(2));
    image->put("ColorSpace", new PdfName("DeviceGray"));
    image->put("BitsPerComponent", new PdfNumber(8));
    image->body() << "\x10\x80\x80\xF0";
    return image;
}

// Pages with text; with fonts, one font on every page, one on the odd pages
// (never the first), one on the first and the last page, an image twice on
// page 2 and a dictionary that Info and page 1 share; an outline item per
// page; a thumbnail per page; an article thread every ten pages with one
// bead a page. contentBytes adds that many bytes of comment to each page.
void build(PdfBase& doc, int pageCount, const Shape& shape, int contentBytes = 0)
{
    IPdfDict* everywhere = shape.fonts ? newFont(doc, "Helvetica") : nullptr;
    IPdfDict* odd = shape.fonts ? newFont(doc, "Courier") : nullptr;
    IPdfDict* ends = shape.fonts ? newFont(doc, "Times-Roman") : nullptr;
    IPdfStream* image = shape.fonts ? newImage(doc) : nullptr;
    IPdfDict* withInfo = nullptr;
    if (shape.fonts) {
        withInfo = new IPdfDict(&doc);
        withInfo->put("Note", new PdfString("shared with Info"));
        doc.info->put("Related", withInfo);
    }

    IPdfDict* outlineRoot = nullptr;
    IPdfDict* lastItem = nullptr;
    if (shape.outlines) {
        outlineRoot = new IPdfDict(&doc, "Outlines");
        doc.catalog->put("Outlines", outlineRoot);
        if (shape.useOutlines)
            doc.catalog->put("PageMode", new PdfName("UseOutlines"));
    }
    IPdfArray* threads = nullptr;
    if (shape.threads) {
        threads = new IPdfArray(&doc);
        doc.catalog->put("Threads", threads);
    }
    IPdfDict* thread = nullptr;
    IPdfDict* firstBead = nullptr;
    IPdfDict* lastBead = nullptr;
    auto closeRing = [&] {
        if (firstBead) {
            firstBead->put("V", lastBead);
            lastBead->put("N", firstBead);
        }
        firstBead = lastBead = nullptr;
    };

    const std::string filler(static_cast<std::size_t>(contentBytes), '%');
    for (int i = 0; i < pageCount; ++i) {
        IPdfDict* page = doc.newPage(612, 792);
        IPdfStream* contents = doc.getContents(page);
        contents->body() << "BT /F1 12 Tf 72 700 Td (Page " << i << ") Tj ET\n";
        if (contentBytes > 0)
            contents->body() << filler << "\n";
        if (shape.fonts) {
            PdfDict* fonts = resources(page, "Font");
            fonts->put("F1", everywhere);
            if (i % 2 == 1)
                fonts->put("F2", odd);
            if (i == 0 || i == pageCount - 1)
                fonts->put("F3", ends);
            if (i == 2) {
                resources(page, "XObject")->put("Im1", image);
                resources(page, "XObject")->put("Im2", image);
            }
            if (i == 1)
                resources(page, "Properties")->put("P1", withInfo);
        }
        if (shape.thumbnails)
            page->put("Thumb", newImage(doc));
        if (shape.outlines) {
            auto* item = new IPdfDict(&doc);
            item->put("Title", new PdfString("Page " + std::to_string(i + 1)));
            item->put("Parent", outlineRoot);
            auto* destination = new PdfArray;
            destination->add(page);
            destination->add(new PdfName("Fit"));
            item->put("Dest", destination);
            if (lastItem) {
                lastItem->put("Next", item);
                item->put("Prev", lastItem);
            } else {
                outlineRoot->put("First", item);
            }
            outlineRoot->put("Last", item);
            outlineRoot->put("Count", new PdfNumber(i + 1));
            lastItem = item;
        }
        if (shape.threads) {
            if (i % 10 == 0) {
                closeRing();
                thread = new IPdfDict(&doc);
                auto* about = new PdfDict;
                about->put("Title", new PdfString("Article " + std::to_string(i / 10 + 1)));
                thread->put("I", about);
                threads->add(thread);
            }
            auto* bead = new IPdfDict(&doc);
            if (!firstBead) {
                bead->put("T", thread);
                thread->put("F", bead);
                firstBead = bead;
            } else {
                bead->put("V", lastBead);
                lastBead->put("N", bead);
            }
            bead->put("P", page);
            bead->put("R", new PdfRectangle(72, 72, 540, 720));
            lastBead = bead;
            auto* beads = new PdfArray;
            beads->add(bead);
            page->put("B", beads);
        }
    }
    closeRing();
}

const std::vector<Shape>& shapes()
{
    static const std::vector<Shape> all = {
        {"plain", false, false, false, false, false},
        {"fonts", true, false, false, false, false},
        {"outlines", false, true, true, false, false},
        {"outlinesClosed", false, true, false, false, false},
        {"thumbnails", false, false, false, true, false},
        {"threads", false, false, false, false, true},
        {"everything", true, true, true, true, true},
    };
    return all;
}

void PrintTo(const Shape& shape, std::ostream* out)
{
    *out << shape.name;
}

class LinearizedShape : public Linearized, public ::testing::WithParamInterface<Shape> {};

} // namespace

TEST_P(LinearizedShape, StandardToolsFindNoLinearizationErrors)
{
    for (const int pages : {1, 2, 3, 50, 51, 1000}) {
        SCOPED_TRACE(std::to_string(pages) + " pages");
        auto doc = newDocument();
        build(*doc, pages, GetParam());
        expectLinearized(writeTo(*doc, "shape.pdf"), pages);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, LinearizedShape, ::testing::ValuesIn(shapes()),
                         [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

TEST_F(Linearized, LargeFileWithManyObjects)
{
    auto doc = newDocument();
    build(*doc, 1100, shapes().back(), 9500);
    ASSERT_GT(doc->objects.size(), 1000u);
    const std::string file = writeTo(*doc, "large.pdf");
    const std::string bytes = readFile(file);
    ASSERT_GT(bytes.size(), 10u * 1000 * 1000);
    expectLinearized(file, 1100);
    // Eight-digit /L and /T still leave the parameter dictionary in its room.
    EXPECT_GE(pdfValueOf(bytes, "T"), 10000000);
    EXPECT_EQ(bytes.find("xref"), 15u + PdfBase::PdfOptimizer::linearizedDictSpace());
}

TEST_F(Linearized, LayoutOfTheFirstPart)
{
    auto doc = newDocument();
    build(*doc, 3, shapes()[1]);
    const std::string file = path("layout.pdf");
    std::streamoff after = 0;
    {
        std::ofstream out(file, std::ios::binary);
        doc->linearize = true;
        doc->write(out, file);
        after = out.tellp();
    }
    const std::string text = readFile(file);
    const auto dictSpace = static_cast<std::size_t>(PdfBase::PdfOptimizer::linearizedDictSpace());
    const auto trailerSpace = static_cast<std::size_t>(PdfBase::PdfOptimizer::firstTrailerSpace());

    // The parameter dictionary right after the header, then blanks.
    ASSERT_EQ(text.substr(0, 15), std::string("%PDF-1.2\n%\xC8\xC8\xC8\xC8\n", 15));
    const auto dictEnd = text.find("endobj\n", 15) + 7;
    ASSERT_LE(dictEnd, 15 + dictSpace);
    EXPECT_EQ(text.substr(dictEnd, 15 + dictSpace - dictEnd), std::string(15 + dictSpace - dictEnd, ' '));
    const std::string dict = text.substr(15, dictEnd - 15);
    EXPECT_TRUE(std::regex_match(dict, std::regex("\\d+ 0 obj\n<<\n/Linearized 1\n/L \\d+\n/O \\d+\n/N 3\n/E \\d+\n"
                                                  "/T \\d+\n/H \\[ \\d+ \\d+ \\]\n>>\nendobj\n")))
        << dict;
    const long long firstNumber = std::stoll(dict);

    // The first-page section: no free entry, numbers from the dictionary's
    // to the highest, and the trailer right behind it.
    const std::size_t xref = 15 + dictSpace;
    ASSERT_EQ(text.compare(xref, 5, "xref\n"), 0);
    std::istringstream lines(text.substr(xref + 5));
    long long start = 0;
    long long count = 0;
    lines >> start >> count;
    EXPECT_EQ(start, firstNumber);
    const std::size_t entries = text.find('\n', xref + 5) + 1;
    const std::size_t trailer = entries + static_cast<std::size_t>(count) * 20;
    ASSERT_EQ(text.compare(trailer, 8, "trailer\n"), 0);
    const auto trailerEnd = text.find("%%EOF\n", trailer) + 6;
    ASSERT_LE(trailerEnd, trailer + trailerSpace);
    EXPECT_EQ(text.substr(trailerEnd, trailer + trailerSpace - trailerEnd),
              std::string(trailer + trailerSpace - trailerEnd, ' '));
    const std::string firstTrailer = text.substr(trailer, trailerEnd - trailer);
    EXPECT_TRUE(std::regex_match(firstTrailer,
                                 std::regex("trailer\n<<\n/Size \\d+\n/Root \\d+ 0 R\n/Prev \\d+\n/Info \\d+ 0 R\n"
                                            "/ID \\[ <([0-9a-f]{32})> <\\1> \\]\n>>\nstartxref\n0\n%%EOF\n")))
        << firstTrailer;
    EXPECT_EQ(pdfValueOf(firstTrailer, "Size"), start + count);
    // The write stops behind the first-page trailer.
    EXPECT_EQ(after, static_cast<std::streamoff>(trailerEnd));

    // Each entry points at its object.
    for (long long n = 0; n < count; ++n) {
        const auto offset = std::stoull(text.substr(entries + static_cast<std::size_t>(n) * 20, 10));
        const std::string head = std::to_string(start + n) + " 0 obj\n";
        EXPECT_EQ(text.compare(offset, head.size(), head), 0) << start + n;
    }

    // The main section and trailer.
    const auto mainXref = static_cast<std::size_t>(pdfValueOf(firstTrailer, "Prev"));
    ASSERT_EQ(text.compare(mainXref, 5, "xref\n"), 0);
    EXPECT_EQ(text.compare(mainXref + 5, 2, "0 "), 0);
    const auto zeroEntry = static_cast<std::size_t>(pdfValueOf(dict, "T"));
    EXPECT_EQ(text[zeroEntry], '\n');
    EXPECT_EQ(text.compare(zeroEntry + 1, 20, "0000000000 65535 f \n"), 0);
    const std::string mainTrailer = text.substr(text.find("trailer\n", mainXref));
    EXPECT_TRUE(std::regex_match(mainTrailer, std::regex("trailer\n<<\n/Size " + std::to_string(firstNumber) +
                                                         "\n/ID \\[ <[0-9a-f]{32}> <[0-9a-f]{32}> \\]\n>>\n"
                                                         "startxref\n" + std::to_string(xref) + "\n%%EOF\n")))
        << mainTrailer;
    EXPECT_EQ(pdfValueOf(dict, "L"), static_cast<long long>(text.size()));

    // /H names the hint stream's whole text; /E ends the first page's part,
    // where the other pages begin; /O is the first page.
    std::smatch h;
    ASSERT_TRUE(std::regex_search(dict, h, std::regex("/H \\[ (\\d+) (\\d+) \\]")));
    const auto hintOffset = std::stoull(h[1]);
    const auto hintLength = std::stoull(h[2]);
    EXPECT_TRUE(std::regex_search(text.substr(hintOffset, 60), std::regex("^\\d+ 0 obj\n<<\n/S \\d+\n")));
    EXPECT_EQ(text.substr(hintOffset + hintLength - 17, 17), "endstream\nendobj\n");
    const auto firstPageEnd = static_cast<std::size_t>(pdfValueOf(dict, "E"));
    EXPECT_EQ(text.compare(firstPageEnd - 7, 7, "endobj\n"), 0);
    EXPECT_EQ(text.compare(firstPageEnd, std::to_string(doc->pages[1]->number).size() + 6,
                           std::to_string(doc->pages[1]->number) + " 0 obj"),
              0);
    EXPECT_EQ(pdfValueOf(dict, "O"), doc->pages[0]->number);
}

TEST_F(Linearized, ReservedAreasHoldTheLargestValues)
{
    // The parameter dictionary and the first-page trailer with every number
    // at ten digits.
    PdfBase doc(nullptr, 1024, 8, 20, 4);
    auto* dict = new IPdfDict(&doc);
    dict->number = 2147483647;
    dict->put("Linearized", new PdfNumber(1));
    for (const char* key : {"L", "O", "N", "E", "T"})
        dict->put(key, new PdfNumber(2147483647));
    auto* hint = new PdfArray;
    hint->add(new PdfNumber(2147483647));
    hint->add(new PdfNumber(2147483647));
    dict->put("H", hint);
    std::ostringstream out;
    dict->writeObject(out);
    EXPECT_LE(out.str().size(), static_cast<std::size_t>(PdfBase::PdfOptimizer::linearizedDictSpace())) << out.str();

    const std::string id(32, 'f');
    const std::string trailer = "trailer\n<<\n/Size 2147483647\n/Root 2147483646 0 R\n/Prev 2147483647\n"
                                "/Info 2147483645 0 R\n/ID [ <" + id + "> <" + id + "> ]\n>>\nstartxref\n0\n%%EOF\n";
    EXPECT_LE(trailer.size(), static_cast<std::size_t>(PdfBase::PdfOptimizer::firstTrailerSpace()));
}

TEST_F(Linearized, HintStreamEntryAtEveryDigitBoundary)
{
    // Annotations on the first page grow the first-page cross-reference
    // section one object at a time, across ten and a hundred entries.
    std::set<long long> counts;
    for (const int annotations : {0, 1, 2, 3, 4, 5, 6, 7, 8, 90, 91, 92, 93, 94, 95, 96, 97, 98}) {
        auto doc = newDocument();
        build(*doc, 2, shapes()[0]);
        auto* list = new PdfArray;
        doc->pages[0]->put("Annots", list);
        for (int i = 0; i < annotations; ++i) {
            auto* note = new IPdfDict(doc.get(), "Annot");
            note->put("Subtype", new PdfName("Text"));
            note->put("Rect", new PdfRectangle(10, 10, 30, 30));
            note->put("Contents", new PdfString("note"));
            note->put("P", doc->pages[0]);
            list->add(note);
        }
        const std::string file = writeTo(*doc, "boundary.pdf");
        const std::string text = readFile(file);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(text, m, std::regex("xref\n\\d+ (\\d+)\n")));
        counts.insert(std::stoll(m[1]));
        SCOPED_TRACE(m[0].str());
        expectLinearized(file, 2);
    }
    EXPECT_TRUE(counts.count(10) && counts.count(100)) << "boundaries not reached";
}

namespace {

// Builds a document, constructs the optimizer over it and checks what it
// decided.
struct OrderCase {
    const char* what;
    std::function<void(PdfBase&, std::vector<PdfIndirect*>&)> build;
    std::function<void(PdfBase&, PdfBase::PdfOptimizer&, const std::vector<PdfIndirect*>&)> check;
};

// Position of an object in the document's list.
std::ptrdiff_t placeOf(PdfBase& doc, const PdfIndirect* object)
{
    const auto it = std::find(doc.objects.begin(), doc.objects.end(), object);
    return it == doc.objects.end() ? -1 : std::distance(doc.objects.begin(), it);
}

void pages(PdfBase& doc, int count)
{
    for (int i = 0; i < count; ++i)
        doc.getContents(doc.newPage(612, 792))->body() << "q Q\n";
}

} // namespace

TEST_F(Linearized, ObjectOrder)
{
    const std::vector<OrderCase> cases = {
        {"one page keeps everything it reaches in its own part",
         [](PdfBase& doc, std::vector<PdfIndirect*>& keep) {
             pages(doc, 1);
             keep.push_back(newFont(doc, "Helvetica"));
             resources(doc.pages[0], "Font")->put("F1", keep[0]);
         },
         [](PdfBase& doc, PdfBase::PdfOptimizer& opt, const std::vector<PdfIndirect*>& keep) {
             EXPECT_EQ(opt.partFirst[7], nullptr);
             EXPECT_EQ(opt.partFirst[8], nullptr);
             EXPECT_EQ(opt.partFirst[6], doc.pages[0]);
             EXPECT_EQ(opt.partCount[6], 3);  // the page, its contents and its font
             EXPECT_GT(placeOf(doc, keep[0]), placeOf(doc, doc.pages[0]));
         }},
        {"a font of pages 0 and 3 goes with the first page, one of pages 2 and 5 is shared",
         [](PdfBase& doc, std::vector<PdfIndirect*>& keep) {
             pages(doc, 6);
             keep.push_back(newFont(doc, "Helvetica"));
             keep.push_back(newFont(doc, "Courier"));
             resources(doc.pages[0], "Font")->put("F1", keep[0]);
             resources(doc.pages[3], "Font")->put("F1", keep[0]);
             resources(doc.pages[2], "Font")->put("F2", keep[1]);
             resources(doc.pages[5], "Font")->put("F2", keep[1]);
         },
         [](PdfBase& doc, PdfBase::PdfOptimizer& opt, const std::vector<PdfIndirect*>& keep) {
             const auto* first = opt.counts(keep[0]);
             ASSERT_NE(first, nullptr);
             EXPECT_EQ(first->count, 2);
             EXPECT_EQ(first->firstPage, doc.pages[0]);
             EXPECT_GT(placeOf(doc, keep[0]), placeOf(doc, doc.pages[0]));
             EXPECT_EQ(opt.partFirst[8], keep[1]);
             EXPECT_EQ(opt.partCount[8], 1);
             EXPECT_EQ(opt.counts(keep[1])->firstPage, doc.pages[2]);
             EXPECT_GT(placeOf(doc, keep[1]), placeOf(doc, doc.pages[5]));
             EXPECT_LT(placeOf(doc, keep[1]), placeOf(doc, opt.partFirst[2]));
         }},
        {"an image drawn twice on page 4 belongs to page 4",
         [](PdfBase& doc, std::vector<PdfIndirect*>& keep) {
             pages(doc, 6);
             keep.push_back(newImage(doc));
             resources(doc.pages[4], "XObject")->put("Im1", keep[0]);
             resources(doc.pages[4], "XObject")->put("Im2", keep[0]);
         },
         [](PdfBase& doc, PdfBase::PdfOptimizer& opt, const std::vector<PdfIndirect*>& keep) {
             EXPECT_EQ(opt.counts(keep[0])->count, 1);
             EXPECT_GT(placeOf(doc, keep[0]), placeOf(doc, doc.pages[4]));
             EXPECT_LT(placeOf(doc, keep[0]), placeOf(doc, doc.pages[5]));
             EXPECT_EQ(opt.partFirst[8], nullptr);
         }},
        {"an annotation pointing back at its page and the page tree stay out of the page's run",
         [](PdfBase& doc, std::vector<PdfIndirect*>& keep) {
             pages(doc, 6);
             auto* note = new IPdfDict(&doc, "Annot");
             note->put("P", doc.pages[4]);
             auto* list = new PdfArray;
             list->add(note);
             doc.pages[4]->put("Annots", list);
             keep.push_back(note);
             keep.push_back(dynamic_cast<IPdfDict*>(doc.catalog->get("Pages")));
         },
         [](PdfBase& doc, PdfBase::PdfOptimizer& opt, const std::vector<PdfIndirect*>& keep) {
             // Page 4, its contents and the annotation, then page 5.
             EXPECT_EQ(placeOf(doc, doc.pages[5]) - placeOf(doc, doc.pages[4]), 3);
             EXPECT_GT(placeOf(doc, keep[0]), placeOf(doc, doc.pages[4]));
             EXPECT_EQ(opt.counts(keep[1]), nullptr);
             EXPECT_GT(placeOf(doc, keep[1]), placeOf(doc, doc.pages[5]));
             EXPECT_LT(placeOf(doc, keep[1]), placeOf(doc, opt.partFirst[2]));
         }},
        {"article beads go neither to the first page nor to a page's run; threads open with the catalog",
         [](PdfBase& doc, std::vector<PdfIndirect*>& keep) {
             build(doc, 4, shapes()[5]);
             auto* threads = dynamic_cast<PdfArray*>(doc.catalog->get("Threads"));
             keep.push_back(dynamic_cast<PdfIndirect*>(threads->at(0)));
             for (IPdfDict* page : doc.pages)
                 keep.push_back(dynamic_cast<PdfIndirect*>(dynamic_cast<PdfArray*>(page->get("B"))->at(0)));
         },
         [](PdfBase& doc, PdfBase::PdfOptimizer& opt, const std::vector<PdfIndirect*>& keep) {
             const auto catalog = placeOf(doc, doc.catalog);
             EXPECT_EQ(placeOf(doc, keep[0]), catalog + 2);  // behind the /Threads array
             EXPECT_EQ(opt.partCount[4], 2);
             EXPECT_EQ(opt.partCount[6], 2);  // the first page and its contents
             EXPECT_EQ(opt.partCount[7], 6);
             for (std::size_t i = 1; i < keep.size(); ++i) {
                 EXPECT_EQ(opt.counts(keep[i]), nullptr);
                 EXPECT_LT(placeOf(doc, keep[i]), placeOf(doc, opt.partFirst[2]));
                 EXPECT_GT(placeOf(doc, keep[i]), placeOf(doc, doc.pages[3]));
             }
         }},
        {"with /PageMode /UseOutlines the outline follows the first page",
         [](PdfBase& doc, std::vector<PdfIndirect*>&) { build(doc, 3, shapes()[2]); },
         [](PdfBase& doc, PdfBase::PdfOptimizer& opt, const std::vector<PdfIndirect*>&) {
             auto* root = dynamic_cast<PdfIndirect*>(doc.catalog->get("Outlines"));
             EXPECT_EQ(placeOf(doc, root), placeOf(doc, doc.pages[0]) + 1);
             EXPECT_EQ(opt.partCount[6], 2 + 4);  // the page, its contents, the root and three items
         }},
        {"without it the outline and the thumbnails go behind the shared objects",
         [](PdfBase& doc, std::vector<PdfIndirect*>& keep) {
             build(doc, 4, {"mixed", true, true, false, true, false});
             keep.push_back(dynamic_cast<PdfIndirect*>(doc.catalog->get("Outlines")));
         },
         [](PdfBase& doc, PdfBase::PdfOptimizer& opt, const std::vector<PdfIndirect*>& keep) {
             ASSERT_NE(opt.partFirst[8], nullptr);
             EXPECT_GT(placeOf(doc, keep[0]), placeOf(doc, opt.partFirst[8]));
             std::ptrdiff_t previous = placeOf(doc, keep[0]);
             for (IPdfDict* page : doc.pages) {
                 const auto thumbnail = placeOf(doc, dynamic_cast<PdfIndirect*>(page->get("Thumb")));
                 EXPECT_GT(thumbnail, previous);
                 previous = thumbnail;
             }
             EXPECT_EQ(previous + 1, placeOf(doc, opt.partFirst[2]));
         }},
        {"a direct contents array becomes an indirect one holding the same streams",
         [](PdfBase& doc, std::vector<PdfIndirect*>& keep) {
             pages(doc, 2);
             auto* one = new IPdfStream(&doc);
             auto* two = new IPdfStream(&doc);
             one->body() << "q\n";
             two->body() << "Q\n";
             auto* list = new PdfArray;
             list->add(one);
             list->add(two);
             doc.pages[1]->put("Contents", list);
             keep.push_back(one);
             keep.push_back(two);
         },
         [](PdfBase& doc, PdfBase::PdfOptimizer&, const std::vector<PdfIndirect*>& keep) {
             auto* contents = dynamic_cast<IPdfArray*>(doc.pages[1]->get("Contents"));
             ASSERT_NE(contents, nullptr);
             ASSERT_EQ(contents->size(), 2u);
             EXPECT_EQ(contents->at(0), static_cast<PdfObject*>(keep[0]));
             EXPECT_EQ(contents->at(1), static_cast<PdfObject*>(keep[1]));
             EXPECT_EQ(placeOf(doc, contents), placeOf(doc, doc.pages[1]) + 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = newDocument();
        std::vector<PdfIndirect*> keep;
        c.build(*doc, keep);
        doc->purge();
        const std::size_t before = doc->objects.size();
        {
            PdfBase::PdfOptimizer optimizer(*doc);
            // Every object once, numbered in list order; the hint stream,
            // placed in front of the first page, takes the next number.
            int32_t number = 0;
            for (PdfIndirect* object : doc->objects) {
                if (object != optimizer.partFirst[5]) {
                    EXPECT_EQ(object->number, ++number);
                }
            }
            EXPECT_EQ(optimizer.partFirst[5]->number, number + 1);
            c.check(*doc, optimizer, keep);
        }
        // The optimizer's own two objects leave with it.
        EXPECT_LE(doc->objects.size(), before + 1);
        EXPECT_GE(doc->objects.size(), before);
    }
}

TEST_F(Linearized, DocumentWithoutPagesIsRefused)
{
    auto doc = newDocument();
    doc->linearize = true;
    std::ostringstream out;
    try {
        doc->write(out);
        ADD_FAILURE() << "no error";
    } catch (const EPdfError& e) {
        EXPECT_EQ(e.code, 2200);
    }
    EXPECT_TRUE(out.str().empty());
    EXPECT_FALSE(doc->isFrozen());
    EXPECT_THROW(PdfBase::PdfOptimizer optimizer(*doc), EPdfError);
    EXPECT_EQ(doc->objects.size(), 3u);
}

TEST_F(Linearized, WritesAgainAndInEveryKindOfOutput)
{
    auto doc = newDocument();
    build(*doc, 12, shapes().back());
    const std::string file = writeTo(*doc, "first.pdf");
    const std::string first = readFile(file);
    const std::size_t objects = doc->objects.size();

    // The order the first write left gives the same file again.
    EXPECT_EQ(readFile(writeTo(*doc, "again.pdf")), first);
    EXPECT_EQ(doc->objects.size(), objects);

    // A pipe gets the same bytes through the temporary stream.
    const std::string piped = path("piped.pdf");
    {
        FILE* pipe = popen(("cat > '" + piped + "'").c_str(), "w");
        ASSERT_NE(pipe, nullptr);
        {
            __gnu_cxx::stdio_filebuf<char> buffer(pipe, std::ios::out);
            std::ostream out(&buffer);
            doc->write(out, "pipe");
        }
        EXPECT_EQ(pclose(pipe), 0);
    }
    EXPECT_EQ(readFile(piped), first);

    // Behind other bytes, every offset counts from the file's first byte.
    std::stringstream behind;
    behind << "other bytes\n";
    doc->write(behind);
    behind.seekp(0, std::ios::end);
    const std::string inside = behind.str().substr(12);
    const std::regex id("<[0-9a-f]{32}>");
    EXPECT_EQ(std::regex_replace(inside, id, "ID"), std::regex_replace(first, id, "ID"));
    writeFile(path("inside.pdf"), inside);
    expectLinearized(path("inside.pdf"), 12);

    // And the plain layout still works on the reordered document.
    doc->linearize = false;
    {
        std::ofstream out(path("plain.pdf"), std::ios::binary);
        doc->write(out);
    }
    expectQpdfClean(path("plain.pdf"));
}

TEST_F(Linearized, FailedWriteLeavesTheDocumentUsable)
{
    auto doc = newDocument();
    build(*doc, 20, shapes()[1], 20000);
    doc->purge();
    const std::size_t objects = doc->objects.size();
    try {
        std::ofstream out("/dev/full", std::ios::binary);
        doc->linearize = true;
        doc->write(out, "/dev/full");
        ADD_FAILURE() << "no error";
    } catch (const EFCreateError& e) {
        EXPECT_NE(e.message.find("/dev/full"), std::string::npos) << e.message;
    }
    EXPECT_FALSE(doc->isFrozen());
    // A direct contents array would have stayed converted; this document has
    // none, so nothing was added.
    EXPECT_EQ(doc->objects.size(), objects);
    expectLinearized(writeTo(*doc, "after.pdf"), 20);
}

TEST_F(Linearized, LongChainsAreWalkedWithoutRecursion)
{
    // One article thread with a bead ring and an outline with a sibling
    // chain far longer than any recursion could follow.
    const int length = 50000;
    auto doc = newDocument();
    pages(*doc, 2);
    auto* threads = new IPdfArray(doc.get());
    doc->catalog->put("Threads", threads);
    auto* thread = new IPdfDict(doc.get());
    threads->add(thread);
    auto* root = new IPdfDict(doc.get(), "Outlines");
    doc->catalog->put("Outlines", root);
    doc->catalog->put("PageMode", new PdfName("UseOutlines"));
    IPdfDict* firstBead = nullptr;
    IPdfDict* previousBead = nullptr;
    IPdfDict* previousItem = nullptr;
    auto* beads = new PdfArray;
    for (int i = 0; i < length; ++i) {
        auto* bead = new IPdfDict(doc.get());
        bead->put("P", doc->pages[1]);
        if (previousBead) {
            bead->put("V", previousBead);
            previousBead->put("N", bead);
        } else {
            firstBead = bead;
            bead->put("T", thread);
            thread->put("F", bead);
        }
        previousBead = bead;
        if (i % 1000 == 0)
            beads->add(bead);
        auto* item = new IPdfDict(doc.get());
        item->put("Parent", root);
        if (previousItem) {
            previousItem->put("Next", item);
            item->put("Prev", previousItem);
        } else {
            root->put("First", item);
        }
        previousItem = item;
    }
    firstBead->put("V", previousBead);
    previousBead->put("N", firstBead);
    root->put("Last", previousItem);
    doc->pages[1]->put("B", beads);

    // The standard tools themselves give up on chains this long, so the
    // file is checked here: its length, and every entry of both
    // cross-reference sections at its object.
    const std::string text = readFile(writeTo(*doc, "chains.pdf"));
    EXPECT_EQ(pdfValueOf(text.substr(0, 200), "L"), static_cast<long long>(text.size()));
    std::size_t entries = 0;
    for (std::size_t xref = text.find("xref\n"); xref != std::string::npos; xref = text.find("xref\n", xref + 1)) {
        if (xref > 0 && text[xref - 1] == 't')
            continue;  // "startxref"
        std::istringstream head(text.substr(xref + 5, 40));
        long long first = 0;
        long long count = 0;
        head >> first >> count;
        std::size_t at = text.find('\n', xref + 5) + 1;
        for (long long n = first; n < first + count; ++n, at += 20) {
            if (n == 0)
                continue;
            const std::string expected = std::to_string(n) + " 0 obj\n";
            ASSERT_EQ(text.compare(std::stoull(text.substr(at, 10)), expected.size(), expected), 0) << n;
            ++entries;
        }
    }
    EXPECT_EQ(entries, doc->objects.size() + 2);  // and the two objects of the layout
}

// ---------------------------------------------------------------------------
// Hint table pieces

TEST(HintWriter, PacksBitsMostSignificantFirst)
{
    using Writer = PdfBase::PdfOptimizer::HintWriter;
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, int32_t>> values;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"four-bit values fill each byte high nibble first", {{1, 4}, {2, 4}, {3, 4}}, "\x12\x30"},
        {"a bit after seven fills the byte", {{0, 7}, {1, 1}}, "\x01"},
        {"values cross byte boundaries without gaps", {{5, 3}, {0x1FF, 9}, {0, 4}}, "\xBF\xF0"},
        {"only the low bits of a value count", {{0xFFFF, 4}}, "\xF0"},
        {"32 bits at once", {{0x89ABCDEF, 32}}, "\x89\xAB\xCD\xEF"},
        {"no bits write nothing", {{7, 0}}, ""},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        {
            Writer writer(out);
            for (const auto& [value, bits] : c.values)
                writer.writeValue(value, bits);
            writer.flush();
        }
        EXPECT_EQ(out.str(), c.bytes) << c.what;
    }

    std::ostringstream out;
    Writer writer(out);
    for (const int32_t bits : {33, -1}) {
        try {
            writer.writeValue(1, bits);
            ADD_FAILURE() << bits;
        } catch (const Exception& e) {
            EXPECT_EQ(e.message, "invalid parameter sent to HintWriter::writeValue()");
            EXPECT_EQ(e.code, 1000);
        }
    }
    EXPECT_TRUE(out.str().empty());
}

TEST(HintList, WidthCoversTheSpreadInWholeNibbles)
{
    struct Case {
        std::vector<int32_t> values;
        int32_t width;
    };
    const std::vector<Case> cases = {
        {{7, 7, 7}, 0}, {{3, 4}, 4}, {{0, 15}, 4}, {{0, 16}, 8}, {{5, 261}, 12},
        {{0, 2147483640}, 32}, {{}, 0},
    };
    for (const auto& c : cases) {
        PdfBase::PdfOptimizer::HintList list;
        for (const int32_t v : c.values)
            list.add(v);
        EXPECT_EQ(list.width(), c.width) << list.greatest << " " << list.least;
    }
}
