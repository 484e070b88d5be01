// The texts the font registry is built from: three encoding definitions
// (PDFDocEncoding comes from the document layer's table) and
// the metrics of the fourteen standard fonts (generated at build time).
#pragma once

#include <cstddef>

namespace tsylib {

extern const char* const builtinStandardEncodingText;
extern const char* const builtinMacRomanEncodingText;
extern const char* const builtinWinAnsiEncodingText;

struct BuiltinFontText {
    const char* fontName;
    const char* afmText;
};

inline constexpr std::size_t builtinFontCount = 14;

// In the order in which font names are looked up.
extern const BuiltinFontText builtinFontTexts[builtinFontCount];

} // namespace tsylib
