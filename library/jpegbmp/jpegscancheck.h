// The headers of a JPEG image judged as libjpeg judges them when it reads the
// image whole, from the headers alone: no entropy-coded data is looked at.
//
// libjpeg reads an image of several scans (progressive, or sequential with a
// scan per component) into memory before it delivers a row, so what it
// refuses in any scan's header, or in a table between scans, ends the decode
// of the whole image. The JPEG reader's marker walk hands every marker to
// this check in file order: markers without a segment, and those whose
// segment it passes over, to marker(); the segments of SOF0, SOF1, SOF2, SOS,
// DHT, DQT, DRI and DAC to segment(). The first fault is kept, in libjpeg's
// own words (its message for the code of jerror.h libjpeg raises there);
// nothing after it changes it.
//
// Judged: a second SOI or frame, a scan before the frame, markers libjpeg
// does not know or decode, table segments it cannot parse or whose index is
// out of range, sampling factors that do not divide the largest, a scan after
// the only scan of an image of one scan, and for every scan its component
// list (ids of the frame, in frame order, each once), its MCU size, the
// quantisation and Huffman tables it uses (defined by then, or the standard
// ones libjpeg supplies to sequential images; a Huffman table must make
// codes) and its progression parameters. Not judged: anything libjpeg only
// warns about (it reads on), and the entropy-coded data (damage there, such
// as a coefficient out of range, is met only by a decode).
//
// The caller refuses what this check takes for granted: a frame segment holds
// its component list whole (6 + 3 × count bytes) with 8-bit samples, a scan
// segment holds its component list whole (at least 4 + 2 × count bytes).
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tsylib {

// The marker codes that the reader's walk and the check both name.
inline constexpr int kSOI = 0xD8;
inline constexpr int kEOI = 0xD9;
inline constexpr int kSOS = 0xDA;
inline constexpr int kDHT = 0xC4;
inline constexpr int kDAC = 0xCC;
inline constexpr int kDQT = 0xDB;
inline constexpr int kDRI = 0xDD;
inline constexpr int kRST0 = 0xD0; // RST0 to RST7 follow it
// The frame headers: SOFn is kSOF0 + n, except that three codes of that range
// start no frame (DHT, kJPG and DAC).
inline constexpr int kSOF0 = 0xC0;  // baseline
inline constexpr int kSOF1 = 0xC1;  // extended sequential
inline constexpr int kSOF2 = 0xC2;  // progressive
inline constexpr int kSOF3 = 0xC3;  // lossless
inline constexpr int kSOF5 = 0xC5;  // SOF5 to SOF7: differential
inline constexpr int kSOF7 = 0xC7;
inline constexpr int kJPG = 0xC8;   // reserved for extensions
inline constexpr int kSOF9 = 0xC9;  // SOF9 to SOF11: arithmetic coding
inline constexpr int kSOF10 = 0xCA;
inline constexpr int kSOF11 = 0xCB;
inline constexpr int kSOF13 = 0xCD; // SOF13 to SOF15: differential, arithmetic
inline constexpr int kSOF15 = 0xCF;

// The frames libjpeg decodes: SOF0, SOF1 and SOF2.
constexpr bool isDecodedFrame(int code) { return code == kSOF0 || code == kSOF1 || code == kSOF2; }

class ScanHeaderCheck {
public:
    // libjpeg's message for the first fault; empty while there is none.
    const std::string& fault() const { return fault_; }

    // A marker without a segment (RST, SOI, TEM), or one whose segment is
    // not handed over.
    void marker(int code);

    // A marker with its segment's data (the bytes after the length field).
    // Codes this check does not read are judged as marker(code).
    void segment(int code, const std::vector<uint8_t>& data);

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

        void judge(const uint8_t* symbols);
    };

    void frame(int code, const std::vector<uint8_t>& data);
    void huffmanTables(const std::vector<uint8_t>& data);
    void quantisationTables(const std::vector<uint8_t>& data);
    void restartInterval(const std::vector<uint8_t>& data);
    void arithmeticTables(const std::vector<uint8_t>& data);
    void scan(const std::vector<uint8_t>& data);
    void startDecoding();
    void useTable(bool dc, int slot);

    bool failed() const { return !fault_.empty(); }
    void fail(int code, std::initializer_list<int> parameters = {});

    std::string fault_;
    bool sawFrame_ = false;
    bool progressive_ = false;
    bool severalScans_ = false; // decided by the first scan, as libjpeg decides it
    int scans_ = 0;
    std::vector<FrameComponent> components_;
    std::array<HuffmanTable, 4> dc_{};
    std::array<HuffmanTable, 4> ac_{};
    std::array<bool, 4> quantisation_{};
};

} // namespace tsylib
