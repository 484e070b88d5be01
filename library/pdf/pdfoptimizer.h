// The order of a linearised file: which objects a viewer needs for the first
// page, which belong to one other page, which several pages share and which
// no page needs; their numbers; their measured places; and the hint stream
// that tells a viewer all of that. One optimizer serves one linearised write:
// the writer constructs it over the purged document, writes the objects in
// the order it left, and destroys it, which takes its two objects (the
// linearization parameter dictionary and the hint stream) out again.
#pragma once

#include "pdf/pdfbase.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace tsylib {

class PdfBase::PdfOptimizer {
public:
    // How many pages reach an object, and the page that reached it first.
    struct ObjectCount {
        int32_t count = 0;
        PdfIndirect* firstPage = nullptr;
    };

    // Writes values bit by bit, most significant bit first.
    class HintWriter {
    public:
        explicit HintWriter(std::ostream& out);
        ~HintWriter();
        HintWriter(const HintWriter&) = delete;
        HintWriter& operator=(const HintWriter&) = delete;

        // Appends the low nbits bits of value; more than 32 bits is an
        // Exception.
        void writeValue(uint32_t value, int32_t nbits);
        // Pads the byte being filled with zero bits and writes it.
        void flush();
        // Position of the highest set bit; 0 for a count of 0 or less.
        static int32_t highBit(int32_t count);

        std::ostream& stream;
        uint8_t current = 0;
        int32_t bitsUsed = 0;
    };

    // One column of a hint table: values written as their difference from
    // the least one, in as many bits as the greatest difference needs.
    class HintList {
    public:
        int32_t least = 2147483640;
        int32_t greatest = 0;
        std::vector<int32_t> items;

        void add(int32_t value);
        // Bits per item, a multiple of 4.
        int32_t width() const;
        void write(HintWriter& writer) const;
    };

    // Every object as measured before the hint stream exists: its offset as
    // if the hint stream were not in the file, its length and its number.
    class Hints {
    public:
        struct Hint {
            int32_t length = 0;
            int32_t offset = 0;
            int32_t number = 0;
        };

        Hints(PdfBase& doc, PdfOptimizer& owner) : document(doc), optimizer(owner) {}

        PdfBase& document;
        PdfOptimizer& optimizer;
        // One record per object, in the optimizer's entry order.
        std::vector<Hint> hints;
    };

    // Orders and numbers the document's objects, creates the linearization
    // parameter dictionary and builds the hint stream. A document without
    // pages is an EPdfError.
    explicit PdfOptimizer(PdfBase& doc);
    ~PdfOptimizer();
    PdfOptimizer(const PdfOptimizer&) = delete;
    PdfOptimizer& operator=(const PdfOptimizer&) = delete;

    // Bytes kept for the linearization parameter dictionary and for the
    // first-page trailer: room for their largest values.
    static int32_t linearizedDictSpace();
    static int32_t firstTrailerSpace();
    // Bytes of the first-page cross-reference section, hint stream included.
    int32_t firstXrefLength() const;
    // Offset of the first object behind the reserved areas.
    int32_t firstObjectOffset() const;

    // Where an object sits in the document's object list.
    ObjectList::iterator position(const PdfIndirect* object) const;
    // The pages that reach an object; null for an object no page reaches.
    const ObjectCount* counts(const PdfIndirect* object) const;
    // Objects in the list before the linearization parameter dictionary.
    int32_t mainSectionCount() const { return mainCount; }
    // The object list as it now stands.
    const std::vector<PdfIndirect*>& listOrder() const { return listed; }
    // Writes the objects in file order (the parameter dictionary aside):
    // the text each had when it was measured, with the stream bodies.
    void writeObjects(std::ostream& out);
    // The measurements of the objects as they now stand in the file: every
    // offset the real write recorded must be the measured one, moved by the
    // hint stream's length behind it. A difference is an EPdfError.
    void checkLayout() const;

    PdfBase& document;
    // First object and object count of each part of the layout, by part
    // number: 2 parameter dictionary, 4 catalog and threads, 5 hint stream,
    // 6 first page, 7 other pages, 8 shared objects, 9 everything else.
    PdfIndirect* partFirst[10] = {};
    int32_t partCount[10] = {};

private:
    enum class Group : uint8_t {
        none,       // belongs to no page: part 9
        firstPage,  // part 6
        pagePrivate,
        shared,
        outline,
        thumbnail,
        threads,  // part 4 with the catalog
        catalog,
        own,  // the parameter dictionary and the hint stream
    };
    enum class Walk : uint8_t { page, thumb, outline, document, other };

    struct Entry {
        PdfIndirect* object = nullptr;
        ObjectList::iterator place;
        PdfDict* dict = nullptr;  // the object as a dictionary or array, when it is one
        PdfArray* array = nullptr;
        uint32_t stamp = 0;
        int32_t firstPage = -1;
        int32_t thumbCount = 0;
        int32_t sharedId = -1;
        bool outline = false;
        bool documentLevel = false;
        bool other = false;
        bool placed = false;
        int8_t pageNode = -1;  // not yet known; 0 neither, 1 a page, 2 a node of the page tree
        Group group = Group::none;
        ObjectCount count;  // counted by the page walks; firstPage set in classify
    };

    // Open addressing from an object's PdfObject part to its entry; only
    // ever looked up, never walked, so addresses decide nothing else.
    class ObjectIndex {
    public:
        void reserve(std::size_t count);
        bool insert(const PdfObject* key, uint32_t value);
        int64_t find(const PdfObject* key) const;

    private:
        std::size_t slot(const PdfObject* key) const;
        std::vector<const PdfObject*> keys;
        std::vector<uint32_t> values;
        std::size_t used = 0;
        int shift = 64;
    };

    void build();
    void release();
    uint32_t add(PdfIndirect* object, ObjectList::iterator place);
    int64_t find(const PdfObject* object) const;
    bool isPageNode(Entry& entry, bool pagesToo) const;
    IPdfArray* makeContentsIndirect(IPdfDict& page, PdfArray& contents);
    void walk(PdfObject* root, Walk kind, int32_t page);
    void classify();
    void arrange();
    void moveToBack(PdfIndirect* object);
    void number();
    void measure();
    void buildHintStream();
    std::string hintTables(int32_t& sharedOffset, int32_t& outlineOffset) const;

    std::vector<Entry> entries;
    // Keyed by the object's PdfObject part, so that a reference found in a
    // walk is looked up without a cast.
    ObjectIndex index;
    std::vector<PdfIndirect*> listed;
    std::vector<uint32_t> pageIndex;              // entry of each page
    std::vector<PdfObject*> pageThumbs;           // each page's /Thumb value
    std::vector<PdfObject*> pageContents;         // each page's /Contents value
    // What each page's walk entered, in walk order: page i's objects are
    // reached[reachedStart[i]] up to reached[reachedStart[i + 1]].
    std::vector<uint32_t> reached;
    std::vector<std::size_t> reachedStart;
    std::vector<uint32_t> pageReachOrder;         // objects in the order pages first reached them
    std::vector<uint32_t> outlineOrder;           // the outline tree, root first
    std::vector<uint32_t> thumbOrder;
    std::vector<uint32_t> threadOrder;
    std::vector<uint32_t> firstPageOrder;         // part 6 after page 0
    std::vector<uint32_t> sharedOrder;
    std::vector<std::vector<uint32_t>> runs;      // part 7: each page's run after its page object
    uint32_t stampCount = 0;
    std::vector<PdfObject*> pending;  // the walk's stack
    bool outlinesFirst = false;
    int32_t mainCount = 0;
    int32_t headerLength = 0;
    Hints measured;
    int64_t measuredEnd = 0;
    // The objects' text as measured, stream bodies left out: where each
    // object's text starts, how much precedes its body (all of it for an
    // object without one) and how much follows.
    struct Text {
        std::size_t start = 0;
        std::size_t head = 0;
        std::size_t tail = 0;
        bool stream = false;
    };
    std::string texts;
    std::vector<Text> textOf;
    int32_t hintLength = 0;
    int32_t hintAsIfOffset = 0;
};

} // namespace tsylib
