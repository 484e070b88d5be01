#include "foundation/tsysfunc.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

using namespace tsylib;
using namespace std::string_literals;

namespace {

std::string bytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * 13 + i / 256);
    return s;
}

TEST(StreamCopier, CopyAll) {
    struct Case {
        const char* what;
        size_t size;
        int32_t bufferSize;
        bool startAtEnd;
    } cases[] = {
        {"empty", 0, 32768, false},         {"one chunk exactly", 32768, 32768, false},
        {"several chunks", 100000, 32768, false}, {"large buffer", 3, 1048576, false},
        {"tiny buffer", 1000, 7, false},    {"unusable buffer size", 5000, 0, false},
        {"input already at its end", 50, 32768, true},
    };
    for (const Case& c : cases) {
        const std::string data = bytes(c.size);
        std::istringstream in(data);
        if (c.startAtEnd) {
            in.ignore(static_cast<std::streamsize>(c.size) + 1);
            ASSERT_TRUE(in.eof());
        }
        std::ostringstream out;
        StreamCopier copier;
        copier.bufferSize = c.bufferSize;
        copier.copyAll(in, out);
        const std::string expect = c.startAtEnd ? "" : data;
        EXPECT_EQ(out.str(), expect) << c.what;
        EXPECT_EQ(copier.byteCount, static_cast<int64_t>(expect.size())) << c.what;
        EXPECT_TRUE(in.eof()) << c.what;
    }
}

TEST(StreamCopier, CopyBytesConsumesOnlyTheCount) {
    struct Case {
        size_t size;
        int64_t count;
        size_t copied;
    } cases[] = {{100, 0, 0}, {100, -5, 0}, {100, 1000, 100}, {100000, 70000, 70000}, {32768, 32768, 32768}};
    for (const Case& c : cases) {
        const std::string data = bytes(c.size);
        std::istringstream in(data);
        std::ostringstream out;
        StreamCopier copier;
        copier.copyBytes(in, out, c.count);
        EXPECT_EQ(out.str(), data.substr(0, c.copied)) << c.count;
        EXPECT_EQ(copier.byteCount, static_cast<int64_t>(c.copied));
        in.clear();
        EXPECT_EQ(in.tellg(), static_cast<std::streamoff>(c.copied)) << c.count;
    }
}

TEST(StreamCopier, InvertedAndBitReversed) {
    struct Case {
        const char* what;
        bool reversed;
        std::string input;
        int64_t count;
        std::string output;
        int next; // the input's next byte afterwards, or EOF
    } cases[] = {
        {"inverted, counted", false, "\x00\xff\x0f\x55"s, 3, "\xff\x00\xf0"s, 0x55},
        {"inverted, to the end", false, "\x12\x34"s, -1, "\xed\xcb"s, EOF},
        {"reversed, to the end", true, "\x01\x80\xf0"s, -1, "\x80\x01\x0f"s, EOF},
        {"reversed, counted", true, "\x03\x12\x77"s, 2, "\xc0\x48"s, 0x77},
        {"count beyond the input", true, "\x01"s, 5, "\x80"s, EOF},
        {"zero count", false, "\x01"s, 0, ""s, 0x01},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        std::ostringstream out;
        StreamCopier copier;
        if (c.reversed)
            copier.copyBitReversed(in, out, c.count);
        else
            copier.copyInverted(in, out, c.count);
        EXPECT_EQ(out.str(), c.output) << c.what;
        in.clear();
        EXPECT_EQ(in.get(), c.next) << c.what;
    }
}

TEST(StreamCopier, EveryByteValueAcrossChunks) {
    std::string data;
    for (int round = 0; round < 300; ++round)
        for (int v = 0; v < 256; ++v)
            data.push_back(static_cast<char>(v));
    std::istringstream in1(data), in2(data);
    std::ostringstream inverted, reversed;
    StreamCopier copier;
    copier.copyInverted(in1, inverted, -1);
    copier.copyBitReversed(in2, reversed, -1);
    ASSERT_EQ(inverted.str().size(), data.size());
    ASSERT_EQ(reversed.str().size(), data.size());
    for (size_t i = 0; i < data.size(); ++i) {
        const unsigned v = static_cast<unsigned char>(data[i]);
        unsigned r = 0;
        for (int bit = 0; bit < 8; ++bit)
            r |= ((v >> bit) & 1u) << (7 - bit);
        ASSERT_EQ(static_cast<unsigned char>(inverted.str()[i]), 255 - v) << i;
        ASSERT_EQ(static_cast<unsigned char>(reversed.str()[i]), r) << i;
    }
}

// An input that breaks after some bytes: the copy stops (a chunk being read when the
// input broke is lost with it) instead of looping.
class BreakingBuf : public std::streambuf {
public:
    explicit BreakingBuf(std::string d) : data(std::move(d)) {
        setg(data.data(), data.data(), data.data() + data.size());
    }

protected:
    int_type underflow() override { throw std::runtime_error("device gone"); }

private:
    std::string data;
};

TEST(StreamCopier, DamagedInputEndsTheCopy) {
    for (int kind = 0; kind < 3; ++kind) {
        BreakingBuf buf("0123456789");
        std::istream in(&buf);
        std::ostringstream out;
        StreamCopier copier;
        copier.bufferSize = 4;
        if (kind == 0)
            copier.copyAll(in, out);
        else if (kind == 1)
            copier.copyBytes(in, out, 100);
        else
            copier.copyInverted(in, out, -1);
        EXPECT_TRUE(in.bad()) << kind;
        EXPECT_GE(out.str().size(), 8u) << kind;
        std::string expect = "0123456789";
        if (kind == 2)
            for (char& ch : expect)
                ch = static_cast<char>(~ch);
        EXPECT_EQ(out.str(), expect.substr(0, out.str().size())) << kind;
    }
}

} // namespace
