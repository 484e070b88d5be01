// Glyph records and per-font-and-encoding metric tables, and text width.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tsylib {

class VFontBase;

// One glyph: its character code (-1 for none), advance width in font units
// (-1 for none) and name (empty for none).
class VFontMetric {
public:
    int32_t code = -1;
    int32_t width = -1;
    std::string glyphName;

    VFontMetric() = default;
};

// The metrics of one font under one encoding, indexed by the byte a PDF text
// string carries. Holds copies of the glyph records, so it stays valid on its own.
class VFontMetrics {
public:
    std::string fontName;
    std::string encodingName;
    int32_t fontUnit = 0;  // units per em; 0 in a default table
    std::array<VFontMetric, 256> entries;
    int32_t descender = 0; // negative: depth below the baseline, in font units

    VFontMetrics() = default;

    // Builds the table for a font and an encoding ("Default": the font's own)
    // against a registry, which is used only here. Throws EFontError.
    VFontMetrics(VFontBase* base, const std::string& fontName, const std::string& encodingName);

    // Sum of the glyph widths of the bytes, in font units; bytes without a glyph
    // count as zero. Saturates at the largest 32-bit value.
    int32_t getTextUnits(std::string_view text) const;

    // Width in points at the given size.
    float getTextWidth(std::string_view text, float size) const;

    // The code of a character beyond ASCII in this table's encoding, -1 when
    // the encoding has none (fonttext.h).
    int32_t codeOf(char32_t character) const;

    // Characters beyond ASCII and their codes, by character: a code of 24 or
    // more, the lowest of 32 and up where there are several.
    std::vector<std::pair<char32_t, uint8_t>> characterCodes;
};

} // namespace tsylib
