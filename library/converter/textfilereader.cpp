#include "converter/textfilereader.h"

#include "foundation/exception.h"
#include "foundation/ostools.h"

namespace tsylib {

TextFileReader::TextFileReader(const std::string& spec, const std::string& path, VFontBase* registry) {
    if (!path.empty())
        open(path);
    fontSpec = spec;
    const std::string fontName = getFontName(spec);
    if (fontName.empty())
        throw EFontError("no font specified");
    if (!registry) {
        ownFonts = std::make_unique<VFontBase>();
        registry = ownFonts.get();
    }
    metrics = registry->getMetrics(fontName, getEncodingName(spec));
    if (metrics->fontUnit <= 0)
        throw EFontError("invalid font unit in font " + fontName);
    restartText();
    reset();
}

TextFileReader::~TextFileReader() = default;

void TextFileReader::open(const std::string& name) {
    fileName = name;
    // A folder, a pipe or a device is no text file: one would never end.
    stream.open(name);
    restartText();
}

void TextFileReader::restartText() {
    // The bytes getMetric acts on reach it as they are; a tab is a blank.
    constexpr ActedControls lineControls = actedControls({'\0', '\n', '\f', '\r'});
    if (metrics)
        decoder = std::make_unique<FontTextDecoder>(*metrics, true, lineControls);
    decoded.clear();
    taken = 0;
    flushed = false;
}

void TextFileReader::rewind() {
    stream.clear();
    stream.seekg(0);
    pending.clear();
    restartText();
}

bool TextFileReader::nextByte(char& c) {
    while (taken >= decoded.size()) {
        decoded.clear();
        taken = 0;
        if (flushed)
            return false;
        char raw;
        if (stream.good() && stream.get(raw)) {
            decoder->decode(std::string_view(&raw, 1), false, decoded);
        } else {
            decoder->decode(std::string_view(), true, decoded);
            flushed = true;
        }
    }
    c = decoded[taken++];
    return true;
}

bool TextFileReader::getMetric(float size, std::string& line) {
    const float unit = static_cast<float>(metrics->fontUnit);
    line = pending;
    float width = static_cast<float>(metrics->getTextUnits(pending)) / unit * size;
    pending.clear();
    char previous = '\0';
    // A failed read ends the line like the end of the file: a stream that
    // cannot be read any more must not yield empty lines for ever.
    while (moreText()) {
        char c;
        if (!nextByte(c))
            break;
        const char before = previous;
        previous = c;
        if (c == '\0' || c == '\r')
            continue;
        if (c == '\n' || c == '\f')
            break;
        if (before == '\r') {
            pending.assign(1, c);
            break;
        }
        const int32_t glyph = metrics->entries[static_cast<unsigned char>(c)].width;
        width += static_cast<float>(glyph < 0 ? 0 : glyph) / unit * size;
        if (width <= maxWidth) {
            line += c;
            continue;
        }
        const size_t blank = wordWrap ? line.rfind(' ') : std::string::npos;
        if (blank == std::string::npos || blank == 0) {
            pending.assign(1, c);
        } else {
            pending = line.substr(blank + 1);
            pending += c;
            line.resize(blank);
        }
        break;
    }
    return !line.empty() || moreText();
}

void TextFileReader::reset() {
    maxWidth = 72.0f;
    pending.clear();
    fontSize = 12.0f;
    wordWrap = true;
    fontSpec = "Courier WinANSIEncoding";
}

std::string TextFileReader::getFontName(const std::string& spec) { return getFontSpecName(spec); }

std::string TextFileReader::getEncodingName(const std::string& spec) {
    const std::string encoding = getFontSpecEncoding(spec);
    return encoding.empty() ? std::string("Default") : encoding;
}

} // namespace tsylib
