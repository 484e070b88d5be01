// Files made by the standard TIFF tools, read back and compared with an independent
// reading (tests/support/tiffjudge.h) and with what tiffinfo counts.
#include "tiff/tiffreader.h"

#include "foundation/inputfile.h"
#include "foundation/ostools.h"
#include "support/testsupport.h"
#include "support/tiffjudge.h"
#include "tiff/readerdump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace tsylib;
using tsytest::TempDir;
using tsytest::TiffImage;

namespace {

// One row per fixture file: the shell commands that make it, then the facts the test expects of
// it.
struct ToolFile {
    const char* name;
    const char* commands; // run in the fixture folder, one after the other
    // Checked against three counts: the judge's pages, tiffinfo's directories and the reader's
    // ifds.
    size_t pages;
    bool bigEndian;
    bool tiled; // the first page
};

// Sources first: later commands build on them.
const ToolFile toolFiles[] = {
    {"g8.tif", "convert -size 37x29 gradient:white-black -depth 8 -density 300 g8.tif", 1, false, false},
    {"rgb.tif", "convert -size 23x19 gradient:red-blue -depth 8 rgb.tif", 1, false, false},
    {"pal.tif", "convert -size 20x20 gradient:red-blue -colors 16 -type Palette pal.tif", 1, false, false},
    {"bw.tif", "convert -size 61x45 pattern:checkerboard -monochrome -depth 1 bw.tif", 1, false, false},
    {"f32.tif", "convert -size 9x7 gradient: -define quantum:format=floating-point -depth 32 -compress zip f32.tif",
     1, false, false},
    {"f64.tif", "convert -size 5x3 gradient: -define quantum:format=floating-point -depth 64 -compress zip f64.tif",
     1, false, false},
    {"xmp.tif", "convert g8.tif -profile x.xmp xmp.tif", 1, false, false},
    {"ascii.tif", "cp g8.tif ascii.tif && tiffset -s 305 tsytest ascii.tif && tiffset -s 286 2.25 ascii.tif", 1,
     false, false},
    {"g8-mm-strips.tif", "tiffcp -B -c none -r 5 g8.tif g8-mm-strips.tif", 1, true, false},
    {"g8-mm-tiles.tif", "tiffcp -B -c packbits -t -w 16 -l 16 g8.tif g8-mm-tiles.tif", 1, true, true},
    {"rgb-lzw.tif", "tiffcp -L -c lzw -r 7 rgb.tif rgb-lzw.tif", 1, false, false},
    {"rgb-tiles.tif", "tiffcp -L -t -w 32 -l 16 rgb.tif rgb-tiles.tif", 1, false, true},
    {"bw-g4.tif", "tiffcp -c g4 bw.tif bw-g4.tif", 1, false, false},
    {"bw-mm-g3.tif", "tiffcp -B -c g3:2d -r 8 bw.tif bw-mm-g3.tif", 1, true, false},
    {"bw-g31d.tif", "tiffcp -c g3 -r 100000 bw.tif bw-g31d.tif", 1, false, false},
    {"fax.tif", "fax2tiff -M -X 61 -o fax.tif bw.g3", 1, false, false},
    {"multi.tif", "tiffcp g8.tif bw-g4.tif rgb-tiles.tif pal.tif multi.tif", 4, false, false},
    {"multi-mm.tif", "tiffcp -B g8.tif rgb-tiles.tif fax.tif multi-mm.tif", 3, true, false},
    {"multi-im.tif", "convert g8.tif bw.tif pal.tif -define tiff:endian=msb -adjoin multi-im.tif", 3, true, false},
    // 40,000 strips: tables whose counts need more than 16 bits.
    {"tall.tif", "pnmtotiff tall.pbm > tall1.tif && tiffcp -c none -r 1 tall1.tif tall.tif", 1,
     false, false},
};

// Makes the files once for the suite, since running the tools for each test would repeat the same
// work.
class ToolFiles : public ::testing::Test {
protected:
    // A failed ASSERT returns from this function at once, so the rows after a failing one are not
    // made.
    static void SetUpTestSuite() {
        folder = std::make_unique<TempDir>("tsytiff");
        ASSERT_FALSE(folder->path().empty());
        // Both hand-written inputs must exist before the loop, because the xmp.tif and tall.tif
        // rows read them. In the tall bitmap a row of 8 pixels packs into one byte, so 40000 rows
        // take exactly 40000 bytes.
        tsytest::writeFile(*folder / "x.xmp",
                           "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
                           "</x:xmpmeta><?xpacket end=\"w\"?>");
        // Taller than ImageMagick makes images.
        tsytest::writeFile(*folder / "tall.pbm", "P4\n8 40000\n" + std::string(40000, '\0'));
        // Table order matters: a row may read only what earlier rows or the lines above have left
        // in the folder.
        for (const auto& f : toolFiles) {
            // This needs bw-g31d.tif, so its row has to stay ahead of fax.tif in the table.
            if (std::string(f.name) == "fax.tif") {
                // fax2tiff takes raw Group 3 rows: those of the one-dimensional file.
                TiffImage g3;
                ASSERT_TRUE(tsytest::parseTiff(tsytest::readFile(*folder / "bw-g31d.tif"), g3));
                // The image has 45 rows and bw-g31d.tif is made with -r 100000, so everything fits
                // in one strip and strips[0] is the whole picture.
                ASSERT_EQ(g3.strips.size(), 1u);
                tsytest::writeFile(*folder / "bw.g3", g3.strips[0]);
            }
            // The cd and the row's commands share one shell line joined by &&, so relative names
            // resolve in the folder and a failing step stops the rest and shows in the status.
            const auto result = tsytest::run("cd " + tsytest::quote(folder->path()) + " && " + f.commands);
            ASSERT_EQ(result.status, 0) << f.commands << "\n" << result.output;
        }
    }
    static void TearDownTestSuite() { folder.reset(); }

    // Static because the suite's set-up and tear-down are static, and shared by every test of the
    // fixture.
    static std::unique_ptr<TempDir> folder;
};

std::unique_ptr<TempDir> ToolFiles::folder;

// The stored bytes of value i of a judged entry, in this machine's order, as
// TiffData::write gives them.
std::string hostBytes(const tsytest::TiffJudgeEntry& e, uint32_t i, bool bigEndian) {
    // Bytes per value, indexed by TIFF field type: type 3 takes 2, type 12 takes 8. Index 0 is
    // only a filler, and e.type must not exceed 12.
    static const int sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    const int size = sizes[e.type];
    // Values lie back to back, so value 3 of a SHORT entry is the two bytes from offset 6.
    std::string v = e.raw.substr(size_t(i) * size, size);
    // Rationals are two numbers of four bytes.
    const int part = (e.type == 5 || e.type == 10) ? 4 : size;
    // Swaps only when file and machine differ in order. A big-endian rational 300/1, bytes 00 00
    // 01 2C 00 00 00 01, becomes 2C 01 00 00 01 00 00 00 on a little-endian machine: each half
    // turns on its own, so the numerator stays first. One-byte types come out unchanged.
    if (bigEndian != (TiffBase::hostByteOrder() == TiffBase::bigEndian))
        for (int at = 0; at < size; at += part)
            std::reverse(v.begin() + at, v.begin() + at + part);
    return v;
}

// Counts the heading lines tiffinfo prints, one per directory; output that doesn't start with a
// number gives 0, which matches no row's page count.
int tiffinfoDirectories(const std::string& file) {
    const auto r = tsytest::run("tiffinfo " + tsytest::quote(file) + " | grep -c '^TIFF Directory at offset'");
    return std::atoi(r.output.c_str());
}

// For each file, checks the page counts, then every entry's type, count and values, then the
// stored bytes of strips and tiles.
TEST_F(ToolFiles, ReadBackAsTheJudgeReadsThem) {
    // Gathered over all files and compared after the loop, so dropping a row that alone supplies a
    // type makes the test fail.
    std::set<uint16_t> typesSeen;
    for (const auto& f : toolFiles) {
        // Names the file in any failure below. A failed ASSERT ends the whole test, leaving later
        // files unchecked.
        SCOPED_TRACE(f.name);
        const std::string path = *folder / f.name;
        const std::string bytes = tsytest::readFile(path);
        std::vector<TiffImage> pages;
        ASSERT_TRUE(tsytest::parseTiffPages(bytes, pages));
        // Fatal because pages[0] is used just below.
        ASSERT_EQ(pages.size(), f.pages);
        EXPECT_EQ(tiffinfoDirectories(path), static_cast<int>(f.pages));
        EXPECT_EQ(pages[0].tiles.empty(), !f.tiled);

        InputFile file;
        ASSERT_TRUE(file.open(path));
        TiffFileRead fromFile(file);
        TiffFileRead fromMemory(bytes.data(), bytes.size());
        // Equal dumps let the entries be checked through fromFile alone; further down strips are
        // read from the file and tiles from memory, so both sources also deliver data.
        EXPECT_EQ(tifftest::dump(fromFile), tifftest::dump(fromMemory));
        EXPECT_EQ(fromFile.byteOrder, f.bigEndian ? TiffBase::bigEndian : TiffBase::littleEndian);
        // Fatal because the loop indexes ifds by the judge's page numbers.
        ASSERT_EQ(fromFile.ifds.size(), pages.size());

        for (size_t p = 0; p < pages.size(); ++p) {
            const TiffIfd& ifd = *fromFile.ifds[p];
            const TiffImage& judged = pages[p];
            // The loop below looks up only tags the judge found, so an extra entry from the reader
            // would show only in this count.
            EXPECT_EQ(ifd.entries.size(), judged.entries.size()) << "page " << p;
            for (const auto& [tag, je] : judged.entries) {
                SCOPED_TRACE("page " + std::to_string(p) + ", tag " + std::to_string(tag));
                typesSeen.insert(je.type);
                const TiffEntry* e = ifd.getEntry(tag);
                ASSERT_NE(e, nullptr);
                EXPECT_EQ(e->type, je.type);
                // Fatal because the loops below index the entry's values up to the judge's count.
                ASSERT_EQ(e->count(), je.count);
                EXPECT_EQ(e->message, "");
                for (uint32_t i = 0; i < je.count; ++i) {
                    // A new stream for each value keeps the comparison to that value's bytes.
                    std::ostringstream written;
                    (*e)[i]->write(written);
                    // A TIFF file starts with MM when big-endian and II when little-endian, so its
                    // first byte gives the order of the raw values.
                    ASSERT_EQ(written.str(), hostBytes(je, i, bytes[0] == 'M')) << "value " << i;
                }
                // Only tags for which the judge also holds numbers are compared as numbers; the
                // rest are covered by the byte comparison above.
                if (auto numbers = judged.tags.find(tag); numbers != judged.tags.end()) {
                    for (uint32_t i = 0; i < je.count; ++i)
                        ASSERT_EQ((*e)[i]->getULong(), numbers->second[i]) << "value " << i;
                }
            }
            // Strips are compared as stored, with no decoding on either side; a page without
            // strips skips this loop.
            for (size_t s = 0; s < judged.strips.size(); ++s) {
                std::ostringstream out;
                fromFile.readStrip(out, static_cast<uint32_t>(s), static_cast<int>(p), 16384);
                ASSERT_EQ(out.str(), judged.strips[s]) << "page " << p << ", strip " << s;
            }
            for (size_t t = 0; t < judged.tiles.size(); ++t) {
                std::ostringstream out;
                fromMemory.readTile(out, static_cast<uint32_t>(t), static_cast<int>(p), 16384);
                ASSERT_EQ(out.str(), judged.tiles[t]) << "page " << p << ", tile " << t;
            }
        }
    }
    // The field types the tools write: BYTE, ASCII, SHORT, LONG, RATIONAL, FLOAT and DOUBLE.
    EXPECT_EQ(typesSeen, (std::set<uint16_t>{1, 2, 3, 4, 5, 11, 12}));
}

} // namespace
