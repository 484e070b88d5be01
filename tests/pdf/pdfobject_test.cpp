/*
 * Compares the text that PDF objects produce through operator<< with exact strings, and checks who
 * owns a value once it sits in an array or dictionary. The format tests run tables of objects
 * through written(), which uses a new stream for each object. The wrapping tests call writeEol
 * first, because the place where a line breaks depends on the line start remembered for that
 * stream. The ownership tests read refCount before and after accepted, refused and undone
 * insertions: a container takes over a direct object, while an indirect one is only counted.
 */
#include "foundation/exception.h"
#include "pdf/pdfobject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iomanip>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace tsylib;

namespace {

// Writes the object at the start of a fresh line of a fresh stream.
std::string written(const PdfObject& object)
{
    // No writeEol has run on this stream, so its line start is 0 and short objects come out on one
    // line.
    std::ostringstream out;
    out << object;
    return out.str();
}

} // namespace

TEST(PdfName, WritesEscapedBytes)
{
    struct Case {
        std::string name;
        std::string expected;
    };
    // Blanks, control bytes, bytes from 0x7F up, delimiters, '%' and '#' become '#' and two
    // lower-case hex digits. '#' must be among them because it starts an escape: "A#B" holds byte
    // 0x23 and gives "/A#23B". The empty name is still written, as a lone slash.
    const std::vector<Case> cases = {
        {"Type", "/Type"},
        {"Lime Green", "/Lime#20Green"},
        {"A#B", "/A#23B"},
        {"\xE9t\xE9", "/#e9t#e9"},
        {"", "/"},
        {"a%b(c)d/e<f>g[h]i{j}k", "/a#25b#28c#29d#2fe#3cf#3eg#5bh#5di#7bj#7dk"},
        {"\x01\x1F\x7F\xFF", "/#01#1f#7f#ff"},
        {"a-b+c.d_e*f!g", "/a-b+c.d_e*f!g"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(written(PdfName(c.name)), c.expected) << c.name;
}

TEST(PdfName, RefusesZeroByte)
{
    try {
        // The length 3 is given because a string built from the bare literal would end before the
        // zero byte.
        PdfName name(std::string("a\0b", 3));
        FAIL() << "a name with a zero byte was accepted";
    } catch (const EPdfError& e) {
        EXPECT_EQ(e.code, 2200);
    }
    // Changed afterwards through the string interface: refused when written.
    PdfName name("ab");
    // This goes through the plain string operator, past the check in the constructor, so writing
    // has to check again.
    name[1] = '\0';
    std::ostringstream out;
    EXPECT_THROW(out << name, EPdfError);
    // The refusal has to come before the first byte goes out; even the slash must not appear.
    EXPECT_EQ(out.str(), "");

    PdfDict dict;
    PdfNull value;  // refused, so it stays its creator's
    // The value is a stack object, so a dictionary that kept it after throwing would later release
    // something never allocated with new.
    EXPECT_THROW(dict.put(std::string("k\0", 2), &value), EPdfError);
    EXPECT_EQ(value.refCount, 0);
    EXPECT_TRUE(dict.empty());
}

TEST(PdfString, WritesLiteralAndHex)
{
    struct Case {
        std::string text;
        uint8_t mode;
        std::string expected;
    };
    // Literal form puts a backslash before parentheses and backslashes and writes a carriage
    // return as \r, since a PDF reader turns a raw one inside a string into a linefeed; a raw
    // linefeed, zero and high bytes pass unchanged. A mode outside the known ones, here 7, writes
    // nothing. Text that needs UTF-16BE comes out in hex after the mark feff, with a surrogate
    // pair above U+FFFF: for U+1F600, 0x1F600 - 0x10000 = 0xF600, whose upper ten bits 0x3D give
    // d83d and lower ten bits 0x200 give de00.
    const std::vector<Case> cases = {
        {"Hello", PdfString::literal, "(Hello)"},
        {"", PdfString::literal, "()"},
        {"a(b)c", PdfString::literal, "(a\\(b\\)c)"},
        {"((", PdfString::literal, "(\\(\\()"},
        {"back\\slash", PdfString::literal, "(back\\\\slash)"},
        {"cr\rlf\n", PdfString::literal, "(cr\\rlf\n)"},
        {std::string("\x00\x80\xFF", 3), PdfString::literal, std::string("(\x00\x80\xFF)", 5)},
        {std::string("\x00\xAB", 2), PdfString::hex, "<00ab>"},
        {"", PdfString::hex, "<>"},
        {"AZ", PdfString::hex, "<415a>"},
        {"x", 7, ""},
        // Text strings: ASCII as given; otherwise each UTF-8 sequence as its
        // character and every other byte as its Windows-1252 character, in
        // PDFDocEncoding where it has every character, else UTF-16BE.
        {"Hello (1)", PdfString::text, "(Hello \\(1\\))"},
        {"caf\xE9 (\\)", PdfString::text, "(caf\xE9 \\(\\\\\\))"},
        {"Caf\xC3\xA9 (\\)\r", PdfString::text, "(Caf\xE9 \\(\\\\\\)\\r)"},
        {"\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\x93 \xC5\x92 \xCB\x98", PdfString::text, "(\x8Dq\x8E \x85 \x96 \x18)"},
        {"5 \xE2\x82\xAC", PdfString::text, "<feff0035002020ac>"},
        {"\xD0\xA8(\\", PdfString::text, "<feff04280028005c>"},
        {"\xF0\x9F\x98\x80", PdfString::text, "<feffd83dde00>"},
        {"\xC3\xA9\x01", PdfString::text, "<feff00e90001>"},     // a control PDFDocEncoding lacks
        {"\xC2\xA0\xC2\xAD", PdfString::text, "<feff00a000ad>"}, // 160 and 173 are not in it
        {"\xC3\xA9\xE9", PdfString::text, "(\xE9\xE9)"},         // UTF-8 and Windows-1252
        {"\x93q\x94 \x99", PdfString::text, "(\x8Dq\x8E \x92)"}, // Windows-1252 signs
        {"\x80 \xE9", PdfString::text, "<feff20ac002000e9>"},    // the euro sign is not in it
        {"\x81", PdfString::text, "<feff0081>"},                 // unassigned in Windows-1252
    };
    for (const auto& c : cases) {
        PdfString s(c.text);
        s.mode = c.mode;
        EXPECT_EQ(written(s), c.expected) << c.text;
    }
}

TEST(PdfString, HexLeavesStreamFormattingAlone)
{
    std::ostringstream out;
    // These settings would spoil a formatted insertion: upper-case digits, star padding, and a
    // width that the first such insertion resets to 0. The digits must still come out as "0abc",
    // and the width must still be 9 afterwards.
    out << std::setw(9) << std::setfill('*') << std::hex << std::uppercase;
    const auto flags = out.flags();
    PdfString s(std::string("\x0A\xBC", 2));
    s.mode = PdfString::hex;
    out << s;
    EXPECT_EQ(out.str(), "<0abc>");
    EXPECT_EQ(out.flags(), flags);
    EXPECT_EQ(out.width(), 9);
    EXPECT_EQ(out.fill(), '*');
}

TEST(PdfNumber, WritesDecimal)
{
    struct Case {
        int32_t value;
        std::string expected;
    };
    // The magnitude of the smallest value, 2147483648, does not fit in int32_t, so writing it by
    // negating first would overflow.
    const std::vector<Case> cases = {
        {0, "0"}, {42, "42"}, {-7, "-7"},
        {std::numeric_limits<int32_t>::max(), "2147483647"},
        {std::numeric_limits<int32_t>::min(), "-2147483648"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(written(PdfNumber(c.value)), c.expected);
}

TEST(PdfFloat, RoundsToFourDecimals)
{
    struct Case {
        float value;
        std::string expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Values are rounded at the fourth decimal and trailing zeros are dropped: 1.23456 is 12345.6
    // ten-thousandths, rounds to 12346 and gives "1.2346". A negative value that rounds to zero
    // loses its sign, so -0.00004 gives "0" while -0.00005 gives "-0.0001". 2147483520 is the
    // largest float below 2^31, the last one written as itself; larger values and the infinities
    // end at the int32_t limits, and NaN gives "0".
    const std::vector<Case> cases = {
        {612.0f, "612"},
        {0.5f, "0.5"},
        {1.23456f, "1.2346"},
        {-1.23456f, "-1.2346"},
        {0.12345f, "0.1235"},
        {72.00004f, "72"},
        {0.00005f, "0.0001"},
        {-0.00001f, "0"},
        {-0.00004f, "0"},
        {-1e-30f, "0"},
        {-0.00005f, "-0.0001"},
        {-0.0f, "0"},
        {0.0f, "0"},
        {1e-20f, "0"},
        {100000.0f, "100000"},
        // Nothing beyond the 32-bit range, whatever the value.
        {2147483520.0f, "2147483520"},
        {3e9f, "2147483647"},
        {-3e9f, "-2147483648"},
        {1e20f, "2147483647"},
        {1e30f, "2147483647"},
        {std::numeric_limits<float>::max(), "2147483647"},
        {inf, "2147483647"},
        {-inf, "-2147483648"},
        {std::nanf(""), "0"},
    };
    for (const auto& c : cases) {
        const std::string text = written(PdfFloat(c.value));
        EXPECT_EQ(text, c.expected) << c.value;
        // PDF numbers have no exponent form, so these letters catch "1e+30" as well as "inf" and
        // "nan".
        EXPECT_EQ(text.find_first_of("eEni"), std::string::npos) << text;
    }
}

TEST(PdfObject, WritesSimpleObjects)
{
    // The containers take over what put and add receive, so only the outermost ones need a
    // unique_ptr here.
    auto dict = std::make_unique<PdfDict>();
    dict->put("Type", new PdfName("Font"));
    dict->put("Subtype", new PdfName("Type1"));
    dict->put("BaseFont", new PdfName("Helvetica"));
    auto nested = std::make_unique<PdfArray>();
    nested->add(new PdfNumber(1));
    auto inner = new PdfArray;
    inner->add(new PdfBool(true));
    nested->add(inner);
    nested->add(new PdfDict);

    struct Case {
        const PdfObject* object;
        std::string expected;
    };
    PdfBool yes(true), no(false);
    PdfNull null;
    PdfArray empty;
    PdfDict emptyDict;
    PdfRectangle box(0, 0, 612, 792);
    // A rectangle writes its four numbers by the same rounding as PdfFloat, so -1.23456 shows as
    // -1.2346.
    PdfRectangle odd(0.5f, -1.23456f, 595.276f, 841.89f);
    const std::vector<Case> cases = {
        {&yes, "true"},
        {&no, "false"},
        {&null, "null"},
        {&empty, "[  ]"},
        {&emptyDict, "<<>>"},
        {&box, "[ 0 0 612 792 ]"},
        {&odd, "[ 0.5 -1.2346 595.276 841.89 ]"},
        {dict.get(), "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>"},
        {nested.get(), "[ 1 [ true ] <<>> ]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(written(*c.object), c.expected);

    EXPECT_EQ(yes.typeCode(), 12);
    EXPECT_EQ(box.typeCode(), 15);
    // A rectangle has a type code of its own but goes by the type name of an array, so code that
    // tells types apart by name sees an array.
    EXPECT_EQ(box.typeName(), "array");
    EXPECT_EQ(dict->typeName(), "dict");
}

TEST(PdfObject, OperatorChainsWithText)
{
    std::ostringstream out;
    PdfName name("I-0");
    // The operator hands the stream back and adds no blank after the object; the separator comes
    // from the caller's text.
    out << name << " Do";
    EXPECT_EQ(out.str(), "/I-0 Do");
}

TEST(WriteEol, RecordsTheLinefeedPosition)
{
    std::ostringstream out;
    out << "abc";
    writeEol(out);
    EXPECT_EQ(out.str(), "abc\n");
    // "abc" takes positions 0 to 2, so 3 is the place of the linefeed itself and the new line's
    // first character is at 4.
    EXPECT_EQ(pdfLineStart(out), 3);
}

// Arrays and dictionaries keep lines to 77 characters after the last LF.
TEST(PdfWrap, MovesPiecesThatPassTheLimit)
{
    // The return type converts to unique_ptr<PdfObject> in the table below, so the array is later
    // deleted through its base class.
    auto names = [](std::vector<std::string> list) {
        auto array = std::make_unique<PdfArray>();
        for (const auto& n : list)
            array->add(new PdfName(n));
        return array;
    };
    const std::string x74(74, 'x'), x75(75, 'x'), x200(200, 'y');

    struct Case {
        const char* what;
        std::unique_ptr<PdfObject> object;
        std::string expected;  // written after a writeEol at position 0
    };
    // Filled with push_back because an initializer list would have to copy its elements, and a
    // unique_ptr cannot be copied. An array's own closing " ]" is not measured, so the first case
    // may end at 79 characters.
    std::vector<Case> cases;
    // "[ /" and 74 letters make a line of 77 characters: it stays.
    cases.push_back({"77 stays", names({x74}), "\n[ /" + x74 + " ]"});
    // One more makes 78: the element moves, its line holds "[ " only.
    cases.push_back({"78 moves", names({x75}), "\n[ \n/" + x75 + " ]"});
    // A piece longer than a line is moved once and never split.
    cases.push_back({"long piece", names({"a", x200, "b"}), "\n[ /a\n/" + x200 + "\n/b ]"});
    // The separator blank goes with the moved element.
    cases.push_back({"separator", names({"a", x74}), "\n[ /a\n/" + x74 + " ]"});
    {
        auto dict = std::make_unique<PdfDict>();
        // "<</Key /" and 60 letters make 68 characters; a blank and the 9 of "/Second 1" would
        // make 78. The entry moves as one piece, so a key is not parted from its value.
        dict->put("Key", new PdfName(std::string(60, 'k')));
        dict->put("Second", new PdfNumber(1));
        cases.push_back({"dict entry", std::move(dict), "\n<</Key /" + std::string(60, 'k') + "\n/Second 1>>"});
    }
    {
        // ">>" alone can be moved.
        auto dict = std::make_unique<PdfDict>();
        // "<</K /" and 71 letters fill the line to exactly 77, so the two closing characters would
        // end at 79. Unlike an array's bracket they are measured, and they move.
        dict->put("K", new PdfName(std::string(71, 'k')));
        cases.push_back({"closing", std::move(dict), "\n<</K /" + std::string(71, 'k') + "\n>>"});
    }
    {
        // A nested array whose closing bracket passes the limit moves whole;
        // its second writing fits and nothing of the first stays behind.
        auto outer = std::make_unique<PdfArray>();
        // Behind the outer "[ " the inner array reaches 77 with its name and 79 with its bracket.
        // On a line of its own it takes 3 + 72 + 2 = 77 and fits; the outer bracket then follows
        // unmeasured.
        outer->add(names({std::string(72, 'z')}).release());
        cases.push_back({"nested", std::move(outer), "\n[ \n[ /" + std::string(72, 'z') + " ] ]"});
    }

    for (auto& c : cases) {
        std::ostringstream out;
        // Puts a linefeed at position 0, so the characters of the line are counted from position
        // 1.
        writeEol(out);
        out << *c.object;
        EXPECT_EQ(out.str(), c.expected) << c.what;
        // The position must also be at the end of the text: a piece written twice must not leave
        // the stream standing short of bytes from the first attempt.
        EXPECT_EQ(static_cast<std::size_t>(out.tellp()), c.expected.size()) << c.what;
    }
}

// A line start beyond the position (the output went back) moves the first
// piece once, and never again.
TEST(PdfWrap, LineStartAheadOfThePositionMovesFirstPieceOnce)
{
    std::ostringstream out;
    out << std::string(500, ' ');
    writeEol(out); // line start 500, beyond everything below
    // The position falls back to 0 while the remembered line start stays at 500. Moving the first
    // piece records a true line start again, so "/b" is measured normally.
    out.seekp(0);
    PdfArray array;
    array.add(new PdfName("a"));
    array.add(new PdfName("b"));
    out << array;
    // Only the first ten characters are compared, because the rest of the 500 blanks is still in
    // the buffer behind them.
    EXPECT_EQ(out.str().substr(0, 10), "[ \n/a /b ]");
}

// Each output keeps its own line start: what one stream wrote never moves a
// piece written to another, also when two threads write at once.
TEST(PdfWrap, EveryOutputHasItsOwnLineStart)
{
    std::ostringstream other;
    other << std::string(500, ' ');
    writeEol(other);
    std::ostringstream out;
    PdfArray array;
    array.add(new PdfName("a"));
    array.add(new PdfName("b"));
    out << array;
    EXPECT_EQ(out.str(), "[ /a /b ]");
    EXPECT_EQ(pdfLineStart(other), 500);
    EXPECT_EQ(pdfLineStart(out), 0);

    // Long dictionaries wrap at the same places while another thread writes
    // line ends of its own elsewhere.
    PdfDict dict;
    // The names grow from 0 to 39 letters, so the entries have different lengths and the
    // dictionary breaks over many lines.
    for (int i = 0; i < 40; ++i)
        dict.put("Key" + std::to_string(i), new PdfName(std::string(static_cast<std::size_t>(i), 'n')));
    std::ostringstream alone;
    // The reference text is made before the second thread starts, so nothing can have disturbed
    // it.
    alone << dict;
    bool steady = true;
    // The thread touches only its own locals; steady and dict are used by the test's thread alone,
    // so no lock is needed.
    std::thread writer([&] {
        for (int round = 0; round < 2000; ++round) {
            std::ostringstream lines;
            lines << std::string(static_cast<std::size_t>(round % 400), ' ');
            writeEol(lines);
        }
    });
    for (int round = 0; round < 2000; ++round) {
        std::ostringstream s;
        s << dict;
        steady = steady && s.str() == alone.str();
    }
    // A std::thread that is still joinable when destroyed ends the program, so the join comes
    // before the check.
    writer.join();
    EXPECT_TRUE(steady);
}

TEST(PdfOwnership, DirectObjectHasOneParent)
{
    struct Case {
        const char* what;
        // Tries to give the object a second parent; it already belongs to the array passed along.
        std::function<void(PdfObject*, PdfArray&, PdfDict&)> second;
    };
    const std::vector<Case> cases = {
        {"second array", [](PdfObject* o, PdfArray&, PdfDict&) {
             PdfArray other;
             // Checks here that the local array stayed empty, as it is gone once the error leaves;
             // the rethrow lets the shared checks below see the same error.
             try { other.add(o); } catch (...) { EXPECT_TRUE(other.empty()); throw; }
         }},
        {"same array twice", [](PdfObject* o, PdfArray& a, PdfDict&) { a.add(o); }},
        {"dict new key", [](PdfObject* o, PdfArray&, PdfDict& d) { d.put("New", o); }},
        {"dict existing key", [](PdfObject* o, PdfArray&, PdfDict& d) { d.put("Old", o); }},
    };
    for (const auto& c : cases) {
        PdfArray array;
        PdfDict dict;
        auto* old = new PdfNumber(7);
        dict.put("Old", old);
        auto* shared = new PdfNumber(1);
        array.add(shared);
        try {
            c.second(shared, array, dict);
            // ADD_FAILURE lets the loop go on to the other cases, where FAIL would return from the
            // test.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EPdfError& e) {
            EXPECT_EQ(e.message, "direct object referenced more than once") << c.what;
            EXPECT_EQ(e.code, 2200);
        }
        // A refused call changes nothing.
        EXPECT_EQ(shared->refCount, 1) << c.what;
        EXPECT_EQ(array.size(), 1u) << c.what;
        EXPECT_EQ(dict.size(), 1u) << c.what;
        // For the existing key this shows that the new value is checked before the old one is let
        // go; in the other order the entry would be lost although put threw.
        EXPECT_EQ(dict.get("Old"), old) << c.what;
        EXPECT_EQ(dict.get("New"), nullptr) << c.what;
    }
}

TEST(PdfOwnership, SameValueUnderItsOwnKeyIsRefused)
{
    PdfDict dict;
    auto* value = new PdfName("v");
    dict.put("K", value);
    // Replacing would release the old value, which is the very object to be stored, and leave the
    // entry pointing at freed memory. So a direct value is refused even under its own key.
    EXPECT_THROW(dict.put("K", value), EPdfError);
    EXPECT_EQ(dict.get("K"), value);
    EXPECT_EQ(value->refCount, 1);
}

namespace {

// An object that counts as indirect, with no document behind it.
class Shared : public PdfNull {
public:
    bool isIndirect() const override { return true; }
    bool isDocumentOwned() const override { return true; }
};

} // namespace

TEST(PdfOwnership, IndirectObjectsAreCountedNotDeleted)
{
    // Declared outside the block so that it outlives the containers that count it.
    Shared shared;
    {
        PdfArray array;
        array.add(&shared);
        array.add(&shared);
        PdfDict dict;
        dict.put("A", &shared);
        dict.put("A", &shared);  // same indirect value again: count unchanged
        // Two references from the array and one from the dictionary; the second put under "A"
        // replaces the object with itself and, unlike a direct value, is not refused.
        EXPECT_EQ(shared.refCount, 3);
        auto* nested = new PdfDict;
        nested->put("Deep", &shared);
        auto* list = new PdfArray;
        list->add(nested);
        dict.put("List", list);
        EXPECT_EQ(shared.refCount, 4);
        EXPECT_EQ(array.remove(0), &shared);
        EXPECT_EQ(shared.refCount, 3);
    }
    // Destroying the containers released every reference, at every depth.
    EXPECT_EQ(shared.refCount, 0);
}

TEST(PdfDict, PutReplacesRemovesAndAppends)
{
    PdfDict dict;
    dict.put("A", new PdfNumber(1));
    dict.put("B", new PdfNumber(2));
    dict.put("C", new PdfNumber(3));
    dict.put("A", new PdfNumber(10));  // keeps its place
    EXPECT_EQ(written(dict), "<</A 10 /B 2 /C 3>>");
    // A null value means removal: it takes the entry out, and for a key that is not there it does
    // nothing.
    dict.put("A", nullptr);
    EXPECT_EQ(dict.get("A"), nullptr);
    dict.put("Missing", nullptr);
    dict.put("A", new PdfNumber(4));  // back at the end
    EXPECT_EQ(written(dict), "<</B 2 /C 3 /A 4>>");
    EXPECT_EQ(dict.get(std::string("a")), nullptr);
    // Keys are compared byte for byte over their whole length, so neither other case nor a longer
    // key finds "B".
    EXPECT_EQ(dict.get("Bx"), nullptr);
    auto* b = dynamic_cast<PdfNumber*>(dict.get("B"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->value, 2);
}

TEST(PdfDict, EntriesKeepOrderAndValuesWhileTheDictionaryGrows)
{
    // Long and short keys, each holding a direct child that must move with
    // its entry; every third entry is removed again.
    PdfDict dict;
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i) {
        const std::string key = (i % 2 ? "AVeryLongKeyNameBeyondShortStrings" : "K") + std::to_string(i);
        auto* child = new PdfArray;
        child->add(new PdfNumber(i));
        dict.put(key, child);
        expected.push_back(key);
    }
    for (int i = 0; i < 40; i += 3) {
        dict.put(expected[static_cast<std::size_t>(i)], nullptr);
        // Blanking the slot keeps the later indexes in step with i; the blanks are erased together
        // after the loop. Of 40 keys 14 go (0, 3 and so on to 39), which leaves 26.
        expected[static_cast<std::size_t>(i)].clear();
    }
    std::erase(expected, std::string());
    std::vector<std::string> forward;
    for (const PdfDictPair* pair : dict) {
        forward.push_back(pair->key());
        auto* child = dynamic_cast<PdfArray*>(pair->value());
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->refCount, 1);
        auto* number = dynamic_cast<PdfNumber*>(child->at(0));
        ASSERT_NE(number, nullptr);
        // The number inside the child tells which key it was stored under, so an entry whose value
        // got mixed up with another's is noticed.
        EXPECT_EQ(pair->key(), (number->value % 2 ? "AVeryLongKeyNameBeyondShortStrings" : "K") +
                                   std::to_string(number->value));
    }
    EXPECT_EQ(forward, expected);
    std::vector<std::string> backward;
    // end() stands behind the last entry, so the iterator steps back before it is read, and the
    // loop ends after reading the first entry.
    for (auto it = dict.end(); it != dict.begin();)
        backward.push_back((*--it)->key());
    EXPECT_EQ(std::vector<std::string>(backward.rbegin(), backward.rend()), expected);
}

// Keys on both sides of the length an entry holds itself: each is found,
// handed back, replaced in place and written as it was given.
TEST(PdfDict, KeysOfEveryLengthSurviveReplacementAndRemoval)
{
    const std::vector<std::string> keys = {"",         "A",         "Contents", "Resources",
                                           "\xFF\x01", "\xFFLongKeyOfSixteen", std::string(200, 'k')};
    PdfDict dict;
    for (std::size_t i = 0; i < keys.size(); ++i)
        dict.put(keys[i], new PdfNumber(static_cast<int32_t>(i)));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE("key of " + std::to_string(keys[i].size()) + " bytes");
        auto* number = dynamic_cast<PdfNumber*>(dict.get(keys[i]));
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(number->value, static_cast<int32_t>(i));
        // The number read above belongs to the entry being replaced, so it must not be used after
        // this call.
        dict.put(keys[i], new PdfNumber(static_cast<int32_t>(i) + 100));  // replaced in place
    }
    std::vector<std::string> listed;
    for (const PdfDictPair* pair : dict) {
        listed.push_back(pair->key());
        auto* number = dynamic_cast<PdfNumber*>(pair->value());
        ASSERT_NE(number, nullptr);
        // The key was pushed just before, so size() - 1 is this entry's index: the first has 1 - 1
        // + 100 = 100.
        EXPECT_EQ(number->value, static_cast<int32_t>(listed.size()) - 1 + 100);
    }
    EXPECT_EQ(listed, keys);
    const std::string text = written(dict);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        std::string name;
        PdfName::formatName(name, keys[i]);
        // Key and value can be searched for as one text because a line break falls between
        // entries, not inside one.
        EXPECT_NE(text.find(name + " " + std::to_string(i + 100)), std::string::npos) << text;
    }
    // Removes the entries at 0, 2, 4 and 6, so short and long keys leave from the front, the
    // middle and the end.
    for (std::size_t i = 0; i < keys.size(); i += 2)
        dict.put(keys[i], nullptr);
    listed.clear();
    for (const PdfDictPair* pair : dict)
        listed.push_back(pair->key());
    EXPECT_EQ(listed, (std::vector<std::string>{keys[1], keys[3], keys[5]}));
    const auto refused = std::make_unique<PdfNumber>(1);
    EXPECT_THROW(dict.put(std::string("A\0B", 3), refused.get()), EPdfError);
}

TEST(PdfArray, RemoveAndPopHandBackElements)
{
    PdfArray array;
    auto* a = new PdfNumber(1);
    auto* b = new PdfNumber(2);
    array.add(a);
    array.add(b);
    std::unique_ptr<PdfObject> first(array.popFront());
    EXPECT_EQ(first.get(), a);
    EXPECT_EQ(a->refCount, 0);
    // The first element is gone, so index 0 now names the second one.
    std::unique_ptr<PdfObject> second(array.remove(0));
    EXPECT_EQ(second.get(), b);
    EXPECT_TRUE(array.empty());
    // An empty array answers popFront with null but remove with an error. A null element is
    // refused too, while a dictionary takes null as a removal.
    EXPECT_EQ(array.popFront(), nullptr);
    EXPECT_THROW(array.remove(0), EPdfError);
    EXPECT_THROW(array.add(nullptr), EPdfError);
    // A handed-back element can get a new parent.
    array.add(first.release());
    EXPECT_EQ(array.size(), 1u);
}
