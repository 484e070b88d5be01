// Writes a 20,000-page document of about 100 MB of page contents in the
// plain layout and compares the time with cat copying as many bytes into a
// file in the same folder.
#include "pdf/pdfbase.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace tsylib;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

long long fileSize(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

} // namespace

int main()
{
    const char* dir = std::getenv("TMPDIR");
    std::string folder = std::string(dir && *dir ? dir : "/tmp") + "/benchpdfXXXXXX";
    if (!mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string pdfPath = folder + "/out.pdf";
    const std::string sourcePath = folder + "/source.bin";
    const std::string copyPath = folder + "/copy.bin";

    const int pageCount = 20000;
    const auto buildStart = Clock::now();
    PdfBase doc(nullptr, 2048, 16, 48, 4);
    std::string line;
    for (int i = 0; i < pageCount; ++i) {
        IPdfStream* contents = doc.getContents(doc.newPage(612, 792));
        for (int row = 0; row < 70; ++row) {
            line = "BT /F1 10 Tf 72 " + std::to_string(760 - row * 10) + " Td (page " + std::to_string(i) +
                   " row " + std::to_string(row) + " some text to fill the line) Tj ET\n";
            contents->body().write(line.data(), static_cast<std::streamsize>(line.size()));
        }
    }
    doc.setInfo("Title", "Benchmark");
    const double buildTime = seconds(buildStart);

    auto timedWrite = [&] {
        const auto start = Clock::now();
        std::ofstream out(pdfPath, std::ios::binary | std::ios::trunc);
        doc.write(out, pdfPath);
        out.close();
        return seconds(start);
    };
    double writeTime = timedWrite();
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
        writeTime = std::min(writeTime, timedWrite());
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

    std::remove(pdfPath.c_str());
    std::remove(sourcePath.c_str());
    std::remove(copyPath.c_str());
    rmdir(folder.c_str());
    return 0;
}
