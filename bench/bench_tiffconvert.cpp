// Converts a generated 200-page Group 4 TIFF (about 11 MB, A4 at 300 dpi)
// through the TIFF converter's convertFile into a PDF file, page extras and
// the safe output included; the reference is cp of the same file, timed in the
// same run (target: at most 2.5). The safe output syncs the PDF to the disk
// before it takes its name, so the ratio to cp followed by a sync of the copy
// is printed too. Then with `archive` on (once), every page decoded and
// Flate-compressed at the default level 9, beside tiff2pdf of the same file
// when it is installed. Other times are the best of three.
#include "benchsupport.h"
#include "tiff/tiffconverter.h"
#include "tiffpages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace tsylib;
using namespace benchsupport;

namespace {

// The converter as the library uses it: nothing printed.
class QuietConverter : public TiffConverter {
public:
    void writeLine(std::string) override {}
    void writeText(std::string) override {}
};

double timeConvert(const std::string& tiff, const std::string& pdf, bool archive) {
    const auto start = Clock::now();
    QuietConverter c;
    c.setCommonParameterDefaults();
    c.setParameterDefaults();
    c.parameters["archive"] = archive ? "true" : "false";
    c.applyCommonParameters();
    c.applyParameters();
    c.outputName = pdf;
    c.createPdf();
    if (!c.convertFile(tiff, "")) {
        std::fprintf(stderr, "no page converted\n");
        std::exit(1);
    }
    c.closePdf();
    return seconds(start);
}

bool installed(const char* program) {
    return std::system(("command -v " + std::string(program) + " > /dev/null 2>&1").c_str()) == 0;
}

} // namespace

int main() {
    ScratchFolder folder("tsybench-tiffconv-");
    const std::string tiff = makeLetterTiff(folder, 200);
    std::printf("input: 200 pages of Group 4, %lld bytes\n", fileSize(tiff));

    double copy = 1e9, copySynced = 1e9, convert = 1e9;
    for (int round = 0; round < 3; ++round) {
        copy = std::min(copy, timeCopy(tiff, folder / "copy.tif"));
        const auto start = Clock::now();
        runOrExit("cp '" + tiff + "' '" + folder / "synced.tif" + "' && sync '" + folder / "synced.tif" + "'");
        copySynced = std::min(copySynced, seconds(start));
        convert = std::min(convert, timeConvert(tiff, folder / "pages.pdf", false));
    }
    std::printf("cp:                 %.3f s\n", copy);
    std::printf("cp and sync:        %.3f s\n", copySynced);
    std::printf("convertFile:        %.3f s (PDF %lld bytes)\n", convert, fileSize(folder / "pages.pdf"));
    std::printf("ratio: %.2f (target: at most 2.5); to cp and sync: %.2f\n", convert / copy, convert / copySynced);

    const double archive = timeConvert(tiff, folder / "archive.pdf", true);
    std::printf("archive:            %.3f s (PDF %lld bytes)\n", archive, fileSize(folder / "archive.pdf"));
    if (installed("tiff2pdf")) {
        double reference = 1e9;
        for (int round = 0; round < 3; ++round) {
            const auto start = Clock::now();
            runOrExit("tiff2pdf -o '" + folder / "tiff2pdf.pdf" + "' '" + tiff + "'");
            reference = std::min(reference, seconds(start));
        }
        std::printf("tiff2pdf:           %.3f s (PDF %lld bytes)\n", reference, fileSize(folder / "tiff2pdf.pdf"));
        std::printf("archive / tiff2pdf: %.2f\n", archive / reference);
    } else {
        std::printf("tiff2pdf:           not installed\n");
    }
    return 0;
}
