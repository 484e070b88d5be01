// Writes a generated 200-page Group 4 TIFF (about 10 MB, A4 at 300 dpi) page
// by page as pass-through pages into a PDF file; the reference is cp of the
// same file, timed in the same run. Prints both times (best of five) and
// their ratio (target: at most 2).
#include "benchsupport.h"
#include "pdf/pdfbase.h"
#include "tiff/tiffpdffunction.h"
#include "tiff/tiffreader.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace tsylib;
using namespace benchsupport;

namespace {

constexpr int kPages = 200;
constexpr int kDistinct = 8;
constexpr int kWidth = 2480;
constexpr int kHeight = 3508;

void run(const std::string& command) {
    const int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// A page of "text": lines of word-sized blocks with ragged edges, so Group 4
// finds about as much to code as in a scanned letter.
void writePage(const std::string& path, uint32_t seed) {
    const int rowBytes = (kWidth + 7) / 8;
    std::string bits(static_cast<size_t>(rowBytes) * kHeight, '\0');
    uint32_t state = seed;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (int line = 300; line + 40 < kHeight - 300; line += 60) {
        for (int x = 250; x < kWidth - 300;) {
            const int word = 30 + static_cast<int>(next() % 150);
            for (int y = line; y < line + 34; ++y) {
                const int from = x + static_cast<int>(next() % 4);
                const int to = std::min(x + word - static_cast<int>(next() % 4), kWidth);
                for (int px = from; px < to; ++px)
                    if ((next() >> 24) != 0)
                        bits[static_cast<size_t>(y) * rowBytes + px / 8] |= static_cast<char>(0x80 >> (px % 8));
            }
            x += word + 20 + static_cast<int>(next() % 20);
        }
    }
    std::ofstream out(path, std::ios::binary);
    out << "P4\n" << kWidth << " " << kHeight << "\n" << bits;
}

double timeCopy(const std::string& from, const std::string& to) {
    const auto start = Clock::now();
    run("cp '" + from + "' '" + to + "'");
    return seconds(start);
}

double timePassThrough(const std::string& tiff, const std::string& pdf) {
    const auto start = Clock::now();
    std::ifstream in(tiff, std::ios::binary);
    TiffFileRead reader(in);
    PdfBase document(nullptr, 2048, 16, 48, 4);
    TiffPdfFunction record;
    record.reader = &reader;
    record.setDefaults();
    for (unsigned p = 0; p < reader.ifds.size(); ++p) {
        if (record.mustDecode(p)) {
            std::fprintf(stderr, "page %u is not passed through\n", p + 1);
            std::exit(1);
        }
        record.writePage(document, p);
    }
    std::ofstream out(pdf, std::ios::binary | std::ios::trunc);
    document.write(out, pdf);
    out.close();
    return seconds(start);
}

} // namespace

int main() {
    ScratchFolder folder("tsybench-tiffpass-");
    std::string inputs;
    for (int i = 0; i < kDistinct; ++i) {
        const std::string pbm = folder / ("page" + std::to_string(i) + ".pbm");
        const std::string tif = folder / ("page" + std::to_string(i) + ".tif");
        writePage(pbm, 17u + static_cast<uint32_t>(i));
        run("pnmtotiff -g4 -xresolution 300 -yresolution 300 '" + pbm + "' > '" + tif + "' 2>/dev/null");
    }
    for (int p = 0; p < kPages; ++p)
        inputs += " '" + folder / ("page" + std::to_string(p % kDistinct) + ".tif") + "'";
    const std::string tiff = folder / "pages.tif";
    // One strip a page, as scanners and fax programs store them.
    run("tiffcp -r 100000" + inputs + " '" + tiff + "'");
    std::printf("input: %d pages of Group 4, %lld bytes\n", kPages, fileSize(tiff));

    double copy = 1e9, pass = 1e9;
    for (int round = 0; round < 5; ++round) {
        copy = std::min(copy, timeCopy(tiff, folder / "copy.tif"));
        pass = std::min(pass, timePassThrough(tiff, folder / "pages.pdf"));
    }
    std::printf("cp:           %.3f s\n", copy);
    std::printf("pass-through: %.3f s (PDF %lld bytes)\n", pass, fileSize(folder / "pages.pdf"));
    std::printf("ratio: %.2f (target: at most 2)\n", pass / copy);
    return 0;
}
