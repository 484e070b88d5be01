// URLs in drawn text: finding them, and covering each with a link
// annotation on the page that shows the text.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <utility>

namespace tsylib {

class PdfBase;
class PdfDict;
class VFontMetrics;

// One URL found in a text; start and end are byte indices, end inclusive.
class WebLinkItem {
public:
    int32_t start;
    int32_t end;
    std::string text;

    WebLinkItem(int32_t first, int32_t last, std::string url)
        : start(first), end(last), text(std::move(url)) {}
};

// The URLs of one text, left to right. A URL starts at "www.", "http://",
// "https://", "ftp://", "ldap://" or "mailto:" (case counts, also inside a
// word), runs over letters, digits and . : / @ & _ - ? and loses the full
// stops at its end.
class WebLinks : public std::list<WebLinkItem> {
public:
    explicit WebLinks(std::string_view text);
};

// Adds a link annotation to the page for every URL in the text, drawn with
// the metrics at the size, starting at x with its baseline at y. The
// rectangle runs from the descender to the size above it; borderWidth is the
// third /Border number. A "www." URL opens as "http://" plus the URL.
// Writes nothing to any content stream. Throws EPdfError when the page's
// /Annots is something else than an array.
void addWebLinks(PdfBase& document, PdfDict& page, std::string_view text, const VFontMetrics& metrics,
                 float size, float x, float y, float borderWidth);

} // namespace tsylib
