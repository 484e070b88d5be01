/*
 * Numbers a document's objects, threads them into a ring that serves as its list, and writes them
 * between their "obj" and "endobj" lines. Text is gathered in a PdfWriteBuffer first, so an
 * object's offset is worked out before its bytes reach the output. Streams go out in three steps,
 * head, body and tail, and the body comes from an outside source, a parked chain or an open
 * temporary stream, only one of which holds its bytes at a time.
 */
#include "pdf/pdfindirect.h"

#include "foundation/exception.h"
#include "foundation/maker.h"
#include "pdf/pdfbase.h"
#include "pdf/pdfcontent.h"
#include "pdf/pdfoutput.h"

#include <cstring>
#include <limits>
#include <memory>
#include <ostream>

namespace tsylib {

namespace {

PdfBase* requireDocument(PdfBase* doc)
{
    if (!doc)
        throw EPdfError("indirect object without a document", 2200);
    return doc;
}

constexpr std::size_t bodyCopyBlock = 65536;
// Room an object's text starts with; most objects fit, so they grow once.
constexpr std::size_t objectTextReserve = 256;

} // namespace

PdfIndirect::PdfIndirect(PdfBase* doc) : document(requireDocument(doc))
{
    // Counted up before use, so a count of 0 gives the first object number 1; number 0 belongs to
    // the head of a PDF's free list.
    number = ++document->objectCount;
    serial = ++document->serialCount;
    document->objects.push_back(this);
}

PdfIndirect::~PdfIndirect()
{
    if (PdfObjectList::isListed(this))
        document->objects.erase(PdfObjectList::at(this));
}

// ---------------------------------------------------------------------------

PdfObjectList::PdfObjectList()
{
    // An empty list is a ring of the anchor alone, so begin() equals end() and linking needs no
    // case for a missing neighbour.
    anchor.previousLink = anchor.nextLink = &anchor;
}

PdfObjectList::~PdfObjectList()
{
    clear();
}

bool PdfObjectList::isListed(const PdfIndirect* object)
{
    return object->nextLink != nullptr;
}

void PdfObjectList::unlink(PdfObjectLink* link)
{
    link->previousLink->nextLink = link->nextLink;
    link->nextLink->previousLink = link->previousLink;
    link->previousLink = link->nextLink = nullptr;
}

void PdfObjectList::linkBefore(PdfObjectLink* link, PdfObjectLink* before)
{
    link->nextLink = before;
    link->previousLink = before->previousLink;
    // before->previousLink still names the old neighbour here, so it must be overwritten last.
    // Putting B at the end of a list holding A links A to B first and then the anchor back to B.
    before->previousLink->nextLink = link;
    before->previousLink = link;
}

void PdfObjectList::push_back(PdfIndirect* object)
{
    if (isListed(object))
        throw EPdfError("object listed twice", 2200);
    linkBefore(object, &anchor);
    ++count;
}

PdfObjectList::iterator PdfObjectList::erase(iterator at)
{
    // Read before unlink sets it to null. The position must be an object's, not end(), or the
    // anchor would leave its own ring.
    PdfObjectLink* next = at.link->nextLink;
    unlink(at.link);
    --count;
    return iterator(next);
}

void PdfObjectList::remove(PdfIndirect* object)
{
    for (iterator it = begin(); it != end(); ++it) {
        if (*it == object) {
            erase(it);
            return;
        }
    }
}

void PdfObjectList::splice(iterator before, PdfObjectList& from, iterator at)
{
    // The object already stands there. Going on with at equal to before would also link it in
    // front of itself through links that erase had just set to null.
    if (at == before || at.link->nextLink == before.link)
        return;
    from.erase(at);
    linkBefore(at.link, before.link);
    ++count;
}

void PdfObjectList::clear()
{
    PdfObjectLink* link = anchor.nextLink;
    while (link != &anchor) {
        PdfObjectLink* next = link->nextLink;
        link->previousLink = link->nextLink = nullptr;
        link = next;
    }
    anchor.previousLink = anchor.nextLink = &anchor;
    count = 0;
}

void PdfIndirect::format(PdfWriteBuffer& buffer) const
{
    appendInteger(buffer.text, number);
    buffer.text += ' ';
    appendInteger(buffer.text, generation);
    buffer.text += " R";
}

void PdfIndirect::beginObject(std::ostream& out)
{
    PdfWriteBuffer buffer(out);
    beginObject(buffer);
    buffer.writeTo(out);
}

void PdfIndirect::endObject(std::ostream& out)
{
    PdfWriteBuffer buffer(out);
    endObject(buffer);
    buffer.writeTo(out);
}

void PdfIndirect::beginObject(PdfWriteBuffer& buffer)
{
    // A negative origin means the output gave no position; offset then keeps its earlier value.
    // With startPosition 10, an object begun at position 25 gets offset 15.
    if (buffer.origin >= 0)
        offset = buffer.position() - static_cast<std::streamoff>(document->startPosition);
    appendInteger(buffer.text, number);
    buffer.text += ' ';
    appendInteger(buffer.text, generation);
    buffer.text += " obj";
    buffer.eol();
}

void PdfIndirect::endObject(PdfWriteBuffer& buffer)
{
    buffer.text += "endobj";
    buffer.eol();
    // Needs the offset of the matching beginObject, which may have used another buffer. With
    // startPosition 10 and offset 15, an end at position 65 gives length 40.
    if (buffer.origin >= 0)
        length = buffer.position() - static_cast<std::streamoff>(document->startPosition) - offset;
}

// ---------------------------------------------------------------------------

IPdfDict::IPdfDict(PdfBase* doc) : PdfIndirect(doc)
{
}

IPdfDict::IPdfDict(PdfBase* doc, const char* type) : PdfIndirect(doc)
{
    if (!type)
        throw EPdfError("typed dictionary without a type", 2200);
    put("Type", new PdfName(type));
    if (std::strcmp(type, "Pages") == 0) {
        put("Kids", new PdfArray);
        put("Count", new PdfNumber(0));
    } else if (std::strcmp(type, "Page") == 0) {
        put("Resources", new PdfDict);
    } else if (std::strcmp(type, "Info") == 0) {
        put("Producer", new PdfString(pdfProductTitle));
    }
}

template <class Contents>
void PdfIndirect::writeFormatted(std::ostream& out, const Contents& formatContents)
{
    PdfWriteBuffer buffer(out);
    buffer.text.reserve(objectTextReserve);
    beginObject(buffer);
    formatContents(buffer);
    buffer.eol();
    endObject(buffer);
    buffer.writeTo(out);
}

void IPdfDict::writeObject(std::ostream& out)
{
    // format would give only the reference here, so the entries come from formatContents.
    writeFormatted(out, [this](PdfWriteBuffer& buffer) { formatContents(buffer); });
}

IPdfArray::IPdfArray(PdfBase* doc) : PdfIndirect(doc)
{
}

void IPdfArray::writeObject(std::ostream& out)
{
    writeFormatted(out, [this](PdfWriteBuffer& buffer) { formatContents(buffer); });
}

// ---------------------------------------------------------------------------

IPdfStream::IPdfStream(PdfBase* doc) : IPdfDict(doc)
{
}

IPdfStream::~IPdfStream()
{
    // An open stream took the chain over in body() and parked is empty; only a parked body is
    // still this object's to give back.
    if (!open)
        document->releaseChain(parked);
}

basic_tmpstream<char>& IPdfStream::body()
{
    if (source)
        throw EPdfError("stream body comes from outside the document", 2200);
    if (!open) {
        // parked is emptied only after the stream was made, so a failed opening keeps the chain,
        // and a successful one leaves it with a single holder.
        open = std::make_unique<basic_tmpstream<char>>(*document, 2, parked);
        parked = tmpchain();
    }
    return *open;
}

void IPdfStream::park()
{
    if (!open)
        return;
    parked = open->detach();
    open.reset();
}

void IPdfStream::setSource(std::unique_ptr<PdfStreamSource> from)
{
    if (size() != 0)
        throw EPdfError("stream body given twice", 2200);
    park();
    source = std::move(from);
}

std::streamoff IPdfStream::size() const
{
    if (source)
        return source->size();
    return open ? open->size() : parked.size;
}

bool IPdfStream::storedChain(tmpchain& chain) const
{
    if (source)
        return false;
    if (!open) {
        chain = parked;
        return true;
    }
    return open->rdbuf()->storedChain(chain);
}

void IPdfStream::writeObject(std::ostream& out)
{
    const std::streamoff bodySize = size();
    // The length is written as a 32-bit number, so 2147483647 bytes is the longest body; a longer
    // one is refused before anything is written.
    if (bodySize > std::numeric_limits<int32_t>::max())
        throw EPdfError("stream body too long for a PDF Length", 2200);
    // A /Length the dictionary holds is brought up to date where it stands;
    // otherwise the length goes last without being kept, so written streams
    // carry no entry and number for it.
    const PdfNumber length(static_cast<int32_t>(bodySize));
    const bool kept = get("Length") != nullptr;
    if (kept)
        put("Length", new PdfNumber(length.value));

    {
        PdfWriteBuffer head(out);
        head.text.reserve(objectTextReserve);
        beginObject(head);
        formatContents(head, "Length", kept ? nullptr : &length);
        head.eol();
        head.text += "stream";
        head.eol();
        head.writeTo(out);
    }

    writeBody(out);

    // Made only after the body went out, because a buffer takes its position from the output when
    // it is built. No line end comes before "endstream": it follows the body's last byte directly.
    PdfWriteBuffer tail(out);
    tail.text += "endstream";
    tail.eol();
    endObject(tail);
    tail.writeTo(out);
}

void IPdfStream::writeBody(std::ostream& out)
{
    const std::streamoff bodySize = size();
    auto* sink = dynamic_cast<PdfOutputBuffer*>(out.rdbuf());
    if (sink && sink->measuring()) {
        // Only the body's size matters to a measurement.
        sink->skip(bodySize);
        return;
    }
    if (source) {
        source->writeTo(out);
        return;
    }
    if (sink && document->copyStreamBody(*this, bodySize, *sink))
        return;
    // The body goes out exactly as it is, read through its stream. A parked
    // body is parked again; an open one keeps its put position, so that the
    // creator can go on writing after the document was written.
    const bool wasParked = !open;
    basic_tmpstream<char>& stream = body();
    const auto putPosition = stream.tellp();
    stream.clear();
    stream.seekg(0);
    std::streambuf* from = stream.rdbuf();
    // A short copy counts as an unreadable body only while the sink has not failed; a failed
    // output is left for the caller to notice.
    if (sink) {
        // The file writer's own buffer takes the body without a detour.
        if (sink->copyFrom(*from, bodySize) != bodySize && !sink->failed())
            throw EPdfError("stream body could not be read back", 2200);
    } else {
        // Block by block: 150000 bytes go out as 65536, 65536 and 18928. A read that yields
        // nothing throws, so the loop cannot spin.
        std::unique_ptr<char[]> chunk(new char[bodyCopyBlock]);
        std::streamoff left = bodySize;
        while (left > 0) {
            const auto want = static_cast<std::streamsize>(
                left < static_cast<std::streamoff>(bodyCopyBlock) ? left : static_cast<std::streamoff>(bodyCopyBlock));
            const std::streamsize got = from->sgetn(chunk.get(), want);
            if (got <= 0)
                throw EPdfError("stream body could not be read back", 2200);
            out.write(chunk.get(), got);
            left -= got;
        }
    }
    stream.clear();
    if (wasParked)
        park();
    else if (putPosition >= 0)
        stream.seekp(putPosition);
}

} // namespace tsylib
