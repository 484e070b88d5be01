// Converts a generated plain text (50 MB by default, or the size in MB given
// as the first argument) to PDF with compressed page contents, and compares
// the time with gzip -9 compressing the same file in the same folder.
// A second argument "paragraphs" turns paragraph joining and full
// justification on; "oneline" does too, on a text that joins into one
// single paragraph, so the whole input is one line to lay out.
#include "benchsupport.h"
#include "fonts/fontbase.h"
#include "pdf/pdfbase.h"
#include "text/textconverter.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

using namespace tsylib;

namespace {

using benchsupport::Clock;
using benchsupport::seconds;

// Prose-like text: words of varied length, lines of about 70 bytes, an
// empty line every dozen lines and now and then a tab or an indented line.
void writeText(const std::string& path, long long bytes, bool oneParagraph)
{
    static const char* const words[] = {"the", "layout", "of", "text", "columns", "and", "pages", "with",
                                        "justification", "is", "a", "careful", "business,", "where", "every",
                                        "line", "counts.", "Paragraphs", "wrap", "neatly", "into", "margins"};
    std::ofstream out(path, std::ios::binary);
    std::string line;
    uint32_t seed = 12345;
    long long written = 0;
    int lineNo = 0;
    while (written < bytes) {
        line.clear();
        if (lineNo % 12 == 5 && !oneParagraph)
            line += "    ";
        while (line.size() < 70) {
            seed = seed * 1103515245u + 12345u;
            line += words[(seed >> 16) % (sizeof words / sizeof words[0])];
            line += (seed & 0x100) ? "\t" : " ";
        }
        line += '\n';
        if (++lineNo % 12 == 0 && !oneParagraph)
            line += '\n';
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
        written += static_cast<long long>(line.size());
    }
}

} // namespace

int main(int argc, char** argv)
{
    const long long megabytes = argc > 1 ? std::atoll(argv[1]) : 50;
    const bool oneLine = argc > 2 && std::strcmp(argv[2], "oneline") == 0;
    const bool paragraphs = oneLine || (argc > 2 && std::strcmp(argv[2], "paragraphs") == 0);
    const benchsupport::ScratchFolder folder("benchtext");
    const std::string textPath = folder / "input.txt";
    const std::string pdfPath = folder / "output.pdf";
    writeText(textPath, megabytes * 1024 * 1024, oneLine);

    VFontBase fonts;
    TextConverter converter;
    converter.fontRegistry = &fonts;
    converter.setCommonParameterDefaults();
    converter.setParameterDefaults();
    converter.parameters["compression"] = "true";
    converter.parameters["wrapmode"] = "word";
    if (paragraphs) {
        converter.parameters["paragraphwizard"] = "true";
        converter.parameters["justification"] = "full";
    }
    converter.applyCommonParameters();
    converter.applyParameters();
    converter.outputName = pdfPath;

    // The page dots go nowhere while timing.
    std::cout.setstate(std::ios::badbit);
    const auto start = Clock::now();
    converter.document = std::make_unique<PdfBase>(&fonts, converter.documentBlockSize,
                                                   converter.documentBlocksPerBuffer, converter.documentGrowBlocks,
                                                   converter.documentBufferCount);
    const auto convertStart = Clock::now();
    converter.convertFile(textPath, "bench");
    const double layoutTime = seconds(convertStart);
    const int32_t pages = converter.statistics->pagesInPdf;
    converter.closePdf();
    const double convertTime = seconds(start);
    std::cout.clear();

    const auto gzipStart = Clock::now();
    const std::string command = "gzip -9 -c '" + textPath + "' > '" + folder / "input.txt.gz" + "'";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "gzip failed\n");
        return 1;
    }
    const double gzipTime = seconds(gzipStart);

    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("text %lld MB%s: %d pages, PDF %lld bytes, peak memory %ld MB\n", megabytes,
                oneLine ? " (one paragraph, full)" : paragraphs ? " (paragraphs, full)" : "", pages,
                benchsupport::fileSize(pdfPath), usage.ru_maxrss / 1024);
    std::printf("convert %.3f s (layout and compression %.3f s, writing %.3f s), gzip -9 %.3f s, ratio %.2f\n",
                convertTime, layoutTime, convertTime - layoutTime, gzipTime, convertTime / gzipTime);
    return 0;
}
