/*
 * Checks how a stored strip or tile is copied to an output stream: which bytes arrive, which
 * message a bad request gives, and in what block sizes the data is written. Strips and tiles share
 * one table of cases, with a Kind record supplying the tags, the read function and the messages
 * that differ. Each case builds a small file in both byte orders and reads it from memory and
 * through a stream, expecting the same result from both. Two further tests watch the writes
 * themselves, one through a recording stream buffer and one through a stream that has already
 * failed.
 */
#include "tiff/tiffreader.h"

#include "tiff/tiffbuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

using namespace tsylib;
using tifftest::TiffBuilder;

namespace {

constexpr uint16_t SHORT = 3, LONG = 4;

// What differs between strips and tiles.
struct Kind {
    const char* name;
    uint16_t offsetsTag, countsTag;
    // A pointer to member, so the same loop can call either function on any reader.
    void (TiffFileRead::*read)(std::ostream&, uint32_t, int, uint32_t);
    const char* smallBuffer;
    const char* noOffsets;
    const char* badNumber;
    const char* noCounts;
    const char* badCountNumber;
    const char* outside;
    const char* tooLarge;
};

const Kind strips{"strips",
                  273,
                  279,
                  &TiffFileRead::readStrip,
                  "readStrip buffer must be at least 256 bytes",
                  "no StripOffsets tag found",
                  "invalid strip number specified",
                  "StripByteCounts tag not found",
                  "Invalid strip number in readStrip() function",
                  "strip data lies outside the file",
                  "strips of the page take more bytes than the file has"};
const Kind tiles{"tiles",
                 324,
                 325,
                 &TiffFileRead::readTile,
                 "readTile buffer must be at least 256 bytes",
                 "no TileOffsets tag found",
                 "invalid tile number specified",
                 "TileByteCounts tag not found",
                 "Invalid tile number",
                 "tile data lies outside the file",
                 "tiles of the page take more bytes than the file has"};

struct PieceCase {
    const char* name;
    std::function<std::string(TiffBuilder&, const Kind&)> file;
    uint32_t piece;
    int page;
    uint32_t buffer;
    // Points to a message field rather than to a text, so one case expects the strip wording from
    // strips and the tile wording from tiles.
    const char* Kind::*error; // the kind's message, or null
    std::string output;       // without an error
    // For messages that read the same for both kinds; it is looked at only when `error` is null.
    const char* sharedError = nullptr;
};

// Three pieces "first", "second!" and "third" stored back to back.
std::string threePieces(TiffBuilder& b, const Kind& k) {
    // The lengths are 5, 7 and 5, which puts the pieces at +0, +5 and +12. Offsets are stored as
    // LONG and counts as SHORT, so the read has to handle both widths.
    const uint32_t at = b.data("firstsecond!third");
    return b.entry(k.offsetsTag, LONG, 3, b.u32({at, at + 5, at + 12}))
        .entry(k.countsTag, SHORT, 3, b.u16({5, 7, 5}))
        .bytes();
}

TEST(TiffFileRead, CopiesStoredPieces) {
    const std::vector<PieceCase> cases = {
        {"first piece", threePieces, 0, 0, 256, nullptr, "first"},
        {"last piece", threePieces, 2, 0, 16384, nullptr, "third"},
        {"buffer of 255 bytes", threePieces, 0, 0, 255, &Kind::smallBuffer, ""},
        {"number equal to the count", threePieces, 3, 0, 256, &Kind::badNumber, ""},
        {"largest number", threePieces, 4294967295u, 0, 256, &Kind::badNumber, ""},
        {"page past the last", threePieces, 0, 1, 256, nullptr, "", "subscript out of range"},
        {"negative page", threePieces, 0, -1, 256, nullptr, "", "subscript out of range"},
        {"no offsets table",
         [](TiffBuilder& b, const Kind& k) { return b.entry(k.countsTag, LONG, 1, b.u32({5})).bytes(); }, 0, 0, 256,
         &Kind::noOffsets, ""},
        {"neither table", [](TiffBuilder& b, const Kind&) { return b.entry(256, LONG, 1, b.u32({5})).bytes(); }, 0, 0,
         256, &Kind::noOffsets, ""},
        {"no byte counts",
         [](TiffBuilder& b, const Kind& k) { return b.entry(k.offsetsTag, LONG, 1, b.u32({8})).bytes(); }, 0, 0, 256,
         &Kind::noCounts, ""},
        {"byte counts shorter than the offsets",
         [](TiffBuilder& b, const Kind& k) {
             // Piece 2 has an offset but no count. It passes the check of the offsets table and
             // must be stopped by the one on the counts, which has its own message.
             const uint32_t at = b.data("abcdef");
             return b.entry(k.offsetsTag, LONG, 3, b.u32({at, at + 2, at + 4}))
                 .entry(k.countsTag, LONG, 2, b.u32({2, 2}))
                 .bytes();
         },
         2, 0, 256, &Kind::badCountNumber, ""},
        {"byte count 0",
         [](TiffBuilder& b, const Kind& k) {
             // An empty piece is no error: the read succeeds and writes nothing.
             return b.entry(k.offsetsTag, LONG, 1, b.u32({8})).entry(k.countsTag, LONG, 1, b.u32({0})).bytes();
         },
         0, 0, 256, nullptr, ""},
        {"data running past the end",
         [](TiffBuilder& b, const Kind& k) {
             // The count of 1000 exceeds the whole file as well as the room behind the offset. The
             // message expected is the one about the piece's own range, not the one about the
             // page's total.
             const uint32_t at = b.data("abc");
             return b.entry(k.offsetsTag, LONG, 1, b.u32({at})).entry(k.countsTag, LONG, 1, b.u32({1000})).bytes();
         },
         0, 0, 256, &Kind::outside, ""},
        {"offset past the end",
         [](TiffBuilder& b, const Kind& k) {
             // The page's total is only 1 byte, so nothing but the range check can refuse this
             // piece.
             return b.entry(k.offsetsTag, LONG, 1, b.u32({0xFFFFFFF0})).entry(k.countsTag, LONG, 1, b.u32({1})).bytes();
         },
         0, 0, 256, &Kind::outside, ""},
        {"pieces sharing their bytes",
         [](TiffBuilder& b, const Kind& k) {
             // Each piece alone lies inside the file, but together they claim 1200 bytes of a file
             // holding little more than 400. The refusal comes from the page's total, even for
             // piece 0.
             const uint32_t at = b.data(std::string(400, 'x'));
             return b.entry(k.offsetsTag, LONG, 3, b.u32({at, at, at}))
                 .entry(k.countsTag, LONG, 3, b.u32({400, 400, 400}))
                 .bytes();
         },
         0, 0, 256, &Kind::tooLarge, ""},
        {"second page",
         [](TiffBuilder& b, const Kind& k) {
             // Both pages use piece number 0, so reading "two" shows that the tables come from the
             // page asked for. Its offset is a SHORT, which works because the file is small.
             const uint32_t at = b.data("onetwo");
             b.entry(k.offsetsTag, LONG, 1, b.u32({at})).entry(k.countsTag, LONG, 1, b.u32({3}));
             return b.ifd().entry(k.offsetsTag, SHORT, 1, b.u16({at + 3})).entry(k.countsTag, LONG, 1, b.u32({3})).bytes();
         },
         0, 1, 256, nullptr, "two"},
    };
    for (const Kind* kind : {&strips, &tiles}) {
        for (const auto& c : cases) {
            for (bool big : {false, true}) {
                SCOPED_TRACE(std::string(kind->name) + ", " + c.name + (big ? ", MM" : ", II"));
                TiffBuilder b(big);
                const std::string bytes = c.file(b, *kind);
                std::istringstream stream(bytes);
                TiffFileRead fromMemory(bytes.data(), bytes.size());
                TiffFileRead fromStream(stream);
                // The kind's own message wins, then the shared one; an empty string means the read
                // must succeed.
                const std::string expectedError = c.error ? kind->*c.error : c.sharedError ? c.sharedError : "";
                for (TiffFileRead* r : {&fromMemory, &fromStream}) {
                    std::ostringstream out;
                    std::string error;
                    try {
                        (r->*kind->read)(out, c.piece, c.page, c.buffer);
                    } catch (const ETiffError& e) {
                        EXPECT_EQ(e.code, 2800);
                        error = e.message;
                    }
                    EXPECT_EQ(error, expectedError);
                    // On an error the output must stay empty, so the checks have to come before
                    // the first write.
                    EXPECT_EQ(out.str(), expectedError.empty() ? c.output : "");
                }
            }
        }
    }
}

// Records the size of every write that reaches it.
class WriteSizes : public std::streambuf {
public:
    std::vector<std::streamsize> sizes;

protected:
    // Reporting all n characters as taken keeps the stream in a good state, so the copy goes on to
    // its next block; the data itself is dropped.
    std::streamsize xsputn(const char*, std::streamsize n) override {
        sizes.push_back(n);
        return n;
    }
};

TEST(TiffFileRead, CopiesInChunksOfTheBufferSize) {
    struct Case {
        uint32_t length, buffer;
        std::vector<std::streamsize> chunks;
    };
    // Full blocks come first and the rest last: 40000 = 2 * 16384 + 7232 and 600 = 2 * 256 + 88. A
    // piece shorter than the buffer is one write of its own length, not of the buffer's.
    const Case cases[] = {
        {40000, 16384, {16384, 16384, 7232}},
        {600, 256, {256, 256, 88}},
        {100, 16384, {100}},
    };
    for (const auto& c : cases) {
        for (const Kind* kind : {&strips, &tiles}) {
            TiffBuilder b;
            const uint32_t at = b.data(std::string(c.length, 'z'));
            const std::string bytes =
                b.entry(kind->offsetsTag, LONG, 1, b.u32({at})).entry(kind->countsTag, LONG, 1, b.u32({c.length})).bytes();
            TiffFileRead r(bytes.data(), bytes.size());
            WriteSizes sink;
            std::ostream out(&sink);
            (r.*kind->read)(out, 0, 0, c.buffer);
            EXPECT_EQ(sink.sizes, c.chunks) << kind->name << ", " << c.length;
        }
    }
}

TEST(TiffFileRead, AFailedOutputEndsTheCopy) {
    TiffBuilder b;
    const std::string bytes = threePieces(b, strips);
    TiffFileRead r(bytes.data(), bytes.size());
    std::ostringstream out;
    // The strip itself is valid, so only the stream's state can end the copy. The read must return
    // without throwing, since an exception would fail the test.
    out.setstate(std::ios::badbit);
    r.readStrip(out, 0, 0, 256);
    EXPECT_EQ(out.str(), "");
}

} // namespace
