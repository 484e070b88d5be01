// Small text helpers shared by the page extras: splitting of titles and
// option lists, and the size of a page.
#pragma once

#include <deque>
#include <string>

namespace tsylib {

class PdfDict;

namespace extras {

// The non-empty pieces of text between any of the delimiter characters.
// Quotes are ordinary characters here: titles are names, and "O'Brien" is one.
std::deque<std::string> splitPlain(const std::string& text, const std::string& delimiters);

// A parameter list split with the line tokenizer (quotes group characters);
// a lone apostrophe ("Bob's notes") that the tokenizer would refuse is taken
// as an ordinary character instead. Empty pieces are dropped.
std::deque<std::string> splitList(const std::string& text, const std::string& delimiters);

// The upper-right corner of a page's /MediaBox. Throws Exception when the
// page has none or it is no array of four numbers.
void mediaBoxCorner(const PdfDict& page, float& right, float& top);

} // namespace extras
} // namespace tsylib
