// PDF text of numbers, names and strings, and the content writer that puts
// them together with operators into page content streams, form streams and
// annotation appearances. Every content operand and every number the writer
// spells for the file's own structure comes from here.
//
// A number is never written with an exponent, as NaN or as infinity: a PDF
// reader would take "1e-05" for garbage. NaN is written as 0. No number, in
// content or in an object, is an integer token beyond the 32-bit range:
// larger magnitudes (infinities too) are written as the range's bound, which
// a reader takes for an integer. Only the integers of the file's structure
// (offsets, object numbers) may be larger.
// Everything is spelled the same in every locale.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace tsylib {

// The decimal digits of an integer of the file's structure (object numbers,
// offsets, counts), as they are: those may pass 32 bits.
void appendInteger(std::string& out, int64_t value);
std::string integerText(int64_t value);

// A real of a content stream: at most four decimals, rounded half away from
// zero, trailing zeros dropped; whole values as integers; anything that
// rounds to zero is "0", never "-0".
void appendReal(std::string& out, float value);

// A real of an object (PdfFloat): spelled as appendReal spells it.
void appendObjectReal(std::string& out, float value);

// The largest page side a document of ours has, in units (points): page
// sizes, and the widths and margins on a page, are refused beyond it.
inline constexpr float largestPageSide = 14400.0f;

// Whether appendReal writes the value as 0: a size that small is no size.
bool writtenAsZero(float value);

// A number with six significant digits, the way a stream prints one by
// default, except that magnitudes below 0.0001 print as 0 and magnitudes of
// a million and more print in full instead of in exponent form.
void appendNumber(std::string& out, double value);

// "/name" with the PDF name escapes; a name holding byte 0 throws EPdfError.
void appendName(std::string& out, std::string_view name);

// A literal string: "(", the bytes with the literal-string escapes, ")".
void appendLiteral(std::string& out, std::string_view text);

// Builds content text: operands, operators and whatever separators the
// caller spells itself, then hands it to a stream in one piece.
//
//     PdfContent c;
//     c.real(x).real(y).real(w).real(h).op("re").op("f");  // "x y w h re\nf\n"
//     c.writeTo(stream->body());
//
// An operand is followed by one blank; an operator ends its line. raw()
// adds text exactly as given, for operators written on one line.
class PdfContent {
public:
    PdfContent& real(float value);
    PdfContent& number(double value);
    // A count or index: clamped to the 32-bit range.
    PdfContent& integer(int64_t value);
    PdfContent& name(std::string_view value);
    PdfContent& literal(std::string_view value);
    // The operator (or operators that share a line, "re f"), then a line end.
    PdfContent& op(std::string_view name);
    PdfContent& raw(std::string_view text);

    const std::string& text() const { return text_; }
    bool empty() const { return text_.empty(); }
    void clear() { text_.clear(); }
    // Writes the text to the stream and starts afresh.
    void writeTo(std::ostream& out);

private:
    std::string text_;
};

} // namespace tsylib
