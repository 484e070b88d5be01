/*
 * Gives JPEGBase files from the tools and byte strings put together by hand, then checks the image
 * it records or the error it throws. Hand-made input is joined from segment, frameHeader and
 * scanHeader, mostly with scan data that is mere filler, since these tests ask about structure and
 * not pixels. readJpeg turns a run into an Outcome, which outlives its reader and serves for plain
 * fields only. Tests that call copyData or resolution keep the reader and its stream in scope
 * instead, because copying goes back to the stream for the bytes.
 */
#include "jpegbmp/jpegreader.h"

#include "foundation/exception.h"
#include "jpegfiles.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

using namespace tsylib;
using namespace tsytest;
using namespace std::string_literals;

namespace {

// What the reader made of some bytes: the image, or the error's class and message.
struct Outcome {
    // Empty when the constructor threw, so a test must check it before reading a field.
    std::optional<JPEGImage> image;
    std::string error; // empty when the reader succeeded
    int code = 0;
};

Outcome readJpeg(const std::string& bytes, int32_t density = 150) {
    std::istringstream in(bytes);
    Outcome o;
    try {
        JPEGBase reader(&in, density);
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
        EXPECT_EQ(reader.images.size(), 1u);
        o.image.emplace(*reader.images.front());
        // The reader is destroyed at the end of this block, so the copy must not go on pointing to
        // it.
        o.image->owner = nullptr;
    } catch (const Exception& e) {
        o.error = e.message;
        o.code = e.code;
    }
    return o;
}

// The reader has to step over these by their lengths; the contents are filler. 65 bytes are the
// size of one 8-bit quantisation table, an index byte and 64 values.
const std::string tables = segment(0xDB, std::string(65, '\x01')) + segment(0xC4, std::string(29, '\x00'));
// 0xFF 0x00 is a stuffed data byte, not a marker, so the walk has to pass it. The s suffix keeps
// the zero: converted from a plain literal, the string would end after three bytes.
const std::string scanData = "\x12\x34\xFF\x00\x56"s;

// SOI, JFIF, tables, a frame, one scan with some entropy-coded data, EOI.
std::string minimal(int nf = 3, const std::string& app = jfifSegment(1, 1, 1, 72, 72)) {
    // The height comes before the width, as in the frame header itself, and the two differ so that
    // a swap would show.
    return jpegSOI + app + tables + frameHeader(0xC0, 20, 30, nf) + scanHeader(nf) + scanData + jpegEOI;
}

TEST(JpegReader, FilesMadeByTheToolsAreFoundWhole) {
    const auto& files = jpegFiles();
    struct Case {
        const char* name;
        int width, height, components;
        // libjpeg writes a JFIF header for grey and YCbCr images only, which is why the CMYK file
        // has none.
        bool jfif;
    } cases[] = {
        {"rgb.jpg", 96, 64, 3, true},
        {"gray.jpg", 96, 64, 1, true},
        {"progressive.jpg", 96, 64, 3, true},
        {"restart.jpg", 96, 64, 3, true},
        {"cmyk.jpg", 96, 64, 4, false},
        {"exif.jpg", 96, 64, 3, true},
        {"big.jpg", 512, 384, 3, true},
        // The first scan carries one component; the frame says three.
        {"firstscan.jpg", 96, 64, 3, true},
        {"sequential.jpg", 96, 64, 3, true},
        {"bigprogressive.jpg", 512, 384, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = files.bytes(c.name);
        std::istringstream in(bytes);
        JPEGBase reader(&in, 150);
        // Fatal, because front() on an empty list is undefined.
        ASSERT_EQ(reader.images.size(), 1u);
        const JPEGImage& image = *reader.images.front();
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.components, c.components);
        EXPECT_EQ(image.hasJfif, c.jfif);
        EXPECT_EQ(image.offset, 0);
        // The length runs from the SOI through the EOI, so for a file with nothing behind the
        // image it is the file's size.
        EXPECT_EQ(image.length, static_cast<int64_t>(bytes.size()));
        EXPECT_EQ(image.headerFault, "");
        std::ostringstream copy;
        // The reader has already walked the stream, so the copy has to go back to the image's
        // offset. Comparing all bytes also covers the metadata segments in exif.jpg.
        image.copyData(copy);
        EXPECT_TRUE(copy.str() == bytes);
    }
}

TEST(JpegReader, RestartMarkersInTheScanAreCounted) {
    const auto& files = jpegFiles();
    const auto plain = readJpeg(files.bytes("rgb.jpg"));
    const auto restart = readJpeg(files.bytes("restart.jpg"));
    ASSERT_TRUE(plain.image && restart.image);
    // 96 × 64 pixels at 2:1 sampling are 24 MCUs of 16 × 16; a restart after every second.
    EXPECT_GE(restart.image->markerCount, plain.image->markerCount + 11);
}

TEST(JpegReader, OnlyTheFirstOfTwoImagesIsTaken) {
    const auto& files = jpegFiles();
    const std::string first = files.bytes("rgb.jpg");
    std::istringstream in(first + files.bytes("gray.jpg") + "trailing");
    JPEGBase reader(&in, 150);
    ASSERT_EQ(reader.images.size(), 1u);
    // The grey image's SOI stands directly behind the first EOI, so a walk that ran on would give
    // a longer length.
    EXPECT_EQ(reader.images.front()->length, static_cast<int64_t>(first.size()));
    EXPECT_EQ(reader.images.front()->components, 3);
    std::ostringstream copy;
    reader.images.front()->copyData(copy);
    EXPECT_TRUE(copy.str() == first);
}

TEST(JpegReader, HandMadeStructures) {
    // The truncation cases cut from its end: two bytes less removes just the EOI, three also takes
    // the last byte of scan data.
    const std::string good = minimal();
    // The short segments are built to miss by a little. A length counts its own two bytes, so 1 is
    // impossible. A frame header has six fixed bytes, the last being the component count: five
    // bytes end before the count, and nine hold one component where a count of 3 needs 6 + 3 × 3 =
    // 15. A skipped frame type and a height of 0 share a message, as neither leaves a usable size.
    struct Case {
        const char* what;
        std::string bytes;
        const char* error; // nullptr: read, 20 × 30
    } cases[] = {
        {"minimal", good, nullptr},
        {"not a JPEG", "GIF89a", "not a valid JPEG file"},
        {"SOI without a marker behind it", jpegSOI + "\x00\xFF\xD9"s, "not a valid JPEG file"},
        {"empty", "", "not a valid JPEG file"},
        {"no frame header", jpegSOI + tables + scanHeader(3) + scanData + jpegEOI,
         "JPEG format not supported (no width or height found)"},
        {"a frame of height 0", jpegSOI + frameHeader(0xC0, 0, 30, 3) + scanHeader(3) + jpegEOI,
         "JPEG format not supported (no width or height found)"},
        {"lossless frame", jpegSOI + frameHeader(0xC3, 20, 30, 3) + scanHeader(3) + jpegEOI,
         "JPEG SOF3 frame header is not supported"},
        {"arithmetic frame", jpegSOI + frameHeader(0xC9, 20, 30, 3) + jpegEOI, "JPEG SOF9 frame header is not supported"},
        {"SOF10", jpegSOI + frameHeader(0xCA, 20, 30, 3) + jpegEOI, "JPEG SOF10 frame header is not supported"},
        // Frame types without a row of their own are skipped like any segment.
        {"SOF11 only", jpegSOI + frameHeader(0xCB, 20, 30, 3) + scanHeader(3) + jpegEOI,
         "JPEG format not supported (no width or height found)"},
        {"SOF15 only", jpegSOI + frameHeader(0xCF, 20, 30, 3) + scanHeader(3) + jpegEOI,
         "JPEG format not supported (no width or height found)"},
        {"12-bit samples", jpegSOI + frameHeader(0xC1, 20, 30, 3, 12) + scanHeader(3) + jpegEOI,
         "JPEG sample precision of 12 bits is not supported"},
        {"no scan", jpegSOI + frameHeader(0xC0, 20, 30, 3) + jpegEOI, "JPEG format not supported (no scan found)"},
        {"JFIF 2.0", minimal(3, jfifSegment(2, 0, 1, 72, 72)), "JPEG version is not supported"},
        // Cut short anywhere: never a silent success.
        {"ends in the scan data", good.substr(0, good.size() - 3), "unexpected end of file"},
        {"ends before EOI", good.substr(0, good.size() - 2), "unexpected end of file"},
        {"ends inside the scan header", jpegSOI + frameHeader(0xC0, 20, 30, 3) + scanHeader(3).substr(0, 8),
         "unexpected end of file"},
        {"ends inside a frame header", jpegSOI + frameHeader(0xC0, 20, 30, 3).substr(0, 9), "unexpected end of file"},
        {"ends inside a skipped table", jpegSOI + tables.substr(0, 30), "unexpected end of file"},
        {"ends inside JFIF", jpegSOI + jfifSegment(1, 1, 1, 72, 72).substr(0, 10), "unexpected end of file"},
        {"ends after a marker byte", jpegSOI + "\xFF", "unexpected end of file"},
        // A segment too short for what it must hold.
        {"length below 2", jpegSOI + "\xFF\xDB\x00\x01"s + jpegEOI, "JPEG segment length is invalid"},
        {"frame header without components", jpegSOI + segment(0xC0, "\x08\x00\x14\x00\x1E"s),
         "JPEG frame header is too short"},
        {"frame header shorter than its component list",
         jpegSOI + segment(0xC0, std::string("\x08\x00\x14\x00\x1E\x03\x01\x11\x00", 9)) + jpegEOI,
         "JPEG frame header is too short"},
        {"empty scan header", jpegSOI + frameHeader(0xC0, 20, 30, 3) + segment(0xDA, "") + jpegEOI,
         "JPEG scan header is too short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = readJpeg(c.bytes);
        if (!c.error) {
            ASSERT_TRUE(o.image) << o.error;
            EXPECT_EQ(o.image->height, 20);
            EXPECT_EQ(o.image->width, 30);
            continue;
        }
        EXPECT_FALSE(o.image);
        EXPECT_EQ(o.error, c.error);
        // Every refusal in the table has this one code, whether the file is no JPEG, unsupported
        // or cut short, so the message alone tells them apart.
        EXPECT_EQ(o.code, 2900);
    }
}

TEST(JpegReader, MarkersAreFoundWhereverTheyStand) {
    // In the fill case substr(1) drops the header's own 0xFF, since the last of the three in front
    // takes its place: the bytes read FF FF FF C0.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        // Fill bytes before a marker belong to no segment.
        {"fill bytes", jpegSOI + "\xFF\xFF\xFF" + frameHeader(0xC0, 20, 30, 3).substr(1) + scanHeader(3) + scanData +
                           "\xFF\xFF" + jpegEOI},
        // One byte of scan data, then the EOI right behind it.
        {"EOI after one data byte", jpegSOI + frameHeader(0xC0, 20, 30, 3) + scanHeader(3) + "\x12" + jpegEOI},
        {"stuffed zero before EOI", jpegSOI + frameHeader(0xC0, 20, 30, 3) + scanHeader(3) + "\xFF\x00"s + jpegEOI},
        // TEM and a second SOI stand alone, without a length.
        {"TEM", jpegSOI + "\xFF\x01" + frameHeader(0xC0, 20, 30, 3) + scanHeader(3) + jpegEOI},
        {"second SOI", jpegSOI + jpegSOI + frameHeader(0xC0, 20, 30, 3) + scanHeader(3) + jpegEOI},
        {"restart markers", jpegSOI + frameHeader(0xC0, 20, 30, 3) + scanHeader(3) + "\x01\xFF\xD0\x02\xFF\xD1" +
                                jpegEOI},
        {"stray bytes between segments", jpegSOI + frameHeader(0xC0, 20, 30, 3) + "xyz" + scanHeader(3) + jpegEOI},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = readJpeg(c.bytes);
        ASSERT_TRUE(o.image) << o.error;
        EXPECT_EQ(o.image->width, 30);
        // The whole input must be covered, so the EOI found is the one at the end. Taking a fill
        // byte, a stuffed zero or a lone marker for a segment would read a length out of the bytes
        // behind it and lose the place.
        EXPECT_EQ(o.image->length, static_cast<int64_t>(c.bytes.size()));
    }
}

TEST(JpegReader, ComponentsComeFromTheFrameAndTheFirstScanOnlyWithoutOne) {
    // Left without an EOI; the last case below adds it. There the frame and the scan both say one
    // component.
    const std::string frameOf1 = jpegSOI + frameHeader(0xC2, 20, 30, 1) + scanHeader(1) + scanData;
    // Progressive: the first scan holds one component of three.
    auto o = readJpeg(jpegSOI + frameHeader(0xC2, 20, 30, 3) + scanHeader(1) + scanData + scanHeader(2) + jpegEOI);
    ASSERT_TRUE(o.image) << o.error;
    // The scans carry one and two components; neither count may replace the frame's.
    EXPECT_EQ(o.image->components, 3);
    // A frame without components (a count of 0) leaves the first scan's count.
    o = readJpeg(jpegSOI + segment(0xC0, std::string("\x08\x00\x14\x00\x1E\x00", 6)) + scanHeader(4) + scanHeader(1) +
                 jpegEOI);
    ASSERT_TRUE(o.image) << o.error;
    // The 4 is the first scan's, and the second scan, with one component, does not overwrite it.
    EXPECT_EQ(o.image->components, 4);
    o = readJpeg(frameOf1 + jpegEOI);
    ASSERT_TRUE(o.image) << o.error;
    EXPECT_EQ(o.image->components, 1);
}

TEST(JpegReader, JfifFieldsAreReadOnlyFromAJfifSegment) {
    // JFIF 1.02, dots per centimetre.
    auto o = readJpeg(minimal(3, jfifSegment(1, 2, 2, 118, 118)), 150);
    ASSERT_TRUE(o.image);
    EXPECT_TRUE(o.image->hasJfif);
    EXPECT_EQ(o.image->jfifMajorVersion, 1);
    EXPECT_EQ(o.image->jfifMinorVersion, 2);
    EXPECT_EQ(o.image->densityUnits, 2);
    // Kept as read, per centimetre; converting to dots per inch is left to resolution().
    EXPECT_EQ(o.image->xDensity, 118);
    EXPECT_EQ(o.image->yDensity, 118);

    // EXIF first and no JFIF: the defaults stand.
    o = readJpeg(minimal(3, segment(0xE1, std::string("Exif\0\0", 6) + "data")), 200);
    ASSERT_TRUE(o.image);
    EXPECT_FALSE(o.image->hasJfif);
    EXPECT_EQ(o.image->densityUnits, 1);
    // This call passes 200 where the others pass 150, so the value must come from the argument and
    // not from a built-in default.
    EXPECT_EQ(o.image->xDensity, 200);
    EXPECT_EQ(o.image->yDensity, 200);

    // An APP0 that is not JFIF (JFXX, another maker's) has no version to check.
    for (const std::string& app0 : {segment(0xE0, std::string("JFXX\0\x13", 6) + "thumb"), segment(0xE0, "AVI1"),
                                    segment(0xE0, std::string("JFIF\0\x02", 6))}) {
        // The third segment has the JFIF name but ends after one version byte, a 2. Treated as
        // JFIF it would run into the version check that refuses 2.0; instead it is passed over.
        // The explicit lengths of 6 keep the zero byte inside each name.
        o = readJpeg(minimal(3, app0), 150);
        ASSERT_TRUE(o.image) << o.error;
        EXPECT_FALSE(o.image->hasJfif);
        EXPECT_EQ(o.image->jfifMajorVersion, 0);
        EXPECT_EQ(o.image->xDensity, 150);
    }
}

TEST(JpegReader, ResolutionNeverDividesByZero) {
    struct Case {
        int units, x, y;
        int32_t density;
        // Units of 2 are dots per centimetre: 100 × 2.54 = 254 and 50 × 2.54 = 127. With units of
        // 0 the numbers are only a ratio, so 1 to 2 at a default of 150 gives 150 and 150 × 2 / 1
        // = 300, and a zero on either side leaves both at the default. With real units a zero is
        // replaced on its own axis only, by the default in dots per inch: 0 and 50 give 96 and
        // 127.
        float dpiX, dpiY;
    } cases[] = {
        {1, 72, 72, 150, 72, 72},
        {2, 100, 100, 150, 254, 254},
        {0, 1, 2, 150, 150, 300},  // aspect ratio only
        {1, 0, 0, 150, 150, 150},  // no density given
        {0, 0, 0, 150, 150, 150},
        {0, 5, 0, 150, 150, 150},
        {2, 0, 50, 96, 96, 127},
        {7, 300, 200, 150, 300, 200}, // unknown units stay as read
        // A default below 1 dpi counts as 1; above the 16-bit range as 65535.
        {1, 0, 0, 0, 1, 1},
        {0, 0, 0, -5, 1, 1},
        {1, 0, 0, 70000, 65535, 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.units << " " << c.x << "x" << c.y << " default " << c.density);
        std::istringstream in(minimal(3, jfifSegment(1, 1, c.units, c.x, c.y)));
        JPEGBase reader(&in, c.density);
        const JPEGResolution r = reader.images.front()->resolution();
        // Compared with a tolerance of a few units in the last place, since 2.54 has no exact
        // binary form.
        EXPECT_FLOAT_EQ(r.x, c.dpiX);
        EXPECT_FLOAT_EQ(r.y, c.dpiY);
    }
}

TEST(JpegReader, AMissingOrFailedStreamCannotBeOpened) {
    EXPECT_THROW(JPEGBase(nullptr, 150), EFOpenError);
    std::istringstream failed(minimal());
    // The bytes are a good JPEG, so the stream's state alone causes the refusal. It has to be
    // noticed before the marker walk, whose errors carry 2900 and not 2001.
    failed.setstate(std::ios::failbit);
    try {
        JPEGBase reader(&failed, 150);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.message, "Can not open file ");
        EXPECT_EQ(e.code, 2001);
    }
}

TEST(JpegReader, CopyingAnImageThatLostItsBytesFails) {
    std::stringstream in(minimal());
    JPEGBase reader(&in, 150);
    // The content is swapped under the reader after it has recorded the image's length. copyData
    // then finds 10 bytes where the whole image should be, and has to throw instead of ending
    // quietly with a short copy.
    in.str(minimal().substr(0, 10));
    std::ostringstream out;
    EXPECT_THROW(reader.images.front()->copyData(out), EJPEGError);
}

} // namespace
