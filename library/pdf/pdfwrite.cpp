// The PDF file writer: header, the objects in number order, the
// cross-reference table, trailer with the MD5 file identifier, startxref.
#include "pdf/pdfbase.h"

#include "foundation/exception.h"
#include "foundation/md5.h"
#include "pdf/pdfdate.h"
#include "pdf/pdfoutput.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace tsylib {

namespace {

constexpr std::size_t copyBlock = 65536;
constexpr int64_t largestXrefOffset = 9999999999LL;

std::string decimal(int64_t value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, result.ptr);
}

void writeText(std::ostream& s, const std::string& text)
{
    s.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void writeLine(std::ostream& s, const std::string& text)
{
    writeText(s, text);
    writeEol(s);
}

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
    ~FreezeGuard() { doc.freeze(previous); }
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
    writeLine(s, "%PDF-" + decimal(majorVersion) + "." + decimal(minorVersion));
    writeLine(s, "%\xC8\xC8\xC8\xC8");
    return s;
}

void PdfBase::writePlainBody(std::ostream& s)
{
    int32_t number = 0;
    for (PdfIndirect* object : objects)
        object->number = ++number;
    for (PdfIndirect* object : objects) {
        object->writeObject(s);
        if (!s)
            return;  // the caller reports the failed output
    }
    writeXref(s, objects.begin(), objects.end(), 0);

    writeLine(s, "trailer");
    writeLine(s, "<<");
    writeLine(s, "/Size " + decimal(static_cast<int64_t>(objects.size()) + 1));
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
    writeLine(s, decimal(static_cast<std::streamoff>(xrefPosition) - static_cast<std::streamoff>(startPosition)));
    writeLine(s, "%%EOF");
}

int64_t PdfBase::writeXref(std::ostream& s, ObjectList::iterator first, ObjectList::iterator end,
                           int32_t baseOffset)
{
    // Entries by number: the range's order when that is already so.
    std::vector<PdfIndirect*> range;
    for (auto it = first; it != end; ++it)
        range.push_back(*it);
    const auto byNumber = [](const PdfIndirect* a, const PdfIndirect* b) { return a->number < b->number; };
    const int32_t firstNumber = first != end ? (*first)->number : 1;
    bool ordered = true;
    for (std::size_t i = 1; i < range.size() && ordered; ++i)
        ordered = range[i]->number == range[i - 1]->number + 1;
    if (!ordered) {
        std::stable_sort(range.begin(), range.end(), byNumber);
        for (std::size_t i = 0; i < range.size(); ++i) {
            const int32_t expected = i == 0 ? firstNumber : range[i - 1]->number + 1;
            if (range[i]->number != expected)
                throw EPdfError("object numbers of a cross-reference section are not consecutive: " +
                                decimal(expected) + " expected, " + decimal(range[i]->number) + " found");
        }
    }

    xrefPosition = s.tellp();
    writeLine(s, "xref");
    const int64_t count = static_cast<int64_t>(range.size());
    if (firstNumber == 1)
        writeText(s, "0 " + decimal(count + 1));
    else
        writeText(s, decimal(firstNumber) + " " + decimal(count));
    writeEol(s);
    const int64_t result = static_cast<std::streamoff>(s.tellp()) - 1;

    std::string table;
    table.reserve(static_cast<std::size_t>(count + 1) * 20);
    if (firstNumber == 1)
        table += "0000000000 65535 f \n";
    char entry[20] = {'0', '0', '0', '0', '0', '0', '0', '0', '0', '0',
                      ' ', '0', '0', '0', '0', '0', ' ', 'n', ' ', '\n'};
    for (const PdfIndirect* object : range) {
        int64_t offset = object->offset + baseOffset;
        if (offset < 0 || offset > largestXrefOffset)
            throw EPdfError("object offset does not fit the cross-reference table");
        for (int digit = 9; digit >= 0; --digit) {
            entry[digit] = static_cast<char>('0' + offset % 10);
            offset /= 10;
        }
        table.append(entry, sizeof entry);
    }
    const std::streamoff tableStart = s.tellp();
    writeText(s, table);
    if (!table.empty())
        setPdfLineStart(tableStart + static_cast<std::streamoff>(table.size()) - 1);
    return result;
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
    feed(decimal(here < 0 ? 0 : here));
    feed(pdfDateString(nullptr));
    if (info) {
        // Values are fed whole, as written; formatting them must not disturb
        // the line-start record of the file being written.
        const std::streamoff lineStart = pdfLineStart();
        for (const PdfDictPair* pair : *info) {
            if (!pair->value())
                continue;
            PdfWriteBuffer text(0);
            pair->value()->format(text);
            feed(text.text);
        }
        setPdfLineStart(lineStart);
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
