// The hint stream of a linearised file: the page offset table, the shared
// object table and, when the document has an outline, the outline table,
// packed bit by bit and Flate-compressed. Every offset in them is the one an
// object has as if the hint stream were not in the file; the objects are
// measured on a counting sink before the stream exists.
#include "pdf/pdfoptimizer.h"

#include "foundation/exception.h"
#include "pdf/filters.h"
#include "pdf/pdfoutput.h"

#include <limits>
#include <ostream>
#include <sstream>

namespace tsylib {

// ---------------------------------------------------------------------------
// Bit writer

PdfBase::PdfOptimizer::HintWriter::HintWriter(std::ostream& out) : stream(out)
{
}

PdfBase::PdfOptimizer::HintWriter::~HintWriter()
{
    if (bitsUsed > 0)
        stream.put(static_cast<char>(current));
    current = 0;
    bitsUsed = 0;
}

void PdfBase::PdfOptimizer::HintWriter::writeValue(uint32_t value, int32_t nbits)
{
    if (static_cast<uint32_t>(nbits) > 32)
        throw Exception("invalid parameter sent to HintWriter::writeValue()", 1000);
    int32_t left = nbits;
    while (left > 0) {
        const int32_t room = 8 - bitsUsed;
        const int32_t take = left < room ? left : room;
        // The next take bits of the value, below the bits already placed.
        const uint32_t bits = static_cast<uint32_t>((uint64_t{value} >> (left - take)) & ((1u << take) - 1));
        current = static_cast<uint8_t>(current | (bits << (room - take)));
        bitsUsed += take;
        left -= take;
        if (bitsUsed == 8) {
            stream.put(static_cast<char>(current));
            current = 0;
            bitsUsed = 0;
        }
    }
}

void PdfBase::PdfOptimizer::HintWriter::flush()
{
    if (bitsUsed > 0)
        stream.put(static_cast<char>(current));
    stream.flush();
    current = 0;
    bitsUsed = 0;
}

int32_t PdfBase::PdfOptimizer::HintWriter::highBit(int32_t count)
{
    if (count <= 0)
        return 0;
    int32_t bit = 0;
    while (count >>= 1)
        ++bit;
    return bit;
}

// ---------------------------------------------------------------------------
// Columns

void PdfBase::PdfOptimizer::HintList::add(int32_t value)
{
    if (value < least)
        least = value;
    if (value > greatest)
        greatest = value;
    items.push_back(value);
}

int32_t PdfBase::PdfOptimizer::HintList::width() const
{
    const int64_t difference = int64_t{greatest} - least;
    if (difference <= 0)
        return 0;
    const int32_t bits = HintWriter::highBit(static_cast<int32_t>(difference)) + 1;
    return (bits + 3) / 4 * 4;
}

void PdfBase::PdfOptimizer::HintList::write(HintWriter& writer) const
{
    const int32_t bits = width();
    for (const int32_t item : items)
        writer.writeValue(static_cast<uint32_t>(item - least), bits);
}

// ---------------------------------------------------------------------------
// Measurement

namespace {

// Bits that hold every value up to greatest.
int32_t bitsFor(int32_t greatest)
{
    return greatest > 0 ? PdfBase::PdfOptimizer::HintWriter::highBit(greatest) + 1 : 0;
}

int32_t checkedOffset(int64_t value)
{
    if (value < 0 || value > std::numeric_limits<int32_t>::max())
        throw EPdfError("document too large for a linearised file");
    return static_cast<int32_t>(value);
}

} // namespace

// Writes every object once on a counting sink, in file order with the hint
// stream left out: the Catalog's part and the first page behind the reserved
// areas, then the other pages and the rest.
void PdfBase::PdfOptimizer::measure()
{
    measured.hints.assign(entries.size(), Hints::Hint{});
    textOf.assign(entries.size(), Text{});
    texts.clear();
    PdfOutputBuffer counter(static_cast<std::streamoff>(document.startPosition) + firstObjectOffset(), &texts);
    std::ostream sink(&counter);
    auto measureOne = [&](PdfIndirect* object) {
        const auto at = static_cast<std::size_t>(find(object));
        const std::size_t start = texts.size();
        const std::size_t skips = counter.skippedAt();
        object->writeObject(sink);
        Hints::Hint& hint = measured.hints[at];
        hint.offset = checkedOffset(object->offset);
        hint.length = checkedOffset(object->length);
        hint.number = object->number;
        // The text is kept for the real write; a body counted in between
        // splits it in two.
        Text& text = textOf[at];
        text.start = start;
        text.stream = object->typeCode() == pdfTypeStream && counter.skippedAt() != skips;
        text.head = text.stream ? counter.skippedAt() - start : texts.size() - start;
        text.tail = texts.size() - start - text.head;
    };
    const auto split = static_cast<std::size_t>(mainCount);
    for (std::size_t i = split + 1; i < listed.size(); ++i)
        measureOne(listed[i]);
    for (std::size_t i = 0; i < split; ++i)
        measureOne(listed[i]);
    // The objects, the main cross-reference section and trailer must stay
    // within what the tables and the parameter dictionary can state.
    measuredEnd = static_cast<std::streamoff>(sink.tellp()) - static_cast<std::streamoff>(document.startPosition);
    checkedOffset(measuredEnd + 20 * (int64_t{mainCount} + 1) + 65536);
    hintAsIfOffset = measured.hints[pageIndex[0]].offset;
}

std::string PdfBase::PdfOptimizer::hintTables(int32_t& sharedOffset, int32_t& outlineOffset) const
{
    const auto& hints = measured.hints;
    const std::size_t pageTotal = pageIndex.size();
    auto lengthOf = [&](uint32_t at) { return hints[at].length; };

    // Per page: objects, bytes, content bytes and shared references.
    HintList objects;
    HintList lengths;
    HintList contents;
    std::vector<std::vector<int32_t>> references(pageTotal);
    int32_t mostReferences = 0;
    for (std::size_t i = 0; i < pageTotal; ++i) {
        int64_t length = lengthOf(pageIndex[i]);
        int32_t count = 1;
        if (i == 0) {
            if (outlinesFirst)
                for (const uint32_t at : outlineOrder)
                    length += lengthOf(at);
            for (const uint32_t at : firstPageOrder)
                length += lengthOf(at);
            count = partCount[6];
        } else {
            for (const uint32_t at : runs[i])
                length += lengthOf(at);
            count += static_cast<int32_t>(runs[i].size());
            for (std::size_t r = reachedStart[i]; r < reachedStart[i + 1]; ++r)
                if (entries[reached[r]].sharedId >= 0)
                    references[i].push_back(entries[reached[r]].sharedId);
            mostReferences = std::max(mostReferences, static_cast<int32_t>(references[i].size()));
        }
        objects.add(count);
        lengths.add(checkedOffset(length));

        // The page's content stream, or the streams of its contents array.
        int64_t contentLength = 0;
        PdfObject* value = pageContents[i];
        const int64_t valueAt = find(value);
        if (valueAt >= 0 && value->typeCode() == pdfTypeStream) {
            contentLength = hints[static_cast<std::size_t>(valueAt)].length;
        } else if (auto* array = dynamic_cast<PdfArray*>(value)) {
            for (PdfObject* element : *array) {
                const int64_t elementAt = find(element);
                if (elementAt >= 0 && element->typeCode() == pdfTypeStream)
                    contentLength += hints[static_cast<std::size_t>(elementAt)].length;
            }
        }
        contents.add(checkedOffset(contentLength));
    }

    const int32_t sharedTotal = partCount[6] + partCount[8];
    const int32_t referenceBits = bitsFor(mostReferences);
    const int32_t identifierBits = bitsFor(sharedTotal);

    std::ostringstream data;
    {
        HintWriter writer(data);
        writer.writeValue(static_cast<uint32_t>(objects.least), 32);
        writer.writeValue(static_cast<uint32_t>(hints[pageIndex[0]].offset), 32);
        writer.writeValue(static_cast<uint32_t>(objects.width()), 16);
        writer.writeValue(static_cast<uint32_t>(lengths.least), 32);
        writer.writeValue(static_cast<uint32_t>(lengths.width()), 16);
        writer.writeValue(0, 32);  // content streams start their pages
        writer.writeValue(0, 16);
        writer.writeValue(static_cast<uint32_t>(contents.least), 32);
        writer.writeValue(static_cast<uint32_t>(contents.width()), 16);
        writer.writeValue(static_cast<uint32_t>(referenceBits), 16);
        writer.writeValue(static_cast<uint32_t>(identifierBits), 16);
        writer.writeValue(0, 16);  // no fractional positions
        writer.writeValue(8, 16);
        objects.write(writer);
        writer.flush();
        lengths.write(writer);
        writer.flush();
        for (const auto& list : references)
            writer.writeValue(static_cast<uint32_t>(list.size()), referenceBits);
        writer.flush();
        for (const auto& list : references)
            for (const int32_t id : list)
                writer.writeValue(static_cast<uint32_t>(id), identifierBits);
        writer.flush();
        contents.write(writer);
        writer.flush();
    }
    sharedOffset = static_cast<int32_t>(data.tellp());

    // Shared objects: every object of the first page's section, then the
    // shared objects, each a group of its own.
    {
        HintList groups;
        groups.add(lengthOf(pageIndex[0]));
        if (outlinesFirst)
            for (const uint32_t at : outlineOrder)
                groups.add(lengthOf(at));
        for (const uint32_t at : firstPageOrder)
            groups.add(lengthOf(at));
        for (const uint32_t at : sharedOrder)
            groups.add(lengthOf(at));
        const bool anyShared = !sharedOrder.empty();
        HintWriter writer(data);
        writer.writeValue(anyShared ? static_cast<uint32_t>(hints[sharedOrder.front()].number) : 0, 32);
        writer.writeValue(anyShared ? static_cast<uint32_t>(hints[sharedOrder.front()].offset) : 0, 32);
        writer.writeValue(static_cast<uint32_t>(partCount[6]), 32);
        writer.writeValue(static_cast<uint32_t>(sharedTotal), 32);
        writer.writeValue(0, 16);  // one object a group
        writer.writeValue(static_cast<uint32_t>(groups.least), 32);
        writer.writeValue(static_cast<uint32_t>(groups.width()), 16);
        groups.write(writer);
        writer.flush();
        for (int32_t i = 0; i < sharedTotal; ++i)
            writer.writeValue(0, 1);  // no signatures
        writer.flush();
    }

    // The outline tree: where it starts, how many objects, how many bytes.
    outlineOffset = -1;
    const int64_t rootAt = find(document.catalog->get("Outlines"));
    if (!outlineOrder.empty() && rootAt >= 0 && static_cast<uint32_t>(rootAt) == outlineOrder.front()) {
        outlineOffset = static_cast<int32_t>(data.tellp());
        int64_t length = 0;
        for (const uint32_t at : outlineOrder)
            length += lengthOf(at);
        HintWriter writer(data);
        writer.writeValue(static_cast<uint32_t>(hints[outlineOrder.front()].number), 32);
        writer.writeValue(static_cast<uint32_t>(hints[outlineOrder.front()].offset), 32);
        writer.writeValue(static_cast<uint32_t>(outlineOrder.size()), 32);
        writer.writeValue(static_cast<uint32_t>(checkedOffset(length)), 32);
        writer.flush();
    }
    return data.str();
}

void PdfBase::PdfOptimizer::buildHintStream()
{
    int32_t sharedOffset = 0;
    int32_t outlineOffset = -1;
    const std::string tables = hintTables(sharedOffset, outlineOffset);

    auto* hint = new IPdfStream(&document);
    partFirst[5] = hint;
    const uint32_t hintAt = add(hint, std::prev(document.objects.end()));
    entries[hintAt].group = Group::own;

    hint->put("S", new PdfNumber(sharedOffset));
    if (outlineOffset >= 0)
        hint->put("O", new PdfNumber(outlineOffset));
    auto* filter = new PdfArray;
    hint->put("Filter", filter);
    filter->add(new PdfName("FlateDecode"));
    std::istringstream plain(tables);
    FilterFlate flate;
    flate.level = 9;
    flate.encode(plain, hint->body(), -1);
    hint->park();

    // The stream stands in front of the first page; its length moves
    // everything behind it.
    document.objects.splice(entries[pageIndex[0]].place, document.objects, entries[hintAt].place);
    listed.insert(listed.end() - partCount[6], hint);
    PdfOutputBuffer counter(0);
    std::ostream sink(&counter);
    hint->writeObject(sink);
    hintLength = checkedOffset(hint->length);
    checkedOffset(measuredEnd + hintLength + 20 * (int64_t{mainCount} + 1) + 65536);
}

void PdfBase::PdfOptimizer::writeObjects(std::ostream& out)
{
    const auto split = static_cast<std::size_t>(mainCount);
    const std::streamoff origin = document.startPosition;
    auto writeOne = [&](PdfIndirect* object) {
        const int64_t at = find(object);
        if (at < 0 || entries[static_cast<std::size_t>(at)].group == Group::own) {
            object->writeObject(out);
            return;
        }
        const Text& text = textOf[static_cast<std::size_t>(at)];
        const std::streamoff begin = out.tellp();
        out.write(texts.data() + text.start, static_cast<std::streamsize>(text.head));
        if (text.stream) {
            auto* stream = dynamic_cast<IPdfStream*>(object);
            if (!stream)
                throw EPdfError("the linearised file does not match its hint tables");
            stream->writeBody(out);
            out.write(texts.data() + text.start + text.head, static_cast<std::streamsize>(text.tail));
        }
        object->offset = begin - origin;
        object->length = static_cast<std::streamoff>(out.tellp()) - begin;
    };
    for (std::size_t i = split + 1; i < listed.size() && out; ++i)
        writeOne(listed[i]);
    for (std::size_t i = 0; i < split && out; ++i)
        writeOne(listed[i]);
    if (!texts.empty())
        setPdfLineStart(out, static_cast<std::streamoff>(out.tellp()) - 1);
    std::string().swap(texts);
}

void PdfBase::PdfOptimizer::checkLayout() const
{
    for (std::size_t at = 0; at < entries.size(); ++at) {
        if (entries[at].group == Group::own)
            continue;
        const Hints::Hint& hint = measured.hints[at];
        const int64_t expected = int64_t{hint.offset} + (hint.offset >= hintAsIfOffset ? hintLength : 0);
        const PdfIndirect* object = entries[at].object;
        if (object->offset != expected || object->length != hint.length)
            throw EPdfError("the linearised file does not match its hint tables");
    }
}

} // namespace tsylib
