#include "jpegbmp/jpegreader.h"

#include "foundation/exception.h"
#include "foundation/tsysfunc.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include <jpeglib.h>
// libjpeg's message codes, so a fault found here reads as libjpeg words it.
#include <jerror.h>

namespace tsylib {

namespace {

constexpr int kSOI = 0xD8;
constexpr int kEOI = 0xD9;
constexpr int kSOS = 0xDA;
constexpr int kDHT = 0xC4;
constexpr int kDAC = 0xCC;
constexpr int kDQT = 0xDB;
constexpr int kDRI = 0xDD;
constexpr int kAPP0 = 0xE0;
constexpr int kTEM = 0x01;

[[noreturn]] void endOfFile() { throw EJPEGError("unexpected end of file"); }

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

// libjpeg's text for one of its message codes.
std::string libjpegMessage(int code, std::initializer_list<int> parameters) {
    jpeg_error_mgr errors{};
    jpeg_std_error(&errors);
    jpeg_common_struct owner{};
    owner.err = &errors;
    errors.msg_code = code;
    int k = 0;
    for (const int parameter : parameters)
        errors.msg_parm.i[k++] = parameter;
    char text[JMSG_LENGTH_MAX];
    (*errors.format_message)(&owner, text);
    return text;
}

// What libjpeg refuses in the markers and headers of an image as it reads them
// all, which it does for an image of several scans before it delivers a row:
// segments it cannot parse, a second SOI or frame, markers it does not know, a
// scan naming a component the frame lacks or a table never defined or making
// no code, progression parameters out of range. Only headers are looked at, in
// the order libjpeg meets them; the first fault is kept in libjpeg's words.
class ScanHeaderCheck {
public:
    const std::string& fault() const { return fault_; }

    // Markers without a segment of their own, and markers libjpeg stops at.
    void marker(int code) {
        if (code == kSOI)
            fail(JERR_SOI_DUPLICATE);
        else if (code == 0xC8 || code == 0xCB || (code >= 0xCD && code <= 0xCF))
            fail(JERR_SOF_UNSUPPORTED, {code});
        else if ((code >= 0x02 && code <= 0xBF) || code == 0xDE || code == 0xDF || (code >= 0xF0 && code <= 0xFD))
            fail(JERR_UNKNOWN_MARKER, {code});
    }

    // SOF0, SOF1 or SOF2, whose data holds its component list whole.
    void frame(int code, const std::vector<uint8_t>& data) {
        if (sawFrame_)
            fail(JERR_SOF_DUPLICATE);
        sawFrame_ = true;
        progressive_ = code == 0xC2;
        components_.clear();
        for (size_t k = 0; k < data[5]; ++k) {
            const uint8_t* c = &data[6 + 3 * k];
            components_.push_back({c[0], c[1] >> 4, c[1] & 15, c[2]});
        }
    }

    void huffmanTables(const std::vector<uint8_t>& data) {
        size_t at = 0;
        size_t left = data.size();
        while (left > 16 && !failed()) {
            int index = data[at];
            HuffmanTable table;
            table.defined = true;
            int count = 0;
            for (int length = 1; length <= 16; ++length)
                count += table.counts[length] = data[at + length];
            at += 17;
            left -= 17;
            if (count > 256 || size_t(count) > left)
                return fail(JERR_BAD_HUFF_TABLE);
            table.judge(data.data() + at);
            at += size_t(count);
            left -= size_t(count);
            const bool ac = (index & 0x10) != 0;
            if (ac)
                index -= 0x10;
            if (index >= 4)
                return fail(JERR_DHT_INDEX, {index});
            (ac ? ac_ : dc_)[size_t(index)] = table;
        }
        if (left != 0)
            fail(JERR_BAD_LENGTH);
    }

    void quantisationTables(const std::vector<uint8_t>& data) {
        size_t at = 0;
        int64_t left = static_cast<int64_t>(data.size());
        while (left > 0 && !failed()) {
            const int table = data[at] & 15;
            const bool wide = (data[at] >> 4) != 0;
            if (table >= 4)
                return fail(JERR_DQT_INDEX, {table});
            quantisation_[size_t(table)] = true;
            const int64_t size = wide ? 129 : 65;
            at += static_cast<size_t>(size);
            left -= size;
        }
        if (left != 0)
            fail(JERR_BAD_LENGTH);
    }

    void restartInterval(const std::vector<uint8_t>& data) {
        if (data.size() != 2)
            fail(JERR_BAD_LENGTH);
    }

    // Arithmetic conditioning tables: parsed, though no frame here decodes them.
    void arithmeticTables(const std::vector<uint8_t>& data) {
        size_t at = 0;
        int64_t left = static_cast<int64_t>(data.size());
        while (left > 0 && !failed()) {
            const int index = data[at];
            const int value = at + 1 < data.size() ? data[at + 1] : 0;
            at += 2;
            left -= 2;
            if (index >= 32)
                return fail(JERR_DAC_INDEX, {index});
            if (index < 16 && (value & 15) > (value >> 4))
                return fail(JERR_DAC_VALUE, {value});
        }
        if (left != 0)
            fail(JERR_BAD_LENGTH);
    }

    // A scan header whose data holds its component list and parameters whole.
    void scan(const std::vector<uint8_t>& data) {
        if (failed())
            return;
        if (!sawFrame_)
            return fail(JERR_SOS_NO_SOF);
        const int count = data[0];
        if (data.size() != size_t(2 * count + 4) || count < 1 || count > 4)
            return fail(JERR_BAD_LENGTH);
        // The frame's components in the scan's order, named once each. libjpeg
        // looks for the scan's i-th component from the frame's i-th on, and
        // among the frame's first four only: a scan lists them in frame order.
        std::array<FrameComponent*, 4> members{};
        const size_t searched = std::min<size_t>(components_.size(), 4);
        for (size_t i = 0; i < size_t(count); ++i) {
            const int id = data[1 + 2 * i];
            FrameComponent* member = nullptr;
            for (size_t k = i; k < searched && !member; ++k)
                if (components_[k].id == id)
                    member = &components_[k];
            if (!member || std::find(members.begin(), members.begin() + i, member) != members.begin() + i)
                return fail(JERR_BAD_COMPONENT_ID, {id});
            members[i] = member;
            member->dcTable = data[2 + 2 * i] >> 4;
            member->acTable = data[2 + 2 * i] & 15;
        }
        const int ss = data[1 + 2 * count];
        const int se = data[2 + 2 * count];
        const int ah = data[3 + 2 * count] >> 4;
        const int al = data[3 + 2 * count] & 15;

        if (scans_++ == 0)
            startDecoding();
        if (failed())
            return;
        if (count > 1) {
            int blocks = 0;
            for (int i = 0; i < count; ++i) {
                blocks += members[i]->h * members[i]->v;
                if (blocks > 10)
                    return fail(JERR_BAD_MCU_SIZE);
            }
        }
        for (int i = 0; i < count; ++i) {
            FrameComponent& c = *members[i];
            if (c.quantisationLatched)
                continue;
            if (c.quantisationTable >= 4 || !quantisation_[c.quantisationTable])
                return fail(JERR_NO_QUANT_TABLE, {c.quantisationTable});
            c.quantisationLatched = true;
        }
        if (progressive_) {
            const bool dcBand = ss == 0;
            bool bad = dcBand ? se != 0 : ss > se || se >= 64 || count != 1;
            if ((ah != 0 && al != ah - 1) || al > 13)
                bad = true;
            if (bad)
                return fail(JERR_BAD_PROGRESSION, {ss, se, ah, al});
            for (int i = 0; i < count; ++i) {
                if (dcBand && ah == 0)
                    useTable(true, members[i]->dcTable);
                else if (!dcBand)
                    useTable(false, members[i]->acTable);
            }
        } else {
            for (int i = 0; i < count; ++i) {
                useTable(true, members[i]->dcTable);
                useTable(false, members[i]->acTable);
            }
        }
    }

private:
    struct FrameComponent {
        int id;
        int h;
        int v;
        int quantisationTable;
        int dcTable = 0;
        int acTable = 0;
        bool quantisationLatched = false;
    };

    struct HuffmanTable {
        bool defined = false;
        bool codesFit = true;  // the counts leave room for every code (and no code of all ones)
        bool dcSymbols = true; // every symbol is a bit count up to 15, as a DC table's must be
        std::array<uint8_t, 17> counts{};

        void judge(const uint8_t* symbols) {
            uint32_t code = 0;
            int total = 0;
            for (int length = 1; length <= 16; ++length) {
                code += counts[length];
                total += counts[length];
                if (code >= (uint32_t(1) << length))
                    codesFit = false;
                code <<= 1;
            }
            for (int k = 0; k < total; ++k)
                if (symbols[k] > 15)
                    dcSymbols = false;
        }
    };

    // What libjpeg does once, when it starts to decode at the first scan: the
    // sampling factors must divide the largest, and in a sequential image the
    // Huffman tables of slots 0 and 1 that no DHT defined get the standard ones.
    void startDecoding() {
        int maxH = 1;
        int maxV = 1;
        for (const FrameComponent& c : components_) {
            maxH = std::max(maxH, c.h);
            maxV = std::max(maxV, c.v);
        }
        for (const FrameComponent& c : components_)
            if (c.h > 0 && c.v > 0 && (maxH % c.h != 0 || maxV % c.v != 0))
                return fail(JERR_FRACT_SAMPLE_NOTIMPL);
        if (progressive_)
            return;
        for (auto* tables : {&dc_, &ac_})
            for (size_t slot = 0; slot < 2; ++slot)
                (*tables)[slot].defined = true;
    }

    void useTable(bool dc, int slot) {
        if (failed())
            return;
        const HuffmanTable* table = slot < 4 ? &(dc ? dc_ : ac_)[size_t(slot)] : nullptr;
        if (!table || !table->defined)
            fail(JERR_NO_HUFF_TABLE, {slot});
        else if (!table->codesFit || (dc && !table->dcSymbols))
            fail(JERR_BAD_HUFF_TABLE);
    }

    bool failed() const { return !fault_.empty(); }

    void fail(int code, std::initializer_list<int> parameters = {}) {
        if (!failed())
            fault_ = libjpegMessage(code, parameters);
    }

    std::string fault_;
    bool sawFrame_ = false;
    bool progressive_ = false;
    int scans_ = 0;
    std::vector<FrameComponent> components_;
    std::array<HuffmanTable, 4> dc_{};
    std::array<HuffmanTable, 4> ac_{};
    std::array<bool, 4> quantisation_{};
};

} // namespace

JPEGBase::JPEGBase(std::istream* input, int32_t density)
    : stream(input), defaultDensity(std::clamp<int32_t>(density, 1, 65535)) {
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
        throw EJPEGError(name + " is not a valid JPEG file");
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
        throw EJPEGError(reader.name + " is not a valid JPEG file");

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
        if ((code >= 0xD0 && code <= kSOI) || code == kTEM || code == 0x02) {
            // Markers without a segment: restart markers, SOI, TEM.
            check.marker(code);
        } else if (code == 0xC0 || code == 0xC1 || code == 0xC2) {
            const auto data = readSegment(r);
            if (data.size() < 6 || data.size() < 6 + 3 * size_t(data[5]))
                tooShort("frame header");
            if (data[0] != 8)
                throw EJPEGError("JPEG sample precision of " + std::to_string(data[0]) + " bits is not supported");
            height = bigEndian16(&data[1]);
            width = bigEndian16(&data[3]);
            frameComponents = data[5];
            check.frame(code, data);
        } else if (code == 0xC3 || (code >= 0xC5 && code <= 0xC7) || code == 0xC9 || code == 0xCA) {
            throw EJPEGError("JPEG SOF" + std::to_string(code - 0xC0) + " frame header is not supported");
        } else if (code == kSOS) {
            const auto data = readSegment(r);
            if (data.empty() || data.size() < 4 + 2 * size_t(data[0]))
                tooShort("scan header");
            if (!sawScan)
                scanComponents = data[0];
            sawScan = true;
            check.scan(data);
        } else if (code == kDHT) {
            check.huffmanTables(readSegment(r));
        } else if (code == kDQT) {
            check.quantisationTables(readSegment(r));
        } else if (code == kDRI) {
            check.restartInterval(readSegment(r));
        } else if (code == kDAC) {
            check.arithmeticTables(readSegment(r));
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
