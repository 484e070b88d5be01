// The PDF file writer: header, the objects in number order, the
// cross-reference table, trailer with the MD5 file identifier, startxref.
#include "pdf/pdfbase.h"

#include "foundation/exception.h"
#include "foundation/md5.h"
#include "pdf/pdfcontent.h"
#include "pdf/pdfdate.h"
#include "pdf/pdfoutput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tsylib {

namespace {

constexpr std::size_t copyBlock = 65536;
constexpr int64_t largestXrefOffset = 9999999999LL;
// How far ahead of their use the passes over all objects fetch them.
constexpr std::size_t prefetchDistance = 8;

bool isStandardOutput(const std::ostream& out)
{
    return out.rdbuf() == std::cout.rdbuf();
}

// Whether the output can take the set-backs a file layout may need: it has
// a position and a seek to that position works. Standard output must also
// be a regular file not opened for appending (where every write lands at the
// end whatever the position says).
bool outputCanSeek(std::ostream& out, bool standardOutput)
{
    if (standardOutput) {
        struct stat info {};
        if (fstat(1, &info) != 0 || !S_ISREG(info.st_mode))
            return false;
        const int flags = fcntl(1, F_GETFL);
        if (flags == -1 || (flags & O_APPEND))
            return false;
    }
    const std::ios_base::iostate state = out.rdstate();
    const std::streampos here = out.tellp();
    if (here < 0) {
        out.clear(state);
        return false;
    }
    out.seekp(here);
    const bool ok = !out.fail();
    out.clear(state);
    return ok;
}

// Restores the store's frozen state however the write ends.
class FreezeGuard {
public:
    FreezeGuard(PdfBase& document, bool wasFrozen) : doc(document), previous(wasFrozen) {}
    ~FreezeGuard()
    {
        doc.endBodyReads();
        doc.freeze(previous);
    }
    FreezeGuard(const FreezeGuard&) = delete;
    FreezeGuard& operator=(const FreezeGuard&) = delete;

private:
    PdfBase& doc;
    bool previous;
};

} // namespace

std::ostream& operator<<(std::ostream& out, PdfBase& document)
{
    return document.write(out);
}

std::ostream& PdfBase::write(std::ostream& out, const std::string& outputName)
{
    const bool standardOutput = isStandardOutput(out);
    const std::string name = !outputName.empty() ? outputName
                             : standardOutput   ? std::string("standard output")
                                                : std::string("the output stream");
    if (!catalog)
        throw EPdfError("the document has no catalog");
    if (standardOutput) {
        std::fflush(stdout);
        out.flush();
    }
    if (!out)
        throw EFCreateError("could not write " + name);

    // An output that cannot seek gets the file through a temporary stream on
    // the document's own store.
    std::unique_ptr<basic_tmpstream<char>> spill;
    std::ostream* target = &out;
    if (outputCanSeek(out, standardOutput)) {
        startPosition = out.tellp();
    } else {
        spill = std::make_unique<basic_tmpstream<char>>(*this, 3);
        spill->clear();
        target = spill.get();
        startPosition = 0;
    }

    purge();
    bodySerialLimit = serialCount;
    if (linearize && pages.empty())
        throw EPdfError("a document without pages cannot be linearised");

    {
        PdfOutputBuffer buffer(*target, static_cast<std::streamoff>(startPosition));
        std::ostream s(&buffer);
        writeHeader(s);
        FreezeGuard guard(*this, isFrozen());
        freeze(true);
        if (linearize)
            writeLinearizedBody(s);
        else
            writePlainBody(s);
        s.flush();
        buffer.rethrowOutputException();
        if (!s || buffer.failed())
            throw EFCreateError("could not write " + name);
    }

    if (spill) {
        spill->clear();
        spill->seekg(0);
        std::unique_ptr<char[]> chunk(new char[copyBlock]);
        std::streambuf* from = spill->rdbuf();
        for (;;) {
            const std::streamsize got = from->sgetn(chunk.get(), static_cast<std::streamsize>(copyBlock));
            if (got <= 0)
                break;
            out.write(chunk.get(), got);
            if (!out)
                break;
        }
        spill.reset();
    }
    out.flush();
    if (!out)
        throw EFCreateError("could not write " + name);
    if (standardOutput && std::fflush(stdout) != 0)
        throw EFCreateError("could not write " + name);
    return out;
}

std::ostream& PdfBase::writeHeader(std::ostream& s)
{
    writeLine(s, "%PDF-" + integerText(majorVersion) + "." + integerText(minorVersion));
    writeLine(s, "%\xC8\xC8\xC8\xC8");
    return s;
}

void PdfBase::writePlainBody(std::ostream& s)
{
    // The objects in list order, numbered from 1; each pass fetches the next
    // object while it works on one.
    const std::size_t count = objects.size();
    int32_t number = 0;
    for (auto it = objects.begin(); it != objects.end();) {
        PdfIndirect* object = *it;
        if (++it != objects.end())
            __builtin_prefetch(*it, 1);
        object->number = ++number;
    }
    for (auto it = objects.begin(); it != objects.end();) {
        PdfIndirect* object = *it;
        if (++it != objects.end())
            __builtin_prefetch(*it);
        object->writeObject(s);
        if (!s)
            return;  // the caller reports the failed output
    }
    writeXrefLines(s, objects.begin(), objects.end(), count, 1, 0);

    writeLine(s, "trailer");
    writeLine(s, "<<");
    writeLine(s, "/Size " + integerText(static_cast<int64_t>(count) + 1));
    writeText(s, "/Root ");
    s << *catalog;
    writeEol(s);
    if (info) {
        writeText(s, "/Info ");
        s << *info;
        writeEol(s);
    }
    writeId(s);
    writeLine(s, ">>");
    writeLine(s, "startxref");
    writeLine(s, integerText(static_cast<std::streamoff>(xrefPosition) - static_cast<std::streamoff>(startPosition)));
    writeLine(s, "%%EOF");
}

int64_t PdfBase::writeXref(std::ostream& s, ObjectList::iterator first, ObjectList::iterator end,
                           int32_t baseOffset)
{
    std::vector<PdfIndirect*> range(first, end);
    return writeXrefSection(s, range, baseOffset);
}

int64_t PdfBase::writeXrefSection(std::ostream& s, std::vector<PdfIndirect*>& range, int32_t baseOffset)
{
    // Entries by number: the range's order when that is already so.
    const auto byNumber = [](const PdfIndirect* a, const PdfIndirect* b) { return a->number < b->number; };
    const int32_t firstNumber = !range.empty() ? range.front()->number : 1;
    bool ordered = true;
    for (std::size_t i = 1; i < range.size() && ordered; ++i) {
        if (i + prefetchDistance < range.size())
            __builtin_prefetch(&range[i + prefetchDistance]->number);
        ordered = range[i]->number == range[i - 1]->number + 1;
    }
    if (!ordered) {
        std::stable_sort(range.begin(), range.end(), byNumber);
        for (std::size_t i = 0; i < range.size(); ++i) {
            const int32_t expected = i == 0 ? firstNumber : range[i - 1]->number + 1;
            if (range[i]->number != expected)
                throw EPdfError("object numbers of a cross-reference section are not consecutive: " +
                                integerText(expected) + " expected, " + integerText(range[i]->number) + " found");
        }
    }
    return writeXrefLines(s, range.begin(), range.end(), range.size(), firstNumber, baseOffset);
}

template <class Iterator>
int64_t PdfBase::writeXrefLines(std::ostream& s, Iterator first, Iterator last, std::size_t count,
                                int32_t firstNumber, int32_t baseOffset)
{
    xrefPosition = s.tellp();
    writeLine(s, "xref");
    if (firstNumber == 1)
        writeText(s, "0 " + integerText(static_cast<int64_t>(count) + 1));
    else
        writeText(s, integerText(firstNumber) + " " + integerText(static_cast<int64_t>(count)));
    writeEol(s);
    const int64_t result = static_cast<std::streamoff>(s.tellp()) - 1;

    // The table goes out in pieces, so a large document's table never sits
    // in memory whole.
    constexpr std::size_t entriesPerPiece = 4096;
    const std::streamoff tableStart = s.tellp();
    std::streamoff tableBytes = 0;
    std::string table;
    table.reserve((std::min(count, entriesPerPiece) + 1) * 20);
    if (firstNumber == 1)
        table += "0000000000 65535 f \n";
    char entry[20] = {'0', '0', '0', '0', '0', '0', '0', '0', '0', '0',
                      ' ', '0', '0', '0', '0', '0', ' ', 'n', ' ', '\n'};
    for (Iterator it = first; it != last;) {
        const PdfIndirect* object = *it;
        if (++it != last)
            __builtin_prefetch(&(*it)->offset);
        int64_t offset = object->offset + baseOffset;
        if (offset < 0 || offset > largestXrefOffset)
            throw EPdfError("object offset does not fit the cross-reference table");
        for (int digit = 9; digit >= 0; --digit) {
            entry[digit] = static_cast<char>('0' + offset % 10);
            offset /= 10;
        }
        table.append(entry, sizeof entry);
        if (table.size() >= entriesPerPiece * sizeof entry) {
            writeText(s, table);
            tableBytes += static_cast<std::streamoff>(table.size());
            table.clear();
        }
    }
    writeText(s, table);
    tableBytes += static_cast<std::streamoff>(table.size());
    if (tableBytes > 0)
        setPdfLineStart(s, tableStart + tableBytes - 1);
    return result;
}

bool PdfBase::copyStreamBody(IPdfStream& body, std::streamoff size, PdfOutputBuffer& sink)
{
    if (size <= 0)
        return size == 0;
    // A body that holds a window buffer may have bytes the file lacks; a
    // parked one, or one without a buffer, has every byte in its blocks.
    tmpchain chain;
    if (body.document != this || !body.storedChain(chain) || !fileHandle.isOpen() || sink.measuring())
        return false;
    const int64_t bytesPerBlock = blockSize;
    const int64_t needed = (size + bytesPerBlock - 1) / bytesPerBlock;
    if (chain.blocks < needed)
        return false;

    // The whole chain is checked before the first byte goes out.
    bodyRuns.clear();
    int32_t block = chain.head;
    for (int64_t taken = 0; taken < needed;) {
        if (block < 0 || block >= fileBlocks)
            return false;
        if (!bodyRuns.empty() && bodyRuns.back().first + bodyRuns.back().second == block)
            ++bodyRuns.back().second;
        else
            bodyRuns.emplace_back(block, 1);
        if (++taken < needed)
            block = fat->entry(block);
    }

    // Small bodies come through a read-ahead area, so a run of them costs
    // one read of the store's file. The area serves only streams that
    // existed when the write began: the write never changes their blocks.
    const bool ahead = body.serial <= bodySerialLimit;
    std::streamoff left = size;
    for (const auto& [first, count] : bodyRuns) {
        int64_t at = int64_t{first} * bytesPerBlock;
        std::streamoff runLeft = std::min<std::streamoff>(left, int64_t{count} * bytesPerBlock);
        left -= runLeft;
        while (runLeft > 0) {
            std::size_t room = 0;
            char* to = sink.freeSpace(room);
            if (!to)
                return true;  // the output failed; the writer reports it
            const auto want = static_cast<std::size_t>(std::min<std::streamoff>(runLeft, static_cast<std::streamoff>(room)));
            if (ahead && want < readAheadLimit) {
                if (at < readAheadStart || at + static_cast<int64_t>(want) > readAheadEnd)
                    fillReadAhead(at, want);
                if (at >= readAheadStart && at + static_cast<int64_t>(want) <= readAheadEnd) {
                    std::memcpy(to, readAhead.data() + (at - readAheadStart), want);
                    sink.commit(want);
                    at += static_cast<int64_t>(want);
                    runLeft -= static_cast<std::streamoff>(want);
                    continue;
                }
            }
            const std::size_t got = transferBytes(to, want, at, true);
            if (got == 0)
                throw EStoreError("Could not read temporary file " + fileName);
            sink.commit(got);
            at += static_cast<int64_t>(got);
            runLeft -= static_cast<std::streamoff>(got);
        }
    }
    return true;
}

void PdfBase::fillReadAhead(int64_t at, std::size_t want)
{
    // Reading on from where the last read ended doubles the next read; a
    // jump starts small again.
    const bool onward = at >= readAheadStart && at <= readAheadEnd && readAheadSize > 0;
    readAheadSize = onward ? std::min(readAheadSize * 2, readAheadLimit) : readAheadLimit / 2;
    const std::size_t size = std::max(readAheadSize, want);
    if (readAhead.size() < size) {
        // What the area held is read again anyway: let it go before the
        // larger one is taken, so the two never live side by side.
        std::vector<char>().swap(readAhead);
        readAhead.resize(size);
    }
    readAheadStart = at;
    readAheadEnd = at + static_cast<int64_t>(transferBytes(readAhead.data(), size, at, true));
}

void PdfBase::endBodyReads()
{
    std::vector<char>().swap(readAhead);
    readAheadStart = readAheadEnd = 0;
    readAheadSize = 0;
}

std::string PdfBase::computeId(std::ostream& s)
{
    MD5Context context;
    MD5Init(&context);
    auto feed = [&context](const std::string& text) {
        MD5Update(&context, reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<unsigned int>(text.size()));
    };
    const std::streamoff here = s.tellp();
    feed(integerText(here < 0 ? 0 : here));
    feed(pdfDateString(nullptr));
    if (info) {
        // Values are fed whole, as written, each formatted on a buffer of its
        // own, so the file's line-start record stays as it is.
        for (const PdfDictPair* pair : *info) {
            if (!pair->value())
                continue;
            PdfWriteBuffer text(0);
            pair->value()->format(text);
            feed(text.text);
        }
    }
    unsigned char digest[16];
    MD5Final(digest, &context);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

void PdfBase::writeId(std::ostream& s)
{
    PdfString id(computeId(s));
    id.mode = PdfString::hex;
    writeText(s, "/ID [");
    s << id << id;
    writeText(s, "]");
    writeEol(s);
}

} // namespace tsylib
