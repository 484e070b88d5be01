#include "foundation/exception.h"
#include "pdf/pdfbase.h"
#include "support/pdfsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace tsylib;
using tsytest::newDocument;

namespace {

std::string writtenObject(PdfIndirect& object, std::ostringstream& out)
{
    const auto start = out.str().size();
    object.writeObject(out);
    return out.str().substr(start);
}

} // namespace

TEST(PdfDocument, NewDocumentHoldsInfoCatalogAndPages)
{
    auto doc = newDocument();
    ASSERT_EQ(doc->objects.size(), 3u);
    EXPECT_EQ(doc->info->number, 1);
    EXPECT_EQ(doc->catalog->number, 2);
    auto* root = dynamic_cast<IPdfDict*>(doc->catalog->get("Pages"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->number, 3);
    EXPECT_EQ(doc->currentPages, root);
    EXPECT_EQ(doc->objectCount, 3);
    EXPECT_TRUE(doc->pages.empty());
    EXPECT_EQ(doc->lastPage, nullptr);
    EXPECT_EQ(doc->majorVersion, 1);
    EXPECT_EQ(doc->minorVersion, 2);
    EXPECT_EQ(doc->maxKids, 50);
    EXPECT_TRUE(doc->garbageCollection);
    EXPECT_FALSE(doc->linearize);
    EXPECT_EQ(doc->info->refCount, 1);
    EXPECT_EQ(doc->catalog->refCount, 1);
    ASSERT_NE(doc->canvasSettings, nullptr);
    EXPECT_EQ(doc->canvasSettings->imageNamePrefix, "I-");
    EXPECT_EQ(doc->canvasSettings->stripByteLimit, 20971520);

    std::ostringstream out;
    EXPECT_EQ(writtenObject(*root, out), "3 0 obj\n<<\n/Type /Pages\n/Kids [  ]\n/Count 0\n>>\nendobj\n");
    const std::string infoText = writtenObject(*doc->info, out);
    EXPECT_EQ(infoText.rfind("1 0 obj\n<<\n/Type /Info\n/Producer (", 0), 0u) << infoText;
}

TEST(PdfDocument, WritesIndirectObjects)
{
    auto doc = newDocument();
    auto* page = new IPdfDict(doc.get(), "Page");         // 4
    auto* plain = new IPdfDict(doc.get());                // 5
    auto* array = new IPdfArray(doc.get());               // 6
    array->add(new PdfNumber(1));
    array->add(new PdfNumber(2));
    array->add(new PdfNumber(3));
    auto* stream = new IPdfStream(doc.get());             // 7
    stream->put("Filter", new PdfName("FlateDecode"));
    stream->body() << "0 0 m 1 1 l";
    auto* empty = new IPdfStream(doc.get());              // 8
    page->put("Parent", doc->currentPages);
    page->put("Contents", stream);

    struct Case {
        PdfIndirect* object;
        std::string reference;
        std::string text;
    };
    const std::vector<Case> cases = {
        {page, "4 0 R", "4 0 obj\n<<\n/Type /Page\n/Resources <<>>\n/Parent 3 0 R\n/Contents 7 0 R\n>>\nendobj\n"},
        {plain, "5 0 R", "5 0 obj\n<<\n>>\nendobj\n"},
        {array, "6 0 R", "6 0 obj\n[ 1 2 3 ]\nendobj\n"},
        {stream, "7 0 R",
         "7 0 obj\n<<\n/Filter /FlateDecode\n/Length 11\n>>\nstream\n0 0 m 1 1 lendstream\nendobj\n"},
        {empty, "8 0 R", "8 0 obj\n<<\n/Length 0\n>>\nstream\nendstream\nendobj\n"},
    };
    std::ostringstream out;
    out << "some bytes before";
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            std::ostringstream ref;
            ref << *c.object;
            EXPECT_EQ(ref.str(), c.reference);
            const auto before = static_cast<int64_t>(out.str().size());
            EXPECT_EQ(writtenObject(*c.object, out), c.text) << c.reference << " round " << round;
            EXPECT_EQ(c.object->offset, before);
            EXPECT_EQ(c.object->offset + c.object->length, static_cast<int64_t>(out.str().size()));
        }
    }
    // Offsets count from where the file starts.
    doc->startPosition = 5;
    const auto before = static_cast<int64_t>(out.str().size());
    writtenObject(*plain, out);
    EXPECT_EQ(plain->offset, before - 5);
    EXPECT_EQ(plain->offset + plain->length + 5, static_cast<int64_t>(out.str().size()));

    // The creator can go on writing after the body was written out.
    stream->body() << " S";
    EXPECT_EQ(writtenObject(*stream, out),
              "7 0 obj\n<<\n/Filter /FlateDecode\n/Length 13\n>>\nstream\n0 0 m 1 1 l Sendstream\nendobj\n");
}

// A stream's /Length goes last unless the dictionary holds one; a held one
// is brought up to date where it stands.
TEST(PdfDocument, StreamLengthGoesLastOrWhereItStands)
{
    struct Case {
        bool holdsLength;
        std::string text;
        std::vector<std::string> keysAfter;
    };
    const std::vector<Case> cases = {
        {false, "4 0 obj\n<<\n/Filter /FlateDecode\n/Length 3\n>>\nstream\nabcendstream\nendobj\n", {"Filter"}},
        {true, "4 0 obj\n<<\n/Length 3\n/Filter /FlateDecode\n>>\nstream\nabcendstream\nendobj\n",
         {"Length", "Filter"}},
    };
    for (const auto& c : cases) {
        auto doc = newDocument();
        auto* stream = new IPdfStream(doc.get());
        if (c.holdsLength)
            stream->put("Length", new PdfNumber(99));
        stream->put("Filter", new PdfName("FlateDecode"));
        stream->body() << "abc";
        std::ostringstream out;
        for (int round = 0; round < 2; ++round)
            EXPECT_EQ(writtenObject(*stream, out), c.text) << round;
        std::vector<std::string> keys;
        for (const PdfDictPair* pair : *stream)
            keys.push_back(pair->key());
        EXPECT_EQ(keys, c.keysAfter);
    }
}

TEST(PdfDocument, StreamBodiesSpanManyWindows)
{
    auto doc = newDocument();
    auto* stream = new IPdfStream(doc.get());
    std::string body;
    for (int i = 0; i < 30000; ++i)
        body += static_cast<char>('a' + i % 26);
    // Other streams take the shared windows in between.
    for (int i = 0; i < 6; ++i) {
        auto* other = new IPdfStream(doc.get());
        other->body() << std::string(9000, 'o');
        stream->body().write(body.data() + i * 5000, 5000);
    }
    std::ostringstream out;
    const std::string text = writtenObject(*stream, out);
    const std::string head = "4 0 obj\n<<\n/Length 30000\n>>\nstream\n";
    ASSERT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.substr(head.size(), body.size()), body);
    EXPECT_EQ(text.substr(head.size() + body.size()), "endstream\nendobj\n");
}

// A parked body keeps only where its bytes lie; it is written the same as an
// open one, stays parked when written, and opens again for appending.
TEST(PdfDocument, ParkedStreamBodiesWriteAndReopen)
{
    const auto usedBlocks = [](const PdfBase& doc) {
        int used = 0;
        for (int32_t b = 0; b < doc.blockTable().length(); ++b)
            used += doc.blockTable().entry(b) != -2;
        return used;
    };
    for (const size_t n : {size_t{0}, size_t{11}, size_t{1024}, size_t{30000}}) {
        SCOPED_TRACE("body of " + std::to_string(n));
        auto doc = newDocument();
        std::string body;
        for (size_t i = 0; i < n; ++i)
            body += static_cast<char>('a' + i % 26);
        auto* stream = new IPdfStream(doc.get());
        doc->newPage(612, 792)->put("Contents", stream);
        EXPECT_FALSE(stream->isOpen());
        EXPECT_EQ(stream->size(), 0);
        stream->body() << body;
        EXPECT_TRUE(stream->isOpen());
        stream->park();
        stream->park();
        EXPECT_FALSE(stream->isOpen());
        EXPECT_EQ(stream->size(), static_cast<std::streamoff>(n));
        EXPECT_EQ(usedBlocks(*doc), static_cast<int>((n + 1023) / 1024));

        const std::string head = "<<\n/Length " + std::to_string(n) + "\n>>\nstream\n";
        std::ostringstream out;
        const std::string text = writtenObject(*stream, out);
        EXPECT_NE(text.find(head + body + "endstream\n"), std::string::npos);
        EXPECT_FALSE(stream->isOpen());
        std::ostringstream file;
        doc->write(file);
        EXPECT_NE(file.str().find(head + body + "endstream\n"), std::string::npos);
        EXPECT_FALSE(stream->isOpen());

        // Reopened, the body goes on at its end.
        stream->body() << "Q";
        EXPECT_EQ(stream->size(), static_cast<std::streamoff>(n + 1));
        stream->park();
        EXPECT_NE(writtenObject(*stream, out).find("stream\n" + body + "Qendstream\n"), std::string::npos);

        // Destroying the stream frees its blocks.
        doc->lastPage->put("Contents", nullptr);
        doc->purge();
        EXPECT_EQ(usedBlocks(*doc), 0);
    }
}

TEST(PdfDocument, GetContentsCreatesOneStream)
{
    auto doc = newDocument();
    IPdfDict* page = doc->newPage(612, 792);
    const auto before = doc->objects.size();
    IPdfStream* contents = doc->getContents(page);
    ASSERT_NE(contents, nullptr);
    EXPECT_EQ(doc->objects.size(), before + 1);
    EXPECT_EQ(doc->getContents(page), contents);
    EXPECT_EQ(doc->objects.size(), before + 1);

    IPdfDict* other = doc->newPage(612, 792);
    auto* array = new PdfArray;
    array->add(new IPdfStream(doc.get()));
    other->put("Contents", array);
    const auto count = doc->objects.size();
    EXPECT_EQ(doc->getContents(other), nullptr);
    EXPECT_EQ(doc->objects.size(), count);
}

TEST(PdfDocument, SetInfoReplacesInPlace)
{
    auto doc = newDocument();
    doc->setInfo("Title", "A (title)");
    doc->setInfo("Producer", "Me");
    std::ostringstream out;
    EXPECT_EQ(writtenObject(*doc->info, out),
              "1 0 obj\n<<\n/Type /Info\n/Producer (Me)\n/Title (A \\(title\\))\n>>\nendobj\n");
    EXPECT_EQ(doc->objects.front(), doc->info);

    // Without Info, setInfo makes a new one.
    PdfObject::dropReference(doc->info);
    doc->purge();
    EXPECT_EQ(doc->info, nullptr);
    doc->setInfo("Author", "Someone");
    ASSERT_NE(doc->info, nullptr);
    EXPECT_EQ(dynamic_cast<PdfString*>(doc->info->get("Author"))->compare("Someone"), 0);
}

TEST(PdfDocument, PurgeDropsWhatNothingReferences)
{
    struct Case {
        const char* what;
        bool collect;
        int pagesToDrop;
        int32_t expectedDeleted;
    };
    // Every page has a content stream; a dropped page takes its stream along.
    const std::vector<Case> cases = {
        {"collection off", false, 2, 0},
        {"nothing unreferenced", true, 0, 0},
        {"one page", true, 1, 2},
        {"three pages", true, 3, 6},
    };
    for (const auto& c : cases) {
        auto doc = newDocument();
        doc->garbageCollection = c.collect;
        std::vector<IPdfDict*> made;
        for (int i = 0; i < 5; ++i) {
            made.push_back(doc->newPage(100, 100));
            doc->getContents(made.back())->body() << "q Q";
        }
        for (int i = 0; i < c.pagesToDrop; ++i)
            doc->deletePage(made[static_cast<size_t>(i)]);
        const auto before = doc->objects.size();
        EXPECT_EQ(doc->purge(), c.expectedDeleted) << c.what;
        EXPECT_EQ(doc->objects.size(), before - static_cast<size_t>(c.expectedDeleted)) << c.what;
        EXPECT_EQ(doc->purge(), 0) << c.what;
    }
}

TEST(PdfDocument, PurgeFollowsLongChainsAndKeepsCycles)
{
    auto doc = newDocument();
    // A chain: head -> 1 -> 2 -> ... -> 2000, nothing refers to head.
    auto* head = new IPdfDict(doc.get());
    IPdfDict* previous = head;
    for (int i = 0; i < 2000; ++i) {
        auto* next = new IPdfDict(doc.get());
        previous->put("Next", next);
        previous = next;
    }
    // A cycle that nothing else refers to stays.
    auto* a = new IPdfDict(doc.get());
    auto* b = new IPdfDict(doc.get());
    a->put("B", b);
    b->put("A", a);
    // Kept: referenced from the catalog through a direct array.
    auto* kept = new IPdfArray(doc.get());
    auto* list = new PdfArray;
    list->add(kept);
    doc->catalog->put("Kept", list);

    EXPECT_EQ(doc->purge(), 2001);
    ASSERT_EQ(doc->objects.size(), 6u);
    EXPECT_EQ(*std::next(doc->objects.begin(), 3), a);
    EXPECT_EQ(*std::next(doc->objects.begin(), 5), kept);
}

TEST(PdfDocument, PurgeClearsWhatTheDocumentKeeps)
{
    auto doc = newDocument();
    IPdfDict* first = doc->newPage(100, 100);
    IPdfDict* second = doc->newPage(100, 100);
    auto* font1 = new IPdfDict(doc.get(), "Font");
    auto* font2 = new IPdfDict(doc.get(), "Font");
    doc->fontDictionaries.push_back(font1);
    doc->fontDictionaries.push_back(font2);
    auto* fonts = new PdfDict;
    fonts->put("F1", font2);
    auto* resources = dynamic_cast<PdfDict*>(first->get("Resources"));
    resources->put("Font", fonts);
    doc->deletePage(second);
    EXPECT_EQ(doc->lastPage, second);

    EXPECT_EQ(doc->purge(), 2);  // the second page and the unused font
    EXPECT_EQ(doc->lastPage, nullptr);
    ASSERT_EQ(doc->fontDictionaries.size(), 2u);
    EXPECT_EQ(doc->fontDictionaries[0], nullptr);  // positions stay
    EXPECT_EQ(doc->fontDictionaries[1], font2);
    ASSERT_EQ(doc->pages.size(), 1u);
    EXPECT_EQ(doc->pages[0], first);

    // Once the remaining page goes, its font goes too.
    doc->deletePage(first);
    EXPECT_EQ(doc->purge(), 2);
    EXPECT_EQ(doc->fontDictionaries[1], nullptr);
}

// The document's object list: positions stay put while other objects move;
// taking an object out leaves it undeleted.
TEST(PdfDocument, ObjectListMovesLinksOnly)
{
    struct Case {
        const char* what;
        std::function<void(PdfBase&, std::vector<PdfIndirect*>&)> change;
        std::vector<int> order;  // indexes into the made objects
    };
    const std::vector<Case> cases = {
        {"nothing", [](PdfBase&, std::vector<PdfIndirect*>&) {}, {0, 1, 2, 3}},
        {"erase the first", [](PdfBase& d, std::vector<PdfIndirect*>& m) { d.objects.erase(PdfObjectList::at(m[0])); },
         {1, 2, 3}},
        {"erase the last", [](PdfBase& d, std::vector<PdfIndirect*>&) { d.objects.erase(std::prev(d.objects.end())); },
         {0, 1, 2}},
        {"remove one", [](PdfBase& d, std::vector<PdfIndirect*>& m) { d.objects.remove(m[2]); }, {0, 1, 3}},
        {"splice to the end",
         [](PdfBase& d, std::vector<PdfIndirect*>& m) { d.objects.splice(d.objects.end(), d.objects, PdfObjectList::at(m[1])); },
         {0, 2, 3, 1}},
        {"splice to the front",
         [](PdfBase& d, std::vector<PdfIndirect*>& m) {
             d.objects.splice(PdfObjectList::at(m[0]), d.objects, PdfObjectList::at(m[3]));
         },
         {3, 0, 1, 2}},
        {"splice in front of itself",
         [](PdfBase& d, std::vector<PdfIndirect*>& m) {
             d.objects.splice(PdfObjectList::at(m[2]), d.objects, PdfObjectList::at(m[2]));
             d.objects.splice(PdfObjectList::at(m[3]), d.objects, PdfObjectList::at(m[2]));
         },
         {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        auto doc = newDocument();
        std::vector<PdfIndirect*> made;
        std::vector<PdfIndirect*> before(doc->objects.begin(), doc->objects.end());
        for (int i = 0; i < 4; ++i)
            made.push_back(new IPdfDict(doc.get()));
        c.change(*doc, made);
        std::vector<PdfIndirect*> expected = before;
        for (const int i : c.order)
            expected.push_back(made[static_cast<size_t>(i)]);
        const std::vector<PdfIndirect*> listed(doc->objects.begin(), doc->objects.end());
        EXPECT_EQ(listed, expected) << c.what;
        EXPECT_EQ(doc->objects.size(), expected.size()) << c.what;
        EXPECT_EQ(doc->objects.back(), expected.back()) << c.what;
        const std::vector<PdfIndirect*> backwards(std::make_reverse_iterator(doc->objects.end()),
                                                  std::make_reverse_iterator(doc->objects.begin()));
        EXPECT_EQ(std::vector<PdfIndirect*>(expected.rbegin(), expected.rend()), backwards) << c.what;
        for (PdfIndirect* object : made)
            if (!PdfObjectList::isListed(object))
                delete object;  // taken out, not deleted
    }
}

// A dictionary whose construction fails after it was listed leaves the list,
// so the document never meets the half-made object again.
TEST(PdfDocument, FailedConstructionLeavesNothingListed)
{
    auto doc = newDocument();
    const auto before = doc->objects.size();
    EXPECT_THROW(new IPdfDict(doc.get(), nullptr), EPdfError);
    EXPECT_EQ(doc->objects.size(), before);
    EXPECT_EQ(doc->objects.back(), doc->currentPages);
    EXPECT_EQ(doc->purge(), 0);
}

TEST(PdfDocument, IndirectObjectNeedsADocument)
{
    EXPECT_THROW(IPdfDict(nullptr), EPdfError);
}
