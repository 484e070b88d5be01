// A Type 1 font's metrics as read from AFM text.
#pragma once

#include "fonts/fontencoding.h"
#include "fonts/fontmetrics.h"
#include "foundation/tsystring.h"

#include <cstdint>
#include <deque>
#include <istream>
#include <map>
#include <string>

namespace tsylib {

class VFontBase;

class VFont {
public:
    // One AFM line split into its ';'-separated commands, each a token list.
    class AFMLineParse : public std::deque<TSYLineParse> {
    public:
        explicit AFMLineParse(const std::string& line);
    };

    VFontBase* owner;               // the registry that built the font; not owned
    VFontEncoding encoding;         // the font's own encoding, from the metric lines
    std::string fontName;
    std::map<std::string, VFontMetric> glyphMetrics;  // by glyph name
    VFontMetrics metrics;           // only its entries are filled, by code
    int32_t ascender = 0;
    int32_t descender = 0;

    // Reads the AFM text; throws EFontError (or EStringError) for a bad text.
    VFont(VFontBase* owner, const char* afmText);
    virtual ~VFont();

    VFont(const VFont&) = delete;
    VFont& operator=(const VFont&) = delete;

    virtual bool isInternal() const { return false; }
    virtual int32_t getFontUnit() const { return 1000; }

    // The font's own record of a glyph (not a copy); EFontError when it lacks it.
    const VFontMetric* getMetric(const std::string& glyphName) const;

    void parseAfm(std::istream& in, const std::string& sourceName);
};

// A font built from one of the built-in metric texts.
class VFontInternal : public VFont {
public:
    VFontInternal(VFontBase* owner, const char* afmText) : VFont(owner, afmText) {}

    bool isInternal() const override { return true; }
};

} // namespace tsylib
