// The input of the TIFF benchmarks: a multi-page Group 4 file of A4 pages at
// 300 dpi that look like typed letters, about 55 KB a page, one strip each.
#pragma once

#include "benchsupport.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace benchsupport {

// Runs a shell command; the benchmark ends when it fails.
inline void runOrExit(const std::string& command)
{
    const int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// A page of "text": lines of word-sized blocks with ragged edges, so Group 4
// finds about as much to code as in a scanned letter.
inline void writeLetterPage(const std::string& path, uint32_t seed)
{
    constexpr int width = 2480;
    constexpr int height = 3508;
    const int rowBytes = (width + 7) / 8;
    std::string bits(static_cast<size_t>(rowBytes) * height, '\0');
    uint32_t state = seed;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (int line = 300; line + 40 < height - 300; line += 60) {
        for (int x = 250; x < width - 300;) {
            const int word = 30 + static_cast<int>(next() % 150);
            for (int y = line; y < line + 34; ++y) {
                const int from = x + static_cast<int>(next() % 4);
                const int to = std::min(x + word - static_cast<int>(next() % 4), width);
                for (int px = from; px < to; ++px)
                    if ((next() >> 24) != 0)
                        bits[static_cast<size_t>(y) * rowBytes + px / 8] |= static_cast<char>(0x80 >> (px % 8));
            }
            x += word + 20 + static_cast<int>(next() % 20);
        }
    }
    std::ofstream out(path, std::ios::binary);
    out << "P4\n" << width << " " << height << "\n" << bits;
}

// `pages` pages (eight different ones in turn) as one Group 4 TIFF in the folder.
inline std::string makeLetterTiff(const ScratchFolder& folder, int pages)
{
    constexpr int distinct = 8;
    std::string inputs;
    for (int i = 0; i < distinct; ++i) {
        const std::string pbm = folder / ("page" + std::to_string(i) + ".pbm");
        const std::string tif = folder / ("page" + std::to_string(i) + ".tif");
        writeLetterPage(pbm, 17u + static_cast<uint32_t>(i));
        runOrExit("pnmtotiff -g4 -xresolution 300 -yresolution 300 '" + pbm + "' > '" + tif + "' 2>/dev/null");
    }
    for (int p = 0; p < pages; ++p)
        inputs += " '" + folder / ("page" + std::to_string(p % distinct) + ".tif") + "'";
    const std::string tiff = folder / "pages.tif";
    // One strip a page, as scanners and fax programs store them.
    runOrExit("tiffcp -r 100000" + inputs + " '" + tiff + "'");
    return tiff;
}

// The seconds `cp` takes for the file.
inline double timeCopy(const std::string& from, const std::string& to)
{
    const auto start = Clock::now();
    runOrExit("cp '" + from + "' '" + to + "'");
    return seconds(start);
}

} // namespace benchsupport
