#include "jpegbmp/jpegreader.h"

#include "foundation/exception.h"
#include "foundation/tsysfunc.h"
#include "jpegbmp/jpegscancheck.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace tsylib {

namespace {

constexpr int kAPP0 = 0xE0;
constexpr int kTEM = 0x01;

[[noreturn]] void endOfFile() { throw EJPEGError("unexpected end of file"); }

// The refusal of an input that does not begin as a JPEG file, as a sentence.
std::string notJpeg(const std::string& name) {
    return name.empty() ? std::string("not a valid JPEG file") : name + " is not a valid JPEG file";
}

// Reads the stream front to back through a buffer of its own, so the entropy-coded
// data can be searched for markers a block at a time. Positions are the stream's;
// nothing past the size the stream had at the start is read.
class MarkerReader {
public:
    MarkerReader(std::istream& in, int64_t size) : in_(in), size_(size), buffer_(65536) {}

    int64_t position() const { return filled_ - static_cast<int64_t>(end_ - next_); }

    // The next byte, or -1 at the end of the data.
    int get() {
        if (next_ == end_ && !refill())
            return -1;
        return buffer_[next_++];
    }

    // The next byte; the end of the data is an error.
    int need() {
        const int b = get();
        if (b < 0)
            endOfFile();
        return b;
    }

    // Passes over bytes up to the next 0xFF, which is consumed; false at the end.
    bool skipToFF() {
        for (;;) {
            if (next_ == end_ && !refill())
                return false;
            const void* ff = std::memchr(buffer_.data() + next_, 0xFF, end_ - next_);
            if (ff) {
                next_ = static_cast<size_t>(static_cast<const uint8_t*>(ff) - buffer_.data()) + 1;
                return true;
            }
            next_ = end_;
        }
    }

    // Reads count bytes into to; the end of the data first is an error.
    void read(uint8_t* to, size_t count) {
        while (count > 0) {
            if (next_ == end_ && !refill())
                endOfFile();
            const size_t n = std::min(count, end_ - next_);
            std::memcpy(to, buffer_.data() + next_, n);
            next_ += n;
            to += n;
            count -= n;
        }
    }

    // Passes over count bytes, which must all be in the file.
    void skip(int64_t count) {
        if (count > size_ - position())
            endOfFile();
        const int64_t buffered = static_cast<int64_t>(end_ - next_);
        if (count <= buffered) {
            next_ += static_cast<size_t>(count);
            return;
        }
        filled_ = position() + count;
        next_ = end_ = 0;
        in_.clear();
        in_.seekg(filled_);
    }

private:
    bool refill() {
        const int64_t want = std::min<int64_t>(static_cast<int64_t>(buffer_.size()), size_ - filled_);
        if (want <= 0)
            return false;
        in_.read(reinterpret_cast<char*>(buffer_.data()), want);
        const int64_t got = in_.gcount();
        if (got <= 0)
            return false;
        filled_ += got;
        next_ = 0;
        end_ = static_cast<size_t>(got);
        return true;
    }

    std::istream& in_;
    int64_t size_;
    int64_t filled_ = 0; // stream position just past the buffered bytes
    std::vector<uint8_t> buffer_;
    size_t next_ = 0;
    size_t end_ = 0;
};

uint16_t bigEndian16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// The code of the next marker. Bytes that are no marker (entropy-coded data,
// stuffed 0xFF 0x00 pairs, stray bytes) are passed over, and so are fill bytes:
// any number of 0xFF may stand before a marker's code.
int nextMarker(MarkerReader& r) {
    for (;;) {
        if (!r.skipToFF())
            endOfFile();
        int code;
        do
            code = r.need();
        while (code == 0xFF);
        if (code != 0)
            return code;
    }
}

// A segment's data: its length field is read and checked, then its data bytes,
// which must all be in the file.
std::vector<uint8_t> readSegment(MarkerReader& r) {
    uint8_t field[2];
    r.read(field, 2);
    const int length = bigEndian16(field);
    if (length < 2)
        throw EJPEGError("JPEG segment length is invalid");
    std::vector<uint8_t> data(static_cast<size_t>(length - 2));
    r.read(data.data(), data.size());
    return data;
}

void skipSegment(MarkerReader& r) {
    uint8_t field[2];
    r.read(field, 2);
    const int length = bigEndian16(field);
    if (length < 2)
        throw EJPEGError("JPEG segment length is invalid");
    r.skip(length - 2);
}

[[noreturn]] void tooShort(const char* what) {
    throw EJPEGError(std::string("JPEG ") + what + " is too short");
}

} // namespace

JPEGBase::JPEGBase(std::istream* input, int32_t density, std::string inputName)
    : name(std::move(inputName)), stream(input), defaultDensity(std::clamp<int32_t>(density, 1, 65535)) {
    readImages();
}

JPEGBase::~JPEGBase() = default;

void JPEGBase::readImages() {
    images.clear();
    if (!stream || stream->fail())
        throw EFOpenError("Can not open file " + name);
    stream->seekg(0, std::ios::end);
    streamSize = static_cast<int64_t>(stream->tellg());
    stream->seekg(0);
    if (!*stream || streamSize < 0)
        throw EFOpenError("Can not open file " + name);
    char head[3];
    if (!stream->read(head, 3) || static_cast<uint8_t>(head[0]) != 0xFF || static_cast<uint8_t>(head[1]) != kSOI ||
        static_cast<uint8_t>(head[2]) != 0xFF)
        throw EJPEGError(notJpeg(name));
    stream->seekg(0);
    images.push_back(std::make_unique<JPEGImage>(*this));
}

JPEGImage::JPEGImage(JPEGBase& reader)
    : owner(&reader), xDensity(static_cast<uint16_t>(reader.defaultDensity)),
      yDensity(static_cast<uint16_t>(reader.defaultDensity)) {
    std::istream& in = *reader.stream;
    offset = static_cast<int64_t>(in.tellg());
    MarkerReader r(in, reader.streamSize);
    r.skip(offset);
    if (r.need() != 0xFF || r.need() != kSOI)
        throw EJPEGError(notJpeg(reader.name));

    uint16_t frameComponents = 0;
    uint16_t scanComponents = 0;
    bool sawScan = false;
    ScanHeaderCheck check;
    for (;;) {
        const int code = nextMarker(r);
        if (code == kEOI) {
            length = r.position() - offset;
            break;
        }
        if ((code >= kRST0 && code <= kSOI) || code == kTEM || code == 0x02) {
            // Markers without a segment: restart markers, SOI, TEM.
            check.marker(code);
        } else if (isDecodedFrame(code)) {
            const auto data = readSegment(r);
            if (data.size() < 6 || data.size() < 6 + 3 * size_t(data[5]))
                tooShort("frame header");
            if (data[0] != 8)
                throw EJPEGError("JPEG sample precision of " + std::to_string(data[0]) + " bits is not supported");
            height = bigEndian16(&data[1]);
            width = bigEndian16(&data[3]);
            frameComponents = data[5];
            check.segment(code, data);
        } else if (code == kSOF3 || (code >= kSOF5 && code <= kSOF7) || code == kSOF9 || code == kSOF10) {
            throw EJPEGError("JPEG SOF" + std::to_string(code - kSOF0) + " frame header is not supported");
        } else if (code == kSOS) {
            const auto data = readSegment(r);
            if (data.empty() || data.size() < 4 + 2 * size_t(data[0]))
                tooShort("scan header");
            if (!sawScan)
                scanComponents = data[0];
            sawScan = true;
            check.segment(code, data);
        } else if (code == kDHT || code == kDQT || code == kDRI || code == kDAC) {
            check.segment(code, readSegment(r));
        } else if (code == kAPP0) {
            const auto data = readSegment(r);
            // A JFIF segment too short for its fields is passed over, as decoders do.
            if (data.size() >= 12 && std::memcmp(data.data(), "JFIF", 5) == 0) {
                hasJfif = true;
                jfifMajorVersion = data[5];
                jfifMinorVersion = data[6];
                densityUnits = data[7];
                xDensity = bigEndian16(&data[8]);
                yDensity = bigEndian16(&data[10]);
                if (jfifMajorVersion != 1)
                    throw EJPEGError("JPEG version is not supported");
            }
        } else {
            check.marker(code);
            skipSegment(r);
        }
        ++markerCount;
    }

    if (width == 0 || height == 0)
        throw EJPEGError("JPEG format not supported (no width or height found)");
    if (!sawScan)
        throw EJPEGError("JPEG format not supported (no scan found)");
    components = frameComponents != 0 ? frameComponents : scanComponents;
    headerFault = check.fault();
}

void JPEGImage::copyData(std::ostream& out) const {
    std::istream& in = *owner->stream;
    in.clear();
    in.seekg(offset);
    StreamCopier copier;
    copier.copyBytes(in, out, length);
    if (copier.byteCount != length)
        throw EJPEGError("unexpected end of file");
}

JPEGResolution JPEGImage::resolution() const {
    const float fallback = static_cast<float>(owner->defaultDensity);
    float x = xDensity;
    float y = yDensity;
    if (densityUnits == 0) {
        if (x > 0.0001f) {
            y = fallback * y / x;
            x = fallback;
        }
    } else if (densityUnits == 2) {
        x *= 2.54f;
        y *= 2.54f;
    }
    if (x < 0.0001f)
        x = fallback;
    if (y < 0.0001f)
        y = fallback;
    return {x, y};
}

} // namespace tsylib
