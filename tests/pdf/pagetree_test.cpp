/*
 * Exercises the page tree that a PdfBase document keeps under its catalog's "Pages" entry: how
 * newPage grows it, how deletePage shrinks it and mends article threads, and which errors damaged
 * trees raise. Tests add or remove pages, then look at single nodes or call shapeOf, which walks
 * down from the root, checks parent links, node sizes and counts with EXPECT, and returns the
 * pages in tree order. Deleted objects are still read through raw pointers, since they stay with
 * the document until purge; such reads must come before it.
 */
#include "foundation/exception.h"
#include "pdf/pdfbase.h"
#include "support/pdfsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace tsylib;
using tsytest::newDocument;

namespace {

// Looked up afresh on each call, because the root is replaced when a full tree gains a level. A
// pointer kept from before then names an ordinary inner node.
IPdfDict* rootOf(PdfBase& doc)
{
    return dynamic_cast<IPdfDict*>(doc.catalog->get("Pages"));
}

PdfArray* kids(PdfDict* node)
{
    return dynamic_cast<PdfArray*>(node->get("Kids"));
}

// A missing or non-numeric Count gives -1, which no real page total can equal, so it fails a
// comparison instead of passing for an empty node.
int32_t count(PdfDict* node)
{
    auto* n = dynamic_cast<PdfNumber*>(node->get("Count"));
    return n ? n->value : -1;
}

// Checks every invariant of the tree and returns the pages in tree order with
// their depths.
struct TreeShape {
    std::vector<IPdfDict*> pages;
    std::vector<int> depths;
    // Inner nodes including the root, but not the pages; a tree with a single level has 1.
    int nodes = 0;
};

// Goes depth first in Kids order, so pages come out in document order. Each call returns the
// number of pages below its node, which lets every level compare its own Count with the sum from
// its kids. The root is passed with a null parent, as it must have no Parent entry, and with depth
// 0, so pages directly under it get depth 1.
int32_t walk(IPdfDict* node, IPdfDict* parent, int depth, int maxKids, TreeShape& shape)
{
    ++shape.nodes;
    EXPECT_EQ(node->get("Parent"), parent);
    PdfArray* list = kids(node);
    EXPECT_NE(list, nullptr);
    EXPECT_LE(static_cast<int>(list->size()), maxKids);
    int32_t below = 0;
    for (PdfObject* kid : *list) {
        auto* dict = dynamic_cast<IPdfDict*>(kid);
        EXPECT_NE(dict, nullptr);
        // Having Kids is what tells a node from a page. A node whose array has been emptied is
        // still walked as a node and adds 0.
        if (dict->get("Kids")) {
            below += walk(dict, node, depth + 1, maxKids, shape);
        } else {
            EXPECT_EQ(dict->get("Parent"), node);
            shape.pages.push_back(dict);
            shape.depths.push_back(depth + 1);
            ++below;
        }
    }
    EXPECT_EQ(count(node), below);
    return below;
}

TreeShape shapeOf(PdfBase& doc)
{
    TreeShape shape;
    // The limit comes from the document, so a test that lowers maxKids has its smaller nodes
    // checked too.
    walk(rootOf(doc), nullptr, 0, doc.maxKids, shape);
    return shape;
}

} // namespace

TEST(PageTree, MediaBoxOnlyForPositiveSizes)
{
    struct Case {
        float width;
        float height;
        std::string mediaBox;  // empty: none
    };
    // The smallest side that gets a box lies above 0.9 and no higher than 1. One side that is too
    // small is enough to lose it, as 612 by 0 shows.
    const std::vector<Case> cases = {
        {612, 792, "[ 0 0 612 792 ]"},
        {595.3f, 841.9f, "[ 0 0 595.3 841.9 ]"},
        {1, 1, "[ 0 0 1 1 ]"},
        {0.9f, 792, ""},
        {612, 0, ""},
        {-1, 792, ""},
    };
    auto doc = newDocument();
    for (const auto& c : cases) {
        IPdfDict* page = doc->newPage(c.width, c.height);
        EXPECT_EQ(doc->lastPage, page);
        EXPECT_EQ(doc->pages.back(), page);
        PdfObject* box = page->get("MediaBox");
        if (c.mediaBox.empty()) {
            EXPECT_EQ(box, nullptr) << c.width << "x" << c.height;
        } else {
            ASSERT_NE(box, nullptr);
            // A fresh stream starts a fresh line, whatever was written before.
            std::ostringstream out;
            out << *box;
            EXPECT_EQ(out.str(), c.mediaBox);
        }
    }
    // Pages without a box still join the tree, so all six cases are counted.
    EXPECT_EQ(count(rootOf(*doc)), static_cast<int32_t>(cases.size()));
}

TEST(PageTree, StaysBalanced)
{
    struct Case {
        int pages;
        int depth;         // of every page below the root
        int rootKids;
        int nodes;
    };
    // At 50 kids per node, 101 pages need three leaf nodes under a root, 4 in all. 2500 pages
    // exactly fill 50 leaves and the root. Page 2501 adds a new root above the old one and a
    // second branch of two nodes: 1 + 51 + 2 = 54, with every page at depth 3.
    const std::vector<Case> cases = {
        {1, 1, 1, 1},
        {50, 1, 50, 1},
        {51, 2, 2, 3},
        {100, 2, 2, 3},
        {101, 2, 3, 4},
        {2500, 2, 50, 51},
        {2501, 3, 2, 54},
    };
    for (const auto& c : cases) {
        auto doc = newDocument();
        for (int i = 0; i < c.pages; ++i)
            doc->newPage(612, 792);
        const TreeShape shape = shapeOf(*doc);
        ASSERT_EQ(static_cast<int>(shape.pages.size()), c.pages);
        for (size_t i = 0; i < shape.pages.size(); ++i) {
            EXPECT_EQ(shape.pages[i], doc->pages[i]) << c.pages;
            // ASSERT ends the test at the first wrong depth instead of reporting up to 2501 pages.
            ASSERT_EQ(shape.depths[i], c.depth) << c.pages << " page " << i;
        }
        EXPECT_EQ(static_cast<int>(kids(rootOf(*doc))->size()), c.rootKids) << c.pages;
        EXPECT_EQ(shape.nodes, c.nodes) << c.pages;
        EXPECT_EQ(rootOf(*doc)->get("Parent"), nullptr);
    }
}

TEST(PageTree, FiftyFirstPageMakesANewRoot)
{
    auto doc = newDocument();
    IPdfDict* oldRoot = rootOf(*doc);
    for (int i = 0; i < 51; ++i)
        doc->newPage(612, 792);
    IPdfDict* root = rootOf(*doc);
    ASSERT_NE(root, oldRoot);
    EXPECT_EQ(count(root), 51);
    ASSERT_EQ(kids(root)->size(), 2u);
    // The old root moves down whole as the first kid and keeps its 50 pages.
    EXPECT_EQ(kids(root)->at(0), oldRoot);
    EXPECT_EQ(count(oldRoot), 50);
    auto* second = dynamic_cast<IPdfDict*>(kids(root)->at(1));
    EXPECT_EQ(count(second), 1);
    EXPECT_EQ(doc->currentPages, second);
}

TEST(PageTree, DeletingPages)
{
    auto doc = newDocument();
    for (int i = 0; i < 60; ++i)
        doc->newPage(612, 792);
    // Of 60 pages, the first node holds 50 and the second 10. Index 9 lies in the first, so only
    // that node and the root lose one, while the current node and the last page stay as they were.
    IPdfDict* tenth = doc->pages[9];
    auto* node = dynamic_cast<IPdfDict*>(tenth->get("Parent"));
    IPdfDict* current = doc->currentPages;
    IPdfDict* last = doc->lastPage;
    doc->deletePage(tenth);
    EXPECT_EQ(count(node), 49);
    EXPECT_EQ(count(rootOf(*doc)), 59);
    EXPECT_EQ(doc->pages.size(), 59u);
    EXPECT_EQ(doc->currentPages, current);
    EXPECT_EQ(doc->lastPage, last);
    EXPECT_EQ(tenth->refCount, 0);
    // Called for the checks inside walk; the returned shape is not needed.
    shapeOf(*doc);

    // The next page goes after the last one, not into the gap.
    IPdfDict* added = doc->newPage(612, 792);
    EXPECT_EQ(added->get("Parent"), current);
    EXPECT_EQ(shapeOf(*doc).pages.back(), added);

    // Removing the only page of a node leaves the node, empty.
    auto doc2 = newDocument();
    for (int i = 0; i < 51; ++i)
        doc2->newPage(612, 792);
    IPdfDict* lone = doc2->pages.back();
    auto* loneNode = dynamic_cast<IPdfDict*>(lone->get("Parent"));
    doc2->deletePage(lone);
    EXPECT_TRUE(kids(loneNode)->empty());
    EXPECT_EQ(count(loneNode), 0);
    EXPECT_EQ(count(rootOf(*doc2)), 50);
}

TEST(PageTree, DeletedPagesLeaveTheTreeWhateverTheirParentSays)
{
    struct Case {
        const char* what;
        // Runs just before each deletion and changes only the page's own link. The Kids array that
        // really holds the page still lists it, so the deletion has to succeed without relying on
        // Parent.
        std::function<void(PdfBase&, IPdfDict*)> relink;
    };
    const std::vector<Case> cases = {
        {"parent as built", [](PdfBase&, IPdfDict*) {}},
        {"no parent", [](PdfBase&, IPdfDict* page) { page->put("Parent", nullptr); }},
        {"parent not a dictionary", [](PdfBase&, IPdfDict* page) { page->put("Parent", new PdfNumber(1)); }},
        {"parent without the page", [](PdfBase& d, IPdfDict* page) { page->put("Parent", rootOf(d)); }},
    };
    for (const auto& c : cases) {
        // Four levels of small nodes; pages go from the end over several
        // nodes and levels, then one from the middle.
        auto doc = newDocument();
        // Set before the first page: 30 pages then make 10 leaves, with 4, 2 and 1 nodes above
        // them.
        doc->maxKids = 3;
        for (int i = 0; i < 30; ++i)
            doc->newPage(612, 792);
        // Copied out first because deletePage shrinks doc->pages. The reverse range stops five
        // short of the front, taking pages 29 down to 5; with page 2 gone as well, 0, 1, 3 and 4
        // remain.
        std::vector<IPdfDict*> gone(doc->pages.rbegin(), doc->pages.rend() - 5);
        gone.push_back(doc->pages[2]);
        for (IPdfDict* page : gone) {
            c.relink(*doc, page);
            doc->deletePage(page);
        }
        const TreeShape shape = shapeOf(*doc);
        EXPECT_EQ(shape.pages, std::vector<IPdfDict*>(doc->pages.begin(), doc->pages.end())) << c.what;
        EXPECT_EQ(count(rootOf(*doc)), 4) << c.what;
        for (IPdfDict* page : gone)
            EXPECT_EQ(page->refCount, 0) << c.what;
    }
}

TEST(PageTree, DeletingAnUnknownPageChangesNothing)
{
    auto doc = newDocument();
    auto other = newDocument();
    IPdfDict* page = doc->newPage(612, 792);
    IPdfDict* foreign = other->newPage(612, 792);
    doc->deletePage(page);
    struct Case {
        const char* what;
        IPdfDict* page;
    };
    const std::vector<Case> cases = {{"removed before", page}, {"other document", foreign}, {"null", nullptr}};
    for (const auto& c : cases) {
        try {
            doc->deletePage(c.page);
            ADD_FAILURE() << c.what;
        } catch (const Exception& e) {
            EXPECT_EQ(e.message, "invalid page specified in deletePage()") << c.what;
            EXPECT_EQ(e.code, 1000);
        }
        EXPECT_TRUE(doc->pages.empty());
        EXPECT_EQ(count(rootOf(*doc)), 0);
    }
}

TEST(PageTree, BrokenTreesAreReported)
{
    struct Case {
        const char* what;
        std::function<void(PdfBase&)> breakIt;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no kids", [](PdfBase& d) { d.currentPages->put("Kids", nullptr); },
         "Expecting array object for \"Kids\""},
        {"kids not an array", [](PdfBase& d) { d.currentPages->put("Kids", new PdfNumber(1)); },
         "Expecting array object for \"Kids\""},
        {"parent not indirect", [](PdfBase& d) {
             // Fifty pages fill the current node, so the newPage call in the loop below needs
             // another node and has to go through Parent.
             for (int i = 0; i < 50; ++i)
                 d.newPage(10, 10);
             d.currentPages->put("Parent", new PdfDict);
         }, "expecting IPdfDict object for \"Parent\""},
    };
    for (const auto& c : cases) {
        auto doc = newDocument();
        c.breakIt(*doc);
        try {
            doc->newPage(10, 10);
            ADD_FAILURE() << c.what;
        } catch (const EPdfError& e) {
            EXPECT_EQ(e.message, c.message) << c.what;
        }
        // The page that could not be placed goes with the next purge.
        doc->purge();
    }

    auto doc = newDocument();
    IPdfDict* page = doc->newPage(10, 10);
    // The damage comes after newPage, so that call succeeds and deletePage is the one to meet the
    // missing array.
    rootOf(*doc)->put("Kids", nullptr);
    try {
        doc->deletePage(page);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message, "can't find array in deletePageLeaf()");
    }
}

namespace {

// A thread of beads, one per page, linked as a ring; the first bead has /T.
struct Article {
    IPdfDict* thread;
    std::vector<IPdfDict*> beads;
};

// onPages must not be empty, since closing the ring uses the first and last bead. A page may be
// named more than once; each mention adds another bead to its B array.
Article addArticle(PdfBase& doc, const std::vector<IPdfDict*>& onPages)
{
    Article article;
    article.thread = new IPdfDict(&doc);
    auto* threads = dynamic_cast<PdfArray*>(doc.catalog->get("Threads"));
    if (!threads) {
        threads = new IPdfArray(&doc);
        doc.catalog->put("Threads", threads);
    }
    threads->add(article.thread);
    for (IPdfDict* page : onPages) {
        auto* bead = new IPdfDict(&doc);
        if (article.beads.empty()) {
            article.thread->put("F", bead);
            bead->put("T", article.thread);
        } else {
            article.beads.back()->put("N", bead);
            bead->put("V", article.beads.back());
        }
        bead->put("P", page);
        auto* list = dynamic_cast<PdfArray*>(page->get("B"));
        if (!list) {
            list = new PdfArray;
            page->put("B", list);
        }
        list->add(bead);
        article.beads.push_back(bead);
    }
    // The ring can be closed only once the last bead exists. A single bead ends up as its own
    // neighbour both ways.
    article.beads.front()->put("V", article.beads.back());
    article.beads.back()->put("N", article.beads.front());
    return article;
}

} // namespace

TEST(PageTree, DeletingPagesUnlinksBeads)
{
    auto doc = newDocument();
    std::vector<IPdfDict*> p;
    for (int i = 0; i < 4; ++i)
        p.push_back(doc->newPage(612, 792));
    Article art = addArticle(*doc, {p[0], p[1], p[2], p[3]});
    IPdfDict* b0 = art.beads[0];
    IPdfDict* b1 = art.beads[1];
    IPdfDict* b2 = art.beads[2];
    IPdfDict* b3 = art.beads[3];

    // The first bead goes: the second becomes the thread's first.
    doc->deletePage(p[0]);
    EXPECT_EQ(art.thread->get("F"), b1);
    EXPECT_EQ(b1->get("T"), art.thread);
    EXPECT_EQ(b1->get("V"), b3);
    EXPECT_EQ(b3->get("N"), b1);
    EXPECT_TRUE(b0->empty());

    // A middle bead goes: its neighbours meet.
    doc->deletePage(p[2]);
    EXPECT_EQ(b1->get("N"), b3);
    EXPECT_EQ(b3->get("V"), b1);
    EXPECT_TRUE(b2->empty());
    EXPECT_EQ(art.thread->get("F"), b1);

    // Two beads are left, b1 and b3. Removing b1 moves the thread's start to b3 and leaves b3
    // linked to itself.
    doc->deletePage(p[1]);
    EXPECT_EQ(art.thread->get("F"), b3);
    EXPECT_EQ(b3->get("N"), b3);
    EXPECT_EQ(b3->get("V"), b3);

    // The last bead goes: the thread leaves the catalog's list.
    auto* threads = dynamic_cast<PdfArray*>(doc->catalog->get("Threads"));
    ASSERT_EQ(threads->size(), 1u);
    doc->deletePage(p[3]);
    EXPECT_TRUE(threads->empty());
    EXPECT_EQ(art.thread->get("F"), nullptr);
    EXPECT_EQ(art.thread->refCount, 0);

    // Everything of the article goes with the next purge.
    const auto before = doc->objects.size();
    EXPECT_EQ(doc->purge(), 9);  // 4 pages, 4 beads, the thread
    EXPECT_EQ(doc->objects.size(), before - 9);
}

TEST(PageTree, PageWithTwoBeadsOfOneThread)
{
    auto doc = newDocument();
    IPdfDict* a = doc->newPage(612, 792);
    IPdfDict* b = doc->newPage(612, 792);
    // Beads 0 and 1 both lie on page a, so one deletion must take out two neighbours, and F has to
    // pass over bead 1 to reach bead 2.
    Article art = addArticle(*doc, {a, a, b});
    doc->deletePage(a);
    EXPECT_EQ(art.thread->get("F"), art.beads[2]);
    EXPECT_EQ(art.beads[2]->get("T"), art.thread);
    EXPECT_EQ(art.beads[2]->get("N"), art.beads[2]);
    EXPECT_EQ(art.beads[2]->get("V"), art.beads[2]);
    doc->deletePage(b);
    EXPECT_TRUE(dynamic_cast<PdfArray*>(doc->catalog->get("Threads"))->empty());
}
