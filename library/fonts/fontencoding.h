// One-byte encodings: character codes to glyph names and back.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <string>

namespace tsylib {

class VFontEncoding {
public:
    // Filled together by addEntry but otherwise independent: a code or glyph
    // name that occurs twice leaves the two maps no longer inverse.
    std::map<int32_t, std::string> codeToGlyph;
    std::map<std::string, int32_t> glyphToCode;

    VFontEncoding() = default;
    virtual ~VFontEncoding() = default;

    virtual bool isInternal() const { return false; }

    void addEntry(int32_t code, const std::string& glyphName);

    // Reads an encoding-definition text ("TSYEncoding 1.0"). A failure throws an
    // Exception (code 1000) naming sourceName, the line and the cause.
    void parse(std::istream& in, const std::string& sourceName);
};

// An encoding built from one of the library's own definition texts.
class VFontEncodingInternal : public VFontEncoding {
public:
    explicit VFontEncodingInternal(const char* definitionText);

    bool isInternal() const override { return true; }
};

} // namespace tsylib
