// CCITT Group 3 / Group 4 fax decoding: one strip of compressed data in, rows of
// packed pixels (leftmost pixel in the top bit, black as 1) out.
#pragma once

#include "pdf/filters.h"

#include <cstdint>
#include <istream>
#include <ostream>
#include <span>
#include <vector>

namespace tsylib {

class FilterFax : public Encoder, public Unencoder {
public:
    // One code of a run-length or mode table: the code right-aligned in `code`.
    struct CodeEntry {
        uint16_t length;
        uint16_t code;
        int16_t value;  // run length, or one of the negative markers below
    };

    // Negative code values.
    static constexpr int16_t endOfLineCode = -1;
    static constexpr int16_t invalidCode = -2;
    static constexpr int16_t passCode = -5;
    static constexpr int16_t horizontalCode = -6;
    static constexpr int16_t verticalZeroCode = -7;  // -7..-13: V0, VR1..VR3, VL1..VL3
    static constexpr int16_t extension1DCode = -14;
    static constexpr int16_t extension2DCode = -15;

    static std::span<const CodeEntry> whiteCodes();
    static std::span<const CodeEntry> blackCodes();
    static std::span<const CodeEntry> modeCodes();

    int32_t bufferSize = 8192;  // input window in bytes
    int32_t width = -1;         // pixels per row; must be set
    int32_t rows = -1;          // rows to decode
    int32_t rowCount = 0;       // rows written by the last unencode
    int32_t k = 0;              // <0 pure 2-D, 0 pure 1-D, >0 mixed (tag bit after each end-of-line)
    bool encodedByteAlign = false;
    bool blackIsZero = false;
    bool eolByteAligned = false;
    bool endOfBlock = true;     // data ending before `rows` rows is accepted
    // Cap on width * rows, checked before anything is allocated.
    int64_t maxPixels = int64_t(1) << 30;

    // Does nothing: there is no fax encoder.
    void encode(std::istream& input, std::ostream& output, int32_t length) override;
    // Decodes the whole input from its start; writes up to `rows` rows of
    // (width + 7) / 8 bytes. length is ignored.
    void unencode(std::istream& input, std::ostream& output, int32_t length) override;

    // The bit reader and row decoder of one unencode call.
    class FaxReader {
    public:
        FilterFax* filter;
        EncodeBuffer window;
        EncodeBuffer lines[2];  // one byte per pixel, 0 white, 1 black
        std::istream* input;
        int64_t bitPosition = 0;  // next unread bit, from the window's start
        int64_t bitsInRow = 0;
        int32_t referenceIndex = 0;
        int32_t codingIndex = 1;
        int32_t rowsDone = 0;
        int32_t validBytes = 0;
        bool damaged = false;

        // Checks the filter's width and size, allocates, then resets.
        FaxReader(FilterFax& owner, std::istream& in);
        FaxReader(const FaxReader&) = delete;
        FaxReader& operator=(const FaxReader&) = delete;

        // Back to the start of the input with white lines.
        void reset();
        // Decodes one row into destination (at most count bytes). False at the end
        // of the data; a partly decoded row is then dropped.
        bool decodeRow(uint8_t* destination, int32_t count);

    private:
        struct Slot {
            uint8_t length;
            int16_t value;
        };
        struct LookupTable;

        static const LookupTable& whiteTable();
        static const LookupTable& blackTable();
        static const LookupTable& modeTable();
        static Slot lookup(const LookupTable& table, uint32_t lookAheadBits);

        int64_t widthPixels() const { return filter->width; }
        bool inputEnded() const;
        uint32_t lookAhead();
        void refill(int64_t byte);
        void consume(int64_t bits);
        int64_t readRun(uint8_t colour);
        void skipToEol();
        bool afterEndOfLine(uint8_t colour, bool& twoDimensional);
        void resynchronise();
        int64_t nextChange(int64_t position) const;
        void fill(int64_t from, int64_t to, uint8_t colour);
        void fillHorizontal(int64_t& filled, int64_t end, uint8_t colour);

        bool lookAheadAtEnd = false;
        std::vector<int32_t> referenceChanges;  // sorted changing elements of the reference line
    };
};

} // namespace tsylib
