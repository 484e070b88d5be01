// Writes a generated 200-page Group 4 TIFF (about 11 MB, A4 at 300 dpi) page
// by page as pass-through pages into a PDF file; the reference is cp of the
// same file, timed in the same run. Prints both times (best of five) and
// their ratio (target: at most 2).
#include "benchsupport.h"
#include "pdf/pdfbase.h"
#include "tiff/tiffpdffunction.h"
#include "tiff/tiffreader.h"
#include "tiffpages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace tsylib;
using namespace benchsupport;

namespace {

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
    const std::string tiff = makeLetterTiff(folder, 200);
    std::printf("input: 200 pages of Group 4, %lld bytes\n", fileSize(tiff));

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
