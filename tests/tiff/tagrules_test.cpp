// Tags of the wrong type or count refuse their page, naming the tag, and the
// file's other pages go on: one field of an entry of a tool-made file is
// rewritten, and tiffinfo's verdict on the same file is read beside ours. The
// rules themselves (what is taken, what is refused) on pages made in code.
#include "tiff/tiffconverter.h"

#include "pdf/pdfbase.h"
#include "support/capturingconverter.h"
#include "tiff/tiffpage.h"
#include "tiff/toolpages.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace tsylib;
using namespace tifftest;

namespace {

// A field of an entry: its type, its count, or its 4-byte value field.
struct EntryPatch {
    uint16_t tag;
    // A field left empty keeps the bytes of the file: {259, LONG, {}, 65541} rewrites type and
    // value but not the count.
    std::optional<uint16_t> type;
    std::optional<uint32_t> count;
    std::optional<uint32_t> value;
};

// The file with the first directory's entry for the tag rewritten.
std::string patched(std::string file, const EntryPatch& patch) {
    // The file comes in by value, so the caller's copy stays as it was. Anything that does not
    // start with "II" is handled as big-endian.
    const bool little = file.compare(0, 2, "II") == 0;
    // Collects n bytes with the most significant first, whichever end of the field that is. In a
    // little-endian file the bytes 2A 00 are taken as 00, then 2A, which gives 42. An offset past
    // the end makes at() throw.
    auto read = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | static_cast<uint8_t>(file.at(at + (little ? n - 1 - i : i)));
        return v;
    };
    // The mirror of read: the low byte goes first in a little-endian file and last in a big-endian
    // one. 65541, or 0x00010005, is stored as 05 00 01 00 in the little-endian case.
    auto write = [&](size_t at, int n, uint32_t v) {
        for (int i = 0; i < n; ++i)
            file.at(at + (little ? i : n - 1 - i)) = static_cast<char>(v >> (8 * i));
    };
    // Bytes 4 to 7 of the header hold the offset of the first directory, so later pages are never
    // touched.
    const size_t ifd = read(4, 4);
    // A directory is a 2-byte count followed by entries of 12 bytes: tag at 0, type at 2, count at
    // 4, value at 8. A directory at 8 with 3 entries gives e = 10, 22 and 34.
    for (size_t e = ifd + 2; e < ifd + 2 + 12 * size_t(read(ifd, 2)); e += 12) {
        // The tag is compared in the file's own byte order, through read.
        if (read(e, 2) != patch.tag)
            continue;
        // A new type alone leaves the count and the value bytes in place, so a reader now sees the
        // old bytes under the new type.
        if (patch.type)
            write(e + 2, 2, *patch.type);
        // Raising the count can change what the value field means: once the values need more than
        // 4 bytes, as 4 SHORTs do, the field is read as an offset.
        if (patch.count)
            write(e + 4, 4, *patch.count);
        // The whole 4-byte field is written, so a row that sets a value picks a 4-byte type with
        // it.
        if (patch.value)
            write(e + 8, 4, *patch.value);
        // Only the first entry with the tag is changed.
        return file;
    }
    // A missing tag is recorded as a failure, and the unchanged file is returned so that the
    // caller can go on with its other rows.
    ADD_FAILURE() << "no entry for tag " << patch.tag;
    return file;
}

// Runs the real conversion while the test reads the messages from lines and pending, which it
// clears before each file.
class TagConverter : public tsytest::Capturing<TiffConverter> {
public:
    using Capturing::Capturing;
};

// Two pages of each kind, the same page twice: strips of 8-bit gray with LZW
// and a predictor, resolutions and a subfile type; RGB; a 4-bit palette;
// bilevel Group 3 and Group 4 (with T6Options); 8-bit gray in tiles.
class TagRules : public ToolFolder<TagRules> {
protected:
    // The order matters: the folder, then the sources, then the one-page files, and last the
    // two-page files joined from them.
    static void SetUpTestSuite() {
        makeFolder("tsytagrules");
        makeSources(*folder);
        const std::string dpi = " -density 72 -units PixelsPerInch ";
        // The later commands use files of the earlier ones: the tiles are copied from gray.tif.
        // Tags 254 and 293 are set by tiffset so that patched() is sure to find an entry to
        // rewrite, and 10 rows to a strip give the 3 strips that the row for tag 279 counts on.
        const std::string commands[] = {
            "convert gray.pgm" + dpi + "gray.tif && tiffcp -c lzw:2 -r 10 gray.tif strips.tif && "
            "tiffset -s 254 0 strips.tif",
            "convert color.ppm" + dpi + "rgb.tif",
            "pnmtotiff -none -indexbits 4 pal16.ppm > palette.tif",
            "pnmtotiff -none bw.pbm > bw.tif && tiffcp -c g3:2d bw.tif g3.tif && tiffcp -c g4 bw.tif g4.tif && "
            "tiffset -s 293 0 g4.tif",
            "tiffcp -t -w 16 -l 16 gray.tif tiles.tif",
        };
        for (const std::string& command : commands)
            makeToolFile(*folder, "", command);
        // tiffcp takes its last argument as the output, so naming the same input twice gives a
        // file of two equal pages. Only the first is patched later; the second shows that the
        // conversion goes on.
        for (const char* kind : {"strips", "rgb", "palette", "g3", "g4", "tiles"})
            makeToolFile(*folder, "", "tiffcp " + std::string(kind) + ".tif " + kind + ".tif " + kind + "2.tif");
    }
};

// Each row spoils one entry of the first page and expects that page to be refused and the second
// one to be converted. The refusal holds also where tiffinfo only warns and ignores the tag.
TEST_F(TagRules, AWrongTypeOrCountRefusesItsPage) {
    // The field type codes of TIFF, limited to those the rows write. The fixed underlying type
    // lets them initialise the 16-bit type field of a patch without narrowing.
    enum : uint16_t { ASCII = 2, LONG = 4, RATIONAL = 5, UNDEFINED = 7, FLOAT = 11, DOUBLE = 12 };
    struct Row {
        const char* file;
        EntryPatch patch;
        const char* why;      // after "Can't read <tag> tag: "
        const char* tiffinfo; // what tiffinfo says of the same file
    };
    // The two out-of-range values are chosen so that their low 16 bits are valid: 65541 is 65536 +
    // 5, where 5 is LZW, and 65538 is 65536 + 2, where 2 is the predictor in use. A reader that
    // cut them to 16 bits would take the page. The palette of 4 bits needs 3 * 16 = 48 values, so
    // 47 is one short.
    const Row rows[] = {
        {"strips", {259, ASCII, {}, {}}, "its type is ASCII, where it takes SHORT",
         "Incompatible type for \"Compression\""},
        {"strips", {259, LONG, {}, 65541}, "its value 65541 is out of range", "Incorrect value for \"Compression\""},
        {"strips", {262, {}, 2, {}}, "it holds 2 values, where it takes 1",
         "Warning, Incorrect count for \"PhotometricInterpretation\"; tag ignored"},
        {"rgb", {258, {}, 2, {}}, "it holds 2 values, where it takes 1 or 3", "Incorrect count for \"BitsPerSample\""},
        {"strips", {277, RATIONAL, {}, {}}, "its type is RATIONAL, where it takes SHORT",
         "Incompatible type for \"SamplesPerPixel\""},
        {"strips", {256, {}, 4, {}}, "it holds 4 values, where it takes 1", "Incorrect count for \"ImageWidth\""},
        {"strips", {257, FLOAT, {}, {}}, "its type is FLOAT, where it takes SHORT or LONG",
         "Incompatible type for \"ImageLength\""},
        {"strips", {278, {}, 2, {}}, "it holds 2 values, where it takes 1", "Incorrect count for \"RowsPerStrip\""},
        {"strips", {273, ASCII, {}, {}}, "its type is ASCII, where it takes SHORT or LONG",
         "Incompatible type for \"StripOffsets\""},
        {"strips", {279, {}, 2, {}}, "it holds 2 values for 3 strips",
         "Warning, Incorrect count for \"StripByteCounts\"; tag ignored"},
        {"strips", {254, ASCII, {}, {}}, "its type is ASCII, where it takes SHORT or LONG",
         "Warning, Incompatible type for \"SubfileType\"; tag ignored"},
        {"strips", {284, {}, 2, {}}, "it holds 2 values, where it takes 1",
         "Incorrect count for \"PlanarConfiguration\""},
        {"strips", {266, ASCII, {}, {}}, "its type is ASCII, where it takes SHORT",
         "Warning, Incompatible type for \"FillOrder\"; tag ignored"},
        {"strips", {274, {}, 2, {}}, "it holds 2 values, where it takes 1",
         "Warning, Incorrect count for \"Orientation\"; tag ignored"},
        {"strips", {317, LONG, {}, 65538}, "its value 65538 is out of range",
         "Warning, Incorrect value for \"Predictor\"; tag ignored"},
        {"strips", {282, ASCII, {}, {}}, "its type is ASCII, where it takes RATIONAL",
         "Warning, Incompatible type for \"XResolution\"; tag ignored"},
        {"strips", {283, {}, 2, {}}, "it holds 2 values, where it takes 1",
         "Warning, Incorrect count for \"YResolution\"; tag ignored"},
        {"strips", {296, UNDEFINED, {}, {}}, "its type is UNDEFINED, where it takes SHORT",
         "Warning, Incompatible type for \"ResolutionUnit\"; tag ignored"},
        {"palette", {320, {}, 47, {}}, "it holds 47 values, where a palette of 4 bits takes 48",
         "Warning, Incorrect count for \"ColorMap\"; tag ignored"},
        {"g3", {292, ASCII, {}, {}}, "its type is ASCII, where it takes SHORT or LONG",
         "Warning, Incompatible type for \"Group3Options\"; tag ignored"},
        {"g4", {293, {}, 2, {}}, "it holds 2 values, where it takes 1",
         "Warning, Incorrect count for \"Group4Options\"; tag ignored"},
        {"tiles", {322, {}, 2, {}}, "it holds 2 values, where it takes 1", "Incorrect count for \"TileWidth\""},
        {"tiles", {323, DOUBLE, {}, {}}, "its type is DOUBLE, where it takes SHORT or LONG",
         "Incompatible type for \"TileLength\""},
        {"tiles", {324, {}, 5, {}}, "it holds 5 values for 6 tiles",
         "Warning, Incorrect count for \"TileOffsets\"; tag ignored"},
        {"tiles", {325, RATIONAL, {}, {}}, "its type is RATIONAL, where it takes SHORT or LONG",
         "Incompatible type for \"TileByteCounts\""},
    };
    // One converter and one open PDF serve all rows, so a refused page must also leave the
    // document fit for the pages of the files after it.
    TagConverter c;
    c.useDefaults();
    const std::string pdf = path("rules.pdf");
    // The name has to be set before createPdf starts the document.
    c.outputName = pdf;
    c.createPdf();
    // Counts the second pages. It goes up by one for each row, so the document must hold 1 page
    // after the first row and 2 after the second; a refused page that was added anyway would break
    // the sum.
    size_t pages = 0;
    for (const Row& row : rows) {
        // The name is made of the file and the tag, so both rows for tag 259 share strips-259.tif.
        // The later row overwrites the file only after the earlier one is done with it.
        const std::string name = std::string(row.file) + "-" + std::to_string(row.patch.tag) + ".tif";
        SCOPED_TRACE(name);
        // The patch goes into a copy under the new name, so the two-page file stays whole for the
        // next row that uses it.
        tsytest::writeFile(path(name), patched(tsytest::readFile(path(std::string(row.file) + "2.tif")), row.patch));
        // Messages pile up over the files, so both lists are emptied to leave only those of this
        // file.
        c.lines.clear();
        c.pending.clear();
        c.convertFile(path(name), "");
        // The whole list is compared, so any further message, such as one about page 2, fails the
        // row as well.
        EXPECT_EQ(c.lines, (std::vector<std::string>{"", "Skipping page 1 in " + name + ": Can't read " +
                                                             tagName(row.patch.tag) + " tag: " + row.why}));
        EXPECT_EQ(c.pending.size(), 1u); // the second page's mark, on a line of its own
        // The second page, the same page unchanged, goes on.
        EXPECT_EQ(c.document->pages.size(), ++pages);
        // tiffinfo writes its warnings and errors to standard error, which is joined to the output
        // so that they can be searched.
        const tsytest::CommandResult info = tsytest::run("tiffinfo " + tsytest::quote(path(name)) + " 2>&1");
        EXPECT_NE(info.output.find(row.tiffinfo), std::string::npos) << info.output;
    }
    // The PDF has to be closed before qpdf can judge it as a complete file.
    c.closePdf();
    tsytest::expectQpdfClean(pdf);
}

// What the rules take and what they refuse, on one page made in code.
TEST(TagRulesOfAPage, TakenAndRefused) {
    // Made without an argument, the builder is little-endian; here it only encodes the value bytes
    // of single entries.
    TiffBuilder b;
    // The base is a valid page: 16 x 4 pixels of 8 bits take 64 bytes, in one piece. A case
    // changes only what it is about, so a refusal can be traced to that change.
    auto page = [](const std::function<void(PageSpec&)>& change) {
        PageSpec s;
        s.width = 16;
        s.height = 4;
        s.bits = 8;
        s.photometric = 1;
        s.pieces = {std::string(64, '\0')};
        change(s);
        return s;
    };
    // An RGB page whose BitsPerSample is given by `bits`.
    auto rgb = [&](std::vector<uint32_t> bits) {
        // The lambdas capture by reference, which works because page() calls the change before it
        // returns.
        return page([&](PageSpec& s) {
            s.photometric = 2;
            s.samples = 3;
            // The page's own BitsPerSample is dropped, so the entry for tag 258 in extra is the
            // only one.
            s.bits.reset();
            std::string values;
            // Each depth becomes a 2-byte SHORT, and the number of depths is the entry's count:
            // {5, 6, 5} gives 6 bytes with count 3.
            for (uint32_t v : bits)
                values += b.u16({v});
            s.extra = {{258, 3, static_cast<uint32_t>(bits.size()), values}};
        });
    };
    struct Case {
        const char* name;
        PageSpec spec;
        // The text must match in full, tag name and numbers included.
        std::string refusal; // empty: taken
    };
    // Surplus values are taken for BitsPerSample and for strips, but a ColorMap must have exactly
    // the right length. When depths differ, the message names the first one and the first that
    // departs from it, so {8, 8, 16} gives 8 and 16.
    const Case cases[] = {
        {"the plain page", page([](PageSpec&) {}), ""},
        {"a BYTE width", page([&](PageSpec& s) {
             // The width is reset wherever extra brings tag 256 itself. Here \x10 is 16 in a
             // single byte.
             s.width.reset();
             s.extra = {{256, 1, 1, "\x10"}};
         }),
         ""},
        {"an SSHORT width that fits", page([&](PageSpec& s) {
             s.width.reset();
             s.extra = {{256, 8, 1, b.u16({16})}};
         }),
         ""},
        {"a negative SLONG width", page([&](PageSpec& s) {
             // 0xFFFFFFF0 read as a signed 32-bit number is -16, which the message must show with
             // its sign.
             s.width.reset();
             s.extra = {{256, 9, 1, b.u32({0xFFFFFFF0})}};
         }),
         "Can't read ImageWidth tag: its value -16 is out of range"},
        {"one BitsPerSample for three samples", rgb({8}), ""},
        {"one BitsPerSample for each sample", rgb({8, 8, 8}), ""},
        {"more BitsPerSample than samples", rgb({8, 8, 8, 8}), ""},
        {"samples of different depths", rgb({5, 6, 5}), "Can't read BitsPerSample tag: its samples differ: 5 and 6"},
        {"only the last sample of another depth", rgb({8, 8, 16}),
         "Can't read BitsPerSample tag: its samples differ: 8 and 16"},
        {"a Compression for each sample", page([&](PageSpec& s) {
             s.compression.reset();
             s.extra = {{259, 3, 2, b.u16({1, 1})}};
         }),
         ""},
        {"resolutions of any number", page([&](PageSpec& s) {
             // SHORT and FLOAT are both taken here, although the refusal of an ASCII resolution
             // speaks only of RATIONAL.
             s.xres.reset();
             s.yres.reset();
             s.extra = {{282, 3, 1, b.u16({72})}, {283, 11, 1, b.f32(72.0f)}};
         }),
         ""},
        {"more strips than the rows need", page([](PageSpec& s) {
             // Four rows at 4 to a strip need one strip, so the second piece is surplus.
             s.rowsPerStrip = 4;
             s.pieces.push_back("unused");
         }),
         ""},
        {"fewer strips than the rows need", page([](PageSpec& s) {
             // Four rows at 2 to a strip need two strips, and only one piece is given.
             s.rowsPerStrip = 2;
             s.pieces = {std::string(32, '\0')};
         }),
         "Can't read StripOffsets tag: it holds 1 value for 2 strips"},
        {"a ColorMap of a gray page is not read", page([](PageSpec& s) { s.colorMap = {1, 2, 3}; }), ""},
        {"a whole palette", page([](PageSpec& s) {
             s.photometric = 3;
             s.bits = 1;
             s.colorMap = {0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF};
         }),
         ""},
        {"a palette one entry long", page([](PageSpec& s) {
             // One bit gives 2 colours of 3 values each, so 6 are needed and these are 9.
             s.photometric = 3;
             s.bits = 1;
             s.colorMap = {0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0, 0, 0};
         }),
         "Can't read ColorMap tag: it holds 9 values, where a palette of 1 bit takes 6"},
        {"a width without values", page([&](PageSpec& s) {
             s.width.reset();
             s.extra = {{256, 4, 0, ""}};
         }),
         "Can't read ImageWidth tag: it holds no values"},
        {"a width of an unknown type", page([&](PageSpec& s) {
             // The value 16 would fit; the type alone decides the refusal.
             s.width.reset();
             s.extra = {{256, 13, 1, b.u32({16})}};
         }),
         "Can't read ImageWidth tag: unknown field type 13"},
        {"a tag the rules do not know", page([&](PageSpec& s) { s.extra = {{305, 2, 3, "ab"}}; }), ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The reader gets only a pointer and a length, so the string is kept in a variable
        // declared before it and outlives it.
        const std::string bytes = tiffOf(k.spec);
        TiffFileRead reader(bytes.data(), bytes.size());
        std::string refusal;
        // The constructor does all the checking. If it returns, refusal stays empty, which is how
        // the table marks a page that is taken.
        try {
            TiffPageTags tags(reader, 0);
        } catch (const ETiffError& e) {
            refusal = e.message;
        }
        EXPECT_EQ(refusal, k.refusal);
    }
}

} // namespace
