/*
 * Judges a JPEG's headers one marker at a time and keeps the first fault as text. segment() sends
 * each segment to its parser: the table parsers fill numbered slots, frame() records the
 * components, and scan() tests a scan against what has been recorded by then. Calls must therefore
 * come in file order, since a table that arrives after a scan cannot serve it. Once fail() has
 * stored a message, failed() cuts the remaining checks short.
 */
#include "jpegbmp/jpegscancheck.h"

#include <algorithm>
#include <cstdio>

#include <jpeglib.h>
// libjpeg's message codes, so a fault found here reads as libjpeg words it.
#include <jerror.h>

namespace tsylib {

namespace {

// libjpeg's text for one of its message codes.
std::string libjpegMessage(int code, std::initializer_list<int> parameters) {
    jpeg_error_mgr errors{};
    jpeg_std_error(&errors);
    // No decoder is created: format_message needs only the error manager, so a bare common struct
    // that points to it is enough.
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

} // namespace

// APPn, COM and the restart markers match none of these ranges and pass without a fault.
void ScanHeaderCheck::marker(int code) {
    if (code == kSOI)
        fail(JERR_SOI_DUPLICATE);
    else if (code == kJPG || code == kSOF11 || (code >= kSOF13 && code <= kSOF15))
        fail(JERR_SOF_UNSUPPORTED, {code});
    else if ((code >= 0x02 && code <= 0xBF) || code == 0xDE || code == 0xDF || (code >= 0xF0 && code <= 0xFD))
        fail(JERR_UNKNOWN_MARKER, {code});
}

void ScanHeaderCheck::segment(int code, const std::vector<uint8_t>& data) {
    switch (code) {
    case kSOF0:
    case kSOF1:
    case kSOF2:
        return frame(code, data);
    case kSOS:
        return scan(data);
    case kDHT:
        return huffmanTables(data);
    case kDQT:
        return quantisationTables(data);
    case kDRI:
        return restartInterval(data);
    case kDAC:
        return arithmeticTables(data);
    default:
        return marker(code);
    }
}

// Byte 5 is the component count, after one byte of precision and two each of height and width.
// Each component then takes three bytes: id, sampling factors and quantisation table, so a
// sampling byte of 0x21 gives h = 2 and v = 1. A second frame still replaces the list, which no
// longer matters because scan() stops at the kept fault.
void ScanHeaderCheck::frame(int code, const std::vector<uint8_t>& data) {
    if (sawFrame_)
        fail(JERR_SOF_DUPLICATE);
    sawFrame_ = true;
    progressive_ = code == kSOF2;
    components_.clear();
    for (size_t k = 0; k < data[5]; ++k) {
        const uint8_t* c = &data[6 + 3 * k];
        components_.push_back({c[0], c[1] >> 4, c[1] & 15, c[2]});
    }
}

void ScanHeaderCheck::huffmanTables(const std::vector<uint8_t>& data) {
    size_t at = 0;
    size_t left = data.size();
    // One table needs at least 17 bytes, the class and slot byte and 16 counts. A rest of 1 to 16
    // bytes ends the loop and is reported as a bad length below.
    while (left > 16 && !failed()) {
        int index = data[at];
        HuffmanTable table;
        table.defined = true;
        int count = 0;
        for (int length = 1; length <= 16; ++length)
            count += table.counts[length] = data[at + length];
        at += 17;
        left -= 17;
        // This must come before judge(), which reads count symbols, and before the subtraction
        // from left, which is unsigned and would wrap.
        if (count > 256 || size_t(count) > left)
            return fail(JERR_BAD_HUFF_TABLE);
        table.judge(data.data() + at);
        at += size_t(count);
        left -= size_t(count);
        // Bit 0x10 selects the AC tables: 0x11 is AC slot 1, while 0x20 stays 32 and fails the
        // index test.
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

void ScanHeaderCheck::quantisationTables(const std::vector<uint8_t>& data) {
    size_t at = 0;
    int64_t left = static_cast<int64_t>(data.size());
    while (left > 0 && !failed()) {
        const int table = data[at] & 15;
        const bool wide = (data[at] >> 4) != 0;
        if (table >= 4)
            return fail(JERR_DQT_INDEX, {table});
        quantisation_[size_t(table)] = true;
        // One byte of precision and slot, then 64 values of one or two bytes. The values are not
        // judged. A table cut short drives left below zero, which is why it is signed: 64 bytes of
        // data leave -1, so the loop ends and the length is refused.
        const int64_t size = wide ? 129 : 65;
        at += static_cast<size_t>(size);
        left -= size;
    }
    if (left != 0)
        fail(JERR_BAD_LENGTH);
}

void ScanHeaderCheck::restartInterval(const std::vector<uint8_t>& data) {
    if (data.size() != 2)
        fail(JERR_BAD_LENGTH);
}

// Arithmetic conditioning tables: parsed, though no frame here decodes them.
void ScanHeaderCheck::arithmeticTables(const std::vector<uint8_t>& data) {
    size_t at = 0;
    int64_t left = static_cast<int64_t>(data.size());
    while (left > 0 && !failed()) {
        const int index = data[at];
        // A lone last byte is paired with 0 instead of a read past the end; left then becomes -1
        // and the length is refused.
        const int value = at + 1 < data.size() ? data[at + 1] : 0;
        at += 2;
        left -= 2;
        if (index >= 32)
            return fail(JERR_DAC_INDEX, {index});
        // Slots below 16 hold a lower bound in the low four bits and an upper bound in the high
        // four: 0x10 passes, 0x01 does not.
        if (index < 16 && (value & 15) > (value >> 4))
            return fail(JERR_DAC_VALUE, {value});
    }
    if (left != 0)
        fail(JERR_BAD_LENGTH);
}

void ScanHeaderCheck::scan(const std::vector<uint8_t>& data) {
    if (failed())
        return;
    if (!sawFrame_)
        return fail(JERR_SOS_NO_SOF);
    // libjpeg parses the scan header before it asks whether a scan may come.
    const int count = data[0];
    // The count byte, two bytes per component and three closing bytes: a scan of three components
    // has exactly 10.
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
        // Starting at i does not rule out every repeat: in a frame with ids 1, 2, 3, a scan naming
        // 2 twice finds the same component at k = 1 both times, and only the search of members
        // catches it.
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

    // The first scan settles this for the whole image: a sequential frame of three components
    // whose first scan names one expects more scans. startDecoding() has to run before the
    // useTable() calls below, which rely on the standard tables it marks as defined.
    if (scans_++ == 0) {
        severalScans_ = progressive_ || size_t(count) < components_.size();
        startDecoding();
    } else if (!severalScans_) {
        return fail(JERR_EOI_EXPECTED);
    }
    if (failed())
        return;
    // Only an interleaved scan adds up its components' blocks. Factors 2x2, 1x1 and 1x1 make 6;
    // three components of 2x2 reach 12 and are refused.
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
        // libjpeg saves a component's quantisation table at its first scan, so later scans need no
        // new check.
        if (c.quantisationLatched)
            continue;
        if (c.quantisationTable >= 4 || !quantisation_[c.quantisationTable])
            return fail(JERR_NO_QUANT_TABLE, {c.quantisationTable});
        c.quantisationLatched = true;
    }
    if (progressive_) {
        const bool dcBand = ss == 0;
        // A DC scan must end at coefficient 0; an AC scan takes one component and a band within 1
        // to 63. A refinement lowers the bit position by exactly one, so ah = 2 requires al = 1.
        bool bad = dcBand ? se != 0 : ss > se || se >= 64 || count != 1;
        if ((ah != 0 && al != ah - 1) || al > 13)
            bad = true;
        if (bad)
            return fail(JERR_BAD_PROGRESSION, {ss, se, ah, al});
        for (int i = 0; i < count; ++i) {
            // A DC refinement scan sends plain bits and needs no Huffman table; AC scans need
            // theirs in refinements too.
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

// Counts codes as canonical Huffman codes are assigned. After each length, code is the next free
// one and must still fit in that many bits: one code of length 1 leaves 1, below 2, but two leave
// 2 and fail. The verdicts are only stored here; useTable() refuses the table if a scan needs it.
void ScanHeaderCheck::HuffmanTable::judge(const uint8_t* symbols) {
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

// What libjpeg does once, when it starts to decode at the first scan: the
// sampling factors must divide the largest, and in a sequential image the
// Huffman tables of slots 0 and 1 that no DHT defined get the standard ones.
void ScanHeaderCheck::startDecoding() {
    int maxH = 1;
    int maxV = 1;
    for (const FrameComponent& c : components_) {
        maxH = std::max(maxH, c.h);
        maxV = std::max(maxV, c.v);
    }
    // Factors 2 and 1 pass, 3 and 2 do not. The tests for values above 0 keep a zero from being a
    // divisor.
    for (const FrameComponent& c : components_)
        if (c.h > 0 && c.v > 0 && (maxH % c.h != 0 || maxV % c.v != 0))
            return fail(JERR_FRACT_SAMPLE_NOTIMPL);
    if (progressive_)
        return;
    // An untouched slot has both verdicts true, so the flag alone makes it usable; a table from a
    // DHT keeps its own verdicts.
    for (auto* tables : {&dc_, &ac_})
        for (size_t slot = 0; slot < 2; ++slot)
            (*tables)[slot].defined = true;
}

void ScanHeaderCheck::useTable(bool dc, int slot) {
    if (failed())
        return;
    // Slot comes from four bits and can reach 15, so it is tested before it indexes the array.
    const HuffmanTable* table = slot < 4 ? &(dc ? dc_ : ac_)[size_t(slot)] : nullptr;
    if (!table || !table->defined)
        fail(JERR_NO_HUFF_TABLE, {slot});
    else if (!table->codesFit || (dc && !table->dcSymbols))
        fail(JERR_BAD_HUFF_TABLE);
}

void ScanHeaderCheck::fail(int code, std::initializer_list<int> parameters) {
    if (!failed())
        fault_ = libjpegMessage(code, parameters);
}

} // namespace tsylib
