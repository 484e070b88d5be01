// The in-memory PDF object model: names, strings, numbers, reals, booleans,
// null, arrays, dictionaries and rectangles. Containers hold their children
// by pointer and count how many container slots refer to each child; a
// direct object may have one parent only, indirect objects (pdfindirect.h)
// any number.
//
// Objects format themselves into a PdfWriteBuffer first and reach the output
// stream in one piece, so the line-wrap rule can take a piece back and place
// it on a fresh line without seeking the output and without leaving surplus
// bytes behind.
#pragma once

#include "foundation/smallblocks.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tsylib {

// Type codes answered by PdfObject::typeCode.
enum PdfTypeCode : uint8_t {
    pdfTypeNumber = 8,
    pdfTypeString = 9,
    pdfTypeFloat = 10,
    pdfTypeName = 11,
    pdfTypeBool = 12,
    pdfTypeNull = 13,
    pdfTypeArray = 15,
    pdfTypeDict = 16,
    pdfTypeStream = 17,
};

// A line is moved when it would grow past this many bytes after the last LF.
constexpr std::streamoff pdfLineLimit = 78;

// The line-start record of an output: the position of the last LF written to
// that stream through writeEol or a PdfWriteBuffer; 0 before the first. Every
// stream keeps its own (in the stream's word storage), so documents written
// side by side, on one thread or on several, never see each other's lines.
std::streamoff pdfLineStart(std::ostream& out);
void setPdfLineStart(std::ostream& out, std::streamoff position);

// Text of one object being formatted, with the stream position its first
// byte will have and the line start it begins under, so the wrap rule can
// measure lines exactly.
class PdfWriteBuffer {
public:
    std::string text;
    std::streamoff origin;
    std::streamoff lineStart;

    // Formats for the output: from its put position and under its line start.
    explicit PdfWriteBuffer(std::ostream& out);
    // A buffer of its own, bound to no output. A negative start (an output
    // without a position) counts as 0 for the line rule; offsets are then
    // not recorded.
    explicit PdfWriteBuffer(std::streamoff startPosition = 0, std::streamoff startLine = 0)
        : origin(startPosition), lineStart(startLine)
    {
    }

    std::streamoff position() const
    {
        return (origin < 0 ? 0 : origin) + static_cast<std::streamoff>(text.size());
    }
    // Line end: records the line start, then appends LF.
    void eol();
    // Whether the piece that ends here must move to a new line.
    bool mustWrap() const;
    // Takes back everything from the given text size on.
    void cut(std::size_t size) { text.resize(size); }
    // Writes the text to the output in one piece and leaves the output with
    // the buffer's line start.
    void writeTo(std::ostream& out) const;
};

class PdfObject {
public:
    int32_t refCount = 0;

    PdfObject() = default;
    PdfObject(const PdfObject&) = delete;
    PdfObject& operator=(const PdfObject&) = delete;

    // Objects come from a pool of small blocks: a page is a dozen of them.
    static void* operator new(std::size_t bytes);
    static void operator delete(void* object, std::size_t bytes) noexcept;

    virtual void releaseChildren() {}
    virtual bool isIndirect() const { return false; }
    virtual bool isDocumentOwned() const { return false; }
    // Writes the object in PDF syntax at the stream's position; an indirect
    // object writes its reference.
    virtual void write(std::ostream& out) const;
    virtual ~PdfObject() = default;
    virtual uint8_t typeCode() const = 0;
    virtual std::string typeName() const = 0;

    // Appends the object's PDF text to the buffer.
    virtual void format(PdfWriteBuffer& buffer) const = 0;

    // Reference counting with the one-parent rule. takeReference checks
    // before it counts: a direct object that already has a parent is refused
    // with EPdfError 2200 and its count is left alone.
    static void checkParent(const PdfObject* object);
    static void takeReference(PdfObject* object);
    static void dropReference(PdfObject* object);
};

std::ostream& operator<<(std::ostream& out, const PdfObject& object);

// Writes the PDF line end (LF) and records its position as the output's line
// start.
std::ostream& writeEol(std::ostream& out);
// Writes text as it is; writeLine adds the line end.
void writeText(std::ostream& out, std::string_view text);
void writeLine(std::ostream& out, std::string_view text);

class PdfName : public std::string, public PdfObject {
public:
    explicit PdfName(const std::string& name);
    explicit PdfName(const char* name);
    ~PdfName() override = default;
    uint8_t typeCode() const override { return pdfTypeName; }
    std::string typeName() const override { return "name"; }
    void format(PdfWriteBuffer& buffer) const override;

    // Appends "/" and the escaped name bytes; refuses a name holding byte 0.
    static void formatName(std::string& text, std::string_view name);
};

class PdfString : public std::string, public PdfObject {
public:
    // literal: the bytes with the escapes of a literal string; hex: two
    // digits a byte; text: a text string that readers show as the characters
    // it holds (pdftext.h), literal or, as UTF-16, hex. The object keeps the
    // bytes it was given whatever its mode.
    enum : uint8_t { literal = 0, hex = 1, text = 2 };
    uint8_t mode = literal;

    explicit PdfString(const std::string& text);
    PdfString(const std::string& text, uint8_t writtenAs) : PdfString(text) { mode = writtenAs; }
    uint8_t typeCode() const override { return pdfTypeString; }
    std::string typeName() const override { return "string"; }
    void format(PdfWriteBuffer& buffer) const override;
    ~PdfString() override = default;

    // Appends text with the escapes of a literal string, without the parentheses.
    static void appendEscaped(std::string& out, std::string_view text);
};

class PdfNumber : public PdfObject {
public:
    int32_t value;

    explicit PdfNumber(int32_t v = 0) : value(v) {}
    uint8_t typeCode() const override { return pdfTypeNumber; }
    std::string typeName() const override { return "number"; }
    void format(PdfWriteBuffer& buffer) const override;
    ~PdfNumber() override = default;
};

class PdfFloat : public PdfObject {
public:
    float value;

    explicit PdfFloat(float v) : value(v) {}
    uint8_t typeCode() const override { return pdfTypeFloat; }
    std::string typeName() const override { return "float"; }
    void format(PdfWriteBuffer& buffer) const override;
    ~PdfFloat() override = default;

    // The text of a real: rounded half away from zero to four decimals, no
    // trailing zeros, never exponent notation, NaN or infinity.
    static std::string toText(float value);
};

class PdfBool : public PdfObject {
public:
    bool value;

    explicit PdfBool(bool v) : value(v) {}
    uint8_t typeCode() const override { return pdfTypeBool; }
    std::string typeName() const override { return "bool"; }
    void format(PdfWriteBuffer& buffer) const override;
    ~PdfBool() override = default;
};

class PdfNull : public PdfObject {
public:
    PdfNull() = default;
    uint8_t typeCode() const override { return pdfTypeNull; }
    std::string typeName() const override { return "null"; }
    void format(PdfWriteBuffer& buffer) const override;
    ~PdfNull() override = default;
};

class PdfArray : public virtual PdfObject {
public:
    using Elements = ObjectVector<PdfObject*>;
    using const_iterator = Elements::const_iterator;

    PdfArray() = default;
    void releaseChildren() override;
    ~PdfArray() override;
    void format(PdfWriteBuffer& buffer) const override;
    uint8_t typeCode() const override { return pdfTypeArray; }
    std::string typeName() const override { return "array"; }

    // Appends the element and counts it; a direct element that already has
    // a parent is refused (EPdfError 2200) and the array is unchanged.
    void add(PdfObject* element);
    // Takes the element at the position out without deleting it.
    PdfObject* remove(std::size_t position);
    // Takes the first element out without deleting it; null when empty.
    PdfObject* popFront();

    std::size_t size() const { return elements.size(); }
    bool empty() const { return elements.empty(); }
    PdfObject* at(std::size_t position) const;
    PdfObject* operator[](std::size_t position) const { return elements[position]; }
    const_iterator begin() const { return elements.begin(); }
    const_iterator end() const { return elements.end(); }

    // The array's own text, also for the indirect array's object body.
    void formatContents(PdfWriteBuffer& buffer) const;

private:
    // A page holds many small arrays (boxes, filters), so the elements sit in
    // one tight block.
    Elements elements;
};

class PdfRectangle : public PdfArray {
public:
    PdfRectangle(float a, float b, float c, float d);
    ~PdfRectangle() override = default;
};

// One dictionary entry. Entries live by value in their dictionary, so they
// move. Keys of up to 8 bytes (nearly every key of a page) sit in the entry
// itself; a longer one gets a block of its own.
class PdfDictPair {
public:
    PdfDictPair(std::string_view key, PdfObject* initial);
    ~PdfDictPair();
    PdfDictPair(PdfDictPair&& other) noexcept;
    PdfDictPair& operator=(PdfDictPair&& other) noexcept;
    PdfDictPair(const PdfDictPair&) = delete;
    PdfDictPair& operator=(const PdfDictPair&) = delete;

    std::string key() const { return std::string(keyView()); }
    std::string_view keyView() const;
    PdfObject* value() const { return reinterpret_cast<PdfObject*>(valueBits & ~longKeyMark); }

    // Stores a new value (counted, one-parent rule checked first) and lets go
    // of the old one.
    void setValue(PdfObject* newValue);
    // Lets go of the value: deletes a direct value, uncounts an indirect one.
    void releaseValue();

private:
    static constexpr std::size_t keyRoom = 8;
    // Objects are 8-byte aligned: the lowest bit of a value's address is
    // free to mark a key held in a block of its own.
    static constexpr std::uintptr_t longKeyMark = 1;

    bool hasLongKey() const { return (valueBits & longKeyMark) != 0; }
    void storeValue(PdfObject* object)
    {
        valueBits = reinterpret_cast<std::uintptr_t>(object) | (valueBits & longKeyMark);
    }
    void freeKey() noexcept;

    // A short key (no zero byte): its bytes, then zeros. A long key: the
    // address of a pool block holding its length (4 bytes) and its bytes.
    alignas(8) char keyStore[keyRoom];
    std::uintptr_t valueBits = 0;
};

class PdfDict : public virtual PdfObject {
public:
    using Entries = ObjectVector<PdfDictPair>;

    // Walks the entries in order, giving each as a pointer to its pair.
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = const PdfDictPair*;
        using difference_type = std::ptrdiff_t;
        using pointer = const PdfDictPair* const*;
        using reference = const PdfDictPair*;

        const_iterator() = default;
        explicit const_iterator(Entries::const_iterator at) : position(at) {}

        const PdfDictPair* operator*() const { return &*position; }
        const PdfDictPair* operator[](difference_type n) const { return &position[n]; }
        const_iterator& operator++() { ++position; return *this; }
        const_iterator operator++(int) { const_iterator old = *this; ++position; return old; }
        const_iterator& operator--() { --position; return *this; }
        const_iterator operator--(int) { const_iterator old = *this; --position; return old; }
        const_iterator& operator+=(difference_type n) { position += n; return *this; }
        const_iterator& operator-=(difference_type n) { position -= n; return *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b)
        {
            return a.position - b.position;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) = default;
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) = default;

    private:
        Entries::const_iterator position;
    };

    PdfDict() = default;
    void releaseChildren() override;
    void format(PdfWriteBuffer& buffer) const override;
    uint8_t typeCode() const override { return pdfTypeDict; }
    std::string typeName() const override { return "dict"; }
    ~PdfDict() override;

    PdfObject* get(const char* key) const;
    PdfObject* get(const std::string& key) const;
    // Sets, replaces (in place) or, with a null value, removes the entry.
    void put(const char* key, PdfObject* value);
    void put(const std::string& key, PdfObject* value);

    std::size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    const_iterator begin() const { return const_iterator(entries.begin()); }
    const_iterator end() const { return const_iterator(entries.end()); }

    // The dictionary's own text; document-owned dictionaries put every entry
    // on a line of its own.
    void formatContents(PdfWriteBuffer& buffer) const;
    // The same with one more entry after the others, which the dictionary
    // does not keep.
    void formatContents(PdfWriteBuffer& buffer, std::string_view lastKey, const PdfObject* lastValue) const;

private:
    PdfObject* find(std::string_view key) const;

    // Dictionaries are small: entries in insertion order, found by a linear
    // walk, stored by value without a node of their own.
    Entries entries;
};

} // namespace tsylib
