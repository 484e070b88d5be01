// Random files of strip and tile tables, read piece by piece in random order through
// both sources, each read checked against a plain model: the bytes at the piece's
// offset, or a refusal where they do not lie inside the file.
#include "tiff/tiffreader.h"

#include "support/rng.h"
#include "tiff/tiffbuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

using namespace tsylib;
using tsytest::Rng;
using tifftest::TiffBuilder;

namespace {

// A table is filled even when its flag says it is absent; the flag then keeps its entry out of the
// file, and expected() refuses every piece of it.
struct Table {
    std::vector<uint32_t> offsets, counts;
    bool hasOffsets = true, hasCounts = true;
};

// The same index, 0 or 1, picks the table here, its tags in the two arrays below and the read
// function in the test.
struct Page {
    Table kinds[2]; // strips, tiles
};

const uint16_t offsetsTags[2] = {273, 324}, countsTags[2] = {279, 325};

std::string packed(const TiffBuilder& b, const std::vector<uint32_t>& values) {
    std::string s;
    for (uint32_t v : values)
        s += b.u32({v});
    return s;
}

// What a read must give: the piece's bytes, or nothing for a refusal.
bool expected(const std::string& file, const std::vector<Page>& pages, size_t page, int kind, uint32_t piece,
              std::string& bytes) {
    if (page >= pages.size())
        return false;
    const Table& t = pages[page].kinds[kind];
    if (!t.hasOffsets || piece >= t.offsets.size() || !t.hasCounts || piece >= t.counts.size())
        return false;
    // The sum covers pieces that have both an offset and a count. A page whose counts add up to
    // more than the file is refused as a whole, even for a piece that itself lies inside.
    uint64_t total = 0;
    for (size_t i = 0; i < std::min(t.offsets.size(), t.counts.size()); ++i)
        total += t.counts[i];
    // Widened to 64 bits so the sum cannot wrap: 0xFFFFFF00 + 256 would be 0 in 32 bits and pass
    // the check below.
    const uint64_t at = t.offsets[piece], length = t.counts[piece];
    if (total > file.size() || at + length > file.size())
        return false;
    bytes = file.substr(at, length);
    return true;
}

TEST(TiffPiecesModel, RandomReadsMatchThePlainBytes) {
    // Fixed seeds make a failure repeatable by its traced number; even seeds build big-endian
    // files.
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Rng rng(seed);
        auto pick = [&rng](uint64_t n) { return static_cast<uint32_t>(rng.below(static_cast<int64_t>(n))); };
        TiffBuilder b(seed % 2 == 0);
        std::string blob;
        for (uint32_t i = 0, n = 2000 + pick(20000); i < n; ++i)
            blob.push_back(static_cast<char>(pick(256)));
        const uint32_t base = b.data(blob);

        std::vector<Page> pages(1 + pick(3));
        for (size_t p = 0; p < pages.size(); ++p) {
            if (p > 0)
                b.ifd();
            for (int k = 0; k < 2; ++k) {
                Table& t = pages[p].kinds[k];
                const uint32_t n = pick(12);
                for (uint32_t i = 0; i < n; ++i) {
                    // About one offset in twenty lies far past the file. The others start inside
                    // the blob, but up to 2999 bytes from there may still run over the end.
                    t.offsets.push_back(pick(20) == 0 ? 0xFFFFFF00u : base + pick(blob.size()));
                    t.counts.push_back(pick(4) == 0 ? 0 : pick(3000));
                }
                // Leaves the last piece with an offset but no count, which must be refused.
                if (pick(8) == 0 && !t.counts.empty())
                    t.counts.pop_back();
                t.hasOffsets = pick(10) != 0;
                t.hasCounts = pick(10) != 0;
                if (t.hasOffsets)
                    b.entry(offsetsTags[k], 4, static_cast<uint32_t>(t.offsets.size()), packed(b, t.offsets));
                if (t.hasCounts)
                    b.entry(countsTags[k], 4, static_cast<uint32_t>(t.counts.size()), packed(b, t.counts));
            }
        }
        const std::string file = b.bytes();
        std::istringstream stream(file);
        TiffFileRead fromMemory(file.data(), file.size());
        TiffFileRead fromStream(stream);
        ASSERT_EQ(fromMemory.ifds.size(), pages.size());

        for (int step = 0; step < 200; ++step) {
            // One step in eight asks for the page just past the last. The piece drawn below may
            // likewise equal the number of pieces, so both upper bounds are hit.
            const size_t page = pick(8) == 0 ? pages.size() : pick(pages.size());
            const int kind = static_cast<int>(pick(2));
            const size_t pieces = page < pages.size() ? pages[page].kinds[kind].offsets.size() : 1;
            const uint32_t piece = pick(pieces + 1);
            // Ranges from 256, the smallest buffer the reads accept, to 256 + 2 * 4999 = 10254.
            const uint32_t buffer = 256 + pick(3) * pick(5000);
            std::string want;
            const bool ok = expected(file, pages, page, kind, piece, want);
            // Both readers serve all 200 steps, so anything a refused or finished read leaves
            // behind would show in a later one.
            for (TiffFileRead* r : {&fromMemory, &fromStream}) {
                std::ostringstream out;
                bool refused = false;
                try {
                    if (kind == 0)
                        r->readStrip(out, piece, static_cast<int>(page), buffer);
                    else
                        r->readTile(out, piece, static_cast<int>(page), buffer);
                } catch (const ETiffError&) {
                    refused = true;
                }
                ASSERT_EQ(refused, !ok) << "step " << step;
                // A refused read must not have written even part of the piece.
                ASSERT_TRUE(out.str() == (ok ? want : std::string())) << "step " << step;
            }
        }
    }
}

} // namespace
