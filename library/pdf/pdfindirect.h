// Indirect objects: numbered objects of a document, written once at top level
// and referenced ("n 0 R") from everywhere else. IPdfStream is an indirect
// dictionary whose body is a block stream on the document's store.
#pragma once

#include "foundation/tmpstream.h"
#include "pdf/pdfobject.h"

#include <cstdint>
#include <iosfwd>
#include <memory>

namespace tsylib {

class PdfBase;

class PdfIndirect : public virtual PdfObject {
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

    explicit PdfIndirect(PdfBase* doc);
    ~PdfIndirect() override = default;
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
    static void emit(std::ostream& out, const PdfWriteBuffer& buffer);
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

    bool isIndirect() const override { return true; }
    bool isDocumentOwned() const override { return true; }
    void write(std::ostream& out) const override { PdfObject::write(out); }
    void writeObject(std::ostream& out) override;
    ~IPdfDict() override = default;
    void format(PdfWriteBuffer& buffer) const override { PdfIndirect::format(buffer); }
};

class IPdfArray : public PdfIndirect, public virtual PdfArray {
public:
    explicit IPdfArray(PdfBase* doc);

    void write(std::ostream& out) const override { PdfObject::write(out); }
    void writeObject(std::ostream& out) override;
    bool isIndirect() const override { return true; }
    bool isDocumentOwned() const override { return true; }
    ~IPdfArray() override = default;
    void format(PdfWriteBuffer& buffer) const override { PdfIndirect::format(buffer); }
};

// The body lives on the document's block store. While it is being written
// or read it is an open stream (body()); a finished body is parked: only
// where its bytes lie is kept, so a document of many pages holds no stream
// object per page.
class IPdfStream : public IPdfDict {
public:
    explicit IPdfStream(PdfBase* doc);

    bool isIndirect() const override { return true; }
    bool isDocumentOwned() const override { return true; }
    void write(std::ostream& out) const override { PdfObject::write(out); }
    // Dictionary with a fresh /Length, then "stream", the body as it is and
    // "endstream".
    void writeObject(std::ostream& out) override;
    // The body alone, as writeObject puts it between "stream" and
    // "endstream"; a measuring sink only counts it.
    void writeBody(std::ostream& out);
    ~IPdfStream() override;
    uint8_t typeCode() const override { return pdfTypeStream; }
    std::string typeName() const override { return "stream"; }

    // The body as a stream, opened when it is parked: the put position is
    // then at the end, the get position at the start.
    basic_tmpstream<char>& body();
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
};

} // namespace tsylib
