// Turns a 10,000 x 10,000 8-bit gray canvas by 90 degrees on the TIFF
// converter's store geometry (64 KiB blocks, 8-block windows, no shared
// buffers); the reference copies the same rows once into a new stream on the
// same store. Prints the time ratio (target: at most 4) and the peak memory
// of the process beside the image's size (target: far below it).
#include "benchsupport.h"
#include "foundation/tmpstream.h"
#include "foundation/tsysfunc.h"
#include "raster/canvas.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace tsylib;
using namespace benchsupport;

namespace {

constexpr int32_t kSide = 10000;

double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
}

uint8_t pixel(int64_t x, int64_t y) {
    return static_cast<uint8_t>(x * 7 + y * 13 + (x * y >> 5));
}

double copyOnce(TSYCanvasGray8& canvas) {
    const auto start = Clock::now();
    tmpstream copy(canvas.store, 3);
    canvas.rewind();
    StreamCopier().copyAll(*canvas.rowStore, copy);
    copy.flush();
    const double t = seconds(start);
    if (copy.size() != canvas.imageBytes()) {
        std::fprintf(stderr, "copy lost bytes\n");
        std::exit(1);
    }
    return t;
}

double turnOnce(TSYCanvasGray8& canvas, int turn) {
    const auto start = Clock::now();
    canvas.rotate(90);
    canvas.rowStore->flush();
    const double t = seconds(start);
    // After n quarter turns, spot-check pixels against the original's.
    for (int64_t probe = 0; probe < 64; ++probe) {
        const int64_t x = probe * 151 % kSide, y = probe * 397 % kSide;
        int64_t ox = x, oy = y; // the original pixel shown at (x, y)
        for (int i = 0; i < turn; ++i) {
            const int64_t px = ox;
            ox = kSide - 1 - oy; // undo one quarter turn: new (x, y) is old (W - 1 - y, x)
            oy = px;
        }
        canvas.gotoRow(static_cast<int32_t>(y));
        std::vector<uint8_t> row(kSide);
        canvas.readBytes(row.data(), kSide);
        if (row[static_cast<size_t>(x)] != pixel(ox, oy)) {
            std::fprintf(stderr, "turn %d: pixel (%lld, %lld) wrong\n", turn, static_cast<long long>(x),
                         static_cast<long long>(y));
            std::exit(1);
        }
    }
    return t;
}

} // namespace

int main() {
    tmpstreambase store(65536, 8, 8, 0);
    TSYCanvasGray8 canvas(store, kSide, kSide);
    std::vector<uint8_t> row(kSide);
    for (int64_t y = 0; y < kSide; ++y) {
        for (int64_t x = 0; x < kSide; ++x)
            row[static_cast<size_t>(x)] = pixel(x, y);
        canvas.rowStore->write(reinterpret_cast<const char*>(row.data()), kSide);
    }
    canvas.rowStore->flush();
    const double before = peakMiB();

    double bestCopy = 1e9, bestTurn = 1e9;
    for (int round = 1; round <= 3; ++round) { // alternate, keep the best of each
        bestCopy = std::min(bestCopy, copyOnce(canvas));
        bestTurn = std::min(bestTurn, turnOnce(canvas, round));
    }
    const double image = static_cast<double>(canvas.imageBytes()) / (1 << 20);
    std::printf("copy through the store: %.3f s\n", bestCopy);
    std::printf("quarter turn:           %.3f s (turn memory %.0f MiB)\n", bestTurn,
                static_cast<double>(canvas.turnMemory) / (1 << 20));
    std::printf("ratio %.2f (target <= 4)\n", bestTurn / bestCopy);
    std::printf("peak memory %.1f MiB (%.1f MiB before the turns), image %.1f MiB\n", peakMiB(), before, image);
    return 0;
}
