#include "pdf/pdfbase.h"

#include "foundation/exception.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace tsylib {


PdfBase::PdfBase(VFontBase* fontRegistry, int32_t blockSize, int32_t blocksPerBuffer,
                 int32_t growBlocks, int32_t bufferCount)
    : basic_tmpstreambase<char>(blockSize, blocksPerBuffer, growBlocks, bufferCount),
      fonts(fontRegistry)
{
    info = new IPdfDict(this, "Info");
    PdfObject::takeReference(info);
    catalog = new IPdfDict(this, "Catalog");
    PdfObject::takeReference(catalog);
    currentPages = new IPdfDict(this, "Pages");
    catalog->put("Pages", currentPages);
    canvasSettings = std::make_unique<TSYPdfCanvasSettings>();
}

PdfBase::~PdfBase()
{
    endBodyReads();
    for (PdfIndirect* object : objects)
        object->releaseChildren();
    while (!objects.empty()) {
        PdfIndirect* object = objects.front();
        objects.erase(objects.begin());
        delete object;
    }
    canvasSettings.reset();
    fontDictionaries.clear();
    pages.clear();
}

IPdfStream* PdfBase::getContents(IPdfDict* page)
{
    if (!page)
        throw EPdfError("no page given for its contents", 2200);
    if (PdfObject* contents = page->get("Contents"))
        return dynamic_cast<IPdfStream*>(contents);
    auto* stream = new IPdfStream(this);
    page->put("Contents", stream);
    return stream;
}

void PdfBase::setInfo(const char* key, const char* value)
{
    if (!info) {
        info = new IPdfDict(this, "Info");
        PdfObject::takeReference(info);
    }
    info->put(key ? key : "", new PdfString(value ? value : "", PdfString::text));
}

namespace {

// Indirect objects that the direct part of an object refers to.
void collectIndirectChildren(PdfObject* root, std::vector<PdfIndirect*>& found)
{
    std::vector<PdfObject*> pending{root};
    bool atRoot = true;
    while (!pending.empty()) {
        PdfObject* object = pending.back();
        pending.pop_back();
        if (!atRoot && object->isIndirect()) {
            if (auto* indirect = dynamic_cast<PdfIndirect*>(object))
                found.push_back(indirect);
            continue;
        }
        atRoot = false;
        if (auto* dict = dynamic_cast<PdfDict*>(object)) {
            for (const PdfDictPair* pair : *dict)
                if (pair->value())
                    pending.push_back(pair->value());
        } else if (auto* array = dynamic_cast<PdfArray*>(object)) {
            for (PdfObject* element : *array)
                pending.push_back(element);
        }
    }
}

} // namespace

int32_t PdfBase::purge()
{
    if (!garbageCollection)
        return 0;
    return dropUnreferencedSince(0);
}

int32_t PdfBase::dropUnreferencedSince(uint64_t serial)
{
    // Unreferenced objects let go of their children; children that are left
    // unreferenced follow. One walk, however long the chains.
    std::unordered_set<PdfIndirect*> dead;
    std::vector<PdfIndirect*> work;
    for (auto it = objects.begin(); it != objects.end();) {
        PdfIndirect* object = *it;
        ++it;
        // The count sits in a virtual base: the next object is fetched while
        // this one's count is read.
        if (it != objects.end())
            __builtin_prefetch(*it);
        if (object->refCount == 0 && object->serial > serial)
            work.push_back(object);
    }
    std::reverse(work.begin(), work.end());
    std::vector<PdfIndirect*> children;
    while (!work.empty()) {
        PdfIndirect* object = work.back();
        work.pop_back();
        if (!dead.insert(object).second)
            continue;
        children.clear();
        collectIndirectChildren(object, children);
        object->releaseChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if ((*it)->refCount == 0 && (*it)->serial > serial && !dead.count(*it))
                work.push_back(*it);
    }
    if (dead.empty())
        return 0;

    // Nothing the document keeps may lead to a deleted object.
    for (IPdfDict*& font : fontDictionaries)
        if (font && dead.count(font))
            font = nullptr;
    std::erase_if(pages, [&](IPdfDict* page) { return dead.count(page) != 0; });
    if (lastPage && dead.count(lastPage))
        lastPage = nullptr;
    if (currentPages && dead.count(currentPages))
        currentPages = catalog ? dynamic_cast<IPdfDict*>(catalog->get("Pages")) : nullptr;
    if (catalog && dead.count(catalog))
        catalog = nullptr;
    if (info && dead.count(info))
        info = nullptr;

    int32_t deleted = 0;
    for (auto it = objects.begin(); it != objects.end();) {
        if (dead.count(*it)) {
            PdfIndirect* object = *it;
            it = objects.erase(it);
            delete object;
            ++deleted;
        } else {
            ++it;
        }
    }
    return deleted;
}

} // namespace tsylib
