#include "jpegbmp/jpegdecoder.h"

#include "foundation/exception.h"
#include "jpegbmp/jpegreader.h"
#include "pdf/pdfbase.h"
#include "raster/canvas.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include <jpeglib.h>

namespace tsylib {

namespace {

// Four times the largest thumbnail side: enough pixels for a box average.
constexpr int32_t thumbnailDecodeEdge = 424;

// The one owner of libjpeg's decompression state. libjpeg is C: nothing may be
// thrown through it. Its errors therefore jump (longjmp) back into run(), which
// throws them; the routines libjpeg calls back (source, error, progress) hold no
// object with a destructor when they jump, and a failure of the stream is kept
// and thrown again by run(). The destructor releases everything in every case.
class JpegDecompression {
public:
    JpegDecompression(std::istream& input, int64_t limit, int32_t chunk, int64_t memory, int32_t scans)
        : in(input), remaining(limit), bufferSize(static_cast<size_t>(std::max(chunk, 1024))),
          buffer(new(std::nothrow) uint8_t[bufferSize]) {
        if (!buffer)
            throw EFilterError("memory allocation problem");
        info.err = jpeg_std_error(&errors.pub);
        errors.pub.error_exit = errorExit;
        errors.pub.output_message = outputMessage;
        try {
            run([this] { jpeg_create_decompress(&info); });
        } catch (...) {
            jpeg_destroy_decompress(&info);
            throw;
        }
        info.mem->max_memory_to_use = static_cast<long>(std::min<int64_t>(memory, std::numeric_limits<long>::max()));

        source.owner = this;
        source.pub.init_source = [](j_decompress_ptr) {};
        source.pub.fill_input_buffer = fillInputBuffer;
        source.pub.skip_input_data = skipInputData;
        source.pub.resync_to_restart = jpeg_resync_to_restart;
        source.pub.term_source = [](j_decompress_ptr) {};
        source.pub.next_input_byte = buffer.get();
        source.pub.bytes_in_buffer = 0;
        info.src = &source.pub;

        progress.maxScans = scans;
        progress.pub.progress_monitor = watchScans;
        info.progress = &progress.pub;
    }

    ~JpegDecompression() {
        info.src = nullptr;
        info.progress = nullptr;
        jpeg_destroy_decompress(&info);
    }

    JpegDecompression(const JpegDecompression&) = delete;
    JpegDecompression& operator=(const JpegDecompression&) = delete;

    // Runs one libjpeg call; its error comes back here as an exception.
    template <class Call> void run(Call call) {
        if (setjmp(errors.jump) != 0)
            raise();
        call();
    }

    // Warnings (corrupt data that libjpeg reads on) pass without a word.
    void ignoreWarnings() { errors.warningsEnd = false; }

    jpeg_decompress_struct info{};

private:
    struct Errors {
        jpeg_error_mgr pub; // first: libjpeg's pointer to it is a pointer to the whole
        std::jmp_buf jump;
        char message[JMSG_LENGTH_MAX];
        bool warningsEnd = true;
    };
    struct Source {
        jpeg_source_mgr pub;
        JpegDecompression* owner;
    };
    struct Progress {
        jpeg_progress_mgr pub;
        int32_t maxScans;
    };

    static JpegDecompression& of(j_decompress_ptr d) { return *reinterpret_cast<Source*>(d->src)->owner; }
    static Errors& errorsOf(j_common_ptr c) { return *reinterpret_cast<Errors*>(c->err); }

    [[noreturn]] void raise() {
        if (failure) {
            std::exception_ptr caught = failure;
            failure = nullptr;
            std::rethrow_exception(caught);
        }
        throw EFilterError(errors.message);
    }

    [[noreturn]] static void jump(Errors& e) { std::longjmp(e.jump, 1); }

    [[noreturn]] void fail(const char* text) {
        std::snprintf(errors.message, sizeof errors.message, "%s", text);
        jump(errors);
    }

    static void errorExit(j_common_ptr c) {
        Errors& e = errorsOf(c);
        (*e.pub.format_message)(c, e.message);
        jump(e);
    }

    // Warnings come here too: the first one ends the decode, unless only the
    // headers are read.
    static void outputMessage(j_common_ptr c) {
        if (errorsOf(c).warningsEnd)
            errorExit(c);
    }

    // Loads the next block of the image. False at its end or when the stream
    // failed; a thrown stream error is kept for run().
    bool refill() noexcept {
        try {
            const int64_t want = std::min<int64_t>(static_cast<int64_t>(bufferSize), remaining);
            if (want <= 0)
                return false;
            in.read(reinterpret_cast<char*>(buffer.get()), want);
            const int64_t got = in.gcount();
            if (got <= 0)
                return false;
            remaining -= got;
            source.pub.next_input_byte = buffer.get();
            source.pub.bytes_in_buffer = static_cast<size_t>(got);
            return true;
        } catch (...) {
            failure = std::current_exception();
            return false;
        }
    }

    bool pass(int64_t count) noexcept {
        try {
            if (count > remaining)
                return false;
            in.ignore(count);
            remaining -= in.gcount();
            return in.gcount() == count;
        } catch (...) {
            failure = std::current_exception();
            return false;
        }
    }

    static boolean fillInputBuffer(j_decompress_ptr d) {
        JpegDecompression& self = of(d);
        if (!self.refill())
            self.fail("unexpected end of JPEG data");
        return TRUE;
    }

    // Segments libjpeg does not use; those that reach beyond the buffer are
    // passed over in the stream, whatever their size.
    static void skipInputData(j_decompress_ptr d, long count) {
        if (count <= 0)
            return;
        jpeg_source_mgr& src = *d->src;
        if (static_cast<size_t>(count) <= src.bytes_in_buffer) {
            src.next_input_byte += count;
            src.bytes_in_buffer -= static_cast<size_t>(count);
            return;
        }
        const int64_t rest = count - static_cast<int64_t>(src.bytes_in_buffer);
        src.next_input_byte += src.bytes_in_buffer;
        src.bytes_in_buffer = 0;
        JpegDecompression& self = of(d);
        if (!self.pass(rest))
            self.fail("unexpected end of JPEG data");
    }

    static void watchScans(j_common_ptr c) {
        if (!c->is_decompressor)
            return;
        auto d = reinterpret_cast<j_decompress_ptr>(c);
        JpegDecompression& self = of(d);
        if (d->input_scan_number > self.progress.maxScans) {
            Errors& e = self.errors;
            std::snprintf(e.message, sizeof e.message, "JPEG image has more than %d scans",
                          static_cast<int>(self.progress.maxScans));
            jump(e);
        }
    }

    Errors errors{};
    Source source{};
    Progress progress{};
    std::istream& in;
    int64_t remaining;
    size_t bufferSize;
    std::unique_ptr<uint8_t[]> buffer;
    std::exception_ptr failure;
};

// The output colour space libjpeg is asked for, and its sample count.
int32_t outputComponents(jpeg_decompress_struct& info) {
    switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        info.out_color_space = JCS_GRAYSCALE;
        return 1;
    case JCS_YCbCr:
    case JCS_RGB:
        info.out_color_space = JCS_RGB;
        return 3;
    case JCS_CMYK:
    case JCS_YCCK:
        info.out_color_space = JCS_CMYK;
        return 4;
    default:
        throw EBmpError("Unsupported JPEG color mode");
    }
}

// The largest reduction of 1/2, 1/4 and 1/8 that keeps both sides at least
// minimumEdge pixels (or whole, when they are smaller).
int32_t scaleFor(int64_t width, int64_t height, int32_t minimumEdge) {
    if (minimumEdge <= 0)
        return 1;
    const int64_t needX = std::min<int64_t>(width, minimumEdge);
    const int64_t needY = std::min<int64_t>(height, minimumEdge);
    int32_t scale = 1;
    while (scale < 8 && (width + 2 * scale - 1) / (2 * scale) >= needX && (height + 2 * scale - 1) / (2 * scale) >= needY)
        scale *= 2;
    return scale;
}

class StreamRows : public JpegRowSink {
public:
    explicit StreamRows(std::ostream& output) : out(output) {}
    void start(const JpegOutput& output) override { rowBytes = int64_t(output.width) * output.components; }
    void row(const uint8_t* samples) override {
        out.write(reinterpret_cast<const char*>(samples), static_cast<std::streamsize>(rowBytes));
        if (!out)
            throw EFilterError("write filter error");
    }

private:
    std::ostream& out;
    int64_t rowBytes = 0;
};

// Makes the canvas once libjpeg has told the output's size and fills it row
// by row. CMYK samples are complemented: the page draws them through an
// inverting /Decode, and the thumbnail must show what the page shows.
class CanvasRows : public JpegRowSink {
public:
    explicit CanvasRows(tmpstreambase& blockStore) : store(blockStore) {}

    void start(const JpegOutput& output) override {
        switch (output.components) {
        case 1:
            canvas = std::make_unique<TSYCanvasGray8>(store, output.width, output.height);
            break;
        case 3:
            canvas = std::make_unique<TSYCanvasRGB>(store, output.width, output.height);
            break;
        case 4:
            canvas = std::make_unique<TSYCanvasCMYK>(store, output.width, output.height);
            inverted.resize(static_cast<size_t>(canvas->rowBytes()));
            break;
        default:
            throw EBmpError("Unsupported JPEG color mode");
        }
        rowBytes = static_cast<std::streamsize>(canvas->rowBytes());
    }

    void row(const uint8_t* samples) override {
        const char* bytes = reinterpret_cast<const char*>(samples);
        if (!inverted.empty()) {
            for (size_t i = 0; i < inverted.size(); ++i)
                inverted[i] = static_cast<char>(~samples[i]);
            bytes = inverted.data();
        }
        canvas->rowStore->write(bytes, rowBytes);
        if (!*canvas->rowStore)
            throw EFilterError("write filter error");
    }

    std::unique_ptr<TSYCanvasBase> canvas;

private:
    tmpstreambase& store;
    std::vector<char> inverted;
    std::streamsize rowBytes = 0;
};

} // namespace

void FilterJPEG::decode(std::istream& input, JpegRowSink& sink, int64_t length) {
    JpegDecompression d(input, length < 0 ? std::numeric_limits<int64_t>::max() : length, bufferSize, maxMemory,
                        maxScans);
    jpeg_decompress_struct& info = d.info;
    d.run([&info] { jpeg_read_header(&info, TRUE); });

    const int32_t components = outputComponents(info);
    if (int64_t(info.image_width) * info.image_height > maxPixels)
        throw EFilterError("image exceeds the pixel limit");
    const int32_t scale = scaleFor(info.image_width, info.image_height, minimumEdge);
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned>(scale);

    d.run([&info] { jpeg_start_decompress(&info); });
    if (info.output_components != components)
        throw EBmpError("Unsupported JPEG color mode");
    JpegOutput output;
    output.width = static_cast<int32_t>(info.output_width);
    output.height = static_cast<int32_t>(info.output_height);
    output.components = components;
    output.scaleDenominator = scale;

    const size_t rowBytes = size_t(info.output_width) * size_t(components);
    std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[rowBytes]);
    if (!row)
        throw EFilterError("memory allocation problem");
    sink.start(output);
    JSAMPROW rows[1] = {row.get()};
    while (info.output_scanline < info.output_height) {
        JDIMENSION got = 0;
        d.run([&] { got = jpeg_read_scanlines(&info, rows, 1); });
        if (got != 1)
            throw EFilterError("unexpected end of JPEG data");
        sink.row(row.get());
    }
    d.run([&info] { jpeg_finish_decompress(&info); });
}

// libjpeg reads the headers through the first scan's own (jpeg_read_header:
// segment lengths, tables, frame, the scan's components). An image of one scan
// is then set up as a decode would set it up (jpeg_start_decompress: sampling
// factors, quantisation tables latched, Huffman tables built); since no row is
// read, nothing is decoded, and the output asked for unconverted and at 1/8 is
// the cheapest setup. An image of several scans is not set up: libjpeg would
// first take every scan into a buffer of the whole image's coefficients.
bool FilterJPEG::checkHeaders(std::istream& input, int64_t length) {
    JpegDecompression d(input, length < 0 ? std::numeric_limits<int64_t>::max() : length, bufferSize, maxMemory,
                        maxScans);
    d.ignoreWarnings();
    jpeg_decompress_struct& info = d.info;
    d.run([&info] { jpeg_read_header(&info, TRUE); });
    bool severalScans = false;
    d.run([&] { severalScans = jpeg_has_multiple_scans(&info); });
    if (severalScans)
        return false;
    info.out_color_space = info.jpeg_color_space;
    info.scale_num = 1;
    info.scale_denom = 8;
    d.run([&info] { jpeg_start_decompress(&info); });
    return true;
}

void FilterJPEG::decodeImage(const JPEGImage& image, JpegRowSink& sink) {
    if (image.components != 1 && image.components != 3 && image.components != 4)
        throw EBmpError("Unsupported JPEG color mode");
    std::istream& in = *image.owner->stream;
    in.clear();
    in.seekg(image.offset);
    if (!in)
        throw EFilterError("unexpected end of JPEG data");
    decode(in, sink, image.length);
}

void JPEGImage::checkHeaders() const {
    std::istream& in = *owner->stream;
    in.clear();
    in.seekg(offset);
    if (!in)
        throw EJPEGError("unexpected end of file");
    bool oneScan = false;
    try {
        oneScan = FilterJPEG().checkHeaders(in, length);
    } catch (const EFilterError& e) {
        throw EJPEGError(e.message);
    }
    // The setup and the later scans of an image of several scans, as the
    // marker walk found them.
    if (!oneScan && !headerFault.empty())
        throw EJPEGError(headerFault);
}

std::unique_ptr<TSYCanvasBase> JPEGImage::decodeToCanvas(PdfBase& document) const {
    FilterJPEG filter;
    filter.minimumEdge = thumbnailDecodeEdge;
    CanvasRows rows(document);
    filter.decodeImage(*this, rows);
    return std::move(rows.canvas);
}

void FilterJPEG::unencode(std::istream& input, std::ostream& output, int32_t length) {
    StreamRows rows(output);
    decode(input, rows, length);
}

} // namespace tsylib
