// TIFF files of arbitrary bytes, read from memory and through a stream: both must
// hold the same, and every directory, value, strip and tile is read out. What the
// reader keeps and copies stays within the input's size; a directory it calls cut
// short has an entry that lacks values.
#include "tiff/tiffreader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

using namespace tsylib;

namespace {

struct Reading {
    std::unique_ptr<TiffFileRead> reader;
    std::string error;
};

template <class... Args>
Reading read(Args&&... args) {
    Reading r;
    try {
        r.reader = std::make_unique<TiffFileRead>(std::forward<Args>(args)...);
    } catch (const ETiffError& e) {
        r.error = e.message;
    }
    return r;
}

std::string valueBytes(const TiffEntry& e, uint32_t i) {
    const TiffValue v = e[i];
    // Every getter, for the sanitizers.
    volatile double sink = v->getDouble() + v->getFloat() + v->getLong() + v->getULong() + v->getShort() +
                           v->getUShort() + v->getChar() + v->getUChar() + v->getInt() + v->getUInt();
    (void)sink;
    if (v->type() != e.type || v->size() != e.valueSize())
        std::abort();
    std::ostringstream out;
    v->write(out);
    return out.str();
}

// Copies every piece of every page; a piece's bytes must be the input's own.
void readPieces(TiffFileRead& r, const uint8_t* data, size_t size, bool tiles) {
    const uint16_t offsetsTag = tiles ? tagTileOffsets : tagStripOffsets;
    const uint16_t countsTag = tiles ? tagTileByteCounts : tagStripByteCounts;
    for (size_t p = 0; p < r.ifds.size(); ++p) {
        const TiffEntry* offsets = r.ifds[p]->getEntry(offsetsTag);
        if (!offsets)
            continue;
        uint64_t copied = 0;
        for (uint64_t n = 0; n <= offsets->count(); ++n) {
            const auto i = static_cast<uint32_t>(n);
            std::ostringstream out;
            try {
                if (tiles)
                    r.readTile(out, i, static_cast<int>(p), 256);
                else
                    r.readStrip(out, i, static_cast<int>(p), 256);
            } catch (const ETiffError&) {
                if (!out.str().empty())
                    std::abort(); // a refused piece writes nothing
                continue;
            }
            const std::string piece = out.str();
            const uint64_t at = (*offsets)[i]->getULong();
            if (at + piece.size() > size || std::memcmp(data + at, piece.data(), piece.size()) != 0)
                std::abort();
            copied += piece.size();
            const TiffEntry* counts = r.ifds[p]->getEntry(countsTag);
            if (!counts || piece.size() != (*counts)[i]->getULong())
                std::abort();
        }
        if (copied > size)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reading fromMemory = read(data, size);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    Reading fromStream = read(in);
    if (fromMemory.error != fromStream.error || !fromMemory.reader != !fromStream.reader)
        std::abort();
    if (!fromMemory.reader)
        return 0;
    TiffFileRead& m = *fromMemory.reader;
    TiffFileRead& s = *fromStream.reader;
    if (m.ifds.size() != s.ifds.size() || m.ifds.size() > TiffFileRead::maxIfds || m.chainFault() != s.chainFault())
        std::abort();

    uint64_t directoryBytes = 0, kept = 0;
    for (size_t p = 0; p < m.ifds.size(); ++p) {
        const auto& a = m.ifds[p]->entries;
        const auto& b = s.ifds[p]->entries;
        if (a.size() != b.size() || m.ifds[p]->fault() != s.ifds[p]->fault())
            std::abort();
        bool lacking = false;
        for (const TiffEntry& e : a)
            lacking = lacking || !e.message.empty();
        if (!m.ifds[p]->fault().empty() && !lacking)
            std::abort();
        directoryBytes += 6 + 12 * a.size();
        for (size_t k = 0; k < a.size(); ++k) {
            if (a[k].tag != b[k].tag || a[k].type != b[k].type || a[k].count() != b[k].count() ||
                a[k].message != b[k].message || (k > 0 && a[k - 1].tag > a[k].tag))
                std::abort();
            kept += uint64_t(a[k].count()) * a[k].valueSize();
            for (uint32_t i = 0; i < a[k].count(); ++i)
                if (valueBytes(a[k], i) != valueBytes(b[k], i))
                    std::abort();
        }
    }
    // Directories never take more than the input, values no more than the input
    // plus the four bytes each entry holds itself.
    if (directoryBytes > size || kept > size + directoryBytes / 3)
        std::abort();

    readPieces(m, data, size, false);
    readPieces(s, data, size, true);
    return 0;
}
