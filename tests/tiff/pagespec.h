// TIFF pages described field by field for the page functions' tests: each
// page's tags (left out when unset) and its stored strips or tiles, put
// together by the byte-level builder in either byte order.
#pragma once

#include "tiff/tiffbuilder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tifftest {

// The count is in values of the given type, not in bytes. The bytes go into the entry exactly as
// given, so a big-endian test has to supply them already swapped.
struct ExtraEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    std::string values; // in the builder's byte order
};

// Left alone, the fields describe an 8 x 8 bilevel, uncompressed, WhiteIsZero page at 72 pixels
// per inch, where one pixel is one point. No pieces are set, so a page that needs image data must
// add them.
struct PageSpec {
    std::optional<uint32_t> subFileType;
    std::optional<uint32_t> width = 8;
    std::optional<uint32_t> height = 8;
    std::optional<uint32_t> bits = 1;
    std::optional<uint32_t> compression = 1;
    std::optional<uint32_t> photometric = 0;
    std::optional<uint32_t> fillOrder;
    std::optional<uint32_t> samples;
    std::optional<uint32_t> rowsPerStrip;
    std::optional<std::pair<uint32_t, uint32_t>> xres = std::make_pair(72u, 1u);
    std::optional<std::pair<uint32_t, uint32_t>> yres = std::make_pair(72u, 1u);
    std::optional<uint32_t> planar;
    std::optional<uint32_t> t4Options;
    std::optional<uint32_t> t6Options;
    std::optional<uint32_t> unit;
    std::optional<uint32_t> predictor;
    std::vector<uint16_t> colorMap; // 3 * 2^bits values
    std::optional<uint32_t> tileWidth;
    std::optional<uint32_t> tileLength;
    std::vector<std::string> pieces; // strips, or tiles when a tile size is set
    // Clearing this drops the offset table but still stores the pieces; byteCounts does the same
    // for the table of lengths.
    bool offsets = true;
    bool byteCounts = true;
    std::vector<ExtraEntry> extra;

    // One tile tag is enough, so that a page lacking the other still gets its tables under the
    // tile tags.
    bool tiled() const { return tileWidth.has_value() || tileLength.has_value(); }
};

// Every page into one file, pages in order.
inline std::string tiffOf(const std::vector<PageSpec>& pages, bool bigEndian = false) {
    TiffBuilder b(bigEndian);
    // Holds the file offsets of each page's pieces. The data of all pages is written before the
    // first directory, because the offset tables below need these numbers.
    std::vector<std::vector<uint32_t>> at(pages.size());
    for (size_t p = 0; p < pages.size(); ++p)
        for (const std::string& piece : pages[p].pieces)
            at[p].push_back(b.data(piece));
    for (size_t p = 0; p < pages.size(); ++p) {
        const PageSpec& s = pages[p];
        b.ifd();
        // Entries are gathered first and written in one go at the end of the loop. The calls below
        // run in ascending tag order, as TIFF asks of a directory.
        std::vector<ExtraEntry> entries;
        auto add = [&](uint16_t tag, uint16_t type, uint32_t count, std::string values) {
            entries.push_back({tag, type, count, std::move(values)});
        };
        auto longs = [&](const std::vector<uint32_t>& v) {
            std::string s;
            for (uint32_t x : v)
                s += b.u32({x});
            return s;
        };
        auto one = [&](uint16_t tag, const std::optional<uint32_t>& v) {
            if (v)
                add(tag, 4, 1, b.u32({*v}));
        };
        one(254, s.subFileType);
        one(256, s.width);
        one(257, s.height);
        if (s.bits)
            add(258, 3, 1, b.u16({*s.bits}));
        if (s.compression)
            add(259, 3, 1, b.u16({*s.compression}));
        if (s.photometric)
            add(262, 3, 1, b.u16({*s.photometric}));
        if (s.fillOrder)
            add(266, 3, 1, b.u16({*s.fillOrder}));
        // The lengths are taken from the pieces themselves, so the table matches the stored data
        // unless a test replaces it through extra.
        std::vector<uint32_t> counts;
        for (const std::string& piece : s.pieces)
            counts.push_back(static_cast<uint32_t>(piece.size()));
        if (!s.tiled() && s.offsets)
            add(273, 4, static_cast<uint32_t>(at[p].size()), longs(at[p]));
        one(277, s.samples);
        one(278, s.rowsPerStrip);
        if (!s.tiled() && s.byteCounts)
            add(279, 4, static_cast<uint32_t>(counts.size()), longs(counts));
        // A RATIONAL is one value made of two 32-bit numbers, numerator first, hence the count of
        // 1. A zero denominator is written as it stands.
        if (s.xres)
            add(282, 5, 1, b.u32({s.xres->first, s.xres->second}));
        if (s.yres)
            add(283, 5, 1, b.u32({s.yres->first, s.yres->second}));
        if (s.planar)
            add(284, 3, 1, b.u16({*s.planar}));
        one(292, s.t4Options);
        one(293, s.t6Options);
        if (s.unit)
            add(296, 3, 1, b.u16({*s.unit}));
        if (s.predictor)
            add(317, 3, 1, b.u16({*s.predictor}));
        if (!s.colorMap.empty()) {
            std::string values;
            for (uint16_t v : s.colorMap)
                values += b.u16({v});
            add(320, 3, static_cast<uint32_t>(s.colorMap.size()), values);
        }
        one(322, s.tileWidth);
        one(323, s.tileLength);
        if (s.tiled() && s.offsets)
            add(324, 4, static_cast<uint32_t>(at[p].size()), longs(at[p]));
        if (s.tiled() && s.byteCounts)
            add(325, 4, static_cast<uint32_t>(counts.size()), longs(counts));
        // Extras follow in the order given. To replace a tag written above, clear its field or
        // flag first, or the directory holds that tag twice.
        entries.insert(entries.end(), s.extra.begin(), s.extra.end());
        for (const ExtraEntry& e : entries)
            b.entry(e.tag, e.type, e.count, e.values);
    }
    return b.bytes();
}

inline std::string tiffOf(const PageSpec& page, bool bigEndian = false) {
    return tiffOf(std::vector<PageSpec>{page}, bigEndian);
}

// Rows of 1-bit pixels, each (width + 7) / 8 bytes, all `byte`.
inline std::string filledRows(uint32_t width, uint32_t rows, char byte) {
    // Rows are padded to whole bytes: width 10 takes 2 bytes, so 3 rows give 6. The cast makes the
    // product a size_t rather than a 32-bit number.
    return std::string(static_cast<size_t>((width + 7) / 8) * rows, byte);
}

} // namespace tifftest
