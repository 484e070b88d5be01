// The balanced page tree: at most maxKids kids per Pages node, every page at
// the same depth, a new root on top when the old one is full.
#include "pdf/pdfbase.h"

#include "foundation/exception.h"
#include "pdf/pdfdate.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>
#include <vector>

namespace tsylib {

namespace {

PdfArray* kidsOf(IPdfDict* node)
{
    return dynamic_cast<PdfArray*>(node->get("Kids"));
}

PdfArray* requireKids(IPdfDict* node)
{
    PdfArray* kids = kidsOf(node);
    if (!kids)
        throw EPdfError("Expecting array object for \"Kids\"");
    return kids;
}

IPdfDict* newPagesNode(PdfBase* document)
{
    try {
        return new IPdfDict(document, "Pages");
    } catch (const std::bad_alloc&) {
        throw EPdfError("could not allocate a new page");
    }
}

// A chain of new Pages nodes below node, one per level climbed; returns the
// lowest.
IPdfDict* growChain(PdfBase* document, IPdfDict* node, int levels)
{
    for (int i = 0; i < levels; ++i) {
        IPdfDict* child = newPagesNode(document);
        requireKids(node)->add(child);
        child->put("Parent", node);
        node = child;
    }
    return node;
}

// One node on the way from a page up to the root, with the position of the
// object below it in its /Kids.
struct TreeStep {
    IPdfDict* node;
    PdfArray* kids;
    std::size_t index;
};

// The page's place as its /Parent links give it, the page's node first.
// False when the links do not lead from the page up to the root.
bool pathByParents(IPdfDict* root, IPdfDict* page, std::vector<TreeStep>& path)
{
    PdfObject* child = page;
    for (auto* node = dynamic_cast<IPdfDict*>(page->get("Parent")); node && root;
         node = dynamic_cast<IPdfDict*>(node->get("Parent"))) {
        if (node == page || std::any_of(path.begin(), path.end(), [&](const TreeStep& s) { return s.node == node; }))
            return false;  // a loop
        PdfArray* kids = kidsOf(node);
        if (!kids)
            return false;
        std::size_t index = kids->size();
        while (index > 0 && kids->at(index - 1) != child)
            --index;
        if (index == 0)
            return false;
        path.push_back({node, kids, index - 1});
        if (node == root)
            return true;
        child = node;
    }
    return false;
}

} // namespace

IPdfDict* PdfBase::newPage(float width, float height)
{
    auto* page = new IPdfDict(this, "Page");
    if (std::trunc(width) > 0 && std::trunc(height) > 0)
        page->put("MediaBox", new PdfRectangle(0, 0, width, height));
    insertPage(page);
    return page;
}

IPdfDict* PdfBase::newPaperPage(uint8_t paperCode, bool portrait)
{
    float width = -1.0f;
    float height = -1.0f;
    getPaperSize(static_cast<int8_t>(paperCode), &width, &height, portrait);
    return newPage(width, height);
}

void PdfBase::insertPage(IPdfDict* page)
{
    if (!page)
        throw EPdfError("no page given to insert");
    if (!currentPages && catalog)
        currentPages = dynamic_cast<IPdfDict*>(catalog->get("Pages"));
    if (!currentPages)
        throw EPdfError("Expecting array object for \"Kids\"");

    IPdfDict* node = currentPages;
    int climbed = 0;
    // A Parent chain longer than the document has objects is a loop.
    const std::size_t steps = objects.size();
    for (;;) {
        if (static_cast<std::size_t>(climbed) > steps)
            throw EPdfError("expecting IPdfDict object for \"Parent\"");
        PdfArray* kids = requireKids(node);
        if (static_cast<int64_t>(kids->size()) < maxKids) {
            node = growChain(this, node, climbed);
            break;
        }
        if (PdfObject* parentValue = node->get("Parent")) {
            auto* parent = dynamic_cast<IPdfDict*>(parentValue);
            if (!parent)
                throw EPdfError("expecting IPdfDict object for \"Parent\"");
            node = parent;
            ++climbed;
            continue;
        }
        // The full root gets a new root above it.
        ++climbed;
        IPdfDict* root = newPagesNode(this);
        catalog->put("Pages", root);
        node->put("Parent", root);
        requireKids(root)->add(node);
        if (auto* count = dynamic_cast<PdfNumber*>(node->get("Count")))
            root->put("Count", new PdfNumber(count->value));
        node = growChain(this, root, climbed);
        break;
    }

    PdfArray* kids = kidsOf(node);
    if (!kids)
        throw EPdfError("expecting \"Kids\" in page");
    kids->add(page);
    currentPages = node;
    pages.push_back(page);
    lastPage = page;
    page->put("Parent", node);

    std::size_t walked = 0;
    for (IPdfDict* n = node; n && walked <= steps; ++walked) {
        auto* count = dynamic_cast<PdfNumber*>(n->get("Count"));
        if (!count) {
            count = new PdfNumber(0);
            n->put("Count", count);
        }
        ++count->value;
        n = dynamic_cast<IPdfDict*>(n->get("Parent"));
    }
}

void PdfBase::deletePage(IPdfDict* page)
{
    // Pages mostly go from the end (trimming blank pages), so both lookups
    // start at the page: the list from the back, the tree from its /Parent.
    const auto it = std::find(pages.rbegin(), pages.rend(), page);
    if (it == pages.rend() || !page)
        throw Exception("invalid page specified in deletePage()");
    pages.erase(std::next(it).base());
    std::vector<TreeStep> path;
    if (catalog && pathByParents(dynamic_cast<IPdfDict*>(catalog->get("Pages")), page, path)) {
        path.front().kids->remove(path.front().index);
        for (const TreeStep& step : path)
            if (auto* count = dynamic_cast<PdfNumber*>(step.node->get("Count")))
                --count->value;
    } else {
        deletePageLeaf(page, nullptr);
    }
    unlinkBeads(page);
}

bool PdfBase::deletePageLeaf(IPdfDict* page, IPdfDict* node)
{
    // Walks down with an explicit stack; the tree is shallow but the walk
    // must not depend on the shape the caller built.
    if (!node)
        node = catalog ? dynamic_cast<IPdfDict*>(catalog->get("Pages")) : nullptr;
    if (!node)
        throw Exception("can't find array in deletePageLeaf()");

    struct Level {
        IPdfDict* node;
        std::size_t next;
    };
    std::vector<Level> path{{node, 0}};
    while (!path.empty()) {
        Level& level = path.back();
        PdfArray* kids = kidsOf(level.node);
        if (!kids)
            throw Exception("can't find array in deletePageLeaf()");
        if (level.next >= kids->size()) {
            path.pop_back();
            continue;
        }
        const std::size_t index = level.next++;
        PdfObject* kid = kids->at(index);
        auto* kidDict = dynamic_cast<IPdfDict*>(kid);
        if (kidDict && kidDict != page && kidDict->get("Kids")) {
            if (std::any_of(path.begin(), path.end(), [&](const Level& l) { return l.node == kidDict; }))
                continue;  // a node that contains itself is not walked twice
            path.push_back({kidDict, 0});
            continue;
        }
        if (kid == page) {
            kids->remove(index);
            for (const Level& l : path)
                if (auto* count = dynamic_cast<PdfNumber*>(l.node->get("Count")))
                    --count->value;
            return true;
        }
    }
    return false;
}

void PdfBase::dropThread(IPdfDict* thread)
{
    if (catalog) {
        if (auto* threads = dynamic_cast<PdfArray*>(catalog->get("Threads"))) {
            for (std::size_t i = threads->size(); i-- > 0;)
                if (threads->at(i) == thread)
                    threads->remove(i);
        }
    }
    thread->put("F", nullptr);
}

void PdfBase::unlinkBeads(IPdfDict* page)
{
    PdfObject* beadsValue = page->get("B");
    if (!beadsValue || beadsValue->typeCode() != pdfTypeArray)
        return;
    auto* beads = dynamic_cast<PdfArray*>(beadsValue);
    if (!beads)
        return;
    for (PdfObject* element : *beads) {
        auto* bead = dynamic_cast<PdfDict*>(element);
        if (!bead)
            continue;
        // Beads and threads are shared, so only indirect ones are relinked.
        auto* next = dynamic_cast<IPdfDict*>(bead->get("N"));
        auto* previous = dynamic_cast<IPdfDict*>(bead->get("V"));
        auto* thread = dynamic_cast<IPdfDict*>(bead->get("T"));
        const bool lastOfThread = !next || next == bead;
        if (thread && lastOfThread) {
            // Nothing is left to read in this thread.
            dropThread(thread);
        } else {
            if (thread && next) {
                thread->put("F", next);
                next->put("T", thread);
            }
            if (next && previous && next != bead) {
                next->put("V", previous);
                previous->put("N", next);
            }
        }
        bead->releaseChildren();
    }
}

} // namespace tsylib
