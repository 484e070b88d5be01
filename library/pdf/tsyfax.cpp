#include "pdf/tsyfax.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tsylib {

namespace {

using Code = FilterFax::CodeEntry;

// Codes shared by both colours: the extended make-up codes, end-of-line and the
// patterns that can only be damage.
#define TSY_FAX_COMMON_TAIL                                                          \
    {11, 0b00000001000, 1792}, {11, 0b00000001100, 1856}, {11, 0b00000001101, 1920}, \
    {12, 0b000000010010, 1984}, {12, 0b000000010011, 2048},                          \
    {12, 0b000000010100, 2112}, {12, 0b000000010101, 2176},                          \
    {12, 0b000000010110, 2240}, {12, 0b000000010111, 2304},                          \
    {12, 0b000000011100, 2368}, {12, 0b000000011101, 2432},                          \
    {12, 0b000000011110, 2496}, {12, 0b000000011111, 2560},                          \
    {12, 0b000000000001, -1},                                                        \
    {9, 0b000000001, -2}, {10, 0b0000000001, -2}, {11, 0b00000000001, -2},           \
    {12, 0b000000000000, -2}

constexpr Code kWhite[] = {
    // terminating codes, runs 0..63
    {8, 0b00110101, 0}, {6, 0b000111, 1}, {4, 0b0111, 2}, {4, 0b1000, 3},
    {4, 0b1011, 4}, {4, 0b1100, 5}, {4, 0b1110, 6}, {4, 0b1111, 7},
    {5, 0b10011, 8}, {5, 0b10100, 9}, {5, 0b00111, 10}, {5, 0b01000, 11},
    {6, 0b001000, 12}, {6, 0b000011, 13}, {6, 0b110100, 14}, {6, 0b110101, 15},
    {6, 0b101010, 16}, {6, 0b101011, 17}, {7, 0b0100111, 18}, {7, 0b0001100, 19},
    {7, 0b0001000, 20}, {7, 0b0010111, 21}, {7, 0b0000011, 22}, {7, 0b0000100, 23},
    {7, 0b0101000, 24}, {7, 0b0101011, 25}, {7, 0b0010011, 26}, {7, 0b0100100, 27},
    {7, 0b0011000, 28}, {8, 0b00000010, 29}, {8, 0b00000011, 30}, {8, 0b00011010, 31},
    {8, 0b00011011, 32}, {8, 0b00010010, 33}, {8, 0b00010011, 34}, {8, 0b00010100, 35},
    {8, 0b00010101, 36}, {8, 0b00010110, 37}, {8, 0b00010111, 38}, {8, 0b00101000, 39},
    {8, 0b00101001, 40}, {8, 0b00101010, 41}, {8, 0b00101011, 42}, {8, 0b00101100, 43},
    {8, 0b00101101, 44}, {8, 0b00000100, 45}, {8, 0b00000101, 46}, {8, 0b00001010, 47},
    {8, 0b00001011, 48}, {8, 0b01010010, 49}, {8, 0b01010011, 50}, {8, 0b01010100, 51},
    {8, 0b01010101, 52}, {8, 0b00100100, 53}, {8, 0b00100101, 54}, {8, 0b01011000, 55},
    {8, 0b01011001, 56}, {8, 0b01011010, 57}, {8, 0b01011011, 58}, {8, 0b01001010, 59},
    {8, 0b01001011, 60}, {8, 0b00110010, 61}, {8, 0b00110011, 62}, {8, 0b00110100, 63},
    // make-up codes, 64..1728
    {5, 0b11011, 64}, {5, 0b10010, 128}, {6, 0b010111, 192}, {7, 0b0110111, 256},
    {8, 0b00110110, 320}, {8, 0b00110111, 384}, {8, 0b01100100, 448}, {8, 0b01100101, 512},
    {8, 0b01101000, 576}, {8, 0b01100111, 640}, {9, 0b011001100, 704}, {9, 0b011001101, 768},
    {9, 0b011010010, 832}, {9, 0b011010011, 896}, {9, 0b011010100, 960}, {9, 0b011010101, 1024},
    {9, 0b011010110, 1088}, {9, 0b011010111, 1152}, {9, 0b011011000, 1216}, {9, 0b011011001, 1280},
    {9, 0b011011010, 1344}, {9, 0b011011011, 1408}, {9, 0b010011000, 1472}, {9, 0b010011001, 1536},
    {9, 0b010011010, 1600}, {6, 0b011000, 1664}, {9, 0b010011011, 1728},
    TSY_FAX_COMMON_TAIL,
};

constexpr Code kBlack[] = {
    // terminating codes, runs 0..63
    {10, 0b0000110111, 0}, {3, 0b010, 1}, {2, 0b11, 2}, {2, 0b10, 3},
    {3, 0b011, 4}, {4, 0b0011, 5}, {4, 0b0010, 6}, {5, 0b00011, 7},
    {6, 0b000101, 8}, {6, 0b000100, 9}, {7, 0b0000100, 10}, {7, 0b0000101, 11},
    {7, 0b0000111, 12}, {8, 0b00000100, 13}, {8, 0b00000111, 14}, {9, 0b000011000, 15},
    {10, 0b0000010111, 16}, {10, 0b0000011000, 17}, {10, 0b0000001000, 18}, {11, 0b00001100111, 19},
    {11, 0b00001101000, 20}, {11, 0b00001101100, 21}, {11, 0b00000110111, 22}, {11, 0b00000101000, 23},
    {11, 0b00000010111, 24}, {11, 0b00000011000, 25}, {12, 0b000011001010, 26}, {12, 0b000011001011, 27},
    {12, 0b000011001100, 28}, {12, 0b000011001101, 29}, {12, 0b000001101000, 30}, {12, 0b000001101001, 31},
    {12, 0b000001101010, 32}, {12, 0b000001101011, 33}, {12, 0b000011010010, 34}, {12, 0b000011010011, 35},
    {12, 0b000011010100, 36}, {12, 0b000011010101, 37}, {12, 0b000011010110, 38}, {12, 0b000011010111, 39},
    {12, 0b000001101100, 40}, {12, 0b000001101101, 41}, {12, 0b000011011010, 42}, {12, 0b000011011011, 43},
    {12, 0b000001010100, 44}, {12, 0b000001010101, 45}, {12, 0b000001010110, 46}, {12, 0b000001010111, 47},
    {12, 0b000001100100, 48}, {12, 0b000001100101, 49}, {12, 0b000001010010, 50}, {12, 0b000001010011, 51},
    {12, 0b000000100100, 52}, {12, 0b000000110111, 53}, {12, 0b000000111000, 54}, {12, 0b000000100111, 55},
    {12, 0b000000101000, 56}, {12, 0b000001011000, 57}, {12, 0b000001011001, 58}, {12, 0b000000101011, 59},
    {12, 0b000000101100, 60}, {12, 0b000001011010, 61}, {12, 0b000001100110, 62}, {12, 0b000001100111, 63},
    // make-up codes, 64..1728
    {10, 0b0000001111, 64}, {12, 0b000011001000, 128}, {12, 0b000011001001, 192},
    {12, 0b000001011011, 256}, {12, 0b000000110011, 320}, {12, 0b000000110100, 384},
    {12, 0b000000110101, 448}, {13, 0b0000001101100, 512}, {13, 0b0000001101101, 576},
    {13, 0b0000001001010, 640}, {13, 0b0000001001011, 704}, {13, 0b0000001001100, 768},
    {13, 0b0000001001101, 832}, {13, 0b0000001110010, 896}, {13, 0b0000001110011, 960},
    {13, 0b0000001110100, 1024}, {13, 0b0000001110101, 1088}, {13, 0b0000001110110, 1152},
    {13, 0b0000001110111, 1216}, {13, 0b0000001010010, 1280}, {13, 0b0000001010011, 1344},
    {13, 0b0000001010100, 1408}, {13, 0b0000001010101, 1472}, {13, 0b0000001011010, 1536},
    {13, 0b0000001011011, 1600}, {13, 0b0000001100100, 1664}, {13, 0b0000001100101, 1728},
    TSY_FAX_COMMON_TAIL,
};

#undef TSY_FAX_COMMON_TAIL

constexpr Code kModes[] = {
    {4, 0b0001, -5},          // pass
    {3, 0b001, -6},           // horizontal
    {1, 0b1, -7},             // V0
    {3, 0b011, -8},           // VR1
    {6, 0b000011, -9},        // VR2
    {7, 0b0000011, -10},      // VR3
    {3, 0b010, -11},          // VL1
    {6, 0b000010, -12},       // VL2
    {7, 0b0000010, -13},      // VL3
    {12, 0b000000000001, -1}, // end-of-line
    {7, 0b0000001, -15},      // two-dimensional extension (uncompressed mode)
    {8, 0b00000001, -2},
    {9, 0b000000001, -14},    // one-dimensional extension
    {10, 0b0000000001, -2},
    {11, 0b00000000001, -2},
    {12, 0b000000000000, -2},
};

static_assert(std::size(kWhite) == 109 && std::size(kBlack) == 109 && std::size(kModes) == 16);

constexpr int kIndexBits = 13;  // the longest code
constexpr uint32_t kEndMarker = 0x0080;

bool isVertical(int v) {
    return v <= -7 && v >= -13;
}

int verticalOffset(int v) {
    static constexpr int offsets[] = {0, 1, 2, 3, -1, -2, -3};
    return offsets[-7 - v];
}

} // namespace

std::span<const FilterFax::CodeEntry> FilterFax::whiteCodes() {
    return kWhite;
}
std::span<const FilterFax::CodeEntry> FilterFax::blackCodes() {
    return kBlack;
}
std::span<const FilterFax::CodeEntry> FilterFax::modeCodes() {
    return kModes;
}

// A direct index on the top bits of the look-ahead gives the same entry as searching
// the table in order, since every table is prefix-free.
struct FilterFax::FaxReader::LookupTable {
    std::array<Slot, size_t(1) << kIndexBits> slots{};

    explicit LookupTable(std::span<const Code> codes) {
        for (const Code& c : codes) {
            const int spare = kIndexBits - c.length;
            const uint32_t first = uint32_t(c.code) << spare;
            for (uint32_t j = 0; j < (uint32_t(1) << spare); ++j) {
                Slot& s = slots[first + j];
                if (s.length == 0)
                    s = Slot{static_cast<uint8_t>(c.length), c.value};
            }
        }
        // Never reached with complete tables; keeps the reader moving if one is not.
        for (Slot& s : slots)
            if (s.length == 0)
                s = Slot{1, FilterFax::invalidCode};
    }
};

const FilterFax::FaxReader::LookupTable& FilterFax::FaxReader::whiteTable() {
    static const LookupTable table(kWhite);
    return table;
}
const FilterFax::FaxReader::LookupTable& FilterFax::FaxReader::blackTable() {
    static const LookupTable table(kBlack);
    return table;
}
const FilterFax::FaxReader::LookupTable& FilterFax::FaxReader::modeTable() {
    static const LookupTable table(kModes);
    return table;
}

FilterFax::FaxReader::Slot FilterFax::FaxReader::lookup(const LookupTable& table, uint32_t bits) {
    return table.slots[(bits & 0xFFFF) >> (16 - kIndexBits)];
}

// ---------------------------------------------------------------------------------

namespace {

void checkSize(const FilterFax& f) {
    if (f.width <= 0)
        throw EFilterError("width not set");
    const int64_t limit = std::min<int64_t>(f.maxPixels, INT32_MAX - 8);
    if (f.width > limit || (f.rows > 0 && int64_t(f.width) * f.rows > f.maxPixels))
        throw EFilterError("image exceeds the pixel limit");
}

// A tiny window could not hold the history plus a look-ahead.
int32_t windowSize(const FilterFax& f) {
    return std::max<int32_t>(f.bufferSize, 16);
}

} // namespace

FilterFax::FaxReader::FaxReader(FilterFax& owner, std::istream& in)
    : filter(&owner), input(&in) {
    checkSize(owner);
    window.resize(windowSize(owner));
    lines[0].resize(owner.width + 1);
    lines[1].resize(owner.width + 1);
    reset();
}

void FilterFax::FaxReader::reset() {
    bitPosition = 0;
    bitsInRow = 0;
    rowsDone = 0;
    referenceIndex = 0;
    codingIndex = 1;
    damaged = false;
    input->clear();
    input->seekg(0);
    input->read(reinterpret_cast<char*>(window.data), window.size);
    validBytes = static_cast<int32_t>(input->gcount());
    std::memset(lines[0].data, 0, static_cast<size_t>(lines[0].size));
    std::memset(lines[1].data, 0, static_cast<size_t>(lines[1].size));
    referenceChanges.clear();
}

bool FilterFax::FaxReader::inputEnded() const {
    // A failed stream delivers nothing more either; treating it as ended keeps the
    // reader from waiting for data that never comes.
    return input->eof() || input->fail();
}

void FilterFax::FaxReader::refill(int64_t byte) {
    // Keep two bytes before the current one: the reader may step back up to 12 bits.
    const int64_t start = std::clamp<int64_t>(byte - 2, 0, validBytes);
    const int64_t keep = validBytes - start;
    std::memmove(window.data, window.data + start, static_cast<size_t>(keep));
    input->read(reinterpret_cast<char*>(window.data + keep), static_cast<std::streamsize>(window.size - keep));
    validBytes = static_cast<int32_t>(keep + input->gcount());
    bitPosition -= start * 8;
    if (validBytes == 0)
        throw EFilterError("error reading compressed data");
}

uint32_t FilterFax::FaxReader::lookAhead() {
    int64_t byte = bitPosition >> 3;
    if (byte + 2 >= validBytes && !inputEnded()) {
        refill(byte);
        byte = bitPosition >> 3;
    }
    lookAheadAtEnd = inputEnded() && byte >= validBytes;
    if (lookAheadAtEnd)
        return kEndMarker;
    uint32_t v = 0;
    for (int64_t i = byte; i < byte + 3; ++i)
        v = (v << 8) | (i < validBytes ? window.data[i] : 0u);
    return (v >> (8 - (bitPosition & 7))) & 0xFFFF;
}

void FilterFax::FaxReader::consume(int64_t bits) {
    bitPosition += bits;
    bitsInRow += bits;
}

int64_t FilterFax::FaxReader::readRun(uint8_t colour) {
    const LookupTable& table = colour ? blackTable() : whiteTable();
    int64_t sum = 0;
    for (;;) {
        uint32_t bits = lookAhead();
        if (bitsInRow == 0 && (bits >> 4) == 0) {
            consume(1);  // one fill bit before a row's first code
            continue;
        }
        Slot s = lookup(table, bits);
        sum += s.value;
        consume(s.length);
        if (s.value < 64)
            return sum;
    }
}

void FilterFax::FaxReader::skipToEol() {
    for (;;) {
        if (lookup(whiteTable(), lookAhead()).value == endOfLineCode)
            return;
        consume(1);
        if ((bitPosition >> 3) + 1 >= validBytes)
            return;
    }
}

// After an end-of-line read as a run: a second one ends the data; in mixed coding the
// tag bit chooses how the rest of the row is coded.
bool FilterFax::FaxReader::afterEndOfLine(uint8_t colour, bool& twoDimensional) {
    uint32_t bits = lookAhead();
    if (lookup(colour ? blackTable() : whiteTable(), bits).value == endOfLineCode)
        return false;
    if (filter->k > 0) {
        twoDimensional = ((bits >> 15) & 1) == 0;
        consume(1);
    }
    return true;
}

// Back to where an end-of-line that ends on a byte boundary would start.
void FilterFax::FaxReader::resynchronise() {
    const int64_t p = bitPosition - 12;
    const int64_t r = ((p % 8) + 8) % 8;
    int64_t q = p - r + 4;
    if (q <= p)
        q += 8;
    if (r >= 4)
        bitsInRow += 4;
    bitPosition = std::max<int64_t>(q, 0);
}

int64_t FilterFax::FaxReader::nextChange(int64_t position) const {
    const int64_t w = widthPixels();
    if (position >= w)
        return w;
    auto it = std::upper_bound(referenceChanges.begin(), referenceChanges.end(), position,
                               [](int64_t p, int32_t c) { return p < c; });
    return it == referenceChanges.end() ? w : *it;
}

void FilterFax::FaxReader::fill(int64_t from, int64_t to, uint8_t colour) {
    from = std::max<int64_t>(from, 0);
    to = std::min<int64_t>(to, widthPixels());
    if (to > from)
        std::memset(lines[codingIndex].data + from, colour, static_cast<size_t>(to - from));
}

// One of the two fills of a horizontal code: skipped, with `filled` jumping to its
// end, when the end lies beyond the row.
void FilterFax::FaxReader::fillHorizontal(int64_t& filled, int64_t end, uint8_t colour) {
    if (end > widthPixels()) {
        filled = end;
    } else if (end > filled) {
        fill(filled, end, colour);
        filled = end;
    }
}

bool FilterFax::FaxReader::decodeRow(uint8_t* destination, int32_t count) {
    const FilterFax& f = *filter;
    const int64_t width = widthPixels();

    bitsInRow = 0;
    referenceIndex = codingIndex;
    codingIndex = 1 - codingIndex;
    const uint8_t* reference = lines[referenceIndex].data;
    uint8_t* coding = lines[codingIndex].data;
    std::memset(coding, 0, static_cast<size_t>(width + 1));
    referenceChanges.clear();
    for (int64_t x = 0, previous = 0; x < width; ++x) {
        if (reference[x] != previous) {
            referenceChanges.push_back(static_cast<int32_t>(x));
            previous = reference[x];
        }
    }
    damaged = false;

    uint8_t colour = 0;
    int64_t filled = 0;
    int64_t a0 = -1;
    int64_t a2 = -1;
    bool twoDimensional = f.k < 0;

    while (filled < width) {
        if (!twoDimensional) {
            int64_t run = readRun(colour);
            if (run == endOfLineCode && !afterEndOfLine(colour, twoDimensional))
                return false;
            if (f.eolByteAligned && run == invalidCode) {
                resynchronise();
                run = readRun(colour);
                if (run == endOfLineCode && !afterEndOfLine(colour, twoDimensional))
                    return false;
            }
            if (run == invalidCode || filled + run > width) {
                if ((bitPosition >> 3) + 1 >= validBytes && inputEnded())
                    return false;
                skipToEol();
                damaged = true;
                run = width - filled;
            }
            if (run > 0) {
                if (damaged)
                    std::memcpy(coding + filled, reference + filled, static_cast<size_t>(run));
                else
                    fill(filled, filled + run, colour);
                filled += run;
            }
            if (run >= 0)
                colour ^= 1;
            continue;
        }

        const uint32_t bits = lookAhead();
        const bool atEnd = lookAheadAtEnd;
        const Slot mode = lookup(modeTable(), bits);
        int64_t b1 = nextChange(a0);
        if (b1 < width && reference[b1] == colour)
            b1 = nextChange(b1);
        consume(mode.length);

        if (mode.value == endOfLineCode && f.k != 0 &&
            lookup(modeTable(), lookAhead()).value == endOfLineCode)
            return false;
        if (mode.value == invalidCode)
            throw EFilterError(inputEnded() ? "Bad CCITT compression data" : "error reading compression data");

        if (mode.value == endOfLineCode) {
            if (filled > 0) {
                // The row stops short; the code belongs to the next row.
                bitPosition = std::max<int64_t>(bitPosition - 12, 0);
                bitsInRow -= 12;
            }
            filled = width;
        } else if (mode.value == passCode) {
            const int64_t b2 = nextChange(b1);
            if (b2 > filled) {
                fill(filled, b2, colour);
                filled = b2;
            }
            a0 = b2;
        } else if (mode.value == horizontalCode) {
            const uint8_t start = colour;
            int64_t a1 = a0;
            const int64_t run1 = readRun(colour);
            if (run1 >= 0) {
                a1 = std::max<int64_t>(a0, 0) + run1;
                colour ^= 1;
            }
            const int64_t run2 = readRun(colour);
            if (run2 >= 0) {
                a2 = a1 + run2;
                colour ^= 1;
            }
            fillHorizontal(filled, a1, start);
            fillHorizontal(filled, a2, start ^ 1);
            a0 = a2;
        } else if (isVertical(mode.value)) {
            const int64_t a1 = b1 + verticalOffset(mode.value);
            if (a1 > width) {
                filled = a1;
            } else if (a1 > filled) {
                fill(filled, a1, colour);
                filled = a1;
            }
            a0 = a1;
            colour ^= 1;
        } else if (mode.value == extension2DCode) {
            throw EFilterError("Uncompressed mode is not supported");
        } else if (mode.value == extension1DCode) {
            if (atEnd)
                return false;
            colour ^= 1;
        }
    }

    if (f.encodedByteAlign)
        bitPosition = (bitPosition + 7) & ~int64_t(7);

    const int64_t rowBytes = std::min<int64_t>((width + 7) / 8, std::max<int32_t>(count, 0));
    const uint8_t mask = f.blackIsZero ? 0xFF : 0x00;
    for (int64_t i = 0; i < rowBytes; ++i) {
        uint8_t b = 0;
        const int64_t x0 = i * 8;
        const int64_t n = std::min<int64_t>(8, width - x0);
        for (int64_t j = 0; j < n; ++j)
            b |= static_cast<uint8_t>(coding[x0 + j] << (7 - j));
        destination[i] = b ^ mask;
    }
    ++rowsDone;
    return f.endOfBlock || f.rows < 0 || rowsDone <= f.rows;
}

// ---------------------------------------------------------------------------------

void FilterFax::encode(std::istream&, std::ostream&, int32_t) {}

void FilterFax::unencode(std::istream& input, std::ostream& output, int32_t) {
    rowCount = 0;
    checkSize(*this);
    const int32_t rowBytes = static_cast<int32_t>((int64_t(width) + 7) / 8);
    EncodeBuffer row(rowBytes);
    FaxReader reader(*this, input);
    while (rowCount < rows && reader.decodeRow(row.data, rowBytes)) {
        output.write(reinterpret_cast<const char*>(row.data), rowBytes);
        ++rowCount;
    }
    if (reader.rowsDone < rows && !endOfBlock)
        throw EFilterError("read less data than expected");
}

} // namespace tsylib
