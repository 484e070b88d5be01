// JPEG decoding through libjpeg, for page thumbnails.
//
// FilterJPEG feeds libjpeg from an input stream through a buffer of its own (the
// compressed data is never held whole) and hands every decoded row to a row sink,
// one row in memory at a time. libjpeg sits behind one guard object that owns the
// decompression state: a libjpeg error jumps back (setjmp/longjmp) into our own
// code and is thrown there as EFilterError (2500) with libjpeg's message, and the
// first libjpeg warning (corrupt data) ends the decode the same way; the process
// never exits. Headers of any size decode: the source refills as libjpeg reads.
//
// Hostile files are bounded: an image above maxPixels is refused before decoding,
// libjpeg's working memory (the coefficients of a progressive image) is capped at
// maxMemory, and a progressive image of more than maxScans scans is refused.
#pragma once

#include "pdf/filters.h"

#include <cstdint>
#include <istream>
#include <ostream>

namespace tsylib {

class JPEGImage;

// What a decode delivers, after libjpeg has read the image's headers.
struct JpegOutput {
    int32_t width = 0;            // pixels per row, after scaling
    int32_t height = 0;           // rows, after scaling
    int32_t components = 0;       // 1 gray, 3 red green blue, 4 cyan magenta yellow black
    int32_t scaleDenominator = 1; // the image was reduced to 1/scaleDenominator
};

// Receives the decoded image: start() once, then every row from the top, each
// width × components bytes. CMYK samples come as the file stores them (an
// Adobe-marked file stores them inverted). Either may throw to end the decode.
class JpegRowSink {
public:
    virtual void start(const JpegOutput& output) = 0;
    virtual void row(const uint8_t* samples) = 0;

protected:
    JpegRowSink() = default;
    JpegRowSink(const JpegRowSink&) = default;
    JpegRowSink& operator=(const JpegRowSink&) = default;
    ~JpegRowSink() = default;
};

class FilterJPEG : public Unencoder {
public:
    int32_t bufferSize = 32768; // bytes of compressed data read at a time
    // DCT scaling: the image is reduced by the largest of 1/2, 1/4 and 1/8 that
    // keeps both sides at least minimumEdge pixels (or as they are, when smaller).
    // 0 decodes at full size.
    int32_t minimumEdge = 0;
    int64_t maxPixels = int64_t(1) << 30;
    int64_t maxMemory = int64_t(1) << 30;
    int32_t maxScans = 1000;

    // Decodes the JPEG data that input holds from its current position, reading at
    // most length bytes of it (a negative length: up to the end of the input).
    // Only gray, RGB (or YCbCr) and CMYK (or YCCK) images are decoded; others are
    // EBmpError "Unsupported JPEG color mode".
    void decode(std::istream& input, JpegRowSink& sink, int64_t length = -1);

    // The image a reader found: its component count is checked first
    // ("Unsupported JPEG color mode", EBmpError, before anything is read), then
    // its bytes are decoded from the reader's stream.
    void decodeImage(const JPEGImage& image, JpegRowSink& sink);

    // Reads the headers of the JPEG data that input holds from its current
    // position (at most length bytes, a negative length: up to the end) with
    // libjpeg up to the start of the first scan. An image of one scan is then
    // set up for decoding, and the result is true; an image of several scans
    // is not (libjpeg checks the headers of its later scans only as it reads
    // them), and the result is false. No pixel is decoded, and memory stays
    // that of one row of blocks. EFilterError with libjpeg's message for what
    // it refuses; warnings pass.
    bool checkHeaders(std::istream& input, int64_t length = -1);

    // Writes the decoded rows one after another to output; length as for decode.
    void unencode(std::istream& input, std::ostream& output, int32_t length) override;
};

} // namespace tsylib
