// JPEG files made by the standard tools from one pattern when a test first asks
// for them, in a folder removed at the end.
#pragma once

#include "support/imagefixtures.h"

#include <map>
#include <set>
#include <string>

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

} // namespace tsytest
