#include "pdf/filters.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace tsylib;
using tsytest::bytes;

namespace {

std::string randomBytes(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(gen() & 0xFF);
    return s;
}

std::string textBytes(size_t n) {
    static const std::string words = "stream filters compress page contents and image data ";
    std::string s;
    while (s.size() < n)
        s += words;
    s.resize(n);
    return s;
}

// Decompresses with zlib directly, so the encoder is judged by something other than
// our own decoder.
std::string zlibInflate(const std::string& packed, size_t expected) {
    std::string out(expected + 1, '\0');
    uLongf outLen = static_cast<uLongf>(out.size());
    int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &outLen,
                        reinterpret_cast<const Bytef*>(packed.data()), static_cast<uLong>(packed.size()));
    EXPECT_EQ(rc, Z_OK);
    out.resize(outLen);
    return out;
}

std::string deflateWith(const std::string& plain, int level = 6) {
    FilterFlate f;
    f.level = level;
    std::istringstream in(plain);
    std::ostringstream out;
    f.encode(in, out, -1);
    return out.str();
}

template <class F>
std::string expectFilterError(F&& f) {
    try {
        f();
    } catch (const EFilterError& e) {
        EXPECT_EQ(e.code, 2500);
        return e.message;
    }
    ADD_FAILURE() << "no EFilterError";
    return {};
}

// ---------------------------------------------------------------------------------
// Flate

struct FlateCase {
    const char* name;
    std::string plain;
    int32_t level;
    int32_t packedSize;
    int32_t plainSize;
};

TEST(FilterFlate, RoundTrips) {
    const std::vector<FlateCase> cases = {
        {"empty", "", 6, 8192, 16384},
        {"short text", "hello, world", 6, 8192, 16384},
        {"random beyond one packed chunk", randomBytes(50000, 1), 6, 8192, 16384},
        {"text at level 9", textBytes(300000), 9, 8192, 16384},
        {"stored at level 0", randomBytes(40000, 2), 0, 8192, 16384},
        {"zlib default level", textBytes(70000), -1, 8192, 16384},
        // Few compressed bytes that expand to many buffers' worth of output.
        {"a megabyte of zeros", std::string(1 << 20, '\0'), 6, 8192, 16384},
        {"tiny buffers", textBytes(5000) + randomBytes(3000, 3), 6, 7, 5},
        {"image writer buffer", randomBytes(200000, 4), 7, 131072, 16384},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FilterFlate f;
        f.level = c.level;
        f.packedBufferSize = c.packedSize;
        f.plainBufferSize = c.plainSize;
        std::istringstream in(c.plain);
        std::ostringstream packed;
        f.encode(in, packed, -1);
        EXPECT_TRUE(in.good());
        EXPECT_TRUE(packed.good());
        EXPECT_EQ(zlibInflate(packed.str(), c.plain.size()), c.plain);

        std::istringstream packedIn(packed.str());
        std::ostringstream plainOut;
        f.unencode(packedIn, plainOut, -1);
        EXPECT_TRUE(packedIn.good());
        EXPECT_TRUE(plainOut.good());
        EXPECT_EQ(plainOut.str(), c.plain);
    }
}

TEST(FilterFlate, EncodeHonoursLength) {
    const std::string input = randomBytes(50000, 5);
    struct Case {
        int32_t length;
        size_t consumed;
    };
    const std::vector<Case> cases = {{-1, 50000}, {0, 0}, {20000, 20000}, {16384, 16384}, {1, 1},
                                     {49999, 49999}, {50000, 50000}, {90000, 50000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        FilterFlate f;
        std::istringstream in(input);
        std::ostringstream out;
        f.encode(in, out, c.length);
        EXPECT_EQ(zlibInflate(out.str(), input.size()), input.substr(0, c.consumed));
        EXPECT_TRUE(in.good());
        EXPECT_EQ(static_cast<size_t>(in.tellg()), c.consumed);
    }
    // Length 0 writes the same complete stream as an empty input.
    std::istringstream in(input);
    std::ostringstream out;
    FilterFlate().encode(in, out, 0);
    EXPECT_EQ(out.str(), deflateWith(""));
}

TEST(FilterFlate, EncodeAppendsAtTheCurrentPositions) {
    std::istringstream in("skip" + textBytes(1000));
    in.seekg(4);
    std::ostringstream out;
    out << "head";
    FilterFlate().encode(in, out, -1);
    ASSERT_EQ(out.str().substr(0, 4), "head");
    EXPECT_EQ(zlibInflate(out.str().substr(4), 1000), textBytes(1000));
}

TEST(FilterFlate, UnencodeIgnoresBytesAfterTheStream) {
    const std::string plain = textBytes(30000);
    for (const std::string& tail : {std::string("garbage"), randomBytes(20000, 6)}) {
        std::istringstream in(deflateWith(plain) + tail);
        std::ostringstream out;
        FilterFlate().unencode(in, out, -1);
        EXPECT_EQ(out.str(), plain);
    }
}

TEST(FilterFlate, UnencodeHonoursLength) {
    const std::string plain = randomBytes(30000, 7);
    const std::string packed = deflateWith(plain);
    {
        std::istringstream in(packed + "trailing");
        std::ostringstream out;
        FilterFlate().unencode(in, out, static_cast<int32_t>(packed.size()));
        EXPECT_EQ(out.str(), plain);
    }
    // A length that ends inside the compressed data is an error, not a hang.
    for (int32_t length : {0, 100, static_cast<int32_t>(packed.size()) - 1}) {
        SCOPED_TRACE(length);
        std::istringstream in(packed);
        std::ostringstream out;
        expectFilterError([&] { FilterFlate().unencode(in, out, length); });
    }
}

TEST(FilterFlate, BadInputAndSettingsFail) {
    const std::string packedText = deflateWith(textBytes(100000));
    const std::string packedZeros = deflateWith(std::string(200000, '\0'));
    const std::string packedRandom = deflateWith(randomBytes(40000, 8));
    std::string flipped = packedRandom;
    flipped[flipped.size() / 2] ^= 0x55;
    std::string badCheck = packedText;
    badCheck[badCheck.size() - 1] ^= 1;

    struct Case {
        const char* name;
        std::function<void(std::istream&, std::ostream&)> run;
        std::string input;
        std::string message;  // empty: any message
    };
    auto decode = [](std::istream& in, std::ostream& out) { FilterFlate().unencode(in, out, -1); };
    const std::vector<Case> cases = {
        {"level 10", [](std::istream& in, std::ostream& out) {
             FilterFlate f;
             f.level = 10;
             f.encode(in, out, -1);
         }, "data", "deflateInit filter error"},
        {"no plain buffer on encode", [](std::istream& in, std::ostream& out) {
             FilterFlate f;
             f.plainBufferSize = 0;
             f.encode(in, out, -1);
         }, "data", "out of memory"},
        {"no packed buffer on decode", [](std::istream& in, std::ostream& out) {
             FilterFlate f;
             f.packedBufferSize = -5;
             f.unencode(in, out, -1);
         }, packedText, "memory allocation problem"},
        {"cut inside the last chunk", decode, packedText.substr(0, packedText.size() - 3), "inflate z_finish filter error"},
        {"cut after the header", decode, packedText.substr(0, 2), "inflate z_finish filter error"},
        {"cut long zero run", decode, packedZeros.substr(0, packedZeros.size() - 5), "inflate z_finish filter error"},
        {"empty input", decode, "", ""},
        {"not zlib data", decode, "this is not compressed at all", ""},
        {"flipped byte", decode, flipped, ""},
        {"wrong checksum", decode, badCheck, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.input);
        std::ostringstream out;
        std::string msg = expectFilterError([&] { c.run(in, out); });
        if (!c.message.empty()) {
            EXPECT_EQ(msg, c.message);
        }
    }
}

TEST(FilterFlate, LevelErrorReadsNothing) {
    std::istringstream in("data");
    std::ostringstream out;
    FilterFlate f;
    f.level = 10;
    expectFilterError([&] { f.encode(in, out, -1); });
    EXPECT_EQ(in.tellg(), 0);
    EXPECT_TRUE(out.str().empty());
}

TEST(FilterFlate, FailedWritesAreReported) {
    // The filter clears the output's flags when it ends, so a failed write must not
    // look like success.
    std::ostream nowhere(nullptr);
    std::istringstream in(randomBytes(40000, 9));
    EXPECT_EQ(expectFilterError([&] { FilterFlate().encode(in, nowhere, -1); }), "write filter error");
    std::istringstream packed(deflateWith(textBytes(1000)));
    EXPECT_EQ(expectFilterError([&] { FilterFlate().unencode(packed, nowhere, -1); }), "write filter error");
}

// ---------------------------------------------------------------------------------
// PackBits

struct PackBitsCase {
    const char* name;
    std::string input;
    bool invert;
    std::string output;  // written before any error
    bool truncated;
};

TEST(FilterPackBits, Decodes) {
    const std::vector<PackBitsCase> cases = {
        {"repeat", bytes({0xFE, 0xAA}), false, bytes({0xAA, 0xAA, 0xAA}), false},
        {"repeat inverted", bytes({0xFE, 0xAA}), true, bytes({0x55, 0x55, 0x55}), false},
        {"no-op header", bytes({0x80}), false, "", false},
        {"literal", bytes({0x02, 0x01, 0x02, 0x03}), false, bytes({0x01, 0x02, 0x03}), false},
        {"literal inverted", bytes({0x01, 0x00, 0xF0}), true, bytes({0xFF, 0x0F}), false},
        {"longest repeat", bytes({0x81, 0x07}), false, std::string(128, '\x07'), false},
        {"longest literal", bytes({0x7F}) + std::string(128, 'x'), false, std::string(128, 'x'), false},
        {"mixed", bytes({0x00, 'a', 0x80, 0xFF, 'b', 0x01, 'c', 'd'}), false, "abbcd", false},
        {"empty", "", false, "", false},
        {"cut literal", bytes({0x03, 'a', 'b'}), false, "ab", true},
        {"cut repeat", bytes({0x00, 'a', 0xFD}), false, "a", true},
        {"cut literal inverted", bytes({0x05, 0x00}), true, bytes({0xFF}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FilterPackBits f;
        f.invert = c.invert;
        std::istringstream in(c.input);
        std::ostringstream out;
        if (c.truncated)
            EXPECT_EQ(expectFilterError([&] { f.unencode(in, out, -1); }),
                      "unexpected end of data in FilterPackBits");
        else
            f.unencode(in, out, 5);  // the length is not used
        EXPECT_EQ(out.str(), c.output);
    }
}

TEST(FilterPackBits, StopsOnAFailedInput) {
    std::istringstream in(bytes({0xFE, 0xAA}));
    in.setstate(std::ios::failbit);
    std::ostringstream out;
    FilterPackBits().unencode(in, out, -1);
    EXPECT_TRUE(out.str().empty());
}

TEST(FilterPackBits, EncodeWritesNothing) {
    std::istringstream in("abc");
    std::ostringstream out;
    FilterPackBits().encode(in, out, -1);
    EXPECT_TRUE(out.str().empty());
}

// ---------------------------------------------------------------------------------
// Predictor

struct PredictorCase {
    const char* name;
    int32_t colors;
    int32_t width;
    std::string input;
    std::string output;
    bool truncated;
};

TEST(FilterPredictor, RestoresRows) {
    const std::vector<PredictorCase> cases = {
        {"three samples", 3, 2, bytes({0x10, 0x20, 0x30, 0x01, 0x02, 0x03}),
         bytes({0x10, 0x20, 0x30, 0x11, 0x22, 0x33}), false},
        {"wraps", 1, 2, bytes({0xF0, 0x20}), bytes({0xF0, 0x10}), false},
        {"each row restarts", 1, 3, bytes({1, 1, 1, 5, 1, 1}), bytes({1, 2, 3, 5, 6, 7}), false},
        {"one pixel per row", 2, 1, bytes({9, 8, 7, 6}), bytes({9, 8, 7, 6}), false},
        {"running sums", 1, 5, bytes({0, 1, 1, 1, 1}), bytes({0, 1, 2, 3, 4}), false},
        {"empty", 3, 4, "", "", false},
        {"short last row", 1, 4, bytes({1, 1, 1, 1, 2, 2}), bytes({1, 2, 3, 4, 2, 4}), true},
        {"short only row", 2, 4, bytes({1, 2, 3}), bytes({1, 2, 4}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FilterPredictor f;
        f.colors = c.colors;
        f.width = c.width;
        std::istringstream in(c.input);
        std::ostringstream out;
        if (c.truncated)
            EXPECT_EQ(expectFilterError([&] { f.unencode(in, out, -1); }),
                      "unexpected end of data in FilterPredictor");
        else
            f.unencode(in, out, -1);
        EXPECT_EQ(out.str(), c.output);
    }
}

TEST(FilterPredictor, LongRowsAcrossReadChunks) {
    // Rows longer than the decoder's read chunk restore the same as short ones.
    const int32_t width = 70000;
    std::string diff(static_cast<size_t>(width) * 2, '\x01');
    FilterPredictor f;
    f.width = width;
    std::istringstream in(diff);
    std::ostringstream out;
    f.unencode(in, out, -1);
    const std::string s = out.str();
    ASSERT_EQ(s.size(), diff.size());
    for (size_t i : {size_t(0), size_t(65535), size_t(65536), size_t(69999), size_t(70000), size_t(139999)})
        EXPECT_EQ(static_cast<uint8_t>(s[i]), static_cast<uint8_t>((i % width) + 1)) << i;
}

TEST(FilterPredictor, RefusesBadSettingsBeforeReading) {
    struct Case {
        const char* name;
        int32_t colors, bits, width;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"no width", 1, 8, 0, "Width not set in FilterPredictor"},
        {"negative width", 1, 8, -3, "Width not set in FilterPredictor"},
        {"16 bits", 1, 16, 4, "BitsPerSample value not supported in FilterPredictor"},
        {"no colours", 0, 8, 4, "Colors value not supported in FilterPredictor"},
        {"negative colours", -2, 8, 4, "Colors value not supported in FilterPredictor"},
        {"row size overflow", 65536, 8, 65536, "Row size too large in FilterPredictor"},
        {"row size past 32 bits", 3, 8, 0x7FFFFFFF, "Row size too large in FilterPredictor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FilterPredictor f;
        f.colors = c.colors;
        f.bitsPerComponent = c.bits;
        f.width = c.width;
        std::istringstream in("abcdef");
        std::ostringstream out;
        EXPECT_EQ(expectFilterError([&] { f.unencode(in, out, -1); }), c.message);
        EXPECT_EQ(in.tellg(), 0);
        EXPECT_TRUE(out.str().empty());
    }
}

TEST(FilterPredictor, HugeDeclaredRowNeedsNoHugeBuffer) {
    // Memory follows the data, not the declared row size.
    FilterPredictor f;
    f.width = 0x7FFFFFFF;
    std::istringstream in(bytes({1, 1, 1}));
    std::ostringstream out;
    expectFilterError([&] { f.unencode(in, out, -1); });
    EXPECT_EQ(out.str(), bytes({1, 2, 3}));
}

// ---------------------------------------------------------------------------------
// LZW and the buffer

TEST(FilterLZW, RefusesWithoutTouchingTheStreams) {
    FilterLZW f(4096);
    std::istringstream in("anything");
    std::ostringstream out;
    EXPECT_EQ(expectFilterError([&] { f.unencode(in, out, 4096); }),
              "LZW decompression not supported due to LZW patent restrictions");
    EXPECT_EQ(in.tellg(), 0);
    EXPECT_TRUE(in.good());
    EXPECT_TRUE(out.str().empty());
}

TEST(EncodeBuffer, ResizesAndRefusesNegativeSizes) {
    EncodeBuffer b(16);
    EXPECT_EQ(b.size, 16);
    b.data[15] = 1;
    b.resize(32768);
    EXPECT_EQ(b.size, 32768);
    b.data[32767] = 2;
    EXPECT_EQ(expectFilterError([] { EncodeBuffer bad(-1); }), "invalid buffer size");
}

} // namespace
