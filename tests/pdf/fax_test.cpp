/*
 * Tests the CCITT fax decoder from two sides: short bit patterns written by hand, whose rows can
 * be worked out on paper, and files that the TIFF command-line tools make from generated bitmaps.
 * Hand-made data goes as text through bits() and then decode(), which copies FaxParams into a
 * FilterFax and brings back pixels, row count and error text. For the tools, makeBitmap() draws an
 * image, packed() gives the bytes they start from, and decodeTiff() must get those same bytes back
 * from what they wrote. Rows are compared as packed bits, leftmost pixel in the top bit, black as
 * 1 unless blackIsZero is set.
 */
#include "pdf/tsyfax.h"

#include "support/testsupport.h"
#include "support/tiffjudge.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace tsylib;
using tsytest::TempDir;
using tsytest::TiffImage;
using tsytest::parseTiff;
using tsytest::bytes;
using tsytest::readFile;
using tsytest::writeFile;

namespace {

// "0111 11" -> bytes, most significant bit first, zero padded.
std::string bits(const std::string& pattern) {
    // Any character but 0 and 1 is passed over, so patterns can be spaced by code word. An empty
    // pattern gives an empty string.
    std::string out;
    int n = 0;
    uint8_t cur = 0;
    for (char c : pattern) {
        if (c != '0' && c != '1')
            continue;
        cur = static_cast<uint8_t>((cur << 1) | (c == '1'));
        if (++n == 8) {
            out.push_back(static_cast<char>(cur));
            n = 0;
            cur = 0;
        }
    }
    // The leftover bits move to the top of the last byte: "0111 11" leaves n = 6 and cur = 0x1F,
    // and the shift by 2 gives 0x7C. A pattern of whole bytes gets no extra byte.
    if (n)
        out.push_back(static_cast<char>(cur << (8 - n)));
    return out;
}

// Turns binary output into text, 0x33 0x3B becoming "33 3B ", so that a failed comparison prints
// readable bytes. The loop variable has to be unsigned: a negative char would index outside
// digits.
std::string hex(const std::string& s) {
    static const char* digits = "0123456789ABCDEF";
    std::string h;
    for (unsigned char c : s) {
        h += digits[c >> 4];
        h += digits[c & 15];
        h += ' ';
    }
    return h;
}

std::string repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

// Eleven zeros and a one, kept as pattern text: it has to be joined to its neighbours before
// bits() runs, because the codes around it need not start on a byte boundary.
const std::string EOL = "000000000001";

// The defaults describe one row of eight pixels in one-dimensional coding. A negative k selects
// two-dimensional rows throughout, a positive k rows whose tag bit picks the coding.
struct FaxParams {
    int32_t width = 8;
    int32_t rows = 1;
    int32_t k = 0;
    bool encodedByteAlign = false;
    bool blackIsZero = false;
    bool eolByteAligned = false;
    bool endOfBlock = true;
    int32_t bufferSize = 8192;
};

// What one unencode call left behind. output and rowCount are filled after a failure too, so a
// test can check the rows finished before the error.
struct FaxResult {
    std::string output;
    int32_t rowCount = 0;
    bool failed = false;
    std::string message;
};

FaxResult decode(const std::string& data, const FaxParams& p) {
    FilterFax f;
    f.width = p.width;
    f.rows = p.rows;
    f.k = p.k;
    f.encodedByteAlign = p.encodedByteAlign;
    f.blackIsZero = p.blackIsZero;
    f.eolByteAligned = p.eolByteAligned;
    f.endOfBlock = p.endOfBlock;
    f.bufferSize = p.bufferSize;
    std::istringstream in(data);
    std::ostringstream out;
    FaxResult r;
    try {
        f.unencode(in, out, -1);
    } catch (const EFilterError& e) {
        // Whatever the message, the code has to be 2500. An exception of another type is not
        // caught here and fails the test.
        EXPECT_EQ(e.code, 2500);
        r.failed = true;
        r.message = e.message;
    }
    r.output = out.str();
    r.rowCount = f.rowCount;
    return r;
}

// ---------------------------------------------------------------------------------

TEST(FilterFax, CodeTablesAreCompleteAndPrefixFree) {
    // Each code adds the number of 16-bit patterns that begin with it: a 2-bit code 2^14, a 13-bit
    // code 2^3. When no code is a prefix of another, a total of exactly 2^16 means that every bit
    // sequence starts with one code and one only, so the tables have neither gaps nor ambiguities.
    for (auto table : {FilterFax::whiteCodes(), FilterFax::blackCodes(), FilterFax::modeCodes()}) {
        uint64_t kraft = 0;
        for (size_t i = 0; i < table.size(); ++i) {
            const auto& a = table[i];
            ASSERT_GE(a.length, 1);
            ASSERT_LE(a.length, 13);
            ASSERT_LT(a.code, 1u << a.length);
            kraft += uint64_t(1) << (16 - a.length);
            for (size_t j = 0; j < table.size(); ++j) {
                const auto& b = table[j];
                // Only a code at least as long as a can begin with it. Entries of equal length are
                // compared with a shift of 0, so a duplicated code is caught as well.
                if (i == j || b.length < a.length)
                    continue;
                EXPECT_NE(b.code >> (b.length - a.length), a.code)
                    << "entry " << i << " is a prefix of entry " << j;
            }
        }
        EXPECT_EQ(kraft, uint64_t(1) << 16);
    }
    // Run codes stand for their run lengths, in table order.
    for (auto table : {FilterFax::whiteCodes(), FilterFax::blackCodes()}) {
        // Entries 0 to 63 carry the runs 0 to 63, entries 64 to 103 the multiples of 64 up to
        // 2560. The values of the last five entries are not checked here.
        ASSERT_EQ(table.size(), 109u);
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(table[i].value, i);
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(table[64 + i].value, 64 * (i + 1));
    }
}

// A set error does not imply empty output: "end of block not tolerated" still expects its two
// finished rows.
struct FaxCase {
    const char* name;
    std::string data;
    FaxParams params;
    std::string output;
    const char* error;  // nullptr: returns normally
};

TEST(FilterFax, DecodesHandMadeData) {
    auto p = [](int32_t width, int32_t rows, int32_t k) {
        FaxParams fp;
        fp.width = width;
        fp.rows = rows;
        fp.k = k;
        return fp;
    };
    // The parameters come in by value, so change works on a copy and one case's setting cannot
    // reach another.
    auto with = [](FaxParams fp, auto change) {
        change(fp);
        return fp;
    };
    const std::string row0x33 = "0111 11 0111 11";  // white 2, black 2, white 2, black 2

    // In "mixed rows" the second row is coded against 00110011: V0 keeps the change at column 2,
    // 011 moves the one at 4 to 5, and two more V0 codes keep 6 and 8, giving 00111011, or 0x3B.
    // In "over-long one-dimensional run" white 4 and black 6 would reach column 10 of 8, so
    // columns 4 to 7 are taken from the 0x33 above and the row becomes 0x03.
    const std::vector<FaxCase> cases = {
        // The three worked sequences.
        {"one-dimensional row", bits(row0x33), p(8, 1, 0), bytes({0x33}), nullptr},
        {"one-dimensional row, black is zero", bits(row0x33),
         with(p(8, 1, 0), [](FaxParams& f) { f.blackIsZero = true; }), bytes({0xCC}), nullptr},
        {"V0 on a white reference", bits("1"), p(8, 1, -1), bytes({0x00}), nullptr},
        {"horizontal then V0", bits("001 0111 11 1"), p(16, 1, -1), bytes({0x30, 0x00}), nullptr},

        // End of block ends the data early; without tolerance that is an error.
        {"end of block", bits("1 1" + EOL + EOL), p(8, 5, -1), bytes({0, 0}), nullptr},
        {"end of block not tolerated", bits("1 1" + EOL + EOL),
         with(p(8, 5, -1), [](FaxParams& f) { f.endOfBlock = false; }), bytes({0, 0}),
         "read less data than expected"},
        {"rows left unset", bits(row0x33), p(8, -1, 0), "", nullptr},
        {"width not set", bits(row0x33), p(0, 1, 0), "", "width not set"},
        {"negative width", bits(row0x33), p(-8, 1, 0), "", "width not set"},

        // Mixed coding: the tag bit after each end-of-line picks the row's coding.
        {"mixed rows", bits(EOL + "1" + row0x33 + EOL + "0" + "1 011 1 1" + EOL + "1" + "10011"),
         p(8, 3, 2), bytes({0x33, 0x3B, 0x00}), nullptr},

        {"byte-aligned rows", bits("1100 0000  000111 10 000111 00"),
         with(p(5, 2, 0), [](FaxParams& f) { f.encodedByteAlign = true; }), bytes({0x00, 0x70}), nullptr},

        // One fill zero before a row is skipped; more make the row damaged, and it
        // repeats the row before it.
        {"fill zeros without alignment",
         bits("0" + EOL + row0x33 + "0000" + EOL + "10011"), p(8, 2, 0), bytes({0x33, 0x33}), nullptr},
        // With aligned end-of-lines the same kind of fill is passed over.
        {"fill zeros with alignment",
         bits("0000" + EOL + row0x33 + "00000000" + EOL + "10011"),
         with(p(8, 2, 0), [](FaxParams& f) { f.eolByteAligned = true; }), bytes({0x33, 0x00}), nullptr},

        // A run past the row's end: the rest repeats the previous row and the next
        // row starts at the following end-of-line.
        {"over-long one-dimensional run",
         bits(row0x33 + "1011 0010" + "0111" + EOL + "10011"), p(8, 3, 0), bytes({0x33, 0x03, 0x00}), nullptr},
        // In two-dimensional rows nothing is written past the row.
        {"horizontal run past the row",
         bits("001 0111 000001100111" "1"), p(8, 2, -1), bytes({0x00, 0x00}), nullptr},
        {"vertical code past the row", bits("011 1"), p(8, 2, -1), bytes({0x00, 0x00}), nullptr},
        {"left vertical code before the row", bits("001 00110101 000101" "0000010 1"), p(8, 2, -1),
         bytes({0xFF, 0xFF}), nullptr},

        {"all white, black is zero", bits("00111"),
         with(p(10, 1, 0), [](FaxParams& f) { f.blackIsZero = true; }), bytes({0xFF, 0xFF}), nullptr},
        {"all white", bits("00111"), p(10, 1, 0), bytes({0x00, 0x00}), nullptr},

        // Group 4 data with fewer rows than asked for.
        {"ends on a byte boundary", bytes({0xFF}), p(8, 10, -1), std::string(8, '\0'), nullptr},
        {"zero fill after the last row", bytes({0xE0}), p(8, 10, -1), std::string(3, '\0'),
         "Bad CCITT compression data"},
        {"uncompressed mode", bits("0000001111"), p(8, 1, -1), "", "Uncompressed mode is not supported"},
        {"invalid code with data left",
         bits("00000001") + std::string(40, '\x55'),
         with(p(8, 1, -1), [](FaxParams& f) { f.bufferSize = 16; }), "", "error reading compression data"},
        {"data ends inside a row", bits("0111"), p(16, 4, 0), "", nullptr},
        {"empty input", "", p(8, 4, -1), "", nullptr},
        {"empty input, one-dimensional", "", p(8, 4, 0), "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaxResult r = decode(c.data, c.params);
        EXPECT_EQ(hex(r.output), hex(c.output));
        EXPECT_EQ(r.failed, c.error != nullptr) << r.message;
        if (c.error) {
            EXPECT_EQ(r.message, c.error);
        }
        // A width of 0 or less is counted as one byte a row to avoid dividing by zero; those cases
        // write nothing, so the count must be 0. Otherwise width 10 takes 2 bytes, and rowCount
        // has to match the rows written, after an error too.
        const int32_t rowBytes = c.params.width > 0 ? (c.params.width + 7) / 8 : 1;
        EXPECT_EQ(r.rowCount, static_cast<int32_t>(r.output.size()) / rowBytes);
    }
}

TEST(FilterFax, EncodeWritesNothing) {
    FilterFax f;
    std::istringstream in("abc");
    std::ostringstream out;
    // Has to return without an exception and leave the output empty although there is input.
    f.encode(in, out, -1);
    EXPECT_TRUE(out.str().empty());
}

TEST(FilterFax, ReadsTheInputFromItsStart) {
    std::istringstream in(bits("0111 11 0111 11"));
    // The pattern packs into 0x7D 0xF0. Reading on from here would see only 0xF0, so getting 0x33
    // shows that unencode itself goes back to the start.
    in.seekg(1);
    FilterFax f;
    f.width = 8;
    f.rows = 1;
    std::ostringstream out;
    f.unencode(in, out, -1);
    EXPECT_EQ(out.str(), bytes({0x33}));
}

// The window only changes how the data is read, never what comes out: rows that end
// at an end-of-line step back 12 bits, aligned end-of-lines step back up to 11, and
// either may fall just after a refill.
TEST(FilterFax, WindowSizeDoesNotChangeTheResult) {
    struct Case {
        const char* name;
        std::string data;
        FaxParams params;
        std::string expected;
    };
    FaxParams g4;
    g4.width = 8;
    g4.rows = 16;
    g4.k = -1;
    FaxParams aligned;
    aligned.width = 8;
    aligned.rows = 40;
    aligned.k = 0;
    aligned.eolByteAligned = true;
    // 4 fill zeros + end-of-line + 12 bits of row + 8 fill zeros + end-of-line + 5
    // bits of row + 3 fill zeros: 48 bits, every end-of-line ending on a byte boundary.
    const std::string alignedPair = "0000" + EOL + "0111 11 0111 11" + "00000000" + EOL + "10011" + "000";
    // In the first case each group is 21 bits: white 3 and black 2 give 0x18, and the end-of-line
    // cutting the row short leaves its last three pixels white. A 0x00 row follows, so 8 groups
    // fill the 16 rows. As 21 mod 8 is 5, the groups start at all eight bit positions in turn. In
    // the second case the end-of-lines end at bits 16 and 48 of each pair, and a pair fills 7
    // bytes, so the alignment holds through all repeats.
    const std::vector<Case> cases = {
        {"rows ended by end-of-line", bits(repeat("001 1000 11" + EOL, 8)), g4, repeat(bytes({0x18, 0x00}), 8)},
        {"aligned end-of-lines", bits(repeat(alignedPair, 20)), aligned, repeat(bytes({0x33, 0x00}), 20)},
    };
    for (const auto& c : cases) {
        // Sizes 0 and 1 have to decode like the others. The consecutive sizes 16 to 25 shift where
        // refills fall among the end-of-lines, while 8192 holds all the data at once.
        for (int32_t size : {0, 1, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 31, 33, 8192}) {
            SCOPED_TRACE(std::string(c.name) + ", window " + std::to_string(size));
            FaxParams fp = c.params;
            fp.bufferSize = size;
            FaxResult r = decode(c.data, fp);
            EXPECT_FALSE(r.failed) << r.message;
            EXPECT_EQ(hex(r.output), hex(c.expected));
        }
    }
}

TEST(FilterFax, SizesAreCheckedBeforeAnythingIsRead) {
    struct Case {
        const char* name;
        int32_t width, rows;
        int64_t maxPixels;
        const char* message;
    };
    // The widest row is refused although its 2^31 - 1 pixels are below the limit of 2^40, so the
    // product is not the sole check. With rows at -1 the width alone is over 2^30. 65536 times
    // 65536 is 2^32, which would wrap to 0 in 32 bits and slip under the limit.
    const std::vector<Case> cases = {
        {"widest row", 0x7FFFFFFF, 1, int64_t(1) << 40, "image exceeds the pixel limit"},
        {"wide row", 0x7FFFFFFF, -1, int64_t(1) << 30, "image exceeds the pixel limit"},
        {"too many pixels", 100000, 100000, int64_t(1) << 30, "image exceeds the pixel limit"},
        {"width times rows past 32 bits", 65536, 65536, int64_t(1) << 30, "image exceeds the pixel limit"},
        {"own limit", 100, 11, 1000, "image exceeds the pixel limit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FilterFax f;
        f.width = c.width;
        f.rows = c.rows;
        f.maxPixels = c.maxPixels;
        // A stale count, so that the 0 expected below shows unencode clearing it even when it
        // refuses the sizes.
        f.rowCount = 7;
        std::istringstream in(bits("1"));
        std::ostringstream out;
        try {
            f.unencode(in, out, -1);
            ADD_FAILURE() << "no error";
        } catch (const EFilterError& e) {
            EXPECT_EQ(e.message, c.message);
        }
        EXPECT_EQ(f.rowCount, 0);
        EXPECT_EQ(in.tellg(), 0);
        EXPECT_TRUE(out.str().empty());
    }
    // Within the limit is fine.
    FilterFax f;
    // The limit is inclusive: 100 times 10 is exactly 1000, where 11 rows were refused above. Each
    // 1 bit is a V0 code on a white reference, so ten bits make ten white rows.
    f.width = 100;
    f.rows = 10;
    f.maxPixels = 1000;
    f.k = -1;
    std::istringstream in(bits("1111111111"));
    std::ostringstream out;
    f.unencode(in, out, -1);
    EXPECT_EQ(f.rowCount, 10);
}

TEST(FilterFax, ReaderDecodesRowByRow) {
    FilterFax f;
    // rows is not set: the two end-of-lines after the second row end the data, and decodeRow
    // reports that by returning false without adding to rowsDone.
    f.width = 8;
    f.k = -1;
    std::istringstream in(bits("001 0111 11 1" "111" + EOL + EOL));
    FilterFax::FaxReader reader(f, in);
    // Differs from the expected row, so the first check cannot pass on an untouched buffer.
    uint8_t row[1] = {0xAA};
    EXPECT_TRUE(reader.decodeRow(row, 1));
    EXPECT_EQ(row[0], 0x30);
    // Three V0 codes repeat the changes at columns 2, 4 and 8, which works only if the reader
    // keeps the previous row as reference between calls.
    EXPECT_TRUE(reader.decodeRow(row, 1));  // the same row again
    EXPECT_EQ(row[0], 0x30);
    EXPECT_FALSE(reader.decodeRow(row, 1));
    EXPECT_EQ(reader.rowsDone, 2);
    // Goes back to the first row and restarts the count: after one more call rowsDone is 1, not 3.
    reader.reset();
    EXPECT_TRUE(reader.decodeRow(row, 0));  // nothing written with no room
    EXPECT_EQ(row[0], 0x30);
    EXPECT_EQ(reader.rowsDone, 1);
}

// ---------------------------------------------------------------------------------
// Data made by the TIFF tools from our own bitmaps.

struct Bitmap {
    // One byte a pixel, row after row without padding, unlike the packed form.
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // 1 black

    // No bounds check: callers keep x and y inside the bitmap.
    uint8_t& at(int x, int y) { return pixels[size_t(y) * width + x]; }

    // Eight pixels a byte, each row starting on a new byte. At width 13 a row takes 2 bytes and
    // pixel 9 becomes bit 0x40 of the second. The three spare bits stay 0, and decoded rows must
    // have them 0 too for the comparison to hold.
    std::string packed() const {
        const int rowBytes = (width + 7) / 8;
        std::string out(size_t(rowBytes) * height, '\0');
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (pixels[size_t(y) * width + x])
                    out[size_t(y) * rowBytes + x / 8] |= static_cast<char>(0x80 >> (x % 8));
        return out;
    }
};

// The same seed gives the same image everywhere: the standard fixes the output of mt19937, and the
// plain remainder avoids the library's distributions, whose results may differ between
// implementations. width must be at least 1, since uniform(width) divides by it.
Bitmap makeBitmap(int width, int height, uint32_t seed) {
    Bitmap b;
    b.width = width;
    b.height = height;
    b.pixels.assign(size_t(width) * height, 0);
    std::mt19937 gen(seed);
    auto uniform = [&](int n) { return static_cast<int>(gen() % static_cast<uint32_t>(n)); };
    for (int y = 0; y < height; ++y) {
        // Nine kinds of row in turn. The kinds that read row y - 1 are 4, 5 and 8, so they never
        // meet row 0.
        switch (y % 9) {
        case 0:  // all white
            break;
        case 1:  // all black: the longest runs
            for (int x = 0; x < width; ++x)
                b.at(x, y) = 1;
            break;
        case 2:  // noise
            for (int x = 0; x < width; ++x)
                b.at(x, y) = gen() & 1;
            break;
        case 3:  // random runs of every length
            for (int x = 0, c = 0; x < width; c ^= 1) {
                // One run in four is drawn from 0 to 2999, the others from 0 to 69. A run of 0
                // only flips the colour, so neighbouring runs can merge.
                int run = uniform(gen() % 4 == 0 ? 3000 : 70);
                for (int i = 0; i < run && x < width; ++i, ++x)
                    b.at(x, y) = static_cast<uint8_t>(c);
            }
            break;
        case 4:  // the row above moved a little: vertical codes
        case 5: {
            // From -3 to 3, the reach of the vertical codes. Pixels that come in from beyond the
            // edge are white.
            int shift = uniform(7) - 3;
            for (int x = 0; x < width; ++x) {
                int from = x - shift;
                b.at(x, y) = (from >= 0 && from < width) ? b.at(from, y - 1) : 0;
            }
            break;
        }
        case 6:  // sparse dots: pass codes
            for (int x = 0; x < width; ++x)
                b.at(x, y) = uniform(40) == 0;
            break;
        case 7:  // rectangles
            for (int r = 0; r < 4; ++r) {
                int x0 = uniform(width), len = 1 + uniform(width);
                for (int x = x0; x < width && x < x0 + len; ++x)
                    b.at(x, y) = 1;
            }
            break;
        default:  // same as above
            for (int x = 0; x < width; ++x)
                b.at(x, y) = b.at(x, y - 1);
        }
    }
    return b;
}

bool toolsPresent() {
    // Exit status 0 needs all four commands to be found. timeout is among them because run() puts
    // it before each command.
    return std::system("command -v pnmtotiff >/dev/null 2>&1 && command -v tiffcp >/dev/null 2>&1 &&"
                       " command -v fax2tiff >/dev/null 2>&1 && command -v timeout >/dev/null 2>&1") == 0;
}

// Runs a shell command; its error output is added to the failure message.
::testing::AssertionResult run(const std::string& command, const std::string& dir) {
    // Overwritten by every command. The prefix and the redirection are simply glued on, so command
    // has to be a single one: in a pipeline the time limit would cover just the first part and the
    // log just the last.
    const std::string log = dir + "/log.txt";
    // A tool that loops on its input must not hang the test run.
    if (std::system(("timeout 60 " + command + " 2>" + log).c_str()) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << command << ": " << readFile(log);
}

// The first image of a file, its strips in pixel order: FillOrder 2 data has the
// bits of every byte reversed.
bool parseFaxTiff(const std::string& file, TiffImage& img) {
    if (!parseTiff(file, img))
        return false;
    // The tag itself keeps its value 2 after the bytes are turned round, so users of img must not
    // reverse them again.
    if (img.tag(266, 1) == 2)
        for (auto& strip : img.strips)
            for (auto& c : strip) {
                // Bit k goes to bit 7 - k: 0x13 (00010011) becomes 0xC8 (11001000).
                uint8_t b = static_cast<uint8_t>(c), r = 0;
                for (int k = 0; k < 8; ++k)
                    r = static_cast<uint8_t>(r | (((b >> k) & 1) << (7 - k)));
                c = static_cast<char>(r);
            }
    return true;
}

// Sets up one decoder per strip the way a TIFF reader would.
std::string decodeTiff(const TiffImage& img, int32_t bufferSize, std::string& error) {
    const uint32_t width = img.tag(256, 0), height = img.tag(257, 0);
    const uint32_t compression = img.tag(259, 1), t4 = img.tag(292, 0);
    // Without a rows-per-strip tag the whole image counts as one strip.
    const uint32_t rowsPerStrip = img.tag(278, height);
    std::ostringstream out;
    uint32_t done = 0;
    for (const auto& strip : img.strips) {
        FilterFax f;
        f.width = static_cast<int32_t>(width);
        // The last strip may be shorter: 40 rows in strips of 7 leave 5 for the sixth. Taking the
        // minimum first also keeps a huge rows-per-strip value out of the signed cast.
        f.rows = static_cast<int32_t>(std::min(rowsPerStrip, height - done));
        f.bufferSize = bufferSize;
        // Compression 4 is two-dimensional throughout. Compression 3 has tag bits only when bit 0
        // of the T4 options is set; otherwise, as in compression 2, the rows are one-dimensional.
        f.k = compression == 4 ? -1 : (compression == 3 && (t4 & 1)) ? 2 : 0;
        f.encodedByteAlign = compression == 2 || (compression == 3 && (t4 & 8));
        f.eolByteAligned = (t4 & 4) != 0;
        f.blackIsZero = img.tag(262, 0) == 1;
        std::istringstream in(strip);
        try {
            f.unencode(in, out, -1);
        } catch (const EFilterError& e) {
            // Rows written before the error stay in out and the next strip is still decoded; if
            // several strips fail, the last message remains.
            error = e.message;
        }
        done += static_cast<uint32_t>(f.rowCount);
    }
    return out.str();
}

// Compression 2 rows: the one-dimensional codes of Group 3 data without its
// end-of-lines, each row starting on a byte boundary.
std::string withoutEndOfLines(const std::string& g3) {
    // Needs one-dimensional data without tag bits or fill bits: a tag bit would be taken for part
    // of the row, and so would fill zeros.
    std::vector<int> in;
    for (unsigned char c : g3)
        for (int i = 7; i >= 0; --i)
            in.push_back((c >> i) & 1);
    std::vector<std::vector<int>> rows;
    // Zeros wait here until the next 1 shows whether they belong to a code or to an end-of-line.
    int zeros = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == 0) {
            ++zeros;
            continue;
        }
        // An end-of-line owns just the last 11 zeros; those before them finish the row's last
        // code. A row ending in 1000 (white 3) gives 14 zeros here, and 3 go back to the row. Bits
        // ahead of the first end-of-line are dropped.
        if (zeros >= 11) {
            if (!rows.empty())
                rows.back().insert(rows.back().end(), zeros - 11, 0);
            rows.emplace_back();
        } else if (!rows.empty()) {
            rows.back().insert(rows.back().end(), zeros, 0);
            rows.back().push_back(1);
        }
        zeros = 0;
    }
    // No 1 follows the final zeros, so the loop never handed them out; the last code may need
    // them.
    if (!rows.empty())
        rows.back().insert(rows.back().end(), zeros, 0);
    std::string pattern;
    for (auto& r : rows) {
        for (int b : r)
            pattern += b ? '1' : '0';
        // A row of 13 bits gets 3 zeros. The outer remainder keeps a row of 16 from getting a
        // whole extra byte, and an empty row adds nothing.
        pattern.append((8 - r.size() % 8) % 8, '0');
    }
    return bits(pattern);
}

// With modifiedHuffman set no tool is run and command stays empty: the data is derived from the
// one-dimensional file.
struct ToolVariant {
    const char* name;
    std::string command;  // %IN% source TIFF, %G3% raw one-dimensional data, %W% width, %OUT% result
    bool modifiedHuffman;
};

TEST(FilterFax, DecodesWhatTheTiffToolsWrite) {
    // The set-up installs them: without them the decoder would go unjudged.
    ASSERT_TRUE(toolsPresent()) << "pnmtotiff, tiffcp or fax2tiff missing: run scripts/setup";
    TempDir dir("tsyfax");
    ASSERT_FALSE(dir.path().empty());

    const std::vector<ToolVariant> variants = {
        {"group 3, one-dimensional", "tiffcp -c g3 -r 100000 %IN% %OUT%", false},
        {"group 3, two-dimensional", "tiffcp -c g3:2d -r 100000 %IN% %OUT%", false},
        {"group 3 with fill bits", "tiffcp -c g3:fill -r 100000 %IN% %OUT%", false},
        {"group 3, two-dimensional, fill bits", "tiffcp -c g3:2d:fill -r 100000 %IN% %OUT%", false},
        {"group 4", "tiffcp -c g4 -r 100000 %IN% %OUT%", false},
        {"group 4 in strips of 7 rows", "tiffcp -c g4 -r 7 %IN% %OUT%", false},
        {"group 3 in strips of 5 rows", "tiffcp -c g3:2d -r 5 %IN% %OUT%", false},
        {"fax2tiff, group 3", "fax2tiff -M -X %W% -o %OUT% %G3%", false},
        {"fax2tiff, two-dimensional, aligned", "fax2tiff -M -X %W% -6 -a -o %OUT% %G3%", false},
        {"fax2tiff, one-dimensional, aligned", "fax2tiff -M -X %W% -5 -a -m -o %OUT% %G3%", false},
        {"fax2tiff, group 4", "fax2tiff -M -X %W% -8 -o %OUT% %G3%", false},
        {"modified Huffman rows", "", true},
    };
    struct Source {
        int width, height;
        uint32_t seed;
    };
    // Every height is at least 9, so each image has all nine kinds of row. Width 2700 exceeds the
    // longest run code, so its black row takes 2560 + 128 + 12. Widths 13 and 1 leave spare bits
    // in the last byte, 64 leaves none. The widths must differ, because they name the files.
    const std::vector<Source> sources = {{2700, 40, 1}, {1728, 30, 2}, {13, 20, 3}, {1, 9, 4}, {64, 18, 5}};

    for (const auto& src : sources) {
        const Bitmap bmp = makeBitmap(src.width, src.height, src.seed);
        const std::string stem = dir / ("img" + std::to_string(src.width));
        writeFile(stem + ".pbm", "P4\n" + std::to_string(bmp.width) + " " + std::to_string(bmp.height) + "\n" +
                                     bmp.packed());
        // White is stored as 0, which matches packed() and lets the decoded bytes be compared
        // directly.
        ASSERT_TRUE(run("pnmtotiff -miniswhite " + stem + ".pbm > " + stem + ".tif", dir.path()));
        // 100000 rows a strip is more than any height here, so the image stays in one strip, which
        // the raw .g3 file relies on.
        ASSERT_TRUE(run("tiffcp -c g3 -r 100000 " + stem + ".tif " + stem + "-g3.tif", dir.path()));
        TiffImage g3;
        ASSERT_TRUE(parseFaxTiff(readFile(stem + "-g3.tif"), g3));
        ASSERT_EQ(g3.strips.size(), 1u);
        // parseFaxTiff has put the bits most significant first, the order that -M tells fax2tiff
        // to expect.
        writeFile(stem + ".g3", g3.strips[0]);

        for (const auto& v : variants) {
            SCOPED_TRACE(std::string(v.name) + ", width " + std::to_string(src.width));
            TiffImage img;
            if (v.modifiedHuffman) {
                // Size, colour meaning and rows per strip carry over from the copy. Only the
                // compression, the T4 options and the strip change, so decodeTiff picks
                // byte-aligned one-dimensional rows.
                img = g3;
                img.tags[259] = {2};
                img.tags[292] = {0};
                img.strips[0] = withoutEndOfLines(g3.strips[0]);
            } else {
                std::string cmd = v.command;
                auto replace = [&cmd](const std::string& key, const std::string& value) {
                    // Searches from the start after each replacement, so a value containing its
                    // own key would never let the loop end.
                    for (size_t at; (at = cmd.find(key)) != std::string::npos;)
                        cmd.replace(at, key.size(), value);
                };
                replace("%IN%", stem + ".tif");
                replace("%G3%", stem + ".g3");
                replace("%W%", std::to_string(src.width));
                replace("%OUT%", stem + "-out.tif");
                ASSERT_TRUE(run(cmd + " >/dev/null", dir.path()));
                ASSERT_TRUE(parseFaxTiff(readFile(stem + "-out.tif"), img));
            }
            ASSERT_EQ(img.tag(256, 0), uint32_t(src.width));
            ASSERT_EQ(img.tag(257, 0), uint32_t(src.height));
            // The fallback of 9 makes a missing tag fail instead of passing as 0.
            ASSERT_EQ(img.tag(262, 9), 0u);  // white is zero
            // The small windows force many refills within a strip, and 61 puts them at other
            // places than 16 does.
            for (int32_t window : {8192, 16, 61}) {
                SCOPED_TRACE("window " + std::to_string(window));
                std::string error;
                const std::string pixels = decodeTiff(img, window, error);
                EXPECT_EQ(error, "");
                // Compared as a bool so that a mismatch does not print the binary images, 338
                // times 40 bytes for the widest.
                EXPECT_TRUE(pixels == bmp.packed()) << "decoded pixels differ";
            }
        }
    }
}

} // namespace
