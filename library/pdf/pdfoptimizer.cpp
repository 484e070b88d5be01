// Which part of a linearised file each object goes to, and the order that
// follows from it. Pages are walked one by one without entering other pages;
// an object reached by the first page goes with the first page, one reached
// by one other page only goes with that page, one reached by several other
// pages is shared, and everything else (the page tree, Info, thumbnails,
// the outline tree unless the document opens with it, objects that only
// the document-level entries reach, such as article beads) goes behind the
// shared objects. The same rules decide what the hint tables say, so the
// tables and the file agree.
#include "pdf/pdfoptimizer.h"

#include "foundation/exception.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <sstream>

namespace tsylib {

namespace {

// Catalog entries a viewer needs to open the document; what they reach is
// document-level, never a page's.
constexpr std::array<const char*, 5> openingKeys = {"ViewerPreferences", "PageMode", "Threads", "OpenAction",
                                                    "AcroForm"};

bool isOpeningKey(const std::string& key)
{
    return std::any_of(openingKeys.begin(), openingKeys.end(), [&](const char* k) { return key == k; });
}

bool hasNameValue(const PdfDict& dict, const char* key, const char* name)
{
    const auto* value = dynamic_cast<const PdfName*>(dict.get(key));
    return value && static_cast<const std::string&>(*value) == name;
}

} // namespace

PdfBase::PdfOptimizer::PdfOptimizer(PdfBase& doc) : document(doc), measured(doc, *this)
{
    try {
        build();
    } catch (...) {
        release();
        throw;
    }
}

PdfBase::PdfOptimizer::~PdfOptimizer()
{
    release();
}

// Takes the hint stream and then the parameter dictionary out of the
// document; the order and the numbers of the other objects stay.
void PdfBase::PdfOptimizer::release()
{
    for (const int part : {5, 2}) {
        PdfIndirect* own = partFirst[part];
        if (!own)
            continue;
        const int64_t at = find(own);
        if (at >= 0)
            document.objects.erase(entries[static_cast<std::size_t>(at)].place);
        else
            document.objects.remove(own);
        delete own;
        partFirst[part] = nullptr;
    }
}

int32_t PdfBase::PdfOptimizer::linearizedDictSpace()
{
    // "n 0 obj", "<<", /Linearized 1, /L, /O, /N, /E, /T, "/H [ a b ]", ">>",
    // "endobj": 63 bytes and eight numbers of at most ten digits.
    return 63 + 8 * 10;
}

int32_t PdfBase::PdfOptimizer::firstTrailerSpace()
{
    // The trailer with /Info and the identifier: 146 bytes and four numbers
    // (/Size, the catalog's and Info's numbers, /Prev) of at most ten digits.
    return 146 + 4 * 10;
}

int32_t PdfBase::PdfOptimizer::firstXrefLength() const
{
    // "xref", the subsection line (the parameter dictionary's number and
    // the count, hint stream included) and 20 bytes an entry.
    const int64_t firstNumber = int64_t{mainCount} + 1;
    const int64_t count = int64_t{document.objectCount} - mainCount + (partFirst[5] ? 0 : 1);
    const int64_t length = 5 + static_cast<int64_t>(std::to_string(firstNumber).size()) + 1 +
                           static_cast<int64_t>(std::to_string(count).size()) + 1 + 20 * count;
    return static_cast<int32_t>(length);
}

int32_t PdfBase::PdfOptimizer::firstObjectOffset() const
{
    return headerLength + linearizedDictSpace() + firstXrefLength() + firstTrailerSpace();
}

PdfBase::ObjectList::iterator PdfBase::PdfOptimizer::position(const PdfIndirect* object) const
{
    const int64_t at = find(object);
    if (at < 0)
        throw EPdfError("object is not part of the linearised document");
    return entries[static_cast<std::size_t>(at)].place;
}

const PdfBase::PdfOptimizer::ObjectCount* PdfBase::PdfOptimizer::counts(const PdfIndirect* object) const
{
    const int64_t at = find(object);
    if (at < 0 || entries[static_cast<std::size_t>(at)].count.count == 0)
        return nullptr;
    return &entries[static_cast<std::size_t>(at)].count;
}

void PdfBase::PdfOptimizer::ObjectIndex::reserve(std::size_t count)
{
    std::size_t capacity = 16;
    shift = 60;
    while (capacity < 2 * count + 2) {
        capacity <<= 1;
        --shift;
    }
    if (capacity <= keys.size())
        return;
    std::vector<const PdfObject*> oldKeys(capacity, nullptr);
    std::vector<uint32_t> oldValues(capacity, 0);
    oldKeys.swap(keys);
    oldValues.swap(values);
    used = 0;
    for (std::size_t i = 0; i < oldKeys.size(); ++i)
        if (oldKeys[i])
            insert(oldKeys[i], oldValues[i]);
}

std::size_t PdfBase::PdfOptimizer::ObjectIndex::slot(const PdfObject* key) const
{
    const uint64_t bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
    return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ULL) >> shift);
}

bool PdfBase::PdfOptimizer::ObjectIndex::insert(const PdfObject* key, uint32_t value)
{
    if (2 * (used + 1) + 2 > keys.size())
        reserve(2 * (used + 1));
    const std::size_t mask = keys.size() - 1;
    for (std::size_t i = slot(key);; i = (i + 1) & mask) {
        if (keys[i] == key)
            return false;
        if (!keys[i]) {
            keys[i] = key;
            values[i] = value;
            ++used;
            return true;
        }
    }
}

int64_t PdfBase::PdfOptimizer::ObjectIndex::find(const PdfObject* key) const
{
    if (!key || keys.empty())
        return -1;
    const std::size_t mask = keys.size() - 1;
    for (std::size_t i = slot(key);; i = (i + 1) & mask) {
        if (keys[i] == key)
            return values[i];
        if (!keys[i])
            return -1;
    }
}

uint32_t PdfBase::PdfOptimizer::add(PdfIndirect* object, ObjectList::iterator place)
{
    const auto id = static_cast<uint32_t>(entries.size());
    if (!index.insert(object, id))
        throw Exception("duplicate object found");
    Entry entry;
    entry.object = object;
    entry.place = place;
    const uint8_t type = object->typeCode();
    if (type == pdfTypeDict || type == pdfTypeStream)
        entry.dict = dynamic_cast<PdfDict*>(object);
    else if (type == pdfTypeArray)
        entry.array = dynamic_cast<PdfArray*>(object);
    entries.push_back(entry);
    return id;
}

int64_t PdfBase::PdfOptimizer::find(const PdfObject* object) const
{
    return index.find(object);
}

// A page, or with pagesToo a node of the page tree; asked once an object.
bool PdfBase::PdfOptimizer::isPageNode(Entry& entry, bool pagesToo) const
{
    if (entry.pageNode < 0) {
        entry.pageNode = 0;
        if (entry.dict && entry.object->typeCode() == pdfTypeDict) {
            if (hasNameValue(*entry.dict, "Type", "Page"))
                entry.pageNode = 1;
            else if (hasNameValue(*entry.dict, "Type", "Pages"))
                entry.pageNode = 2;
        }
    }
    return entry.pageNode == 1 || (pagesToo && entry.pageNode == 2);
}

void PdfBase::PdfOptimizer::moveToBack(PdfIndirect* object)
{
    // Splicing keeps every other position valid.
    document.objects.splice(document.objects.end(), document.objects, position(object));
}

// A direct /Contents array becomes an indirect one, so that a page's
// contents can go with the page without the page carrying them inline.
IPdfArray* PdfBase::PdfOptimizer::makeContentsIndirect(IPdfDict& page, PdfArray& contents)
{
    auto* held = new IPdfArray(&document);
    add(held, std::prev(document.objects.end()));
    for (PdfObject* element : contents)
        if (element->isIndirect())
            held->add(element);
    page.put("Contents", held);
    return held;
}

void PdfBase::PdfOptimizer::build()
{
    if (document.pages.empty())
        throw EPdfError("a document without pages cannot be linearised");
    if (!document.catalog)
        throw EPdfError("the document has no catalog");
    {
        std::ostringstream header;
        document.writeHeader(header);
        headerLength = static_cast<int32_t>(header.str().size());
    }

    // Room for a new contents array per page and the two objects of the
    // optimizer's own, so that entries never move.
    const std::size_t room = document.objects.size() + document.pages.size() + 2;
    entries.reserve(room);
    index.reserve(room);
    for (auto it = document.objects.begin(); it != document.objects.end(); ++it)
        add(*it, it);

    const int64_t catalogAt = find(document.catalog);
    if (catalogAt < 0)
        throw EPdfError("the catalog is not one of the document's objects");
    entries[static_cast<std::size_t>(catalogAt)].group = Group::catalog;

    const std::size_t pageTotal = document.pages.size();
    pageIndex.reserve(pageTotal);
    for (IPdfDict* page : document.pages) {
        const int64_t at = find(page);
        if (at < 0)
            throw EPdfError("a page is not one of the document's objects");
        Entry& entry = entries[static_cast<std::size_t>(at)];
        if (entry.stamp != 0)
            throw EPdfError("a page is listed twice");
        entry.stamp = 1;
        pageIndex.push_back(static_cast<uint32_t>(at));
    }
    stampCount = 1;

    classify();
    arrange();
    number();
    measure();
    buildHintStream();
}

// Walks the references from root without recursion, entering every object
// once; pages other than a page walk's own are never entered.
void PdfBase::PdfOptimizer::walk(PdfObject* root, Walk kind, int32_t page)
{
    if (!root)
        return;
    const uint32_t stamp = ++stampCount;
    const bool pageWalk = kind == Walk::page || kind == Walk::thumb;
    pending.clear();
    pending.push_back(root);
    bool atRoot = true;
    while (!pending.empty()) {
        PdfObject* object = pending.back();
        pending.pop_back();
        const bool isRoot = atRoot;
        atRoot = false;
        bool pageItself = false;
        PdfDict* dict = nullptr;
        PdfArray* array = nullptr;
        if (object->isIndirect()) {
            const int64_t at = find(object);
            if (at < 0)
                continue;  // not an object of this document
            Entry& entry = entries[static_cast<std::size_t>(at)];
            if (entry.group == Group::catalog)
                continue;
            pageItself = kind == Walk::page && isRoot;
            if (!pageItself && isPageNode(entry, pageWalk))
                continue;
            if (entry.stamp == stamp)
                continue;
            entry.stamp = stamp;
            // What the outline or the document-level entries reach is theirs,
            // and so is everything it leads to.
            switch (kind) {
            case Walk::outline:
                entry.outline = true;
                outlineOrder.push_back(static_cast<uint32_t>(at));
                break;
            case Walk::document:
                if (entry.outline)
                    continue;
                entry.documentLevel = true;
                break;
            case Walk::other:
                if (entry.outline || entry.documentLevel)
                    continue;
                entry.other = true;
                break;
            case Walk::page:
                if (entry.outline || entry.documentLevel)
                    continue;
                if (entry.firstPage < 0) {
                    entry.firstPage = page;
                    pageReachOrder.push_back(static_cast<uint32_t>(at));
                }
                ++entry.count.count;
                reached.push_back(static_cast<uint32_t>(at));
                break;
            case Walk::thumb:
                if (entry.outline || entry.documentLevel)
                    continue;
                ++entry.thumbCount;
                break;
            }
            dict = entry.dict;
            array = entry.array;
        } else {
            const uint8_t type = object->typeCode();
            if (type == pdfTypeDict || type == pdfTypeStream)
                dict = dynamic_cast<PdfDict*>(object);
            else if (type == pdfTypeArray)
                array = dynamic_cast<PdfArray*>(object);
        }
        if (dict) {
            // Children go on the stack last first, so they are entered in
            // dictionary order.
            for (auto it = dict->end(); it != dict->begin();) {
                --it;
                const PdfDictPair* pair = *it;
                PdfObject* value = pair->value();
                if (!value)
                    continue;
                if (pageItself) {
                    const std::string& key = pair->key();
                    // A page's thumbnail is walked on its own.
                    if (key == "Thumb") {
                        pageThumbs[static_cast<std::size_t>(page)] = value;
                        continue;
                    }
                    if (key == "Parent")
                        continue;
                    if (key == "Contents") {
                        if (!value->isIndirect() && value->typeCode() == pdfTypeArray)
                            value = makeContentsIndirect(*document.pages[static_cast<std::size_t>(page)],
                                                         *dynamic_cast<PdfArray*>(value));
                        pageContents[static_cast<std::size_t>(page)] = value;
                    }
                }
                pending.push_back(value);
            }
        } else if (array) {
            for (std::size_t i = array->size(); i-- > 0;)
                if (PdfObject* element = (*array)[i])
                    pending.push_back(element);
        }
    }
}

void PdfBase::PdfOptimizer::classify()
{
    PdfDict& catalog = *document.catalog;
    walk(catalog.get("Outlines"), Walk::outline, -1);
    for (const char* key : openingKeys)
        walk(catalog.get(key), Walk::document, -1);
    for (const PdfDictPair* pair : catalog) {
        const std::string& key = pair->key();
        if (key != "Outlines" && !isOpeningKey(key))
            walk(pair->value(), Walk::other, -1);
    }
    walk(document.info, Walk::other, -1);

    pageThumbs.assign(pageIndex.size(), nullptr);
    pageContents.assign(pageIndex.size(), nullptr);
    reachedStart.assign(pageIndex.size() + 1, 0);
    for (std::size_t i = 0; i < pageIndex.size(); ++i) {
        reachedStart[i] = reached.size();
        walk(entries[pageIndex[i]].object, Walk::page, static_cast<int32_t>(i));
        walk(pageThumbs[i], Walk::thumb, static_cast<int32_t>(i));
    }
    reachedStart[pageIndex.size()] = reached.size();

    for (Entry& entry : entries) {
        if (entry.count.count > 0)
            entry.count.firstPage = entries[pageIndex[static_cast<std::size_t>(entry.firstPage)]].object;
        if (entry.group == Group::catalog)
            continue;
        if (entry.outline)
            entry.group = Group::outline;
        else if (entry.documentLevel)
            entry.group = Group::none;
        else if (entry.firstPage == 0)
            entry.group = Group::firstPage;
        else if (entry.count.count == 1 && !entry.other && entry.thumbCount == 0)
            entry.group = Group::pagePrivate;
        else if (entry.count.count > 1)
            entry.group = Group::shared;
        else
            entry.group = Group::none;
    }

    // The thread dictionaries open the document with the catalog.
    if (PdfObject* threads = catalog.get("Threads")) {
        auto takeThread = [&](PdfObject* object) {
            const int64_t at = find(object);
            if (at >= 0 && entries[static_cast<std::size_t>(at)].group == Group::none) {
                entries[static_cast<std::size_t>(at)].group = Group::threads;
                threadOrder.push_back(static_cast<uint32_t>(at));
            }
        };
        takeThread(threads);
        if (auto* list = dynamic_cast<PdfArray*>(threads))
            for (PdfObject* thread : *list)
                takeThread(thread);
    }
    for (PdfObject* thumb : pageThumbs) {
        const int64_t at = find(thumb);
        if (at >= 0 && entries[static_cast<std::size_t>(at)].group == Group::none) {
            entries[static_cast<std::size_t>(at)].group = Group::thumbnail;
            thumbOrder.push_back(static_cast<uint32_t>(at));
        }
    }

    outlinesFirst = hasNameValue(catalog, "PageMode", "UseOutlines") && !outlineOrder.empty();

    runs.resize(pageIndex.size());
    for (std::size_t i = 0; i < pageIndex.size(); ++i) {
        for (std::size_t r = reachedStart[i]; r < reachedStart[i + 1]; ++r) {
            const uint32_t at = reached[r];
            const Entry& entry = entries[at];
            if (at == pageIndex[i])
                continue;
            if (i == 0 && entry.group == Group::firstPage)
                firstPageOrder.push_back(at);
            else if (i > 0 && entry.group == Group::pagePrivate && entry.firstPage == static_cast<int32_t>(i))
                runs[i].push_back(at);
        }
    }
    for (const uint32_t at : pageReachOrder)
        if (entries[at].group == Group::shared)
            sharedOrder.push_back(at);
}

// Puts the list into file order: the other pages' runs, the shared objects,
// everything that belongs to no page, the outline tree (unless the document
// opens with it) and the thumbnails, the parameter dictionary, the catalog
// and threads, and last the first page's section.
void PdfBase::PdfOptimizer::arrange()
{
    auto* parameters = new IPdfDict(&document);
    partFirst[2] = parameters;
    partCount[2] = 1;
    parameters->put("Linearized", new PdfNumber(1));
    const uint32_t parametersAt = add(parameters, std::prev(document.objects.end()));
    entries[parametersAt].group = Group::own;

    std::vector<uint32_t> order;
    order.reserve(entries.size());
    auto take = [&](uint32_t at) {
        if (entries[at].placed)
            throw EPdfError("an object was given two places in the linearised file");
        entries[at].placed = true;
        order.push_back(at);
    };
    auto mark = [&](const std::vector<uint32_t>& group) {
        for (const uint32_t at : group)
            entries[at].placed = true;
    };
    // Everything with a place of its own is marked first, so what is left
    // over keeps its previous order.
    for (std::size_t i = 1; i < pageIndex.size(); ++i) {
        entries[pageIndex[i]].placed = true;
        mark(runs[i]);
    }
    mark(sharedOrder);
    mark(outlineOrder);
    mark(thumbOrder);
    mark(threadOrder);
    mark(firstPageOrder);
    entries[pageIndex[0]].placed = true;
    entries[parametersAt].placed = true;
    for (Entry& entry : entries)
        if (entry.group == Group::catalog)
            entry.placed = true;
    // The entries stand in the list's previous order, new contents arrays
    // and the parameter dictionary last, as they were added to the list.
    std::vector<uint32_t> rest;
    for (uint32_t at = 0; at < entries.size(); ++at)
        if (!entries[at].placed)
            rest.push_back(at);
    for (Entry& entry : entries)
        entry.placed = false;

    for (std::size_t i = 1; i < pageIndex.size(); ++i) {
        take(pageIndex[i]);
        partCount[7] += 1 + static_cast<int32_t>(runs[i].size());
        for (const uint32_t at : runs[i])
            take(at);
    }
    for (const uint32_t at : sharedOrder)
        take(at);
    const std::size_t restStart = order.size();
    for (const uint32_t at : rest)
        take(at);
    if (!outlinesFirst)
        for (const uint32_t at : outlineOrder)
            take(at);
    for (const uint32_t at : thumbOrder)
        take(at);
    const std::size_t restEnd = order.size();
    take(parametersAt);
    const auto catalogAt = static_cast<uint32_t>(find(document.catalog));
    take(catalogAt);
    partCount[4] = 1;
    for (const uint32_t at : threadOrder) {
        take(at);
        if (entries[at].object->typeCode() != pdfTypeArray)
            ++partCount[4];
    }
    take(pageIndex[0]);
    partCount[6] = 1;
    if (outlinesFirst) {
        for (const uint32_t at : outlineOrder)
            take(at);
        partCount[6] += static_cast<int32_t>(outlineOrder.size());
    }
    for (const uint32_t at : firstPageOrder)
        take(at);
    partCount[6] += static_cast<int32_t>(firstPageOrder.size());
    if (order.size() != entries.size())
        throw EPdfError("an object was left without a place in the linearised file");

    listed.clear();
    listed.reserve(order.size() + 1);
    for (const uint32_t at : order) {
        moveToBack(entries[at].object);
        listed.push_back(entries[at].object);
    }

    partFirst[4] = document.catalog;
    partFirst[6] = entries[pageIndex[0]].object;
    if (pageIndex.size() > 1)
        partFirst[7] = entries[pageIndex[1]].object;
    partCount[8] = static_cast<int32_t>(sharedOrder.size());
    if (!sharedOrder.empty())
        partFirst[8] = entries[sharedOrder.front()].object;
    partCount[9] = static_cast<int32_t>(restEnd - restStart);
    if (restEnd > restStart)
        partFirst[9] = entries[order[restStart]].object;

    // The first-page section's identifiers in the shared object table: its
    // objects in file order, then the shared objects.
    int32_t id = 0;
    entries[pageIndex[0]].sharedId = id++;
    if (outlinesFirst)
        for (const uint32_t at : outlineOrder)
            entries[at].sharedId = id++;
    for (const uint32_t at : firstPageOrder)
        entries[at].sharedId = id++;
    for (const uint32_t at : sharedOrder)
        entries[at].sharedId = id++;
}

void PdfBase::PdfOptimizer::number()
{
    int32_t next = 0;
    for (PdfIndirect* object : listed) {
        object->number = ++next;
        if (object == partFirst[2])
            mainCount = next - 1;
    }
    document.objectCount = next;
}

} // namespace tsylib
