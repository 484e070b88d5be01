/*
 * Runs FilterJPEG over JPEG streams and compares the rows, sizes and errors that come out with
 * what djpeg and ImageMagick give for the same files. There are two routes in: decodeBytes lets
 * JPEGBase find the image and hands it to decodeImage, while decodeError gives the raw stream to
 * decode, so that damage reaches the decoder without the reader refusing it first. CollectRows is
 * the sink on both, and it needs start before row, because the length of a row comes from the
 * output it stored. Input files come from the shared jpegFiles() folder and are made on first
 * request, so the tools must be installed.
 */
#include "jpegbmp/jpegdecoder.h"

#include "foundation/exception.h"
#include "jpegbmp/jpegreader.h"
#include "jpegfiles.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>

using namespace tsylib;
using namespace tsytest;

namespace {

class CollectRows : public JpegRowSink {
public:
    void start(const JpegOutput& o) override {
        ++starts;
        output = o;
    }
    void row(const uint8_t* samples) override {
        // A row is width × components bytes without padding: 96 × 3 = 288 for rgb.jpg. The bytes
        // are copied here, so nothing depends on the pointer after the call.
        pixels.append(reinterpret_cast<const char*>(samples), size_t(output.width) * size_t(output.components));
        ++rows;
    }

    JpegOutput output;
    // Rows end to end with no header or gap, so one == compares a whole decode with a tool's raw
    // samples.
    std::string pixels;
    int starts = 0;
    int rows = 0;
};

// Decodes the image the reader finds in bytes.
CollectRows decodeBytes(const std::string& bytes, FilterJPEG filter = FilterJPEG()) {
    std::istringstream in(bytes);
    // 150 is the density for files that state none; it has no bearing on the pixels.
    JPEGBase reader(&in, 150);
    CollectRows rows;
    // The image is read from the stream again here, so the stream and the reader both stay alive
    // until the decode ends.
    filter.decodeImage(*reader.images.front(), rows);
    return rows;
}

// The EFilterError a decode of bytes ends with (the whole stream, no reader).
Exception decodeError(const std::string& bytes, FilterJPEG filter = FilterJPEG()) {
    std::istringstream in(bytes);
    CollectRows rows;
    try {
        filter.decode(in, rows);
    } catch (const Exception& e) {
        // Returned by value as the base class: code and message survive, the derived type does
        // not, so callers can check only those two.
        return e;
    }
    // FAIL() would not compile in a function that returns a value; this records the failure and
    // lets the caller go on.
    ADD_FAILURE() << "decoded";
    return Exception("");
}

FilterJPEG scaledTo(int32_t edge) {
    FilterJPEG f;
    f.minimumEdge = edge;
    return f;
}

TEST(JpegDecoder, RowsAreThoseOfTheReferenceDecoder) {
    const auto& files = jpegFiles();
    struct Case {
        const char* file;
        int32_t minimumEdge;
        // The expected denominator is the largest that keeps both sides at or above the edge. For
        // rgb.jpg at 30, 1/2 gives 48 × 32 while 1/4 would give 24 × 16. For big.jpg at 100, 1/4
        // would give 128 × 96, too low by 4 lines. An image already smaller than the edge stays
        // whole.
        int scale, width, height, components;
    } cases[] = {
        {"rgb.jpg", 0, 1, 96, 64, 3},
        {"gray.jpg", 0, 1, 96, 64, 1},
        {"progressive.jpg", 0, 1, 96, 64, 3},
        {"restart.jpg", 0, 1, 96, 64, 3},
        {"firstscan.jpg", 0, 1, 96, 64, 3},
        {"exif.jpg", 0, 1, 96, 64, 3},
        // Several read buffers: refilled while the rows are decoded.
        {"big.jpg", 0, 1, 512, 384, 3},
        // DCT scaling keeps both sides at least the edge asked for.
        {"big.jpg", 100, 2, 256, 192, 3},
        {"bigprogressive.jpg", 40, 8, 64, 48, 3},
        {"rgb.jpg", 30, 2, 48, 32, 3},
        {"gray.jpg", 200, 1, 96, 64, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " edge " << c.minimumEdge);
        const CollectRows rows = decodeBytes(files.bytes(c.file), scaledTo(c.minimumEdge));
        EXPECT_EQ(rows.starts, 1);
        EXPECT_EQ(rows.output.scaleDenominator, c.scale);
        EXPECT_EQ(rows.output.width, c.width);
        EXPECT_EQ(rows.output.height, c.height);
        EXPECT_EQ(rows.output.components, c.components);
        EXPECT_EQ(rows.rows, c.height);
        // djpeg gets the denominator from the table, not the one the decoder reported. It reads
        // c.file from the folder, which works because files.bytes above has already created it.
        const std::string reference = pnmPixels(
            outputOf(files.folder.path(), "djpeg -pnm -scale 1/" + std::to_string(c.scale) + " " + c.file));
        // EXPECT_EQ would print both strings on a mismatch, over half a megabyte each for big.jpg.
        EXPECT_TRUE(rows.pixels == reference) << "decoded pixels differ from djpeg's";
    }
}

TEST(JpegDecoder, CmykSamplesAreDeliveredAsStored) {
    const auto& files = jpegFiles();
    const CollectRows rows = decodeBytes(files.bytes("cmyk.jpg"));
    EXPECT_EQ(rows.output.components, 4);
    ASSERT_EQ(rows.rows, JpegFiles::height);
    // ImageMagick undoes the Adobe inversion; the stored samples are its complement.
    std::string reference = outputOf(files.folder.path(), "convert cmyk.jpg -depth 8 cmyk:-");
    // The subtraction goes through unsigned char because char may be signed: 0x10 becomes 255 - 16
    // = 239, or 0xEF.
    for (char& c : reference)
        c = static_cast<char>(255 - static_cast<unsigned char>(c));
    EXPECT_TRUE(rows.pixels == reference);
}

TEST(JpegDecoder, UnencodeWritesTheRowsToAStream) {
    const auto& files = jpegFiles();
    std::istringstream in(files.bytes("gray.jpg"));
    std::ostringstream out;
    // The output carries samples only, no size or header, so it has to equal the pixel part of
    // djpeg's file.
    FilterJPEG().unencode(in, out, -1);
    EXPECT_TRUE(out.str() == pnmPixels(outputOf(files.folder.path(), "djpeg -pnm gray.jpg")));
}

TEST(JpegDecoder, OnlyTheImageTheReaderFoundIsDecoded) {
    const auto& files = jpegFiles();
    // The second image is grey, so three components show that the first was taken, and equal
    // pixels show that nothing behind its EOI got into the rows.
    const CollectRows first = decodeBytes(files.bytes("rgb.jpg") + files.bytes("gray.jpg") + "trailing");
    EXPECT_EQ(first.output.components, 3);
    EXPECT_TRUE(first.pixels == decodeBytes(files.bytes("rgb.jpg")).pixels);
}

TEST(JpegDecoder, DamagedDataEndsTheDecodeWithAFilterError) {
    const auto& files = jpegFiles();
    const std::string big = files.bytes("big.jpg");
    std::string corrupt = files.bytes("rgb.jpg");
    // Garbage in the entropy-coded data, far from the headers.
    for (size_t i = corrupt.size() - 200; i < corrupt.size() - 150; ++i)
        corrupt[i] = static_cast<char>(i * 37);
    // A quantisation table of a precision that does not exist.
    std::string badTable = files.bytes("rgb.jpg");
    // Four bytes on from the marker's 0xFF, past the marker and the length, stands a byte with the
    // precision in its upper half and the table number in its lower: 0x37 is precision 3, table 7.
    badTable[badTable.find("\xFF\xDB") + 4] = '\x37';

    struct Case {
        const char* what;
        std::string bytes;
        const char* message; // nullptr: libjpeg's own text
    } cases[] = {
        {"cut in the scan", big.substr(0, big.size() / 2), "unexpected end of JPEG data"},
        {"cut in the headers", big.substr(0, 300), "unexpected end of JPEG data"},
        {"cut in a large segment", files.bytes("exif.jpg").substr(0, 50000), "unexpected end of JPEG data"},
        {"corrupt scan data", corrupt, nullptr},
        {"bad table", badTable, nullptr},
        {"not a JPEG", "plain text, long enough to fill a few of libjpeg's reads", nullptr},
    };
    // By default libjpeg only warns about corrupt or missing scan data and carries on with made-up
    // samples, so these cases need the filter to end the decode itself. The cut at 50000 falls
    // inside the 60000 bytes of EXIF data, more than one read buffer holds.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Exception e = decodeError(c.bytes);
        EXPECT_EQ(e.code, 2500);
        if (c.message)
            EXPECT_EQ(e.message, c.message);
        else
            EXPECT_FALSE(e.message.empty());
    }
}

TEST(JpegDecoder, HostileImagesAreBounded) {
    const auto& files = jpegFiles();
    FilterJPEG pixels;
    // One below the 196608 pixels of big.jpg. The same image decodes further down with the limit
    // at exactly 196608, so the limit itself is still allowed.
    pixels.maxPixels = 512 * 384 - 1;
    FilterJPEG scans;
    scans.maxScans = 3;
    // The coefficients of a progressive image are held whole; a scaled decode too.
    FilterJPEG memory = scaledTo(8);
    // At two bytes a coefficient the luma of bigprogressive.jpg alone takes 512 × 384 × 2 = 393216
    // bytes, nearly four times this.
    memory.maxMemory = 100000;

    EXPECT_EQ(decodeError(files.bytes("big.jpg"), pixels).message, "image exceeds the pixel limit");
    EXPECT_EQ(decodeError(files.bytes("progressive.jpg"), scans).message, "JPEG image has more than 3 scans");
    const Exception e = decodeError(files.bytes("bigprogressive.jpg"), memory);
    EXPECT_EQ(e.code, 2500);
    EXPECT_FALSE(e.message.empty());
    // Within the bounds the same images decode.
    pixels.maxPixels = 512 * 384;
    EXPECT_EQ(decodeBytes(files.bytes("big.jpg"), pixels).rows, 384);
    // cjpeg's default progression for a colour image has ten scans, so this is just enough.
    scans.maxScans = 10;
    EXPECT_EQ(decodeBytes(files.bytes("progressive.jpg"), scans).rows, 64);
}

// libjpeg sets up only an image of one scan: for one of several it would take
// every scan into a buffer of the whole image first.
TEST(JpegDecoder, HeaderChecksSetUpOnlyImagesOfOneScan) {
    const auto& files = jpegFiles();
    FilterJPEG small;
    small.maxMemory = 100000; // too little for bigprogressive.jpg's coefficients
    const struct {
        const char* file;
        bool oneScan;
    } cases[] = {
        {"rgb.jpg", true},        {"gray.jpg", true},        {"restart.jpg", true},
        {"cmyk.jpg", true},       {"big.jpg", true},         {"progressive.jpg", false},
        {"firstscan.jpg", false}, {"sequential.jpg", false}, {"bigprogressive.jpg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::istringstream in(files.bytes(c.file));
        // For bigprogressive.jpg the false also shows that its coefficients were not buffered, as
        // 100000 bytes could not have held them.
        EXPECT_EQ(small.checkHeaders(in), c.oneScan);
    }
    // Set up, a bad table of the first scan is found.
    std::istringstream huffman(withBogusHuffmanTable(files.bytes("rgb.jpg")));
    try {
        // libjpeg takes such a table while reading the segment and rejects it when it builds the
        // decoding table, so this message is evidence that the set-up ran.
        small.checkHeaders(huffman);
        ADD_FAILURE() << "checked";
    } catch (const EFilterError& e) {
        EXPECT_EQ(e.message, "Bogus Huffman table definition");
    }
}

TEST(JpegDecoder, AnUnsupportedComponentCountIsRefusedBeforeReading) {
    const auto& files = jpegFiles();
    std::istringstream in(files.bytes("rgb.jpg"));
    JPEGBase reader(&in, 150);
    JPEGImage image = *reader.images.front();
    image.components = 2;
    // seekg fails on a stream whose failbit is set, so any state the reader left is cleared first.
    // Position 7 is just a mark: a seek to the image or a read would move it.
    in.clear();
    in.seekg(7);
    CollectRows rows;
    try {
        FilterJPEG().decodeImage(image, rows);
        FAIL();
    } catch (const EBmpError& e) {
        EXPECT_EQ(e.message, "Unsupported JPEG color mode");
        EXPECT_EQ(e.code, 3100);
    }
    EXPECT_EQ(in.tellg(), 7);
    EXPECT_EQ(rows.starts, 0);
}

// A stream whose storage fails after some bytes, as a block stream does when
// its file cannot be read.
class FailingBuffer : public std::stringbuf {
public:
    FailingBuffer(const std::string& bytes, std::streamsize good) : std::stringbuf(bytes), left(good) {}

protected:
    std::streamsize xsgetn(char* s, std::streamsize n) override {
        // A request beyond the remainder fails whole, even if part of it could be served. With
        // 100000 allowed, two reads of 40000 pass and a third throws with 20000 left.
        // Single-character reads do not come through here and are not counted.
        if (n > left)
            throw EFOpenError("the disk went away");
        left -= n;
        return std::stringbuf::xsgetn(s, n);
    }

private:
    std::streamsize left;
};

TEST(JpegDecoder, ErrorsOfTheStreamAndTheSinkPassThrough) {
    const auto& files = jpegFiles();
    FailingBuffer buffer(files.bytes("big.jpg"), 100000);
    std::istream in(&buffer);
    // Without this, istream would swallow the buffer's exception and merely set badbit; with it,
    // the original EFOpenError is rethrown.
    in.exceptions(std::ios::badbit);
    CollectRows rows;
    try {
        FilterJPEG().decode(in, rows);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.message, "the disk went away");
    }
    // Some rows had already arrived, so the exception came up in the middle of decoding and not
    // while the headers were read.
    EXPECT_GT(rows.rows, 0);

    class StopAfterTen : public CollectRows {
    public:
        void row(const uint8_t* samples) override {
            // Thrown on the eleventh call, before the base class counts it, so rows stays at 10
            // unless the decoder delivers more after the exception.
            if (rows == 10)
                throw ECanvasError("full");
            CollectRows::row(samples);
        }
    } stop;
    std::istringstream again(files.bytes("big.jpg"));
    EXPECT_THROW(FilterJPEG().decode(again, stop), ECanvasError);
    EXPECT_EQ(stop.rows, 10);
}

} // namespace
