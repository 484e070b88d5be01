// TIFF pages made by the standard tools for the page functions' tests, and
// their pixels as ImageMagick decodes them: the judge of what a page shows.
#pragma once

#include "support/imagefixtures.h"
#include "support/pdftools.h"
#include "support/testsupport.h"
#include "support/tiffjudge.h"
#include "tiff/pagespec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tifftest {

// A black and white picture with edges everywhere: blocks, lines and noise.
inline std::string bilevelPbm(int width, int height, uint32_t seed = 7) {
    const int rowBytes = (width + 7) / 8;
    std::string bits(size_t(rowBytes) * size_t(height), '\0');
    uint32_t state = seed;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    auto set = [&](int x, int y) {
        if (x >= 0 && x < width && y >= 0 && y < height)
            bits[size_t(y) * rowBytes + size_t(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
    };
    for (int k = 0; k < 12; ++k) {
        const int x0 = int(next() % unsigned(width)), y0 = int(next() % unsigned(height));
        const int w = 1 + int(next() % unsigned(width / 3 + 1)), h = 1 + int(next() % unsigned(height / 3 + 1));
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                set(x, y);
    }
    for (int i = 0; i < std::max(width, height); ++i) {
        set(i, i * height / std::max(width, 1));
        set(width - 1 - i, i);
    }
    for (int i = 0; i < width * height / 50; ++i)
        set(int(next() % unsigned(width)), int(next() % unsigned(height)));
    return "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n" + bits;
}

// The colour space that shows a page exactly: gray, rgb or cmyk.
inline std::string netpbmExtension(const std::string& space) {
    return space == "gray" ? ".pgm" : space == "rgb" ? ".ppm" : ".pam";
}

// Page `page` of a TIFF file as ImageMagick decodes it, 8 bits a sample.
inline tsytest::RenderedPage decodedByConvert(const std::string& folder, const std::string& file,
                                              const std::string& space, int page = 0) {
    const std::string out = "ref-" + std::to_string(page) + netpbmExtension(space);
    EXPECT_TRUE(tsytest::runIn(folder, "convert " + tsytest::quote(file + "[" + std::to_string(page) + "]") +
                                           " -strip -depth 8 " + out));
    return tsytest::readNetpbm(folder + "/" + out);
}

// Every pixel of got is the pixel of want.
inline void expectSamePixels(const tsytest::RenderedPage& got, const tsytest::RenderedPage& want) {
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    ASSERT_EQ(got.channels, want.channels);
    int64_t wrong = 0;
    for (int y = 0; y < got.height; ++y)
        for (int x = 0; x < got.width; ++x)
            if (std::memcmp(got.at(x, y), want.at(x, y), size_t(got.channels)) != 0 && ++wrong <= 3)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(got.at(x, y)[0]) << " for "
                              << int(want.at(x, y)[0]);
    EXPECT_EQ(wrong, 0);
}

// The rows of Group 3 one-dimensional data (end-of-line codes between them,
// no fill bits) as modified Huffman data: the same codes without end-of-line
// codes, every row starting on a byte. An end-of-line code is eleven 0 bits
// and a 1; no row's codes hold that many 0 bits in a row.
inline std::string huffmanRowsOfGroup3(const std::string& g3) {
    std::vector<std::vector<bool>> rows(1);
    int zeros = 0;
    for (unsigned char byte : g3) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool one = (byte >> bit) & 1;
            rows.back().push_back(one);
            if (one && zeros >= 11) {
                rows.back().resize(rows.back().size() - 12);
                rows.emplace_back();
            }
            zeros = one ? 0 : zeros + 1;
        }
    }
    std::string out;
    for (const auto& row : rows) {
        if (row.empty() || std::find(row.begin(), row.end(), true) == row.end())
            continue; // before the first code, the end-of-page codes, padding
        for (size_t i = 0; i < row.size(); i += 8) {
            unsigned char b = 0;
            for (size_t j = 0; j < 8 && i + j < row.size(); ++j)
                b |= static_cast<unsigned char>(row[i + j] << (7 - j));
            out.push_back(static_cast<char>(b));
        }
    }
    return out;
}

// A one-strip TIFF of modified Huffman data, made from a one-strip Group 3
// one-dimensional TIFF of the same image.
inline std::string huffmanTiffOf(const std::string& g3File) {
    tsytest::TiffImage g3;
    EXPECT_TRUE(tsytest::parseTiff(g3File, g3));
    EXPECT_EQ(g3.strips.size(), 1u);
    PageSpec s;
    s.width = g3.tag(256, 0);
    s.height = g3.tag(257, 0);
    s.compression = 2;
    s.photometric = 0;
    s.pieces = {huffmanRowsOfGroup3(g3.strips.at(0))};
    return tiffOf(s);
}

// A colour picture of exactly `colours` different colours (at most 256).
inline std::string paletteImagePpm(int width, int height, int colours) {
    std::string pixels;
    for (int i = 0; i < width * height; ++i) {
        const int c = (i * 7 + i / width) % colours;
        pixels += {static_cast<char>(c * 37 % 256), static_cast<char>(c * 91 % 256), static_cast<char>(c * 151 % 256)};
    }
    return tsytest::pnm(width, height, 3, pixels);
}

// The sources the tool-made files start from: a black and white picture
// (bw.pbm, 173 x 61), gray (gray.pgm, 37 x 29) and colour (color.ppm,
// 23 x 19) patterns, and pictures of 2, 16 and 200 colours (pal2.ppm,
// pal16.ppm, pal200.ppm).
inline void makeSources(const tsytest::TempDir& folder) {
    tsytest::writeFile(folder / "bw.pbm", bilevelPbm(173, 61));
    tsytest::writeFile(folder / "gray.pgm", tsytest::pnm(37, 29, 1, tsytest::patternPixels(37, 29, 1)));
    tsytest::writeFile(folder / "color.ppm", tsytest::pnm(23, 19, 3, tsytest::patternPixels(23, 19, 3)));
    tsytest::writeFile(folder / "pal2.ppm", paletteImagePpm(23, 19, 2));
    tsytest::writeFile(folder / "pal16.ppm", paletteImagePpm(23, 19, 16));
    tsytest::writeFile(folder / "pal200.ppm", paletteImagePpm(23, 19, 200));
}

// One file of the folder: "mh.tif" is made from the one-strip g3-1d.tif
// already there, as is the raw bw.g3 that fax2tiff reads; any other by its
// commands, grouped so that no tool's messages land in a file it writes.
inline void makeToolFile(const tsytest::TempDir& folder, const std::string& name, const std::string& commands) {
    if (name == "mh.tif") {
        tsytest::writeFile(folder / "mh.tif", huffmanTiffOf(tsytest::readFile(folder / "g3-1d.tif")));
        return;
    }
    if (commands.find("bw.g3") != std::string::npos) {
        tsytest::TiffImage g3;
        ASSERT_TRUE(tsytest::parseTiff(tsytest::readFile(folder / "g3-1d.tif"), g3));
        tsytest::writeFile(folder / "bw.g3", g3.strips.at(0));
    }
    ASSERT_TRUE(tsytest::runIn(folder.path(), "{ " + commands + "; }"));
}

// A test suite's folder, made once for the suite and removed after it.
template <class Suite>
class ToolFolder : public ::testing::Test {
protected:
    static void makeFolder(const char* prefix) {
        folder = std::make_unique<tsytest::TempDir>(prefix);
        ASSERT_FALSE(folder->path().empty());
    }
    static void TearDownTestSuite() { folder.reset(); }
    static std::string path(const std::string& name) { return *folder / name; }

    static std::unique_ptr<tsytest::TempDir> folder;
};

template <class Suite>
std::unique_ptr<tsytest::TempDir> ToolFolder<Suite>::folder;

} // namespace tifftest
