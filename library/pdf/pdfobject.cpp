/*
 * Turns PDF values into their text and manages who owns them. Writing an object builds a
 * PdfWriteBuffer from the stream, lets format fill it, with arrays and dictionaries calling format
 * on their children, and sends the text out in one piece. The place where the current line began
 * travels from one write to the next in a word kept with the stream. Reference counts hold a
 * direct object to one parent, which deletes it, while document-owned objects may have many
 * parents and are deleted by none of them.
 */
#include "pdf/pdfobject.h"

#include "foundation/exception.h"
#include "foundation/smallblocks.h"
#include "pdf/pdfcontent.h"
#include "pdf/pdftext.h"

#include <cstring>
#include <limits>
#include <ostream>
#include <string_view>

namespace tsylib {

namespace {

// The slot of every stream's word storage that holds its line start.
int lineStartSlot()
{
    // Drawn once for the whole program, so each stream keeps its line start under the same index;
    // a stream that has none yet reads 0.
    static const int slot = std::ios_base::xalloc();
    return slot;
}

const char hexDigits[] = "0123456789abcdef";

void appendHexByte(std::string& text, unsigned char byte)
{
    text += hexDigits[byte >> 4];
    text += hexDigits[byte & 0x0F];
}

bool nameNeedsEscape(unsigned char c)
{
    // Everything outside the visible ASCII range 0x21 to 0x7E; the cases below add PDF's
    // delimiters and '#', which opens an escape itself.
    if (c <= 0x20 || c >= 0x7F)
        return true;
    switch (c) {
    case '#': case '%': case '(': case ')': case '/': case '<': case '>':
    case '[': case ']': case '{': case '}':
        return true;
    default:
        return false;
    }
}

void checkName(std::string_view name)
{
    if (name.find('\0') != std::string::npos)
        throw EPdfError("PDF name contains a zero byte");
}

} // namespace

static_assert(sizeof(long) >= sizeof(std::streamoff), "a stream word holds a stream position");

std::streamoff pdfLineStart(std::ostream& out)
{
    return static_cast<std::streamoff>(out.iword(lineStartSlot()));
}

void setPdfLineStart(std::ostream& out, std::streamoff position)
{
    out.iword(lineStartSlot()) = static_cast<long>(position);
}

// tellp gives -1 for a failed output or one without a position, and origin is then negative.
PdfWriteBuffer::PdfWriteBuffer(std::ostream& out) : origin(out.tellp()), lineStart(pdfLineStart(out))
{
}

void PdfWriteBuffer::eol()
{
    // Taken before the LF goes in, so the LF counts towards the new line, as in writeEol: at
    // position 120 the line starts at 120 and its first character stands at 121.
    lineStart = position();
    text += '\n';
}

bool PdfWriteBuffer::mustWrap() const
{
    const std::streamoff p = position();
    // A position before the line start comes from an output that was moved back; a wrap sets the
    // start afresh. A line of exactly pdfLineLimit still fits.
    return p < lineStart || p - lineStart > pdfLineLimit;
}

void PdfWriteBuffer::writeTo(std::ostream& out) const
{
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Hands the line start on, so that the next buffer on this stream wraps as if the text were
    // one piece.
    setPdfLineStart(out, lineStart);
}

// ---------------------------------------------------------------------------

void* PdfObject::operator new(std::size_t bytes)
{
    return allocateObjectBlock(bytes);
}

void PdfObject::operator delete(void* object, std::size_t bytes) noexcept
{
    // The virtual destructor supplies the complete object's size, which has to match the size its
    // block was allocated with.
    releaseObjectBlock(object, bytes);
}

void PdfObject::write(std::ostream& out) const
{
    PdfWriteBuffer buffer(out);
    format(buffer);
    buffer.writeTo(out);
}

void PdfObject::checkParent(const PdfObject* object)
{
    // Two parents would both delete a direct object. Null and indirect objects pass at any count.
    if (object && !object->isIndirect() && object->refCount > 0)
        throw EPdfError("direct object referenced more than once", 2200);
}

void PdfObject::takeReference(PdfObject* object)
{
    checkParent(object);
    ++object->refCount;
}

void PdfObject::dropReference(PdfObject* object)
{
    if (object->refCount > 0)
        --object->refCount;
}

std::ostream& operator<<(std::ostream& out, const PdfObject& object)
{
    object.write(out);
    return out;
}

std::ostream& writeEol(std::ostream& out)
{
    setPdfLineStart(out, out.tellp());
    out.put('\n');
    return out;
}

void writeText(std::ostream& out, std::string_view text)
{
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void writeLine(std::ostream& out, std::string_view text)
{
    writeText(out, text);
    writeEol(out);
}

// ---------------------------------------------------------------------------

PdfName::PdfName(const std::string& name) : std::string(name)
{
    checkName(*this);
}

PdfName::PdfName(const char* name) : std::string(name ? name : "")
{
}

void PdfName::formatName(std::string& text, std::string_view name)
{
    checkName(name);
    text += '/';
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        // The name "A B#" comes out as /A#20B#23.
        if (nameNeedsEscape(c)) {
            text += '#';
            appendHexByte(text, c);
        } else {
            text += ch;
        }
    }
}

void PdfName::format(PdfWriteBuffer& buffer) const
{
    formatName(buffer.text, *this);
}

PdfString::PdfString(const std::string& text) : std::string(text)
{
}

void PdfString::appendEscaped(std::string& out, std::string_view text)
{
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A bare CR would be read back as LF.
        if (c == '(' || c == ')' || c == '\\' || c == '\r') {
            // Plain bytes are copied in runs, each up to the next byte to escape. For a(b the run
            // "a" goes first, then a backslash and the bracket, and the next run starts at 2.
            out.append(text.data() + run, i - run);
            out += '\\';
            out += c == '\r' ? 'r' : c;
            run = i + 1;
        }
    }
    out.append(text.data() + run, text.size() - run);
}

void PdfString::format(PdfWriteBuffer& buffer) const
{
    std::string& t = buffer.text;
    const auto asLiteral = [&t](std::string_view bytes) {
        t += '(';
        appendEscaped(t, bytes);
        t += ')';
    };
    const auto asHex = [&t](std::string_view bytes) {
        t += '<';
        for (const char c : bytes)
            appendHexByte(t, static_cast<unsigned char>(c));
        t += '>';
    };
    if (mode == literal) {
        asLiteral(*this);
    } else if (mode == hex) {
        asHex(*this);
    } else if (mode == text) {
        // The encoder picks the form: bytes as they were given or as pdfDoc go out as a literal,
        // any other form as hex, where no byte needs an escape.
        const PdfTextBytes encoded = encodePdfText(*this);
        if (encoded.form == PdfTextBytes::asGiven)
            asLiteral(*this);
        else if (encoded.form == PdfTextBytes::pdfDoc)
            asLiteral(encoded.bytes);
        else
            asHex(encoded.bytes);
    }
}

void PdfNumber::format(PdfWriteBuffer& buffer) const
{
    appendInteger(buffer.text, value);
}

std::string PdfFloat::toText(float value)
{
    std::string text;
    appendObjectReal(text, value);
    return text;
}

void PdfFloat::format(PdfWriteBuffer& buffer) const
{
    appendObjectReal(buffer.text, value);
}

void PdfBool::format(PdfWriteBuffer& buffer) const
{
    buffer.text += value ? "true" : "false";
}

void PdfNull::format(PdfWriteBuffer& buffer) const
{
    buffer.text += "null";
}

// ---------------------------------------------------------------------------

PdfArray::~PdfArray()
{
    PdfArray::releaseChildren();
}

void PdfArray::releaseChildren()
{
    // Taken out first, so nothing reached through a child sees a half-empty
    // array; the children go in order, first to last.
    Elements children;
    children.swap(elements);
    for (PdfObject* element : children) {
        dropReference(element);
        if (!element->isDocumentOwned())
            delete element;
    }
}

void PdfArray::add(PdfObject* element)
{
    if (!element)
        throw EPdfError("null object added to an array", 2200);
    takeReference(element);
    elements.push_back(element);
}

PdfObject* PdfArray::remove(std::size_t position)
{
    if (position >= elements.size())
        throw EPdfError("array position out of range", 2200);
    PdfObject* element = elements[position];
    // The caller takes over a direct element; with its count back at 0 it can be added to another
    // parent.
    dropReference(element);
    elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(position));
    return element;
}

PdfObject* PdfArray::popFront()
{
    return elements.empty() ? nullptr : remove(0);
}

PdfObject* PdfArray::at(std::size_t position) const
{
    return position < elements.size() ? elements[position] : nullptr;
}

void PdfArray::format(PdfWriteBuffer& buffer) const
{
    formatContents(buffer);
}

void PdfArray::formatContents(PdfWriteBuffer& buffer) const
{
    buffer.text += "[ ";
    bool first = true;
    for (const PdfObject* element : elements) {
        // Set before the blank, so that a wrap takes the separator back together with the element.
        const std::size_t mark = buffer.text.size();
        if (!first)
            buffer.text += ' ';
        element->format(buffer);
        // Formatted again instead of moved, because a nested array or dictionary sets its own
        // breaks by where its line began. There is no second check: an element too long for any
        // line stays on the fresh one.
        if (buffer.mustWrap()) {
            buffer.cut(mark);
            buffer.eol();
            element->format(buffer);
        }
        first = false;
    }
    buffer.text += " ]";
}

PdfRectangle::PdfRectangle(float a, float b, float c, float d)
{
    add(new PdfFloat(a));
    add(new PdfFloat(b));
    add(new PdfFloat(c));
    add(new PdfFloat(d));
}

// ---------------------------------------------------------------------------

static_assert(alignof(PdfObject) > 1, "a value's lowest address bit marks a long key");

PdfDictPair::PdfDictPair(std::string_view key, PdfObject* initial)
{
    // Zeros after a short key mark its end; one of exactly keyRoom bytes has none, and keyView
    // stops at the room's edge.
    std::memset(keyStore, 0, sizeof keyStore);
    // A zero byte inside a key would end it early in keyStore, so such a key goes to a block
    // whatever its length.
    if (key.size() <= keyRoom && key.find('\0') == std::string_view::npos) {
        std::memcpy(keyStore, key.data(), key.size());
    } else {
        if (key.size() > std::numeric_limits<uint32_t>::max())
            throw EPdfError("PDF name too long", 2200);
        const auto length = static_cast<uint32_t>(key.size());
        // The block holds a four-byte length and then the bytes, so a key of 40 bytes takes 44;
        // keyStore keeps only the block's address.
        auto* block = static_cast<char*>(allocateObjectBlock(sizeof length + key.size()));
        std::memcpy(block, &length, sizeof length);
        std::memcpy(block + sizeof length, key.data(), key.size());
        std::memcpy(keyStore, &block, sizeof block);
        valueBits = longKeyMark;
    }
    if (initial) {
        try {
            PdfObject::takeReference(initial);
        } catch (...) {
            // No destructor runs for a pair whose constructor throws, so the key's block is given
            // back here.
            freeKey();
            throw;
        }
        storeValue(initial);
    }
}

PdfDictPair::PdfDictPair(PdfDictPair&& other) noexcept : valueBits(other.valueBits)
{
    std::memcpy(keyStore, other.keyStore, sizeof keyStore);
    other.keyStore[0] = 0;
    other.valueBits = 0;
}

PdfDictPair& PdfDictPair::operator=(PdfDictPair&& other) noexcept
{
    // Without this test a pair assigned to itself would lose its value and key before copying
    // them.
    if (this != &other) {
        releaseValue();
        freeKey();
        std::memcpy(keyStore, other.keyStore, sizeof keyStore);
        valueBits = other.valueBits;
        other.keyStore[0] = 0;
        other.valueBits = 0;
    }
    return *this;
}

PdfDictPair::~PdfDictPair()
{
    releaseValue();
    freeKey();
}

std::string_view PdfDictPair::keyView() const
{
    if (!hasLongKey()) {
        std::size_t length = 0;
        while (length < keyRoom && keyStore[length] != '\0')
            ++length;
        // The view points into the pair itself, so it ends when the pair is moved or destroyed.
        return std::string_view(keyStore, length);
    }
    const char* block = nullptr;
    uint32_t length = 0;
    std::memcpy(&block, keyStore, sizeof block);
    std::memcpy(&length, block, sizeof length);
    return std::string_view(block + sizeof length, length);
}

void PdfDictPair::freeKey() noexcept
{
    if (!hasLongKey())
        return;
    char* block = nullptr;
    uint32_t length = 0;
    std::memcpy(&block, keyStore, sizeof block);
    std::memcpy(&length, block, sizeof length);
    releaseObjectBlock(block, sizeof length + length);
    keyStore[0] = 0;
    valueBits &= ~longKeyMark;
}

void PdfDictPair::setValue(PdfObject* newValue)
{
    // Taken before the old value is let go, so a refused value leaves the entry as it was. A
    // direct object the entry already holds is refused too, as its count is 1.
    if (newValue)
        PdfObject::takeReference(newValue);
    PdfObject* old = value();
    storeValue(newValue);
    if (old) {
        PdfObject::dropReference(old);
        if (!old->isDocumentOwned() && old->refCount == 0)
            delete old;
    }
}

void PdfDictPair::releaseValue()
{
    PdfObject* old = value();
    storeValue(nullptr);
    if (!old)
        return;
    if (old->isDocumentOwned())
        PdfObject::dropReference(old);
    else
        delete old;
}

PdfDict::~PdfDict()
{
    PdfDict::releaseChildren();
}

void PdfDict::releaseChildren()
{
    // Taken out first; the entries go from the first to the last.
    Entries released;
    released.swap(entries);
    // Done by hand because the container does not promise an order of destruction; only the keys
    // are left for it.
    for (PdfDictPair& pair : released)
        pair.releaseValue();
}

PdfObject* PdfDict::find(std::string_view key) const
{
    for (const PdfDictPair& pair : entries)
        if (pair.keyView() == key)
            return pair.value();
    return nullptr;
}

PdfObject* PdfDict::get(const char* key) const
{
    return find(key ? key : "");
}

PdfObject* PdfDict::get(const std::string& key) const
{
    return find(key);
}

void PdfDict::put(const char* key, PdfObject* value)
{
    put(std::string(key ? key : ""), value);
}

void PdfDict::put(const std::string& key, PdfObject* value)
{
    const std::string_view wanted(key);
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->keyView() != wanted)
            continue;
        if (value) {
            it->setValue(value);
        } else {
            // The entry is taken out before its value goes, as a list would.
            PdfDictPair gone(std::move(*it));
            entries.erase(it);
        }
        return;
    }
    if (!value)
        return;
    // Both checks run before the entries grow, so a refusal changes nothing. A key already in the
    // dictionary passed the name check when it was first put in.
    checkName(key);
    PdfObject::checkParent(value);
    // Most dictionaries stay small and exactly sized: one entry at a time up
    // to eight, by half beyond.
    if (entries.size() == entries.capacity())
        entries.reserve(entries.capacity() + (entries.capacity() < 8 ? 1 : entries.capacity() / 2));
    entries.emplace_back(key, value);
}

void PdfDict::format(PdfWriteBuffer& buffer) const
{
    formatContents(buffer);
}

void PdfDict::formatContents(PdfWriteBuffer& buffer) const
{
    formatContents(buffer, std::string_view(), nullptr);
}

void PdfDict::formatContents(PdfWriteBuffer& buffer, std::string_view lastKey, const PdfObject* lastValue) const
{
    // An indirect dictionary gets a line for each entry; a direct one stays on its line, as in
    // <</Type /Page /Count 0>>, unless it must wrap.
    const bool ownLines = isDocumentOwned();
    buffer.text += "<<";
    if (ownLines)
        buffer.eol();
    bool first = true;
    const auto formatEntry = [&](std::string_view key, const PdfObject& value) {
        const std::size_t mark = buffer.text.size();
        if (!ownLines && !first)
            buffer.text += ' ';
        PdfName::formatName(buffer.text, key);
        buffer.text += ' ';
        value.format(buffer);
        if (buffer.mustWrap()) {
            buffer.cut(mark);
            buffer.eol();
            PdfName::formatName(buffer.text, key);
            buffer.text += ' ';
            value.format(buffer);
        }
        if (ownLines)
            buffer.eol();
        first = false;
    };
    for (const PdfDictPair& pair : entries)
        formatEntry(pair.keyView(), *pair.value());
    // Written but not kept: the caller still owns it. IPdfStream passes its /Length this way.
    if (lastValue)
        formatEntry(lastKey, *lastValue);
    const std::size_t mark = buffer.text.size();
    buffer.text += ">>";
    if (buffer.mustWrap()) {
        buffer.cut(mark);
        buffer.eol();
        buffer.text += ">>";
    }
}

} // namespace tsylib
