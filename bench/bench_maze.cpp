// Makes, solves and draws (maze page and solution page, into a document's
// store) a maze of 500 x 500 cells and one of 1,000 x 1,000 in the same run.
// Prints both times, their ratio (target: four times the cells take at most
// five times as long, so no step is quadratic) and the peak memory of the
// process after each.
#include "benchsupport.h"
#include "foundation/tsyini.h"
#include "foundation/tsyrandom.h"
#include "pdf/pdfbase.h"
#include "vintrel/mazepages.h"
#include "vintrel/mazesettings.h"

#include <sys/resource.h>

#include <cstdio>
#include <string>

using namespace tsylib;
using namespace benchsupport;

namespace {

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
}

// The seconds one maze of side by side cells takes, from carving to both
// pages' streams.
double timeMaze(int32_t side)
{
    PdfBase document(nullptr, 1024, 8, 20, 4);
    IniProfile profile;
    setMazeDefaults(profile);
    profile["paper"] = "a0";
    profile["width"] = std::to_string(side);
    profile["height"] = std::to_string(side);
    profile["solution"] = "true";
    profile["arrow"] = "true";
    MazeLayout layout(&document);
    applyMazeSettings(profile, layout);
    TSYRandom31 random(20240601);
    const auto start = Clock::now();
    addMazePages(layout, newMazeProcSet(layout), random);
    return seconds(start);
}

} // namespace

int main()
{
    timeMaze(100); // warm up
    const double small = timeMaze(500);
    const double smallPeak = peakMiB();
    const double large = timeMaze(1000);
    const double largePeak = peakMiB();
    const double ratio = large / small;
    std::printf("maze 500 x 500:     %.3f s, peak %.1f MiB\n", small, smallPeak);
    std::printf("maze 1000 x 1000:   %.3f s, peak %.1f MiB\n", large, largePeak);
    std::printf("ratio for 4x cells: %.2f (target <= 5)\n", ratio);
    return ratio <= 5.0 ? 0 : 1;
}
