#include "foundation/md5.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tsylib;

namespace {

std::string hex(const unsigned char d[16]) {
    static const char digits[] = "0123456789abcdef";
    std::string r;
    for (int i = 0; i < 16; ++i) {
        r.push_back(digits[d[i] >> 4]);
        r.push_back(digits[d[i] & 15]);
    }
    return r;
}

// Feeds `msg` in pieces whose sizes cycle through `pieces` (0 allowed).
std::string digestOf(const std::string& msg, const std::vector<size_t>& pieces = {}) {
    MD5Context ctx;
    MD5Init(&ctx);
    if (pieces.empty()) {
        MD5Update(&ctx, msg.data(), static_cast<uint32_t>(msg.size()));
    } else {
        size_t at = 0, k = 0;
        while (at < msg.size()) {
            const size_t n = std::min(pieces[k++ % pieces.size()], msg.size() - at);
            MD5Update(&ctx, msg.data() + at, static_cast<uint32_t>(n));
            at += n;
        }
    }
    unsigned char d[16];
    MD5Final(d, &ctx);
    return hex(d);
}

std::string pattern(size_t n, unsigned mul, unsigned add) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * mul + add + (mul == 31 ? i / 256 : 0)) & 0xff);
    return s;
}

struct Vector {
    const char* name;
    std::string message;
    const char* digest;
};

const std::vector<Vector>& vectors() {
    static const std::vector<Vector> v = {
        {"empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"alphanumeric", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"eight times digits",
         "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // Lengths around the block and padding edges.
        {"55 bytes", pattern(55, 7, 3), "52c0e574e1198de5fe3f8f11440dcb1b"},
        {"56 bytes", pattern(56, 7, 3), "46c9907fc908ee68b1e7b8e71286a518"},
        {"63 bytes", pattern(63, 7, 3), "a62f6d59e837867693f042f5b8f5a236"},
        {"64 bytes", pattern(64, 7, 3), "7160b8fb5e9e4023d549c3971fbaeead"},
        {"65 bytes", pattern(65, 7, 3), "70bd662e7aefbda85a0f7244167b7897"},
        {"127 bytes", pattern(127, 7, 3), "acce2474d6cc8302120d09c818d17ef7"},
        {"128 bytes", pattern(128, 7, 3), "10b2da1a82f16d99a81a7203fe9f02cb"},
        {"1000 bytes", pattern(1000, 7, 3), "10046f077f2082ac19676b8079f1cb1a"},
        {"300000 bytes", pattern(300000, 31, 0), "0279cdf4939449bb122176aa3af3046a"},
    };
    return v;
}

TEST(MD5, KnownDigestsInOneCall) {
    for (const auto& v : vectors())
        EXPECT_EQ(digestOf(v.message), v.digest) << v.name;
}

TEST(MD5, PiecesOfAnySizeGiveTheSameDigest) {
    const std::vector<std::vector<size_t>> splits = {
        {1}, {63}, {65}, {0, 63, 0, 65}, {64}, {3, 0, 61, 128, 7}, {4096},
    };
    for (const auto& v : vectors())
        for (const auto& split : splits)
            EXPECT_EQ(digestOf(v.message, split), v.digest) << v.name << ", first piece " << split[0];
}

TEST(MD5, FinalClearsTheContext) {
    MD5Context ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, "abc", 3);
    unsigned char d[16];
    MD5Final(d, &ctx);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&ctx);
    for (size_t i = 0; i < sizeof(ctx); ++i)
        ASSERT_EQ(bytes[i], 0) << "byte " << i;

    // Started again, the same context gives the same digest.
    MD5Init(&ctx);
    MD5Update(&ctx, "abc", 3);
    unsigned char again[16];
    MD5Final(again, &ctx);
    EXPECT_EQ(hex(again), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(MD5, ZeroLengthUpdateWithoutData) {
    MD5Context ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, nullptr, 0);
    unsigned char d[16];
    MD5Final(d, &ctx);
    EXPECT_EQ(hex(d), "d41d8cd98f00b204e9800998ecf8427e");
}

} // namespace
