// Image inputs for the JPEG and BMP tests: a pattern written as PNM, JPEG files
// made from it by the standard tools (cjpeg, convert), JPEG marker segments put
// together by hand, and a small BMP writer for every header layout and depth.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/testsupport.h"

namespace tsytest {

// A deterministic colour pattern: smooth gradients with a little noise, so JPEG
// files of it are neither trivial nor large.
inline std::string patternPixels(int width, int height, int components, uint32_t seed = 1) {
    std::string pixels;
    pixels.reserve(size_t(width) * size_t(height) * size_t(components));
    uint32_t state = seed;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = int(state >> 28);
            for (int c = 0; c < components; ++c) {
                const int v = (c == 0 ? x * 255 / std::max(1, width - 1)
                               : c == 1 ? y * 255 / std::max(1, height - 1)
                                        : (x + y) * 127 / std::max(1, width + height - 2)) +
                              noise;
                pixels.push_back(static_cast<char>(std::min(v, 255)));
            }
        }
    }
    return pixels;
}

// A binary PGM (1 component) or PPM (3 components).
inline std::string pnm(int width, int height, int components, const std::string& pixels) {
    return std::string(components == 1 ? "P5\n" : "P6\n") + std::to_string(width) + " " + std::to_string(height) +
           "\n255\n" + pixels;
}

// The pixels of a PNM file that a standard tool wrote (header lines skipped).
inline std::string pnmPixels(const std::string& file) {
    size_t at = 0;
    int fields = 0;
    while (fields < 4 && at < file.size()) {
        while (at < file.size() && std::isspace(static_cast<unsigned char>(file[at])))
            ++at;
        if (at < file.size() && file[at] == '#') {
            while (at < file.size() && file[at] != '\n')
                ++at;
            continue;
        }
        while (at < file.size() && !std::isspace(static_cast<unsigned char>(file[at])))
            ++at;
        ++fields;
    }
    return file.substr(std::min(file.size(), at + 1));
}

// Runs a shell command in a folder; the assertion carries its output when it fails.
inline ::testing::AssertionResult runIn(const std::string& folder, const std::string& command) {
    const CommandResult r = run("cd " + quote(folder) + " && " + command);
    if (r.status == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << command << " exited " << r.status << ": " << r.output;
}

// What a command printed to its standard output, as bytes.
inline std::string outputOf(const std::string& folder, const std::string& command) {
    const CommandResult r = run("cd " + quote(folder) + " && " + command + " 2>/dev/null");
    EXPECT_EQ(r.status, 0) << command;
    return r.output;
}

// --- JPEG marker segments -------------------------------------------------

inline std::string byte(int v) { return std::string(1, static_cast<char>(v)); }
inline std::string big16(int v) { return byte((v >> 8) & 0xFF) + byte(v & 0xFF); }

const std::string jpegSOI = "\xFF\xD8";
const std::string jpegEOI = "\xFF\xD9";

// A marker with its segment: the length counts itself.
inline std::string segment(int code, const std::string& data) {
    return byte(0xFF) + byte(code) + big16(int(data.size()) + 2) + data;
}

// A frame header of nf components (ids 1.., sampling 1x1, table 0).
inline std::string frameHeader(int code, int height, int width, int nf, int precision = 8) {
    std::string d = byte(precision) + big16(height) + big16(width) + byte(nf);
    for (int i = 0; i < nf; ++i)
        d += byte(i + 1) + byte(0x11) + byte(0);
    return segment(code, d);
}

// A scan header of ns components.
inline std::string scanHeader(int ns) {
    std::string d = byte(ns);
    for (int i = 0; i < ns; ++i)
        d += byte(i + 1) + byte(0);
    return segment(0xDA, d + byte(0) + byte(63) + byte(0));
}

inline std::string jfifSegment(int major, int minor, int units, int xDensity, int yDensity) {
    return segment(0xE0, std::string("JFIF", 5) + byte(major) + byte(minor) + byte(units) + big16(xDensity) +
                             big16(yDensity) + byte(0) + byte(0));
}

// --- BMP files --------------------------------------------------------------

// n bytes of a simple generator that runs on in `state`.
inline std::string randomBytes(size_t n, uint32_t& state) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        s.push_back(static_cast<char>(state >> 24));
    }
    return s;
}

inline std::string little16(uint32_t v) { return byte(v & 0xFF) + byte((v >> 8) & 0xFF); }
inline std::string little32(uint32_t v) { return little16(v & 0xFFFF) + little16(v >> 16); }

struct BmpSpec {
    int32_t width = 0;
    int32_t height = 0; // negative: stored top row first
    int bits = 24;
    uint32_t headerSize = 40; // 12: the short layout with 3-byte palette entries
    uint32_t compression = 0;
    int32_t xPixelsPerMeter = 2835;
    int32_t yPixelsPerMeter = 2835;
    std::vector<uint32_t> palette;            // blue | green << 8 | red << 16
    std::vector<std::string> rows;            // top row first, each (bits × width + 7) / 8 bytes
    uint32_t gap = 0;                         // extra bytes between the palette and the pixels
};

// A BMP of random rows, 13 pixels wide, with a palette of every entry its
// depth can index.
inline BmpSpec randomBmp(uint32_t headerSize, int bits, int32_t height, uint32_t& state) {
    BmpSpec spec;
    spec.width = 13;
    spec.height = height;
    spec.bits = bits;
    spec.headerSize = headerSize;
    if (bits <= 8)
        for (int i = 0; i < (1 << bits); ++i)
            spec.palette.push_back(static_cast<uint32_t>(i * 0x010203 + 0x102030));
    for (int32_t r = 0; r < (height < 0 ? -height : height); ++r)
        spec.rows.push_back(randomBytes((size_t(bits) * 13 + 7) / 8, state));
    return spec;
}

// The bytes of the BMP file that s describes; rows are stored bottom-up unless
// the height is negative, each padded to a multiple of 4 bytes.
inline std::string bmpFile(const BmpSpec& s) {
    const size_t entryBytes = s.headerSize == 12 ? 3 : 4;
    const uint32_t pixelOffset = 14 + s.headerSize + uint32_t(s.palette.size() * entryBytes) + s.gap;
    std::string pixels;
    const size_t stride = (size_t(s.bits) * size_t(std::max(s.width, 0)) + 31) / 32 * 4;
    for (size_t i = 0; i < s.rows.size(); ++i) {
        std::string r = s.rows[s.height < 0 ? i : s.rows.size() - 1 - i];
        r.resize(stride, '\0');
        pixels += r;
    }
    std::string out = "BM" + little32(pixelOffset + uint32_t(pixels.size())) + little32(0) + little32(pixelOffset);
    out += little32(s.headerSize);
    if (s.headerSize == 12) {
        out += little16(uint16_t(s.width)) + little16(uint16_t(s.height)) + little16(1) + little16(uint16_t(s.bits));
    } else {
        std::string info = little32(uint32_t(s.width)) + little32(uint32_t(s.height)) + little16(1) +
                           little16(uint16_t(s.bits)) + little32(s.compression) + little32(uint32_t(pixels.size())) +
                           little32(uint32_t(s.xPixelsPerMeter)) + little32(uint32_t(s.yPixelsPerMeter)) +
                           little32(uint32_t(s.palette.size())) + little32(0);
        info.resize(s.headerSize - 4, '\x55'); // the fields of longer headers are not read
        out += info;
    }
    for (uint32_t entry : s.palette)
        out += little32(entry).substr(0, entryBytes);
    out += std::string(s.gap, '\x77');
    return out + pixels;
}

// A square 24-bit BMP file of random pixels: it compresses badly, so its
// rows fill a store or a file quickly.
inline std::string noiseBmp(int32_t side, uint32_t seed) {
    BmpSpec spec;
    spec.width = side;
    spec.height = side;
    for (int32_t r = 0; r < side; ++r)
        spec.rows.push_back(randomBytes(3 * size_t(side), seed));
    return bmpFile(spec);
}

// A BMP file of 16 by 8 pixels of 24 bits, every byte `fill`.
inline std::string smallBmp(char fill = '\x60') {
    BmpSpec spec;
    spec.width = 16;
    spec.height = 8;
    spec.rows.assign(8, std::string(48, fill));
    return bmpFile(spec);
}

} // namespace tsytest
