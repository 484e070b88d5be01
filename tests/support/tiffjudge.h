// An independent reading of TIFF files for tests: just enough to tell what a file made
// by a standard tool holds, sharing no code with the library's reader, so a reader
// never judges itself.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tsytest {

struct TiffJudgeEntry {
    uint16_t type = 0;
    uint32_t count = 0;
    std::string raw; // the values' bytes as the file stores them
    size_t at = 0;   // where they lie: in the entry's value field or behind its offset
};

// One directory.
struct TiffImage {
    size_t offset = 0;                              // where the directory starts
    size_t entryCount = 0;                          // its table: 2 + 12 * entryCount + 4 bytes
    std::map<uint16_t, std::vector<uint32_t>> tags; // values of BYTE, SHORT and LONG entries
    std::map<uint16_t, TiffJudgeEntry> entries;     // every entry of a known type
    std::vector<std::string> strips;                // stored bytes, in the order of the offsets
    std::vector<std::string> tiles;

    uint32_t tag(uint16_t t, uint32_t fallback) const {
        auto it = tags.find(t);
        return it == tags.end() || it->second.empty() ? fallback : it->second[0];
    }
};

// Every directory in chain order. False when anything it needs lies outside the file
// or an offsets table and its byte counts differ in length.
inline bool parseTiffPages(const std::string& file, std::vector<TiffImage>& pages) {
    if (file.size() < 8 || (file.compare(0, 2, "II") != 0 && file.compare(0, 2, "MM") != 0))
        return false;
    const bool little = file[0] == 'I';
    bool inside = true;
    auto u = [&](size_t off, int n) -> uint32_t {
        if (off + n > file.size()) {
            inside = false;
            return 0;
        }
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | static_cast<uint8_t>(file[off + (little ? n - 1 - i : i)]);
        return v;
    };
    auto pieces = [&](const TiffImage& img, uint16_t offsetsTag, uint16_t countsTag, std::vector<std::string>& out) {
        auto o = img.tags.find(offsetsTag), c = img.tags.find(countsTag);
        if (o == img.tags.end())
            return true;
        if (c == img.tags.end() || o->second.size() != c->second.size())
            return false;
        for (size_t i = 0; i < o->second.size(); ++i) {
            if (size_t(o->second[i]) + c->second[i] > file.size())
                return false;
            out.push_back(file.substr(o->second[i], c->second[i]));
        }
        return true;
    };
    std::set<size_t> seen;
    for (size_t ifd = u(4, 4); ifd != 0 && seen.insert(ifd).second; ifd = u(ifd + 2 + 12 * size_t(u(ifd, 2)), 4)) {
        TiffImage img;
        const uint32_t count = u(ifd, 2);
        img.offset = ifd;
        img.entryCount = count;
        for (uint32_t i = 0; i < count && inside; ++i) {
            const size_t e = ifd + 2 + 12 * size_t(i);
            const uint16_t tagId = static_cast<uint16_t>(u(e, 2));
            const uint16_t type = static_cast<uint16_t>(u(e + 2, 2));
            const uint32_t n = u(e + 4, 4);
            static const int sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
            const int size = type < 13 ? sizes[type] : 0;
            if (size == 0)
                continue;
            const size_t at = size_t(size) * n <= 4 ? e + 8 : u(e + 8, 4);
            if (at + size_t(size) * n > file.size())
                return false;
            if (img.entries.count(tagId))
                continue;
            img.entries[tagId] = {type, n, file.substr(at, size_t(size) * n), at};
            if (type == 1 || type == 3 || type == 4) {
                auto& values = img.tags[tagId];
                for (uint32_t j = 0; j < n; ++j)
                    values.push_back(u(at + size_t(j) * size, size));
            }
        }
        if (!inside || !pieces(img, 273, 279, img.strips) || !pieces(img, 324, 325, img.tiles))
            return false;
        pages.push_back(std::move(img));
    }
    return inside;
}

// Where directory n (from 0) starts, following the chain of any file whose
// next offsets lie inside it, also one whose values do not; 0 when the chain
// ends before it.
inline size_t tiffDirectoryOffset(const std::string& file, size_t n) {
    if (file.size() < 8)
        return 0;
    const bool little = file[0] == 'I';
    auto u = [&](size_t off, int bytes) -> size_t {
        if (off + bytes > file.size())
            return 0;
        size_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | static_cast<uint8_t>(file[off + (little ? bytes - 1 - i : i)]);
        return v;
    };
    size_t at = u(4, 4);
    for (size_t i = 0; i < n && at != 0; ++i)
        at = u(at + 2 + 12 * u(at, 2), 4);
    return at;
}

// The first directory only.
inline bool parseTiff(const std::string& file, TiffImage& img) {
    std::vector<TiffImage> pages;
    if (!parseTiffPages(file, pages) || pages.empty())
        return false;
    img = std::move(pages[0]);
    return true;
}

} // namespace tsytest
