// Arbitrary bytes as a JPEG file: the marker walk, the copy of the image it
// found, libjpeg's decoding of that image and of the bytes as they are, and
// the converter's page of the file (with a thumbnail for odd sizes) in a
// document in memory.
#include "fuzzconverter.h"
#include "jpegbmp/jpegconverter.h"
#include "jpegbmp/jpegdecoder.h"
#include "jpegbmp/jpegreader.h"
#include "pdf/pdfbase.h"

#include "foundation/exception.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

using namespace tsylib;

namespace {

// Checks that the decoder keeps to what it announced.
class CheckedRows : public JpegRowSink {
public:
    void start(const JpegOutput& o) override {
        if (started || o.width <= 0 || o.height <= 0 || (o.components != 1 && o.components != 3 && o.components != 4))
            std::abort();
        started = true;
        output = o;
    }
    void row(const uint8_t* samples) override {
        if (!started || ++rows > output.height)
            std::abort();
        sum += samples[0] + samples[size_t(output.width) * size_t(output.components) - 1];
    }
    bool finished() const { return started && rows == output.height; }

    JpegOutput output;
    bool started = false;
    int32_t rows = 0;
    uint32_t sum = 0;
};

// Bounds that keep one input's work small.
FilterJPEG smallFilter() {
    FilterJPEG f;
    f.minimumEdge = 32;
    f.maxPixels = int64_t(1) << 26;
    f.maxMemory = int64_t(64) << 20;
    f.maxScans = 100;
    return f;
}

void decode(FilterJPEG f, std::istream& in, int64_t length) {
    CheckedRows rows;
    try {
        f.decode(in, rows, length);
        if (!rows.finished())
            std::abort(); // a decode that returns has delivered every row
    } catch (const Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream in(bytes);
    int64_t imageLength = -1;
    try {
        JPEGBase reader(&in, 150);
        if (reader.images.size() != 1)
            std::abort();
        const JPEGImage& image = *reader.images.front();
        if (image.width == 0 || image.height == 0 || image.offset != 0 || image.length < 4 ||
            image.length > int64_t(size) || bytes.compare(size_t(image.length) - 2, 2, "\xFF\xD9") != 0)
            std::abort(); // the image lies whole in the file and ends with its EOI
        imageLength = image.length;
        const JPEGResolution r = image.resolution();
        if (!std::isfinite(r.x) || !std::isfinite(r.y) || r.x <= 0 || r.y <= 0)
            std::abort(); // a page size is divided by these
        std::ostringstream copy;
        image.copyData(copy);
        if (copy.str() != bytes.substr(0, size_t(image.length)))
            std::abort();
        CheckedRows rows;
        try {
            smallFilter().decodeImage(image, rows);
            if (!rows.finished())
                std::abort();
        } catch (const Exception&) {
        }
    } catch (const Exception&) {
    }
    std::istringstream raw(bytes);
    decode(smallFilter(), raw, -1);

    FuzzConverter<JPEGConverter> converter(size % 2 == 1);
    if (IPdfDict* page = converter.convert(bytes)) {
        auto* resources = dynamic_cast<PdfDict*>(page->get("Resources"));
        auto* images = resources ? dynamic_cast<PdfDict*>(resources->get("XObject")) : nullptr;
        auto* image = images ? dynamic_cast<IPdfStream*>(images->get("I-0")) : nullptr;
        if (!image || image->size() != imageLength)
            std::abort(); // the page draws the image the reader found, whole
    }
    return 0;
}
