// Line reading shared by the encoding and metric readers.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

namespace tsylib::fontdetail {

// Longest line the readers look at; the rest of a longer line is skipped, so a
// line of any length costs no more memory than this and reading always advances.
inline constexpr std::size_t maxLineChars = 511;

// Reads the next line (up to LF, which is not kept) into `line`. Returns false
// when the end of the text was met while reading this line: that line is still
// to be handled, and it is the last one.
bool readLine(std::istream& in, std::string& line);

} // namespace tsylib::fontdetail
