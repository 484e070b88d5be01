// ombrix on 200 JPEG files of about 1 MB each, timed beside cat of the same
// files in the same run (target: at most twice cat's time), and once more with
// page thumbnails, which decode every image. ombrix makes its output durable
// (fsync) before it renames it into place, which on a disk costs more than the
// conversion itself; so both run in a RAM-backed folder (/dev/shm) when there is
// one, where the flush is free for both. cat followed by sync of its output is
// timed too, as the reference that makes its output durable as well.
//
// Usage: bench_ombrix [path-to-ombrix] (default: ../bin/ombrix beside this program)
#include "benchsupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using benchsupport::best;
using benchsupport::Outcome;
using benchsupport::programBeside;
using benchsupport::runChild;

namespace {

constexpr int fileCount = 200;
constexpr int distinctImages = 10;
constexpr int imageWidth = 1400;
constexpr int imageHeight = 1000;

// A photograph-like picture: gradients with noise, which JPEG keeps large.
void writePicture(const std::string& path, uint32_t seed) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << imageWidth << " " << imageHeight << "\n255\n";
    std::string row(static_cast<size_t>(imageWidth) * 3, '\0');
    uint32_t state = seed;
    for (int y = 0; y < imageHeight; ++y) {
        for (int x = 0; x < imageWidth; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = static_cast<int>((state >> 24) % 80);
            row[size_t(3 * x)] = static_cast<char>((x * 255 / imageWidth + noise) & 0xFF);
            row[size_t(3 * x + 1)] = static_cast<char>((y * 255 / imageHeight + noise) & 0xFF);
            row[size_t(3 * x + 2)] = static_cast<char>(((x + y) * 127 / (imageWidth + imageHeight) + noise) & 0xFF);
        }
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char** argv) {
    const std::string ombrix = argc > 1 ? argv[1] : programBeside("../bin/ombrix");
    struct stat shm {};
    const bool inMemory = ::stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && ::access("/dev/shm", W_OK) == 0;
    const benchsupport::ScratchFolder folder("bench_ombrix-", inMemory ? "/dev/shm" : "");

    std::vector<std::string> images;
    for (int i = 0; i < distinctImages; ++i) {
        const std::string picture = folder / "picture.ppm";
        const std::string jpeg = folder / ("picture" + std::to_string(i) + ".jpg");
        writePicture(picture, static_cast<uint32_t>(i + 1));
        if (runChild({"cjpeg", "-quality", "92", "-outfile", jpeg, picture}, "/dev/null").status != 0) {
            std::printf("cjpeg failed: nothing to measure\n");
            return 1;
        }
        images.push_back(readAll(jpeg));
        ::unlink(jpeg.c_str());
        ::unlink(picture.c_str());
    }
    std::vector<std::string> inputs;
    int64_t inputBytes = 0;
    for (int i = 0; i < fileCount; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "photo%03d.jpg", i);
        inputs.push_back(folder / name);
        const std::string& bytes = images[size_t(i % distinctImages)];
        std::ofstream(inputs.back(), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        inputBytes += static_cast<int64_t>(bytes.size());
    }

    const std::string pdf = folder / "photos.pdf";
    const std::string log = folder / "ombrix.log";
    std::vector<std::string> cat{"cat"};
    cat.insert(cat.end(), inputs.begin(), inputs.end());
    std::vector<std::string> plain{ombrix, "-o", pdf};
    plain.insert(plain.end(), inputs.begin(), inputs.end());
    std::vector<std::string> thumbs{ombrix, "-P", "thumbnail:true", "-o", pdf};
    thumbs.insert(thumbs.end(), inputs.begin(), inputs.end());

    const std::string catOutput = folder / "cat.out";
    std::vector<std::string> catSync{"sh", "-c", "cat \"$@\" > \"$0\" && sync \"$0\"", catOutput};
    catSync.insert(catSync.end(), inputs.begin(), inputs.end());

    runChild(cat, "/dev/null"); // the files into the page cache
    const Outcome copied = best(cat, catOutput, catOutput, 3);
    const Outcome copiedDurably = best(catSync, "/dev/null", catOutput, 3);
    ::unlink(catOutput.c_str());
    const Outcome converted = best(plain, log, pdf, 3);
    const int64_t pdfBytes = benchsupport::fileSize(pdf);
    const Outcome withThumbnails = best(thumbs, log, pdf, 1);

    std::printf("folder:              %s\n", folder.path.c_str());
    std::printf("input:               %d JPEG files, %.2f MB on average\n", fileCount,
                static_cast<double>(inputBytes) / fileCount / 1048576.0);
    if (converted.status != 0 || withThumbnails.status != 0 || pdfBytes <= inputBytes) {
        std::printf("ombrix failed (exit statuses %d and %d): nothing to measure\n", converted.status,
                    withThumbnails.status);
        return 1;
    }
    const double ratio = converted.seconds / copied.seconds;
    const double durableRatio = converted.seconds / copiedDurably.seconds;
    std::printf("cat:                 %.3f s\n", copied.seconds);
    std::printf("cat, then sync:      %.3f s\n", copiedDurably.seconds);
    std::printf("ombrix:              %.3f s, PDF %.1f MB\n", converted.seconds, pdfBytes / 1048576.0);
    std::printf("time ratio to cat:   %.2f (target at most 2.00) %s\n", ratio, ratio <= 2.0 ? "ok" : "OVER");
    std::printf("ratio to cat + sync: %.2f\n", durableRatio);
    std::printf("ombrix, thumbnails:  %.3f s (%.1f ms a page), peak RSS %.1f MB\n", withThumbnails.seconds,
                1000.0 * withThumbnails.seconds / fileCount, withThumbnails.peakKiB / 1024.0);
    return 0;
}
