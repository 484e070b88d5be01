#include "pdf/pdfindirect.h"

#include "foundation/exception.h"
#include "pdf/pdfbase.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>

namespace tsylib {

namespace {

void appendNumber(std::string& text, int64_t value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, result.ptr);
}

PdfBase* requireDocument(PdfBase* doc)
{
    if (!doc)
        throw EPdfError("indirect object without a document", 2200);
    return doc;
}

constexpr std::size_t bodyCopyBlock = 65536;

} // namespace

PdfIndirect::PdfIndirect(PdfBase* doc) : document(requireDocument(doc))
{
    number = ++document->objectCount;
    serial = ++document->serialCount;
    document->objects.push_back(this);
}

void PdfIndirect::format(PdfWriteBuffer& buffer) const
{
    appendNumber(buffer.text, number);
    buffer.text += ' ';
    appendNumber(buffer.text, generation);
    buffer.text += " R";
}

void PdfIndirect::beginObject(std::ostream& out)
{
    const std::streamoff here = out.tellp();
    if (here >= 0)
        offset = here - static_cast<std::streamoff>(document->startPosition);
    std::string line;
    appendNumber(line, number);
    line += ' ';
    appendNumber(line, generation);
    line += " obj";
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    writeEol(out);
}

void PdfIndirect::endObject(std::ostream& out)
{
    out.write("endobj", 6);
    writeEol(out);
    const std::streamoff here = out.tellp();
    if (here >= 0)
        length = here - static_cast<std::streamoff>(document->startPosition) - offset;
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

void IPdfDict::writeObject(std::ostream& out)
{
    beginObject(out);
    PdfWriteBuffer buffer(out.tellp());
    formatContents(buffer);
    out.write(buffer.text.data(), static_cast<std::streamsize>(buffer.text.size()));
    writeEol(out);
    endObject(out);
}

IPdfArray::IPdfArray(PdfBase* doc) : PdfIndirect(doc)
{
}

void IPdfArray::writeObject(std::ostream& out)
{
    beginObject(out);
    PdfWriteBuffer buffer(out.tellp());
    formatContents(buffer);
    out.write(buffer.text.data(), static_cast<std::streamsize>(buffer.text.size()));
    writeEol(out);
    endObject(out);
}

// ---------------------------------------------------------------------------

IPdfStream::IPdfStream(PdfBase* doc) : IPdfDict(doc), basic_tmpstream<char>(*requireDocument(doc), 2)
{
}

IPdfStream::~IPdfStream() = default;

void IPdfStream::writeObject(std::ostream& out)
{
    beginObject(out);

    const std::streamoff bodySize = basic_tmpstream<char>::size();
    if (bodySize > std::numeric_limits<int32_t>::max())
        throw EPdfError("stream body too long for a PDF Length", 2200);
    IPdfDict::put("Length", new PdfNumber(static_cast<int32_t>(bodySize)));

    PdfWriteBuffer buffer(out.tellp());
    formatContents(buffer);
    out.write(buffer.text.data(), static_cast<std::streamsize>(buffer.text.size()));
    writeEol(out);
    out.write("stream", 6);
    writeEol(out);

    // The body goes out exactly as it is; the put position is kept so that
    // the creator can go on writing after the document was written.
    const auto putPosition = tellp();
    clear();
    seekg(0);
    std::streambuf* body = rdbuf();
    std::unique_ptr<char[]> chunk(new char[bodyCopyBlock]);
    std::streamoff left = bodySize;
    while (left > 0) {
        const auto want = static_cast<std::streamsize>(
            left < static_cast<std::streamoff>(bodyCopyBlock) ? left : static_cast<std::streamoff>(bodyCopyBlock));
        const std::streamsize got = body->sgetn(chunk.get(), want);
        if (got <= 0)
            throw EPdfError("stream body could not be read back", 2200);
        out.write(chunk.get(), got);
        left -= got;
    }
    clear();
    if (putPosition >= 0)
        seekp(putPosition);

    out.write("endstream", 9);
    writeEol(out);
    endObject(out);
}

} // namespace tsylib
