// The font registry: the standard fonts, the built-in encodings and the metric
// tables built from them, each created once and kept until the registry goes.
#pragma once

#include "fonts/font.h"
#include "fonts/fontencoding.h"
#include "fonts/fontmetrics.h"

#include <map>
#include <memory>
#include <string>

namespace tsylib {

class VFontBase {
public:
    std::map<std::string, std::unique_ptr<VFont>> fonts;
    std::map<std::string, std::unique_ptr<VFontEncoding>> encodings;
    std::map<std::string, std::unique_ptr<VFontMetrics>> metricsCache;  // "font|encoding"

    VFontBase();
    ~VFontBase();

    VFontBase(const VFontBase&) = delete;
    VFontBase& operator=(const VFontBase&) = delete;

    void loadBuiltinEncodings();

    // One of the 14 standard fonts, parsed on first request; never null.
    VFont* getFont(const std::string& fontName);

    const VFontMetric* getGlyphMetric(const std::string& fontName, const std::string& glyphName);

    // The cached table of a font under an encoding ("Default": the font's own);
    // never null, valid as long as the registry.
    VFontMetrics* getMetrics(const std::string& fontName, const std::string& encodingName);

    // Same for a font spec: a font name, optionally followed by an encoding name,
    // separated by a blank, comma, bar or tab.
    VFontMetrics* getMetricsBySpec(const std::string& spec);
};

// The tokens of a font spec: its font name and its encoding name (empty when missing).
std::string getFontSpecName(const std::string& spec);
std::string getFontSpecEncoding(const std::string& spec);

// The font spec a font named by a user is drawn with: a spec of one word
// takes " " and the default encoding (the parameter defaultencoding), so
// every font named alone draws the same characters. Symbol and ZapfDingbats
// have none of a text encoding's glyphs and keep their own.
std::string withDefaultEncoding(const std::string& spec, const std::string& defaultEncoding);

} // namespace tsylib
