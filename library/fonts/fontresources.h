// Fonts as PDF resources: the metrics a document measures text with, entering
// a font in a page's (or form's) resources, the standard four-letter resource
// names and the document-assigned "F<n>" names.
#pragma once

#include <string>

namespace tsylib {

class IPdfDict;
class PdfBase;
class PdfDict;
class VFontMetrics;

// The metric table of a font spec from the document's font registry, owned by
// the registry. An unknown font or encoding throws the registry's EFontError,
// and so does a document built without a registry.
VFontMetrics* getFontMetrics(const PdfBase& document, const std::string& fontSpec);

// Enters the font spec in the resources of `holder` (its /Resources dictionary
// when it has one, else the holder itself) under `resourceName`, or under the
// document-assigned name when that is empty, reusing the document's font
// dictionary of the same base font and encoding or creating one. Returns the
// font dictionary, owned by the document. Throws EPdfError for a null holder
// or a /Font entry that is no dictionary.
IPdfDict* addFontToPage(PdfBase& document, PdfDict* holder, const std::string& fontSpec,
                        const std::string& resourceName);

// "Helv", "TiRo", ... for the 14 standard fonts (by the font spec's font name,
// case-sensitive); empty for any other name.
std::string getStandardFontResourceName(const std::string& fontSpec);

// "F" and the position of the document's font dictionary that draws the font spec
// (same base font and encoding); empty when the document has none.
std::string findFontResourceName(const PdfBase& document, const std::string& fontSpec);

} // namespace tsylib
