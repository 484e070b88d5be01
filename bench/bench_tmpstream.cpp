// Writes 512 MiB through a block stream on the console converters' store geometry
// (2048-byte blocks, 16 blocks a window, growth 48, 4 shared buffers) and reads it back;
// the reference writes and reads the same bytes with plain pwrite/pread on a temporary
// file in the same folder. Prints the time ratio (target: at most 1.5).
#include "benchsupport.h"
#include "foundation/tmpstream.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tsylib;
using namespace benchsupport;

namespace {

constexpr size_t kTotal = size_t{512} << 20;
constexpr size_t kChunk = 64 * 1024;

struct Times {
    double write = 0, read = 0;
    double total() const { return write + read; }
};

void fill(std::vector<char>& chunk, size_t index) {
    chunk[0] = static_cast<char>(index);
    chunk[kChunk - 1] = static_cast<char>(index >> 8);
}

uint64_t checksum(const std::vector<char>& chunk, uint64_t sum) {
    return sum * 31 + static_cast<unsigned char>(chunk[0]) * 7 + static_cast<unsigned char>(chunk[kChunk / 2]) +
           static_cast<unsigned char>(chunk[kChunk - 1]);
}

Times runStream(std::vector<char>& chunk, uint64_t& sumOut) {
    Times t;
    tmpstreambase store(2048, 16, 48, 4);
    tmpstream s(store, 2);
    const auto writeStart = Clock::now();
    uint64_t sumIn = 0;
    for (size_t i = 0; i < kTotal / kChunk; ++i) {
        fill(chunk, i);
        sumIn = checksum(chunk, sumIn);
        s.write(chunk.data(), kChunk);
    }
    s.flush();
    t.write = seconds(writeStart);
    const auto readStart = Clock::now();
    s.seekg(0);
    sumOut = 0;
    size_t got = 0;
    while (s.read(chunk.data(), kChunk), s.gcount() > 0) {
        got += static_cast<size_t>(s.gcount());
        sumOut = checksum(chunk, sumOut);
    }
    t.read = seconds(readStart);
    if (got != kTotal || sumOut != sumIn) {
        std::fprintf(stderr, "block stream read back wrong data\n");
        std::exit(1);
    }
    return t;
}

Times runPlain(std::vector<char>& chunk, uint64_t& sumOut) {
    Times t;
    const ScratchFolder folder("benchtmp");
    std::string name = folder / "tmpsXXXXXX";
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        std::perror("mkstemp");
        std::exit(1);
    }
    ::unlink(name.c_str());
    const auto writeStart = Clock::now();
    uint64_t sumIn = 0;
    for (size_t i = 0; i < kTotal / kChunk; ++i) {
        fill(chunk, i);
        sumIn = checksum(chunk, sumIn);
        if (::pwrite(fd, chunk.data(), kChunk, static_cast<off_t>(i * kChunk)) != static_cast<ssize_t>(kChunk)) {
            std::perror("pwrite");
            std::exit(1);
        }
    }
    t.write = seconds(writeStart);
    const auto readStart = Clock::now();
    sumOut = 0;
    for (size_t i = 0; i < kTotal / kChunk; ++i) {
        if (::pread(fd, chunk.data(), kChunk, static_cast<off_t>(i * kChunk)) != static_cast<ssize_t>(kChunk)) {
            std::perror("pread");
            std::exit(1);
        }
        sumOut = checksum(chunk, sumOut);
    }
    t.read = seconds(readStart);
    ::close(fd);
    if (sumOut != sumIn) {
        std::fprintf(stderr, "plain file read back wrong data\n");
        std::exit(1);
    }
    return t;
}

} // namespace

int main() {
    std::vector<char> chunk(kChunk);
    for (size_t i = 0; i < kChunk; ++i)
        chunk[i] = static_cast<char>(i * 7);
    uint64_t sum = 0;
    Times bestStream{1e9, 1e9}, bestPlain{1e9, 1e9};
    for (int round = 0; round < 3; ++round) { // alternate, keep the best of each
        Times p = runPlain(chunk, sum);
        Times s = runStream(chunk, sum);
        bestPlain = {std::min(bestPlain.write, p.write), std::min(bestPlain.read, p.read)};
        bestStream = {std::min(bestStream.write, s.write), std::min(bestStream.read, s.read)};
    }
    const double mib = static_cast<double>(kTotal) / (1 << 20);
    std::printf("block stream: write %.3f s (%.0f MiB/s), read %.3f s (%.0f MiB/s)\n", bestStream.write,
                mib / bestStream.write, bestStream.read, mib / bestStream.read);
    std::printf("pwrite/pread: write %.3f s (%.0f MiB/s), read %.3f s (%.0f MiB/s)\n", bestPlain.write,
                mib / bestPlain.write, bestPlain.read, mib / bestPlain.read);
    std::printf("ratio write %.2f, read %.2f, total %.2f (target <= 1.5)\n", bestStream.write / bestPlain.write,
                bestStream.read / bestPlain.read, bestStream.total() / bestPlain.total());
    return 0;
}
