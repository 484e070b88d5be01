// Writes a 20,000-page document of about 100 MB of page contents in the
// plain layout and compares the time with cat copying as many bytes into a
// file in the same folder.
#include "benchsupport.h"
#include "pdf/pdfbase.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace tsylib;
using namespace benchsupport;

int main()
{
    const ScratchFolder folder("benchpdf");
    const std::string pdfPath = folder / "out.pdf";
    const std::string sourcePath = folder / "source.bin";
    const std::string copyPath = folder / "copy.bin";

    const int pageCount = 20000;
    const auto buildStart = Clock::now();
    PdfBase doc(nullptr, 2048, 16, 48, 4);
    addTextPages(doc, pageCount);
    const double buildTime = seconds(buildStart);

    double writeTime = timedWrite(doc, pdfPath);
    const long long bytes = fileSize(pdfPath);

    {
        // The reference input: as many bytes, written once (and so cached, as
        // the document's spill file is).
        std::ofstream source(sourcePath, std::ios::binary | std::ios::trunc);
        std::string block(1 << 20, 'x');
        for (long long left = bytes; left > 0; left -= static_cast<long long>(block.size()))
            source.write(block.data(), static_cast<std::streamsize>(std::min<long long>(left, block.size())));
    }
    auto timedCommand = [](const std::string& command) {
        const auto start = Clock::now();
        if (std::system(command.c_str()) != 0)
            return -1.0;
        return seconds(start);
    };
    // cat copies inside the kernel (copy_file_range); dd reads and writes
    // through a user buffer as the writer must. The three take turns, so a
    // busy moment of the machine falls on all of them alike.
    double catTime = 1e30;
    double ddTime = 1e30;
    for (int round = 0; round < 7; ++round) {
        writeTime = std::min(writeTime, timedWrite(doc, pdfPath));
        const double cat = timedCommand("cat '" + sourcePath + "' > '" + copyPath + "'");
        const double dd = timedCommand("dd if='" + sourcePath + "' of='" + copyPath + "' bs=1M status=none");
        if (cat <= 0 || dd <= 0) {
            std::fprintf(stderr, "reference copy failed\n");
            return 1;
        }
        catTime = std::min(catTime, cat);
        ddTime = std::min(ddTime, dd);
    }

    std::printf("pages %d, file %lld bytes, document built in %.3f s\n", pageCount, bytes, buildTime);
    std::printf("PdfBase::write %.3f s, cat %.3f s, ratio %.2f (target at most 3)\n", writeTime, catTime,
                writeTime / catTime);
    std::printf("for comparison: dd bs=1M %.3f s, ratio %.2f\n", ddTime, writeTime / ddTime);
    return 0;
}
