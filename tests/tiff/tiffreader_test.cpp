/*
 * Checks what the reader makes of a file's header, its chain of directories and the values of
 * their entries. The cases are tables of small files made by a builder, mostly run in both byte
 * orders and read once from memory and once through a stream, with the dumps of the two readers
 * compared. Damage is reported at three levels: a bad header throws, a broken chain is told by
 * chainFault(), and values cut off are told by the directory's fault() and the entry's message.
 * Later tests cover the conversions between field types, the reading position of streams and the
 * names of tags.
 */
#include "tiff/tiffreader.h"

#include "tiff/readerdump.h"
#include "tiff/tiffbuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace tsylib;
using tifftest::TiffBuilder;
using tifftest::dump;

namespace {

// The numbers matter beyond the files built: the test of all field types stores type n under tag
// 300 + n and compares the two.
constexpr uint16_t BYTE = 1, ASCII = 2, SHORT = 3, LONG = 4, RATIONAL = 5, SBYTE = 6, UNDEFINED = 7, SSHORT = 8,
                   SLONG = 9, SRATIONAL = 10, FLOAT = 11, DOUBLE = 12;

// Looks an entry up for a check. A missing one is recorded as a failure, and a static empty entry
// is returned so that the reference stays valid after the call.
const TiffEntry& entryOf(const TiffFileRead& r, uint16_t tag, size_t page = 0) {
    static const TiffEntry none;
    if (page >= r.ifds.size() || !r.ifds[page]->getEntry(tag)) {
        ADD_FAILURE() << "no entry " << tag << " on page " << page;
        return none;
    }
    return *r.ifds[page]->getEntry(tag);
}

// Gives the message of the ETiffError that f throws, or an empty string when it throws none.
// Exceptions of other types pass through and fail the test.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ETiffError& e) {
        EXPECT_EQ(e.code, 2800);
        return e.message;
    }
    return "";
}

struct ReadCase {
    const char* name;
    std::function<std::string(TiffBuilder&)> file; // called with a builder of either byte order
    // With a message set, constructing the reader must throw it, and `check` is not called and may
    // be null.
    const char* error;                             // nullptr: reads
    std::function<void(const TiffFileRead&, const std::string& bytes)> check;
};

// Reads `bytes` from memory and through a stream; the two sources must hold
// the same. `check` sees both.
void readBothWays(const std::string& bytes,
                  const std::function<void(const TiffFileRead& fromMemory, const TiffFileRead& fromStream)>& check) {
    std::istringstream stream(bytes);
    TiffFileRead fromMemory(bytes.data(), bytes.size());
    TiffFileRead fromStream(stream);
    EXPECT_EQ(dump(fromMemory), dump(fromStream));
    check(fromMemory, fromStream);
}

// Every case is read from memory and through a stream, in both byte orders; the two
// sources must hold the same.
void runCases(const std::vector<ReadCase>& cases) {
    for (const auto& c : cases) {
        for (bool big : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (big ? ", MM" : ", II"));
            TiffBuilder builder(big);
            const std::string bytes = c.file(builder);
            std::istringstream stream(bytes);
            if (c.error) {
                // The reader is constructed inside the lambda because the constructor itself does
                // the reading and throws.
                EXPECT_EQ(errorOf([&] { TiffFileRead r(bytes.data(), bytes.size()); }), c.error);
                EXPECT_EQ(errorOf([&] { TiffFileRead r(stream); }), c.error);
                continue;
            }
            // Only the reader from memory goes to the case's check; the comparison of dumps has
            // already tied the stream's reader to it.
            readBothWays(bytes, [&](const TiffFileRead& fromMemory, const TiffFileRead&) {
                EXPECT_EQ(fromMemory.byteOrder, big ? TiffBase::bigEndian : TiffBase::littleEndian);
                c.check(fromMemory, bytes);
            });
        }
    }
}

// Directories that end after this many: each one empty and pointing at the next.
std::string emptyChain(bool big, uint32_t count) {
    // Written by hand from the builder's first four bytes, the mark and version. An empty
    // directory takes 6 bytes, a count of 0 and a next offset, so directory i lies at 8 + 6 * i.
    // With a count of 2, the one at 8 points to 14 and the one at 14 holds 0, which ends the
    // chain.
    TiffBuilder b(big);
    std::string s = b.bytes().substr(0, 4) + b.u32({8});
    for (uint32_t i = 0; i < count; ++i)
        s += b.u16({0}) + b.u32({i + 1 < count ? 8 + 6 * (i + 1) : 0});
    return s;
}

// Only a bad header is an error here. A first offset of 0 is a valid file without pages, and a
// directory without entries is still a page.
TEST(TiffFileRead, HeaderAndDirectoryChain) {
    const std::vector<ReadCase> cases = {
        {"no directory", [](TiffBuilder& b) { return b.first(0).bytes(); }, nullptr,
         [](const TiffFileRead& r, const std::string&) { EXPECT_TRUE(r.ifds.empty()); }},
        {"one empty directory", [](TiffBuilder& b) { return b.ifd().bytes(); }, nullptr,
         [](const TiffFileRead& r, const std::string&) {
             ASSERT_EQ(r.ifds.size(), 1u);
             EXPECT_TRUE(r.ifds[0]->entries.empty());
             EXPECT_EQ(r.ifds[0]->owner, &r);
         }},
        {"empty input", [](TiffBuilder&) { return std::string(); }, "not a valid TIFF file", nullptr},
        {"header cut short", [](TiffBuilder& b) { return b.ifd().bytes().substr(0, 7); }, "not a valid TIFF file",
         nullptr},
        {"byte-order mark IM", [](TiffBuilder& b) { return "IM" + b.ifd().bytes().substr(2); }, "not a valid TIFF file",
         nullptr},
        {"version 43",
         [](TiffBuilder& b) {
             std::string s = b.ifd().bytes();
             // The version is written in the file's own byte order, so the number alone is wrong
             // and not the way it is stored.
             return s.replace(2, 2, b.u16({43}));
         },
         "not a valid TIFF file", nullptr},
    };
    runCases(cases);
}

// A chain that ends early loses the pages after the last directory read
// whole, all of them when the first one cannot be read; the reader says why,
// and keeps no part of a directory.
TEST(TiffFileRead, ChainCutShortSaysWhy) {
    struct Case {
        const char* name;
        std::function<std::string(TiffBuilder&)> file;
        // Directories kept, counting only those whose table and next offset were read whole.
        size_t pages;
        // Compared as a part of the reader's text, so a case may leave out an offset it does not
        // know.
        std::string fault; // "" : the chain ended as it should
    };
    const std::vector<Case> cases = {
        {"first directory past the end", [](TiffBuilder& b) { return b.first(4096).bytes(); }, 0,
         "the directory at offset 4096 lies past the end of the file"},
        {"first directory on the last byte", [](TiffBuilder& b) { return b.first(8).bytes() + "x"; }, 0,
         "the directory at offset 8 is cut short"},
        {"first directory cut short",
         [](TiffBuilder& b) {
             // Two entries are stored but five are declared. The table would need 2 + 5 * 12 + 4 =
             // 66 bytes and only 30 are there; the two good entries are not kept as a page.
             return b.entry(256, SHORT, 1, b.u16({7})).entry(257, SHORT, 1, b.u16({9})).declaredCount(5).bytes();
         },
         0, "the directory at offset 8 is cut short"},
        {"first directory without its next offset",
         [](TiffBuilder& b) {
             // Takes half of the 4-byte next offset. The single entry is complete, yet the
             // directory still counts as cut short.
             const std::string s = b.entry(256, SHORT, 1, b.u16({7})).bytes();
             return s.substr(0, s.size() - 2);
         },
         0, "the directory at offset 8 is cut short"},
        {"two whole directories",
         [](TiffBuilder& b) {
             return b.entry(256, SHORT, 1, b.u16({1})).ifd().entry(256, SHORT, 1, b.u16({2})).bytes();
         },
         2, ""},
        {"directories in a loop",
         [](TiffBuilder& b) {
             // The second directory points back to the first at offset 8. Both are kept once, and
             // the repeated offset ends the chain.
             b.entry(256, SHORT, 1, b.u16({1})).ifd().entry(256, SHORT, 1, b.u16({2}));
             return b.next(b.ifdOffset(0)).bytes();
         },
         2, "the chain of directories comes back to offset 8"},
        {"directory pointing at itself",
         [](TiffBuilder& b) { return b.entry(256, SHORT, 1, b.u16({7})).next(8).bytes(); }, 1,
         "the chain of directories comes back to offset 8"},
        {"next offset past the end",
         [](TiffBuilder& b) { return b.entry(256, SHORT, 1, b.u16({7})).next(1 << 20).bytes(); }, 1,
         "the directory at offset 1048576 lies past the end of the file"},
        {"next offset with every bit set",
         [](TiffBuilder& b) { return b.entry(256, SHORT, 1, b.u16({7})).next(0xFFFFFFFF).bytes(); }, 1,
         "the directory at offset 4294967295 lies past the end of the file"},
        {"second directory's entries cut short",
         [](TiffBuilder& b) {
             // Removes the 4-byte next offset and 6 of the 12 bytes of the last entry. The entry
             // before it is whole, but the second page is dropped all the same.
             b.entry(256, SHORT, 1, b.u16({7})).ifd().entry(256, SHORT, 1, b.u16({8})).entry(257, SHORT, 1, b.u16({9}));
             const std::string s = b.bytes();
             return s.substr(0, s.size() - 10);
         },
         1, "is cut short"},
        {"second directory's entry count only",
         [](TiffBuilder& b) {
             // Removes one 12-byte entry and the 4-byte next offset, which leaves just the 2-byte
             // entry count of the second directory.
             b.entry(256, SHORT, 1, b.u16({7})).ifd().entry(256, SHORT, 1, b.u16({8}));
             const std::string s = b.bytes();
             return s.substr(0, s.size() - 16);
         },
         1, "is cut short"},
        {"second directory declares more entries than the file holds",
         [](TiffBuilder& b) {
             // 65535 entries need 786420 bytes, far more than the 1000 added. Those bytes are not
             // zero, so they would look like entries to a reader that took what it found.
             b.entry(256, SHORT, 1, b.u16({7})).ifd().entry(256, SHORT, 1, b.u16({8})).declaredCount(65535);
             return b.bytes() + std::string(1000, '\x01');
         },
         1, "is cut short"},
    };
    for (const auto& c : cases) {
        for (bool big : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (big ? ", MM" : ", II"));
            TiffBuilder builder(big);
            readBothWays(c.file(builder), [&](const TiffFileRead& fromMemory, const TiffFileRead& fromStream) {
                EXPECT_EQ(fromMemory.chainFault(), fromStream.chainFault());
                ASSERT_EQ(fromMemory.ifds.size(), c.pages);
                if (c.pages > 0) {
                    // Cases that keep one page store 7 in it; those that keep two store 1 and 2,
                    // which also proves their order.
                    EXPECT_EQ(entryOf(fromMemory, 256)[0]->getLong(), c.pages == 2 ? 1 : 7);
                }
                if (c.pages == 2) {
                    EXPECT_EQ(entryOf(fromMemory, 256, 1)[0]->getLong(), 2);
                }
                if (c.fault.empty()) {
                    EXPECT_EQ(fromMemory.chainFault(), "");
                } else {
                    EXPECT_NE(fromMemory.chainFault().find(c.fault), std::string::npos) << fromMemory.chainFault();
                }
            });
        }
    }
}

// A directory is read whole only with every value of every entry, whichever
// tag it is: values that run past the end of the input cut it short as a
// table cut short does. The entries keep what lies inside.
TEST(TiffFileRead, ValuesPastTheEndCutTheirDirectoryShort) {
    struct Case {
        const char* name;
        std::function<std::string(TiffBuilder&)> file;
        // One flag for each directory, so its length is also the number of pages expected: a
        // directory with values cut off is still kept.
        std::vector<bool> whole; // of each directory
    };
    // Gives a directory one value inside its field and 16 + 48 = 64 bytes of RATIONAL values
    // behind it, at the end of the file, where the cases can cut them.
    const auto unused = [](TiffBuilder& b) {
        // WhitePoint and PrimaryChromaticities: values nothing reads.
        return b.entry(256, SHORT, 1, b.u16({7}))
            .entry(318, RATIONAL, 2, b.u32({3127, 10000, 329, 1000}))
            .entry(319, RATIONAL, 6, b.u32({64, 100, 33, 100, 3, 10, 6, 10, 15, 100, 6, 100}));
    };
    const std::vector<Case> cases = {
        {"values behind their offsets", [&](TiffBuilder& b) { return unused(b).bytes(); }, {true}},
        {"the last value byte cut off",
         [&](TiffBuilder& b) {
             const std::string s = unused(b).bytes();
             return s.substr(0, s.size() - 1);
         },
         {false}},
        {"the values of the second directory cut off",
         [&](TiffBuilder& b) {
             // The six characters do not fit the 4-byte value field, so the first directory also
             // has values stored elsewhere. Cutting 60 of the 64 bytes at the end harms only the
             // second one, so the fault must not spread between pages.
             b.entry(256, SHORT, 1, b.u16({5})).entry(305, ASCII, 6, std::string("tools", 6)).ifd();
             const std::string s = unused(b).bytes();
             return s.substr(0, s.size() - 60);
         },
         {true, false}},
        {"values at an offset past the end",
         [](TiffBuilder& b) { return b.entry(256, SHORT, 1, b.u16({7})).field(301, RATIONAL, 1, 1 << 20).bytes(); },
         {false}},
        {"a count of 4294967295",
         [](TiffBuilder& b) { return b.field(300, DOUBLE, 0xFFFFFFFF, 8).bytes() + std::string(101, '\0'); },
         {false}},
        {"an unknown field type, whose values are never read",
         [](TiffBuilder& b) { return b.field(300, 13, 0xFFFFFFFF, 1 << 20).bytes(); },
         {true}},
        // Entries sharing their values are read up to the input's size in
        // all; what lies beyond is no cut.
        {"values spent on entries that share them",
         [](TiffBuilder& b) {
             // Fifty entries claim 400 bytes each, 20000 in all, from a file of roughly a thousand
             // bytes. The later ones get no values, but since every offset and length lies inside
             // the file, the directory has no fault.
             const uint32_t at = b.data(std::string(400, '\x02'));
             for (uint16_t t = 0; t < 50; ++t)
                 b.field(static_cast<uint16_t>(1000 + t), LONG, 100, at);
             return b.bytes();
         },
         {true}},
    };
    for (const auto& c : cases) {
        for (bool big : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (big ? ", MM" : ", II"));
            TiffBuilder builder(big);
            readBothWays(c.file(builder), [&](const TiffFileRead& fromMemory, const TiffFileRead&) {
                // The tables and next offsets are intact in all of these cases, so the chain must
                // stay without a fault even where a directory has one.
                EXPECT_EQ(fromMemory.chainFault(), "");
                ASSERT_EQ(fromMemory.ifds.size(), c.whole.size());
                for (size_t p = 0; p < c.whole.size(); ++p) {
                    const std::string cut =
                        "the directory at offset " + std::to_string(builder.ifdOffset(p)) + " is cut short";
                    EXPECT_EQ(fromMemory.ifds[p]->fault(), c.whole[p] ? "" : cut) << p;
                }
            });
        }
    }
}

// The ten directories beyond the limit are well formed, so only the limit can end the chain. Those
// read before it are kept, and the fault says why the rest are missing.
TEST(TiffFileRead, StopsAfterItsDirectoryLimit) {
    for (bool big : {false, true}) {
        const std::string bytes = emptyChain(big, TiffFileRead::maxIfds + 10);
        TiffFileRead r(bytes.data(), bytes.size());
        EXPECT_EQ(r.ifds.size(), TiffFileRead::maxIfds);
        // The limit stands here as a fixed number and has to be changed together with maxIfds.
        EXPECT_EQ(r.chainFault(), "the file has more than 65536 directories");
    }
}

TEST(TiffFileRead, WhereValuesAreStored) {
    const std::vector<ReadCase> cases = {
        {"in the value field or behind it",
         [](TiffBuilder& b) {
             // A value field holds 4 bytes. Two SHORTs or four characters fit in it; three SHORTs
             // (6 bytes), a RATIONAL (8) or five characters are stored elsewhere, with their
             // offset in the field.
             b.entry(300, SHORT, 2, b.u16({7, 9}))
                 .entry(301, SHORT, 3, b.u16({1, 2, 3}))
                 .entry(302, LONG, 1, b.u32({70000}))
                 .entry(303, RATIONAL, 1, b.u32({72, 1}))
                 .entry(304, ASCII, 4, std::string("abc\0", 4))
                 .entry(305, ASCII, 5, std::string("abcd\0", 5))
                 .entry(306, ASCII, 1, std::string("\0", 1));
             return b.bytes();
         },
         nullptr,
         [](const TiffFileRead& r, const std::string&) {
             const TiffEntry& s2 = entryOf(r, 300);
             ASSERT_EQ(s2.count(), 2u);
             EXPECT_EQ(s2[1]->getLong(), 9);
             const TiffEntry& s3 = entryOf(r, 301);
             ASSERT_EQ(s3.count(), 3u);
             EXPECT_EQ(s3[2]->getLong(), 3);
             EXPECT_EQ(entryOf(r, 302)[0]->getLong(), 70000);
             EXPECT_EQ(entryOf(r, 303)[0]->getFloat(), 72.0f);
             ASSERT_EQ(entryOf(r, 304).count(), 4u);
             EXPECT_EQ(entryOf(r, 304)[2]->getChar(), 'c');
             ASSERT_EQ(entryOf(r, 305).count(), 5u);
             EXPECT_EQ(entryOf(r, 305)[3]->getChar(), 'd');
             // A one-character text lies in its field like any other small value.
             ASSERT_EQ(entryOf(r, 306).count(), 1u);
             EXPECT_EQ(entryOf(r, 306)[0]->getChar(), 0);
             for (uint16_t t = 300; t <= 306; ++t)
                 EXPECT_EQ(entryOf(r, t).message, "");
         }},
        {"a tag twice, tags out of order",
         [](TiffBuilder& b) {
             // Entries are sorted by tag, and equal tags keep their order in the file: 200 first,
             // then the 300 holding 5, then the one holding 6. A lookup finds the first of the
             // two.
             return b.entry(300, SHORT, 1, b.u16({5}))
                 .entry(300, SHORT, 1, b.u16({6}))
                 .entry(200, SHORT, 1, b.u16({4}))
                 .bytes();
         },
         nullptr,
         [](const TiffFileRead& r, const std::string&) {
             const auto& entries = r.ifds[0]->entries;
             ASSERT_EQ(entries.size(), 3u);
             EXPECT_EQ(entries[0].tag, 200);
             EXPECT_EQ(entries[2][0]->getLong(), 6);
             EXPECT_EQ(entryOf(r, 300)[0]->getLong(), 5);
             // The link to the directory must still be right after the entries have been put in
             // order.
             EXPECT_EQ(entries[1].ifd, r.ifds[0].get());
             EXPECT_EQ(r.ifds[0]->getEntry(301), nullptr);
         }},
        {"count 0",
         [](TiffBuilder& b) { return b.field(300, LONG, 0, 1234).bytes(); }, nullptr,
         [](const TiffFileRead& r, const std::string&) {
             // An entry without values is still found under its tag, but even index 0 is out of
             // bounds.
             const TiffEntry& e = entryOf(r, 300);
             EXPECT_EQ(e.count(), 0u);
             EXPECT_EQ(errorOf([&] { e[0]; }), "TiffEntry [] subscript out of bounds");
         }},
        {"40,000 strip offsets",
         [](TiffBuilder& b) {
             // More values than a signed 16-bit count could hold. Value i is 3 * i, so the last
             // one, 39999 * 3 = 119997, shows that the index reaches the right place.
             std::string values;
             for (uint32_t i = 0; i < 40000; ++i)
                 values += b.u32({i * 3});
             return b.entry(273, LONG, 40000, values).bytes();
         },
         nullptr,
         [](const TiffFileRead& r, const std::string&) {
             const TiffEntry& e = entryOf(r, 273);
             ASSERT_EQ(e.count(), 40000u);
             EXPECT_EQ(e[39999]->getULong(), 119997u);
             EXPECT_EQ(errorOf([&] { e[40000]; }), "TiffEntry [] subscript out of bounds");
         }},
        {"70,000 values",
         [](TiffBuilder& b) { return b.entry(300, SHORT, 70000, std::string(140000, '\x01')).bytes(); }, nullptr,
         [](const TiffFileRead& r, const std::string&) {
             const TiffEntry& e = entryOf(r, 300);
             // Past 65535, so the count must not be narrowed to 16 bits on its way.
             ASSERT_EQ(e.count(), 70000u);
             EXPECT_EQ(e[69999]->getLong(), 0x0101);
         }},
        {"values running past the end",
         [](TiffBuilder& b) {
             // A thousand LONGs are declared, but only 20 bytes of values and the two bytes "xy"
             // follow. 22 / 4 gives five whole values; the 2 bytes left over must not become a
             // sixth.
             return b.entry(300, SHORT, 1, b.u16({3})).entry(301, LONG, 1000, b.u32({1, 2, 3, 4, 5})).bytes() + "xy";
         },
         nullptr,
         [](const TiffFileRead& r, const std::string&) {
             const TiffEntry& e = entryOf(r, 301);
             ASSERT_EQ(e.count(), 5u);
             EXPECT_EQ(e[4]->getLong(), 5);
             EXPECT_EQ(e.message, "invalid pointer to data");
         }},
        {"values at an offset past the end",
         [](TiffBuilder& b) {
             // The two bad entries come first, so the good one after them shows that a bad offset
             // costs only its own entry its values.
             return b.field(300, LONG, 2, 0xFFFFFF00).field(301, RATIONAL, 1, 1 << 20).entry(302, SHORT, 1, b.u16({6}))
                 .bytes();
         },
         nullptr,
         [](const TiffFileRead& r, const std::string&) {
             EXPECT_EQ(entryOf(r, 300).count(), 0u);
             EXPECT_EQ(entryOf(r, 300).message, "invalid pointer to data");
             EXPECT_EQ(entryOf(r, 301).count(), 0u);
             EXPECT_EQ(entryOf(r, 302)[0]->getLong(), 6);
             EXPECT_EQ(entryOf(r, 302).message, "");
         }},
        {"a count of 4294967295",
         [](TiffBuilder& b) { return b.field(300, DOUBLE, 0xFFFFFFFF, 8).bytes() + std::string(101, '\0'); }, nullptr,
         [](const TiffFileRead& r, const std::string& bytes) {
             // The declared size, 4294967295 * 8 bytes, does not fit 32 bits. What is kept is the
             // whole DOUBLEs between offset 8 and the end: with a 127-byte file, (127 - 8) / 8 =
             // 14.
             EXPECT_EQ(entryOf(r, 300).count(), (bytes.size() - 8) / 8);
             EXPECT_EQ(entryOf(r, 300).message, "invalid pointer to data");
         }},
        {"many entries sharing one block of values",
         [](TiffBuilder& b) {
             const uint32_t at = b.data(std::string(400, '\x02'));
             for (uint16_t t = 0; t < 50; ++t)
                 b.field(static_cast<uint16_t>(1000 + t), LONG, 100, at);
             return b.bytes();
         },
         nullptr,
         [](const TiffFileRead& r, const std::string& bytes) {
             // The bytes kept by all entries together may not exceed the file's size, which bounds
             // the memory that shared values can take. The first entry gets its 100 values in full
             // and the last gets none.
             uint64_t kept = 0;
             for (const auto& e : r.ifds[0]->entries)
                 kept += uint64_t(e.count()) * 4;
             EXPECT_LE(kept, bytes.size());
             EXPECT_EQ(entryOf(r, 1000).count(), 100u);
             EXPECT_EQ(entryOf(r, 1049).count(), 0u);
             EXPECT_EQ(entryOf(r, 1049).message, "invalid pointer to data");
         }},
        {"a directory after the value budget is spent",
         [](TiffBuilder& b) {
             // The first entry takes every byte of the file from offset 0 and so uses up the
             // budget. The second page's values lie inside the file, yet it gets none: the budget
             // belongs to the file, not to a directory.
             b.field(300, BYTE, 0xFFFFFFFF, 0).ifd().field(301, LONG, 2, 0);
             return b.bytes();
         },
         nullptr,
         [](const TiffFileRead& r, const std::string& bytes) {
             EXPECT_EQ(entryOf(r, 300).count(), bytes.size());
             EXPECT_EQ(entryOf(r, 301, 1).count(), 0u);
             EXPECT_EQ(entryOf(r, 301, 1).message, "invalid pointer to data");
         }},
        {"unknown field types",
         [](TiffBuilder& b) {
             return b.field(300, 0, 5, 8).field(301, 13, 5, 8).field(302, 999, 5, 8).field(303, 65535, 1, 8).bytes();
         },
         nullptr,
         [](const TiffFileRead& r, const std::string&) {
             // The stored type number and the value size expected for it, in the order of tags 300
             // to 303. Such an entry keeps its type but has no values, and this is not reported as
             // a message.
             const std::pair<uint16_t, int> sizes[] = {{0, 0}, {13, 0}, {999, 1}, {65535, 0}};
             for (uint16_t t = 300; t <= 303; ++t) {
                 const TiffEntry& e = entryOf(r, t);
                 EXPECT_EQ(e.type, sizes[t - 300].first);
                 EXPECT_EQ(e.valueSize(), sizes[t - 300].second);
                 EXPECT_EQ(e.count(), 0u);
                 EXPECT_EQ(e.message, "");
             }
         }},
    };
    runCases(cases);
}

// Stores two values of each type, most of them at an edge of some conversion: the sign bit, a zero
// denominator, NaN or a number too large for a float.
TEST(TiffFileRead, EveryFieldTypeInBothByteOrders) {
    const std::vector<ReadCase> cases = {
        {"two values of each type",
         [](TiffBuilder& b) {
             // The byte C8 is 200 without a sign and 200 - 256 = -56 with one. The same two bytes
             // are stored under four types, so only the type decides which number comes out.
             b.entry(301, BYTE, 2, "\xC8\x41")
                 .entry(302, ASCII, 2, "\xC8\x41")
                 .entry(303, SHORT, 2, b.u16({65534, 300}))
                 .entry(304, LONG, 2, b.u32({3000000000u, 7}))
                 .entry(305, RATIONAL, 2, b.u32({1, 3, 1, 0}))
                 .entry(306, SBYTE, 2, "\xC8\x41")
                 .entry(307, UNDEFINED, 2, "\xC8\x41")
                 .entry(308, SSHORT, 2, b.u16({0xFFFE, 40000}))
                 .entry(309, SLONG, 2, b.u32({0xFFFFFFFF, 5}))
                 .entry(310, SRATIONAL, 2, b.u32({0xFFFFFFFF, 2, 0xFFFFFFFB, 0}))
                 .entry(311, FLOAT, 2, b.f32(2.75f) + b.f32(std::nanf("")))
                 .entry(312, DOUBLE, 2, b.f64(-0.5) + b.f64(1e300));
             return b.bytes();
         },
         nullptr,
         [](const TiffFileRead& r, const std::string&) {
             for (uint16_t t = 301; t <= 312; ++t) {
                 const TiffEntry& e = entryOf(r, t);
                 ASSERT_EQ(e.count(), 2u);
                 // Holds because each tag is 300 plus the number of its type.
                 EXPECT_EQ(e[0]->type(), t - 300);
                 EXPECT_EQ(e[0]->size(), e.valueSize());
             }
             EXPECT_EQ(entryOf(r, 301)[0]->getShort(), 200);
             EXPECT_EQ(entryOf(r, 302)[0]->getShort(), -56);
             // getShort keeps the low 16 bits and reads them as signed, 65534 - 65536 = -2, while
             // getLong below gives the full number.
             EXPECT_EQ(entryOf(r, 303)[0]->getShort(), -2);
             EXPECT_EQ(entryOf(r, 303)[0]->getLong(), 65534);
             EXPECT_EQ(entryOf(r, 304)[0]->getULong(), 3000000000u);
             EXPECT_EQ(entryOf(r, 304)[1]->getLong(), 7);
             EXPECT_NEAR(entryOf(r, 305)[0]->getDouble(), 1.0 / 3, 1e-12);
             EXPECT_TRUE(std::isnan(entryOf(r, 305)[1]->getFloat())); // zero denominator
             // With a zero denominator the whole-number getter gives the numerator, where the
             // floating-point ones give NaN. The signed pair below does the same with -5.
             EXPECT_EQ(entryOf(r, 305)[1]->getLong(), 1);
             EXPECT_EQ(entryOf(r, 306)[0]->getLong(), -56);
             EXPECT_EQ(entryOf(r, 307)[0]->getLong(), 200);
             EXPECT_EQ(entryOf(r, 308)[0]->getLong(), -2);
             // 40000 has the top bit of a signed 16-bit number set, so it reads as 40000 - 65536 =
             // -25536.
             EXPECT_EQ(entryOf(r, 308)[1]->getLong(), -25536);
             EXPECT_EQ(entryOf(r, 309)[0]->getDouble(), -1.0);
             EXPECT_EQ(entryOf(r, 310)[0]->getDouble(), -0.5);
             EXPECT_TRUE(std::isnan(entryOf(r, 310)[1]->getDouble()));
             EXPECT_EQ(entryOf(r, 310)[1]->getLong(), -5);
             // Whole-number getters cut the fraction off toward zero: 2.75 gives 2, and -0.5
             // further down gives 0.
             EXPECT_EQ(entryOf(r, 311)[0]->getLong(), 2);
             EXPECT_EQ(entryOf(r, 311)[1]->getLong(), 0); // NaN
             EXPECT_EQ(entryOf(r, 312)[0]->getLong(), 0);
             EXPECT_TRUE(std::isnan(entryOf(r, 312)[1]->getFloat())); // beyond the float range
             EXPECT_EQ(entryOf(r, 312)[1]->getDouble(), 1e300);
         }},
    };
    runCases(cases);
}

// The bytes are spelled out here instead of coming from the builder's own number functions. If
// builder and reader swapped bytes in the same wrong way, the other tests could still agree; this
// one would not.
TEST(TiffFileRead, StoredBytesFollowTheMark) {
    // The length is passed because the text holds zero bytes, at which a plain literal would end.
    const std::string fields = std::string("\x01\x00\x00\x00", 4);
    const std::string rational = std::string("\x00\x00\x00\x48\x00\x00\x00\x01", 8);
    for (bool big : {false, true}) {
        TiffBuilder b(big);
        const std::string bytes = b.entry(300, SHORT, 1, fields).entry(301, RATIONAL, 1, rational).bytes();
        TiffFileRead r(bytes.data(), bytes.size());
        // The bytes 01 00 are 0x0100 = 256 with the high byte first and 1 with the low byte first.
        // The numerator 00 00 00 48 is likewise 72 or 0x48000000.
        EXPECT_EQ(entryOf(r, 300)[0]->getLong(), big ? 256 : 1);
        EXPECT_EQ(entryOf(r, 301)[0]->getULong(), big ? 72u : 0x48000000u);
    }
}

TEST(TiffFileRead, StreamsAreReadFromTheirStart) {
    TiffBuilder b;
    const std::string bytes = b.entry(256, SHORT, 1, b.u16({9})).bytes();
    std::istringstream in(bytes);
    // Moves the stream into the middle of the header; the reader has to go back to the start
    // itself, or it would find no valid mark.
    in.seekg(5);
    TiffFileRead r(in);
    EXPECT_EQ(entryOf(r, 256)[0]->getLong(), 9);

    std::istringstream failed(bytes);
    // The bytes behind this stream are a valid file, so its state alone must make the constructor
    // throw. The exception is EFOpenError with code 2001, not the ETiffError given for bad
    // content.
    failed.setstate(std::ios::failbit);
    try {
        TiffFileRead bad(failed);
        ADD_FAILURE() << "a failed stream was read";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.code, 2001);
        EXPECT_EQ(e.message, "Can not open file ");
    }
}

TEST(TiffFileRead, TagNames) {
    // Tags without a name of their own fall into two groups: 32767 and the lower ones tried give
    // "Unknown", 33433 and 65535 give "Private". The named 33432 lies next to 33433, so a known
    // name must win over the group.
    const std::pair<uint16_t, const char*> cases[] = {
        {273, "StripOffsets"}, {254, "NewSubFileType"}, {514, "JPEGInterchangeFormatLngth"},
        {33432, "Copyright"},  {33433, "Private"},      {65535, "Private"},
        {0, "Unknown"},        {300, "Unknown"},        {32767, "Unknown"},
    };
    for (const auto& [tag, name] : cases)
        EXPECT_EQ(tagName(tag), name) << tag;
}

} // namespace
