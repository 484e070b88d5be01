// Writes one 20,000-page document (about 100 MB of page contents, one font
// shared by every page) in the plain layout and linearised, in turns, and
// compares the fastest linearised write with the fastest plain one.
#include "pdf/pdfbase.h"

#include <algorithm>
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

double timedWrite(PdfBase& doc, bool linearized, const std::string& path)
{
    doc.linearize = linearized;
    const auto start = Clock::now();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    doc.write(out, path);
    out.close();
    return seconds(start);
}

} // namespace

int main()
{
    const char* dir = std::getenv("TMPDIR");
    std::string folder = std::string(dir && *dir ? dir : "/tmp") + "/benchlinXXXXXX";
    if (!mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string plainPath = folder + "/plain.pdf";
    const std::string linearPath = folder + "/linear.pdf";

    const int pageCount = 20000;
    const auto buildStart = Clock::now();
    PdfBase doc(nullptr, 2048, 16, 48, 4);
    auto* font = new IPdfDict(&doc, "Font");
    font->put("Subtype", new PdfName("Type1"));
    font->put("BaseFont", new PdfName("Helvetica"));
    std::string line;
    for (int i = 0; i < pageCount; ++i) {
        IPdfDict* page = doc.newPage(612, 792);
        auto* fonts = new PdfDict;
        fonts->put("F1", font);
        dynamic_cast<PdfDict*>(page->get("Resources"))->put("Font", fonts);
        IPdfStream* contents = doc.getContents(page);
        for (int row = 0; row < 70; ++row) {
            line = "BT /F1 10 Tf 72 " + std::to_string(760 - row * 10) + " Td (page " + std::to_string(i) +
                   " row " + std::to_string(row) + " some text to fill the line) Tj ET\n";
            contents->body().write(line.data(), static_cast<std::streamsize>(line.size()));
        }
    }
    doc.setInfo("Title", "Benchmark");
    const double buildTime = seconds(buildStart);

    // Turns, so that both layouts meet the same state of the machine.
    double plainTime = 1e30;
    double linearTime = 1e30;
    for (int round = 0; round < 9; ++round) {
        plainTime = std::min(plainTime, timedWrite(doc, false, plainPath));
        linearTime = std::min(linearTime, timedWrite(doc, true, linearPath));
    }

    std::printf("pages %d, plain file %lld bytes, linearised file %lld bytes, document built in %.3f s\n", pageCount,
                fileSize(plainPath), fileSize(linearPath), buildTime);
    std::printf("plain write %.3f s, linearised write %.3f s, ratio %.2f (target at most 2)\n", plainTime, linearTime,
                linearTime / plainTime);

    std::remove(plainPath.c_str());
    std::remove(linearPath.c_str());
    rmdir(folder.c_str());
    return 0;
}
