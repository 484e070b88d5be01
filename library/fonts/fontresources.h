// Fonts as PDF resources: the standard four-letter resource names and the
// document-assigned "F<n>" names. Entering a font on a page is
// PdfBase::addFontToPage, defined in fontresources.cpp.
#pragma once

#include <string>

namespace tsylib {

class PdfBase;

// "Helv", "TiRo", ... for the 14 standard fonts (by the font spec's font name,
// case-sensitive); empty for any other name.
std::string getStandardFontResourceName(const std::string& fontSpec);

// "F" and the position of the document's font dictionary that draws the font spec
// (same base font and encoding); empty when the document has none.
std::string findFontResourceName(const PdfBase& document, const std::string& fontSpec);

} // namespace tsylib
