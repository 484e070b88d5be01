// JPEG files made by the standard tools from one pattern when a test first asks
// for them, in a folder removed at the end.
#pragma once

#include "support/imagefixtures.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tsytest {

struct JpegFiles {
    static constexpr int width = 96;
    static constexpr int height = 64;
    static constexpr int bigWidth = 512;
    static constexpr int bigHeight = 384;

    TempDir folder{"tsyjpeg-"};

    // The file of that name, made when first asked for.
    std::string path(const std::string& name) const {
        make(name);
        return folder / name;
    }
    std::string bytes(const std::string& name) const { return readFile(path(name)); }

    JpegFiles() {
        writeFile(folder / "pattern.ppm", pnm(width, height, 3, patternPixels(width, height, 3)));
        // Noise does not compress: a file of several hundred kilobytes.
        std::string noise;
        uint32_t state = 7;
        for (int i = 0; i < bigWidth * bigHeight * 3; ++i) {
            state = state * 1103515245u + 12345u;
            noise.push_back(static_cast<char>(state >> 23));
        }
        writeFile(folder / "noise.ppm", pnm(bigWidth, bigHeight, 3, noise));
        // A first scan of one component, the others later.
        writeFile(folder / "scans.txt", "0: 0-0, 0, 0;\n1 2: 0-0, 0, 0;\n0: 1-63, 0, 0;\n1: 1-63, 0, 0;\n2: 1-63, 0, 0;\n");
        // Sequential, one scan a component.
        writeFile(folder / "sequential.txt", "0: 0-63, 0, 0;\n1: 0-63, 0, 0;\n2: 0-63, 0, 0;\n");
    }

private:
    void make(const std::string& name) const {
        if (!made.insert(name).second)
            return;
        static const std::map<std::string, std::string> commands = {
            {"rgb.jpg", "cjpeg -quality 85 pattern.ppm > rgb.jpg"},
            {"gray.jpg", "cjpeg -quality 85 -grayscale pattern.ppm > gray.jpg"},
            {"progressive.jpg", "cjpeg -quality 85 -progressive pattern.ppm > progressive.jpg"},
            {"restart.jpg", "cjpeg -quality 85 -restart 2B pattern.ppm > restart.jpg"},
            {"firstscan.jpg", "cjpeg -quality 85 -scans scans.txt pattern.ppm > firstscan.jpg"},
            {"sequential.jpg", "cjpeg -quality 85 -scans sequential.txt pattern.ppm > sequential.jpg"},
            {"big.jpg", "cjpeg -quality 95 noise.ppm > big.jpg"},
            {"bigprogressive.jpg", "cjpeg -quality 95 -progressive noise.ppm > bigprogressive.jpg"},
            {"cmyk.jpg", "convert pattern.ppm -quality 85 -colorspace CMYK cmyk.jpg"},
        };
        if (auto command = commands.find(name); command != commands.end()) {
            EXPECT_TRUE(runIn(folder.path(), command->second));
        } else if (name == "exif.jpg") {
            // Camera-style metadata: an EXIF segment and an ICC profile in two
            // parts, far more than one read buffer before the first scan.
            const std::string rgb = bytes("rgb.jpg");
            std::string exif = segment(0xE1, std::string("Exif\0\0", 6) + std::string(60000, '\x11'));
            for (int part = 1; part <= 2; ++part)
                exif += segment(0xE2, std::string("ICC_PROFILE", 12) + byte(part) + byte(2) + std::string(60000, '\x22'));
            writeFile(folder / "exif.jpg", rgb.substr(0, 2) + exif + rgb.substr(2));
        }
    }

    mutable std::set<std::string> made;
};

// The files, made on first use.
inline const JpegFiles& jpegFiles() {
    static const JpegFiles files;
    return files;
}

// Where the verdict on an altered JPEG file comes from.
enum class JpegVerdict {
    pixelCap,       // refused: the frame is beyond the pixel cap
    libjpegHeaders, // refused by libjpeg as it reads the headers up to the first scan and sets up
    scanCheck,      // refused by the reader's check of every scan's headers
    accepted,       // a page: libjpeg decodes it whole
};

// A JPEG file made from a good one by changing a few bytes: one that the
// marker walk takes but whose headers libjpeg refuses (those of any scan),
// or whose frame is beyond the pixel cap, and the message it is refused
// with; or one that looks wrong but that libjpeg decodes (message empty).
struct AlteredJpeg {
    const char* name;
    std::string bytes;
    const char* message;
    JpegVerdict verdict;
};

// Where the count-th marker of that code stands (its 0xFF), from the start.
inline size_t markerAt(const std::string& jpeg, int code, int count = 1) {
    size_t at = jpeg.find(std::string("\xFF") + static_cast<char>(code));
    for (int k = 1; k < count && at != std::string::npos; ++k)
        at = jpeg.find(std::string("\xFF") + static_cast<char>(code), at + 1);
    EXPECT_NE(at, std::string::npos) << code << " #" << count;
    return at;
}

// Two codes of the first Huffman table after from moved to length 1, the count
// of codes kept: with any code left at a longer length, more codes than
// lengths allow.
inline std::string withBogusHuffmanTable(std::string jpeg, size_t from = 0) {
    const size_t counts = jpeg.find("\xFF\xC4", from) + 5;
    EXPECT_LT(counts, jpeg.size());
    int moved = 0;
    for (size_t k = 1; k < 16 && moved < 2; ++k) {
        while (jpeg[counts + k] != 0 && moved < 2) {
            --jpeg[counts + k];
            ++jpeg[counts];
            ++moved;
        }
    }
    EXPECT_EQ(moved, 2);
    return jpeg;
}

inline std::string withByte(std::string jpeg, size_t at, int value) {
    jpeg[at] = static_cast<char>(value);
    return jpeg;
}

// Bytes inserted in front of the marker at `at`.
inline std::string withInserted(std::string jpeg, size_t at, const std::string& bytes) {
    return jpeg.insert(at, bytes);
}

// The whole segment (marker, length, data) whose marker stands at `at`.
inline std::string segmentAt(const std::string& jpeg, size_t at) {
    return jpeg.substr(at, 2 + static_cast<uint8_t>(jpeg[at + 2]) * 256u + static_cast<uint8_t>(jpeg[at + 3]));
}

inline std::vector<AlteredJpeg> alteredJpegs() {
    using enum JpegVerdict;
    const std::string rgb = jpegFiles().bytes("rgb.jpg");
    const size_t sof = markerAt(rgb, 0xC0);
    const size_t sos = markerAt(rgb, 0xDA);
    const size_t dqt = markerAt(rgb, 0xDB);
    const size_t sofLength = static_cast<uint8_t>(rgb[sof + 2]) * 256u + static_cast<uint8_t>(rgb[sof + 3]);
    std::string longFrame = rgb;
    longFrame.insert(sof + 2 + sofLength, 1, '\0');
    longFrame.replace(sof + 2, 2, big16(int(sofLength) + 1));
    std::string bomb = rgb;
    bomb.replace(sof + 5, 4, big16(65500) + big16(65500));

    // Images of several scans, damaged in a scan after the first (libjpeg
    // reads those headers only as it decodes) or in what setting up takes.
    // cjpeg's progression for colour: DC of all three components, then AC
    // bands of one component each; the 2nd scan is 1-5 of Y at Al 2, the 9th
    // the last refinement of Cb (component 2).
    const std::string progressive = jpegFiles().bytes("progressive.jpg");
    const size_t psof = markerAt(progressive, 0xC2);
    std::string secondFrame = progressive;
    secondFrame.insert(markerAt(progressive, 0xDA, 5), progressive.substr(psof, 19));
    const std::string firstScan = jpegFiles().bytes("firstscan.jpg");
    const std::string sequential = jpegFiles().bytes("sequential.jpg");

    // Sound files that a stricter check would refuse: tables, a restart
    // interval and segments no decoder reads between scans; a DC scan naming
    // AC tables never defined (it uses none); a sequential image without
    // Huffman tables (libjpeg supplies the standard ones cjpeg used).
    const std::string tablesBetween = segmentAt(progressive, markerAt(progressive, 0xC4)) +
                                      segmentAt(progressive, markerAt(progressive, 0xDB)) + segment(0xDD, big16(0)) +
                                      segment(0xFE, "between scans") + segment(0xEF, std::string(300, '\x11'));
    std::string acTables = progressive;
    for (int k = 0; k < 3; ++k) {
        const size_t at = markerAt(progressive, 0xDA) + 6 + 2 * size_t(k);
        acTables[at] = static_cast<char>((acTables[at] & 0xF0) | 0x03);
    }
    std::string noHuffman = sequential;
    for (size_t at; (at = noHuffman.find("\xFF\xC4")) != std::string::npos;)
        noHuffman.erase(at, segmentAt(noHuffman, at).size());
    return {
        {"bomb.jpg", bomb, "image exceeds the pixel limit", pixelCap},
        {"huffman.jpg", withBogusHuffmanTable(rgb), "Bogus Huffman table definition", libjpegHeaders},
        {"progressivehuffman.jpg", withBogusHuffmanTable(progressive), "Bogus Huffman table definition", scanCheck},
        {"framelength.jpg", longFrame, "Bogus marker length", libjpegHeaders},
        {"dqtindex.jpg", withByte(rgb, dqt + 4, 5), "Bogus DQT index 5", libjpegHeaders},
        {"noquant.jpg", withByte(rgb, sof + 12, 3), "Quantization table 0x03 was not defined", libjpegHeaders},
        {"scanid.jpg", withByte(rgb, sos + 5, 9), "Invalid component ID 9 in SOS", libjpegHeaders},
        {"nocomponents.jpg", withByte(rgb, sof + 9, 0), "Empty JPEG image (DNL not supported)", libjpegHeaders},
        {"laterscanid.jpg", withByte(progressive, markerAt(progressive, 0xDA, 9) + 5, 8),
         "Invalid component ID 8 in SOS", scanCheck},
        {"laterhuffman.jpg", withBogusHuffmanTable(progressive, markerAt(progressive, 0xDA)),
         "Bogus Huffman table definition", scanCheck},
        {"laterprogression.jpg", withByte(progressive, markerAt(progressive, 0xDA, 2) + 8, 64),
         "Invalid progressive parameters Ss=1 Se=64 Ah=0 Al=2", scanCheck},
        {"secondframe.jpg", secondFrame, "Invalid JPEG file structure: two SOF markers", scanCheck},
        {"fractionalsampling.jpg", withByte(progressive, psof + 14, 0x31), "Fractional sampling not implemented yet",
         scanCheck},
        // Component 2 first appears in the second scan.
        {"laterquant.jpg", withByte(firstScan, markerAt(firstScan, 0xC2) + 18, 3),
         "Quantization table 0x03 was not defined", scanCheck},
        {"sequentialhuffman.jpg", withByte(sequential, markerAt(sequential, 0xDA, 3) + 6, 0x33),
         "Huffman table 0x03 was not defined", scanCheck},
        {"tablesbetweenscans.jpg", withInserted(progressive, markerAt(progressive, 0xDA, 5), tablesBetween), "",
         accepted},
        {"dcscanactables.jpg", acTables, "", accepted},
        {"nohuffmantables.jpg", noHuffman, "", accepted},
    };
}

} // namespace tsytest
