// Reads a plain-text file as display lines that fit a width in points: each
// source line, broken at its last blank when it is wider than maxWidth in the
// reader's font, the rest carried over to the next line. Measures with the
// registry it is given (a cache of metrics only, so no document changes), or
// with one of its own. The file's text is read in the font's bytes
// (fonttext.h): UTF-8 as its characters, other bytes as Windows-1252, a tab
// as a blank and any control character other than the line ends, form feed
// and NUL (which getMetric acts on) as "?".
#pragma once

#include <memory>
#include <string>

#include "fonts/fontbase.h"
#include "fonts/fontmetrics.h"
#include "fonts/fonttext.h"
#include "foundation/inputfile.h"

namespace tsylib {

class TextFileReader {
public:
    // The text file; the owner tests it for a failed open.
    InputFile stream;
    std::string fileName;
    bool wordWrap = true;
    float maxWidth = 72.0f;
    std::unique_ptr<VFontBase> ownFonts; // only when no registry was given
    VFontMetrics* metrics = nullptr;     // owned by the registry
    float fontSize = 12.0f;
    std::string fontSpec;
    std::string pending; // carried over to the next display line

    // Opens `path` unless it is empty (a failed open leaves `stream` failed)
    // and builds the metrics of `fontSpec`: a standard font name, optionally
    // followed by an encoding. An unknown font or encoding throws EFontError.
    // A given `registry` must outlive the reader; building one costs far more
    // than reading a page's text, so callers with one at hand pass it.
    TextFileReader(const std::string& fontSpec, const std::string& path, VFontBase* registry = nullptr);
    ~TextFileReader();

    TextFileReader(const TextFileReader&) = delete;
    TextFileReader& operator=(const TextFileReader&) = delete;

    // Opens a regular file for reading; anything else leaves `stream` failed.
    void open(const std::string& name);
    // Back to the first display line.
    void rewind();
    // The next display line at the font size `size`; false once the file is
    // exhausted (or cannot be read any further) and nothing is left.
    bool getMetric(float size, std::string& line);
    void reset();

    static std::string getFontName(const std::string& spec);
    // "Default" (the font's own encoding) when the font spec names none.
    static std::string getEncodingName(const std::string& spec);

private:
    // Starts decoding the file from its beginning.
    void restartText();
    // The next byte of the text in the font's bytes; false at the end.
    bool nextByte(char& c);
    bool moreText() const { return taken < decoded.size() || (!flushed && stream.good()); }

    std::unique_ptr<FontTextDecoder> decoder;
    std::string decoded; // bytes of the file decoded but not yet taken
    size_t taken = 0;
    bool flushed = false; // the end of the file has reached the decoder
};

} // namespace tsylib
