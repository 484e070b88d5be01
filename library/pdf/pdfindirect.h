// Indirect objects: numbered objects of a document, written once at top level
// and referenced ("n 0 R") from everywhere else. IPdfStream is an indirect
// dictionary whose body is a block stream on the document's store.
#pragma once

#include "foundation/tmpstream.h"
#include "pdf/pdfobject.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <memory>

namespace tsylib {

class PdfBase;
class PdfObjectList;

// An indirect object's place in its document's list of objects: the objects
// link themselves, so a document of many objects pays no list node for each.
class PdfObjectLink {
private:
    friend class PdfObjectList;
    PdfObjectLink* previousLink = nullptr;
    PdfObjectLink* nextLink = nullptr;
};

class PdfIndirect : public PdfObjectLink, public virtual PdfObject {
public:
    int32_t number = 0;
    int32_t generation = 0;
    // Position of the object's first byte relative to the document's
    // startPosition, and the bytes it took up to and including the LF after
    // "endobj"; both set by the latest writing.
    int64_t offset = 0;
    int64_t length = 0;
    PdfBase* document;
    // Creation order within the document; never changes, never reused. Use
    // it (PdfIndirectLess) wherever objects are ordered, never addresses.
    uint64_t serial = 0;

    // Appends the object to the document's list.
    explicit PdfIndirect(PdfBase* doc);
    // An object still listed (a constructor that failed after this one
    // ran) leaves the list.
    ~PdfIndirect() override;
    virtual void writeObject(std::ostream& out) = 0;
    bool isIndirect() const override { return true; }
    bool isDocumentOwned() const override { return true; }

    // The reference: "number generation R".
    void format(PdfWriteBuffer& buffer) const override;

    // The opening line "n g obj" (records offset) and the closing line
    // "endobj" (records length).
    void beginObject(std::ostream& out);
    void endObject(std::ostream& out);
    // The same into a buffer that goes out in one piece.
    void beginObject(PdfWriteBuffer& buffer);
    void endObject(PdfWriteBuffer& buffer);

protected:
    // The whole object formatted into one buffer, the part between the
    // opening and closing lines by `formatContents`, then written.
    template <class Contents>
    void writeFormatted(std::ostream& out, const Contents& formatContents);
};

// A document's indirect objects in order. Like a standard list of object
// pointers: positions stay valid while other objects come and go, erase and
// splice move links only. An object is in one list at most; erase and clear
// take objects out without deleting them.
class PdfObjectList {
public:
    class iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = PdfIndirect*;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = PdfIndirect*;

        iterator() = default;
        PdfIndirect* operator*() const { return static_cast<PdfIndirect*>(link); }
        iterator& operator++() { link = link->nextLink; return *this; }
        iterator operator++(int) { iterator old = *this; link = link->nextLink; return old; }
        iterator& operator--() { link = link->previousLink; return *this; }
        iterator operator--(int) { iterator old = *this; link = link->previousLink; return old; }
        friend bool operator==(const iterator& a, const iterator& b) = default;

    private:
        friend class PdfObjectList;
        explicit iterator(PdfObjectLink* at) : link(at) {}
        PdfObjectLink* link = nullptr;
    };
    using const_iterator = iterator;

    PdfObjectList();
    ~PdfObjectList();
    PdfObjectList(const PdfObjectList&) = delete;
    PdfObjectList& operator=(const PdfObjectList&) = delete;

    iterator begin() const { return iterator(anchor.nextLink); }
    iterator end() const { return iterator(const_cast<PdfObjectLink*>(&anchor)); }
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    PdfIndirect* front() const { return *begin(); }
    PdfIndirect* back() const { return *std::prev(end()); }

    // The object must not be in a list.
    void push_back(PdfIndirect* object);
    // Takes the object out; returns the position after it.
    iterator erase(iterator at);
    // Takes the object out when it is in this list.
    void remove(PdfIndirect* object);
    // Moves the object at `at` of `from` (this list) in front of `before`.
    void splice(iterator before, PdfObjectList& from, iterator at);
    // Takes every object out.
    void clear();

    static bool isListed(const PdfIndirect* object);
    // The position of a listed object.
    static iterator at(PdfIndirect* object) { return iterator(object); }

private:
    static void unlink(PdfObjectLink* link);
    static void linkBefore(PdfObjectLink* link, PdfObjectLink* before);

    // Stands before the first and after the last object: end().
    PdfObjectLink anchor;
    std::size_t count = 0;
};

// Orders indirect objects by creation, for maps and sets keyed by object.
struct PdfIndirectLess {
    bool operator()(const PdfIndirect* a, const PdfIndirect* b) const { return a->serial < b->serial; }
};

class IPdfDict : public PdfIndirect, public virtual PdfDict {
public:
    explicit IPdfDict(PdfBase* doc);
    // A dictionary with /Type; "Pages" adds /Kids [] and /Count 0, "Page" an
    // empty /Resources, "Info" the /Producer title.
    IPdfDict(PdfBase* doc, const char* type);

    void writeObject(std::ostream& out) override;
    ~IPdfDict() override = default;
    void format(PdfWriteBuffer& buffer) const override { PdfIndirect::format(buffer); }
};

class IPdfArray : public PdfIndirect, public virtual PdfArray {
public:
    explicit IPdfArray(PdfBase* doc);

    void writeObject(std::ostream& out) override;
    ~IPdfArray() override = default;
    void format(PdfWriteBuffer& buffer) const override { PdfIndirect::format(buffer); }
};

// A stream body kept outside the document's store: its bytes go from where
// they lie straight into the file each time the document is written.
class PdfStreamSource {
public:
    virtual ~PdfStreamSource() = default;
    virtual std::streamoff size() const = 0;
    // Writes exactly size() bytes to out, or throws.
    virtual void writeTo(std::ostream& out) = 0;

protected:
    PdfStreamSource() = default;
    PdfStreamSource(const PdfStreamSource&) = default;
    PdfStreamSource& operator=(const PdfStreamSource&) = default;
};

// The body lives on the document's block store. While it is being written
// or read it is an open stream (body()); a finished body is parked: only
// where its bytes lie is kept, so a document of many pages holds no stream
// object per page. A body may instead come from a source outside the store
// (setSource), and then has no stream.
class IPdfStream : public IPdfDict {
public:
    explicit IPdfStream(PdfBase* doc);

    // Dictionary with the body's /Length (last, unless the dictionary holds
    // one), then "stream", the body as it is and "endstream".
    void writeObject(std::ostream& out) override;
    // The body alone, as writeObject puts it between "stream" and
    // "endstream"; a measuring sink only counts it.
    void writeBody(std::ostream& out);
    ~IPdfStream() override;
    uint8_t typeCode() const override { return pdfTypeStream; }
    std::string typeName() const override { return "stream"; }

    // The body as a stream, opened when it is parked: the put position is
    // then at the end, the get position at the start. EPdfError for a body
    // that comes from a source.
    basic_tmpstream<char>& body();
    // Takes the body from `from` from now on; the body must still be empty
    // (EPdfError otherwise).
    void setSource(std::unique_ptr<PdfStreamSource> from);
    const PdfStreamSource* bodySource() const { return source.get(); }
    // Writes what the store's file lacks, lets go of the stream and keeps
    // only where the bytes lie; the next body() opens it again. A parked
    // body stays as it is.
    void park();
    bool isOpen() const { return open != nullptr; }
    // The body's byte count, open or parked.
    std::streamoff size() const;
    // Where the body lies in the store, when the store's file holds every
    // byte of it (a parked body, or an open one without a window buffer);
    // false otherwise.
    bool storedChain(tmpchain& chain) const;

private:
    std::unique_ptr<basic_tmpstream<char>> open;
    tmpchain parked;
    std::unique_ptr<PdfStreamSource> source;
};

} // namespace tsylib
