// sandrel on a 200-page G4 TIFF file, timed beside cp of the same file (and
// beside tiff2pdf when it is installed) in the same run: target at most 2.5
// times cp. Without the library's TIFF converter the run says so and times
// 200 JPEG files instead, against cp of them.
//
// Usage: bench_sandrel [path-to-sandrel] (default: ../bin/sandrel beside this program)
#include "benchsupport.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using benchsupport::best;
using benchsupport::Outcome;
using benchsupport::programBeside;
using benchsupport::runChild;

namespace {

constexpr int pageCount = 200;
constexpr int distinctPages = 10;
constexpr int width = 1728; // a fax page at 200 dpi
constexpr int height = 2200;

// A page of "text": rows of word-like black blocks at places the seed moves.
void writePage(const std::string& path, uint32_t seed) {
    std::ofstream out(path, std::ios::binary);
    out << "P4\n" << width << " " << height << "\n";
    const int rowBytes = width / 8;
    std::string row(static_cast<size_t>(rowBytes), '\0');
    uint32_t state = seed;
    std::vector<int> words;
    for (int y = 0; y < height; ++y) {
        const int line = y % 40;
        if (line == 0) {
            words.clear();
            for (int x = 100; x < width - 200;) {
                state = state * 1664525u + 1013904223u;
                const int length = 20 + static_cast<int>((state >> 24) % 120);
                words.push_back(x);
                words.push_back(x + length);
                x += length + 18;
            }
        }
        std::fill(row.begin(), row.end(), '\0');
        if (y > 100 && y < height - 100 && line >= 8 && line < 30)
            for (size_t w = 0; w + 1 < words.size(); w += 2)
                for (int x = words[w]; x < words[w + 1]; ++x)
                    row[size_t(x / 8)] = static_cast<char>(row[size_t(x / 8)] | (0x80 >> (x % 8)));
        out.write(row.data(), rowBytes);
    }
}

bool installed(const char* program) {
    return runChild({"sh", "-c", std::string("command -v ") + program}, "/dev/null").status == 0;
}

// The 200-page G4 file; false when the tools could not make it.
bool makeTiff(const benchsupport::ScratchFolder& folder, const std::string& tiff) {
    std::vector<std::string> tiffcp{"tiffcp", "-c", "g4"};
    for (int i = 0; i < distinctPages; ++i) {
        const std::string pbm = folder / ("page" + std::to_string(i) + ".pbm");
        const std::string one = folder / ("page" + std::to_string(i) + ".tif");
        writePage(pbm, static_cast<uint32_t>(i + 1));
        if (runChild({"convert", pbm, "-compress", "Group4", one}, "/dev/null").status != 0)
            return false;
        ::unlink(pbm.c_str());
    }
    for (int i = 0; i < pageCount; ++i)
        tiffcp.push_back(folder / ("page" + std::to_string(i % distinctPages) + ".tif"));
    tiffcp.push_back(tiff);
    const bool made = runChild(tiffcp, "/dev/null").status == 0;
    for (int i = 0; i < distinctPages; ++i)
        ::unlink((folder / ("page" + std::to_string(i) + ".tif")).c_str());
    return made;
}

} // namespace

int main(int argc, char** argv) {
    const std::string sandrel = argc > 1 ? argv[1] : programBeside("../bin/sandrel");
    const benchsupport::ScratchFolder folder("bench_sandrel-");
    const std::string tiff = folder / "pages.tif";
    if (!makeTiff(folder, tiff)) {
        std::printf("convert or tiffcp failed: nothing to measure\n");
        return 1;
    }
    const std::string pdf = folder / "pages.pdf";
    const std::string log = folder / "sandrel.log";
    std::vector<std::string> inputs{tiff};
    std::string what = "a G4 TIFF file of " + std::to_string(pageCount) + " pages";

    Outcome converted = best({sandrel, "-o", pdf, tiff}, log, pdf, 1);
    if (converted.status != 0) {
        // No TIFF converter in the library: JPEG files of the same count.
        std::printf("sandrel cannot convert the TIFF file (exit status %d): timing JPEG files instead\n",
                    converted.status);
        ::unlink(tiff.c_str());
        const std::string ppm = folder / "picture.ppm";
        const std::string jpeg = folder / "picture.jpg";
        {
            std::ofstream out(ppm, std::ios::binary);
            out << "P6\n1200 900\n255\n";
            uint32_t state = 5;
            for (int i = 0; i < 1200 * 900 * 3; ++i) {
                state = state * 1664525u + 1013904223u;
                out.put(static_cast<char>(((i / 3) % 1200 / 5 + (state >> 27)) & 0xFF));
            }
        }
        if (runChild({"cjpeg", "-quality", "90", "-outfile", jpeg, ppm}, "/dev/null").status != 0) {
            std::printf("cjpeg failed: nothing to measure\n");
            return 1;
        }
        ::unlink(ppm.c_str());
        inputs.clear();
        for (int i = 0; i < pageCount; ++i) {
            inputs.push_back(folder / ("photo" + std::to_string(i) + ".jpg"));
            if (runChild({"cp", jpeg, inputs.back()}, "/dev/null").status != 0)
                return 1;
        }
        ::unlink(jpeg.c_str());
        what = std::to_string(pageCount) + " JPEG files";
    }

    int64_t inputBytes = 0;
    for (const std::string& input : inputs)
        inputBytes += benchsupport::fileSize(input);
    // The reference: cp of the file (cat of the JPEG files into one), and the
    // same followed by sync, as sandrel makes its PDF durable before it
    // renames it into place.
    const std::string copy = folder / "copy";
    std::vector<std::string> cp{"sh", "-c", inputs.size() == 1 ? "cp \"$1\" \"$0\"" : "cat \"$@\" > \"$0\"", copy};
    cp.insert(cp.end(), inputs.begin(), inputs.end());
    std::vector<std::string> cpSync = cp;
    cpSync[2] += " && sync \"$0\"";
    std::vector<std::string> convert{sandrel, "-o", pdf};
    convert.insert(convert.end(), inputs.begin(), inputs.end());

    runChild(cp, "/dev/null"); // the inputs into the page cache
    const Outcome copiedBest = best(cp, "/dev/null", copy, 7);
    const Outcome durableBest = best(cpSync, "/dev/null", copy, 7);
    ::unlink(copy.c_str());
    converted = best(convert, log, pdf, 7);
    const int64_t pdfBytes = benchsupport::fileSize(pdf);
    if (converted.status != 0 || pdfBytes <= 0) {
        std::printf("sandrel failed (exit status %d): nothing to measure\n", converted.status);
        return 1;
    }

    std::printf("input:               %s, %.2f MB\n", what.c_str(), static_cast<double>(inputBytes) / 1048576.0);
    const char* reference = inputs.size() == 1 ? "cp" : "cat";
    std::printf("%-21s%.3f s\n", (std::string(reference) + ":").c_str(), copiedBest.seconds);
    std::printf("sandrel:             %.3f s, PDF %.2f MB, peak RSS %.1f MB\n", converted.seconds,
                pdfBytes / 1048576.0, converted.peakKiB / 1024.0);
    const double ratio = converted.seconds / copiedBest.seconds;
    std::printf("time ratio to %-7s%.2f (target at most 2.50) %s\n", (std::string(reference) + ":").c_str(), ratio,
                ratio <= 2.5 ? "ok" : "OVER");
    std::printf("%-21s%.3f s (ratio %.2f)\n", (std::string(reference) + ", then sync:").c_str(), durableBest.seconds,
                converted.seconds / durableBest.seconds);
    if (inputs.size() == 1 && installed("tiff2pdf")) {
        const std::string other = folder / "tiff2pdf.pdf";
        const Outcome reference = best({"tiff2pdf", "-o", other, tiff}, "/dev/null", other, 3);
        if (reference.status == 0)
            std::printf("tiff2pdf:            %.3f s (sandrel / tiff2pdf %.2f)\n", reference.seconds,
                        converted.seconds / reference.seconds);
        ::unlink(other.c_str());
    }
    return 0;
}
