// calvora on a generated 50 MB text with compression on, timed beside gzip -9
// of the same file in the same run; also the program's peak memory, which must
// stay far below the input's size.
//
// Usage: bench_calvora [path-to-calvora] (default: ../bin/calvora beside this program)
#include "benchsupport.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using benchsupport::Outcome;
using benchsupport::programBeside;
using benchsupport::runChild;

// About `bytes` of prose-like lines, the same every run.
void writeText(const std::string& path, int64_t bytes) {
    static const char* const words[] = {"the", "converter", "writes", "pages", "of", "plain", "text", "into",
                                        "a", "document", "with", "columns", "and", "margins", "for", "every",
                                        "input", "file", "line", "wrapping", "at", "word", "boundaries", "here"};
    std::ofstream out(path, std::ios::binary);
    uint32_t state = 12345;
    std::string line;
    int64_t written = 0;
    while (written < bytes) {
        line.clear();
        state = state * 1103515245u + 12345u;
        const int count = 4 + static_cast<int>((state >> 16) % 12);
        for (int i = 0; i < count; ++i) {
            state = state * 1103515245u + 12345u;
            if (i)
                line += ' ';
            line += words[(state >> 16) % (sizeof words / sizeof *words)];
        }
        line += '\n';
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
        written += static_cast<int64_t>(line.size());
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string calvora = argc > 1 ? argv[1] : programBeside("../bin/calvora");
    const benchsupport::ScratchFolder folder("bench_calvora-");
    const std::string input = folder / "input.txt";
    const std::string pdf = folder / "output.pdf";
    const std::string log = folder / "calvora.log";
    constexpr int64_t inputBytes = 50LL * 1024 * 1024;
    writeText(input, inputBytes);

    const Outcome converted = runChild({calvora, "-P", "compression:true", "-o", pdf, input}, log);
    const Outcome gzipped = runChild({"gzip", "-9", "-c", input}, "/dev/null");

    struct stat st{};
    const bool made = ::stat(pdf.c_str(), &st) == 0;
    std::printf("input:            %.1f MB of text\n", inputBytes / 1048576.0);
    if (converted.status != 0 || !made) {
        std::ifstream in(log);
        std::string first;
        std::getline(in, first);
        std::printf("calvora made no PDF (exit status %d): nothing to measure\n", converted.status);
        std::printf("its output began: %s\n", first.c_str());
    } else {
        const double ratio = converted.seconds / gzipped.seconds;
        const double peakMB = converted.peakKiB / 1024.0;
        std::printf("calvora:          %.2f s, PDF %.1f MB\n", converted.seconds, st.st_size / 1048576.0);
        std::printf("gzip -9:          %.2f s\n", gzipped.seconds);
        std::printf("time ratio:       %.2f (target at most 2.00) %s\n", ratio, ratio <= 2.0 ? "ok" : "OVER");
        std::printf("calvora peak RSS: %.1f MB (%.1f%% of the input) %s\n", peakMB,
                    100.0 * converted.peakKiB * 1024.0 / static_cast<double>(inputBytes),
                    peakMB * 1048576.0 < inputBytes / 4.0 ? "ok" : "HIGH");
    }
    return 0;
}
