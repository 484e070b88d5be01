// Byte-level TIFF files for the reader's tests: directories of entries in either byte
// order, every field settable, so well-formed and malformed files are made alike.
//
// Layout: the 8-byte header, then the blobs added with data() (their offsets are
// known at once, for offset tables), then the directories in order, then the values
// of entries that do not fit in their 4-byte field.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace tifftest {

class TiffBuilder {
public:
    explicit TiffBuilder(bool bigEndian = false) : big(bigEndian) {}

    // Numbers in the builder's byte order.
    std::string u16(std::initializer_list<uint32_t> values) const { return numbers(values, 2); }
    std::string u32(std::initializer_list<uint32_t> values) const { return numbers(values, 4); }
    std::string f32(float v) const {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32({bits});
    }
    std::string f64(double v) const {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return big ? u32({uint32_t(bits >> 32), uint32_t(bits)}) : u32({uint32_t(bits), uint32_t(bits >> 32)});
    }

    // Bytes placed right after the header; returns their offset.
    uint32_t data(const std::string& bytes) {
        const auto at = static_cast<uint32_t>(8 + blobs.size());
        blobs += bytes;
        return at;
    }

    // Starts another directory; the first entry starts the first one.
    TiffBuilder& ifd() {
        ifds.emplace_back();
        return *this;
    }
    // An entry holding these value bytes: in its value field when they fit in 4
    // bytes, else behind the directories.
    TiffBuilder& entry(uint16_t tag, uint16_t type, uint32_t count, const std::string& values) {
        current().entries.push_back({tag, type, count, values, std::nullopt});
        return *this;
    }
    // An entry whose value field is this number, used as it is.
    TiffBuilder& field(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        current().entries.push_back({tag, type, count, "", value});
        return *this;
    }
    // The current directory's entry count, in place of its number of entries.
    TiffBuilder& declaredCount(uint16_t n) {
        current().declared = n;
        return *this;
    }
    // The current directory's next offset, in place of the following directory's.
    TiffBuilder& next(uint32_t offset) {
        current().next = offset;
        return *this;
    }
    // The header's first directory offset, in place of the first directory's.
    TiffBuilder& first(uint32_t offset) {
        firstOffset = offset;
        return *this;
    }

    // Where directory i starts.
    uint32_t ifdOffset(size_t i) const {
        uint32_t at = 8 + static_cast<uint32_t>(blobs.size());
        for (size_t k = 0; k < i; ++k)
            at += 6 + 12 * static_cast<uint32_t>(ifds[k].entries.size());
        return at;
    }

    std::string bytes() const {
        std::string out = big ? "MM" : "II";
        out += u16({42});
        out += u32({firstOffset ? *firstOffset : ifds.empty() ? 0 : ifdOffset(0)});
        out += blobs;
        std::string values;
        const uint32_t valuesAt = ifdOffset(ifds.size());
        for (size_t i = 0; i < ifds.size(); ++i) {
            const Ifd& d = ifds[i];
            out += u16({d.declared ? *d.declared : static_cast<uint32_t>(d.entries.size())});
            for (const Entry& e : d.entries) {
                out += u16({e.tag, e.type}) + u32({e.count});
                if (e.field) {
                    out += u32({*e.field});
                } else if (e.values.size() <= 4) {
                    out += e.values + std::string(4 - e.values.size(), '\0');
                } else {
                    out += u32({valuesAt + static_cast<uint32_t>(values.size())});
                    values += e.values;
                    values.resize((values.size() + 1) & ~size_t(1), '\0');
                }
            }
            out += u32({d.next ? *d.next : i + 1 < ifds.size() ? ifdOffset(i + 1) : 0});
        }
        return out + values;
    }

private:
    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        std::string values;
        std::optional<uint32_t> field;
    };
    struct Ifd {
        std::vector<Entry> entries;
        std::optional<uint16_t> declared;
        std::optional<uint32_t> next;
    };

    Ifd& current() {
        if (ifds.empty())
            ifds.emplace_back();
        return ifds.back();
    }
    std::string numbers(std::initializer_list<uint32_t> values, int size) const {
        std::string s;
        for (uint32_t v : values)
            for (int i = 0; i < size; ++i)
                s.push_back(static_cast<char>(v >> (8 * (big ? size - 1 - i : i))));
        return s;
    }

    bool big;
    std::string blobs;
    std::vector<Ifd> ifds;
    std::optional<uint32_t> firstOffset;
};

} // namespace tifftest
