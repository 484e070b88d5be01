// Writes a 6,000 x 8,000 RGB canvas (144 MB of rows, on a document's store as
// the BMP converter keeps it) as a Flate page; the reference is gzip -6 of
// the same raw bytes from a file, timed in the same run. Prints both times and
// their ratio, both at level 6 (target: at most 1.5).
#include "benchsupport.h"
#include "pdf/canvassettings.h"
#include "pdf/pdfbase.h"
#include "raster/canvas.h"
#include "raster/canvaspage.h"

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

using namespace tsylib;
using namespace benchsupport;

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 8000;

// A photograph's worth of structure: smooth shading, edges and some noise,
// so deflate finds matches as it would in a scanned picture.
void fillRow(std::vector<uint8_t>& row, int32_t y, uint32_t& noise) {
    for (int32_t x = 0; x < kWidth; ++x) {
        noise = noise * 1664525u + 1013904223u;
        const int n = static_cast<int>(noise >> 29); // 0..7
        const int band = ((x / 300) + (y / 400)) % 2 ? 40 : 0;
        row[static_cast<size_t>(x) * 3] = static_cast<uint8_t>(x * 255 / kWidth + n + band);
        row[static_cast<size_t>(x) * 3 + 1] = static_cast<uint8_t>(y * 255 / kHeight + n);
        row[static_cast<size_t>(x) * 3 + 2] = static_cast<uint8_t>((x + y) / 64 + band + (n >> 1));
    }
}

// The seconds one page takes at `level`, and the size of the file written.
double timePage(int32_t level, const std::string& raw, long long& pdfBytes, const std::string& pdfPath) {
    PdfBase document(nullptr, 2048, 16, 48, 4);
    document.canvasSettings->flateLevel = level;
    TSYCanvasRGB canvas(document, kWidth, kHeight);
    canvas.xResolution = canvas.yResolution = 600;
    {
        std::ifstream in(raw, std::ios::binary);
        std::vector<char> row(static_cast<size_t>(canvas.rowBytes()));
        for (int32_t y = 0; y < kHeight; ++y) {
            in.read(row.data(), static_cast<std::streamsize>(row.size()));
            canvas.rowStore->write(row.data(), static_cast<std::streamsize>(row.size()));
        }
        canvas.rowStore->flush();
    }
    const auto start = Clock::now();
    writeCanvasPage(canvas, document);
    const double t = seconds(start);
    timedWrite(document, pdfPath);
    pdfBytes = fileSize(pdfPath);
    return t;
}

double timeGzip(const std::string& raw, const std::string& packed) {
    const std::string command = "gzip -6 -c '" + raw + "' > '" + packed + "'";
    const auto start = Clock::now();
    const int status = std::system(command.c_str());
    const double t = seconds(start);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "gzip failed\n");
        std::exit(1);
    }
    return t;
}

} // namespace

int main() {
    ScratchFolder folder("tsybench-canvas-");
    const std::string raw = folder / "rows.raw";
    {
        std::ofstream out(raw, std::ios::binary);
        std::vector<uint8_t> row(static_cast<size_t>(kWidth) * 3);
        uint32_t noise = 12345;
        for (int32_t y = 0; y < kHeight; ++y) {
            fillRow(row, y, noise);
            out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
        }
        if (!out) {
            std::fprintf(stderr, "could not write %s\n", raw.c_str());
            return 1;
        }
    }
    const long long rawBytes = fileSize(raw);

    // Best of three for each, interleaved, so both see the same machine.
    double page = 1e9, gzip = 1e9;
    long long pdfBytes = 0;
    for (int round = 0; round < 3; ++round) {
        gzip = std::min(gzip, timeGzip(raw, folder / "rows.gz"));
        page = std::min(page, timePage(6, raw, pdfBytes, folder / "page.pdf"));
    }
    const long long gzipBytes = fileSize(folder / "rows.gz");

    std::printf("canvas page, %d x %d RGB (%lld bytes of rows)\n", kWidth, kHeight, rawBytes);
    std::printf("  gzip -6           %.3f s  %lld bytes\n", gzip, gzipBytes);
    std::printf("  page at level 6   %.3f s  %lld bytes (whole file)\n", page, pdfBytes);
    std::printf("ratio page/gzip: %.2f (target <= 1.5)\n", page / gzip);
    return 0;
}
