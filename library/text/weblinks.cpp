/*
 * Finds URLs by one pass over the bytes of a text, then turns each byte range into a rectangle by
 * measuring with the font metrics. The scan knows nothing of pages or fonts, so its offsets must
 * be applied to the very text it was given. Each annotation joins the page's list before its
 * entries are filled in, and an error on the way leaves the links already added in place.
 */
#include "text/weblinks.h"

#include "fonts/fontmetrics.h"
#include "foundation/exception.h"
#include "pdf/pdfbase.h"
#include "pdf/pdfindirect.h"
#include "pdf/pdfobject.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

namespace tsylib {

namespace {

// No prefix begins another, so their order does not affect what matches.
constexpr std::array<std::string_view, 6> prefixes = {"www.", "http://", "https://", "ftp://", "ldap://", "mailto:"};

bool isUrlByte(unsigned char c)
{
    // Plain ASCII ranges, independent of the locale; a byte of 128 or more ends the URL.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '.': case ':': case '/': case '@': case '&': case '_': case '-': case '?':
        return true;
    default:
        return false;
    }
}

bool prefixAt(std::string_view text, std::size_t position)
{
    // The position must not lie beyond the text, or substr throws. Near the end the rest is
    // shorter than a prefix and simply fails to match.
    const std::string_view rest = text.substr(position);
    for (const std::string_view prefix : prefixes)
        if (rest.substr(0, prefix.size()) == prefix)
            return true;
    return false;
}

// Puts a new direct object into a dictionary without leaking it when the put fails.
template <class T>
void putNew(PdfDict& dict, const char* key, std::unique_ptr<T> value)
{
    dict.put(key, value.get());
    value.release();
}

} // namespace

WebLinks::WebLinks(std::string_view text)
{
    // Indices are kept in 32 bits; a longer text is scanned up to there.
    const std::string_view all = text.substr(0, INT32_MAX);
    std::size_t position = 0;
    while (position < all.size()) {
        if (!prefixAt(all, position)) {
            ++position;
            continue;
        }
        std::size_t last = position;
        while (last + 1 < all.size() && isUrlByte(static_cast<unsigned char>(all[last + 1])))
            ++last;
        while (last > position && all[last] == '.')
            --last;
        emplace_back(static_cast<int32_t>(position), static_cast<int32_t>(last),
                     std::string(all.substr(position, last - position + 1)));
        position = last + 1;
    }
}

void addWebLinks(PdfBase& document, PdfDict& page, std::string_view text, const VFontMetrics& metrics,
                 float size, float x, float y, float borderWidth)
{
    const WebLinks links(text);
    for (const WebLinkItem& link : links) {
        const float before = metrics.getTextWidth(text.substr(0, static_cast<std::size_t>(link.start)), size);
        const float width = metrics.getTextWidth(link.text, size);
        // Divided as floats to keep the fraction: a descender of -200 in 1000 units at size 12
        // gives -2.4, so a baseline of 100 yields a rectangle from 97.6 to 109.6.
        const float drop = static_cast<float>(metrics.descender) / static_cast<float>(metrics.fontUnit) * size;

        // Looked up anew for each link, so the second finds the array the first one created.
        PdfObject* annots = page.get("Annots");
        auto* list = dynamic_cast<PdfArray*>(annots);
        if (annots && !list)
            throw EPdfError("page /Annots is not an array");

        auto* annotation = new IPdfDict(&document);
        if (!list) {
            auto fresh = std::make_unique<PdfArray>();
            list = fresh.get();
            putNew(page, "Annots", std::move(fresh));
        }
        list->add(annotation);

        putNew(*annotation, "Type", std::make_unique<PdfName>("Annot"));
        putNew(*annotation, "Subtype", std::make_unique<PdfName>("Link"));
        putNew(*annotation, "Rect",
               std::make_unique<PdfRectangle>(x + before, y + drop, x + before + width, y + drop + size));
        auto border = std::make_unique<PdfArray>();
        // The two zeros are the corner radii, which makes the corners square.
        for (const float value : {0.0f, 0.0f, borderWidth})
            border->add(new PdfFloat(value));
        putNew(*annotation, "Border", std::move(border));

        auto action = std::make_unique<PdfDict>();
        putNew(*action, "Type", std::make_unique<PdfName>("Action"));
        putNew(*action, "S", std::make_unique<PdfName>("URI"));
        // Only the target gains the scheme; the rectangle was measured from the text as drawn.
        const bool bare = link.text.compare(0, 4, "www.") == 0;
        putNew(*action, "URI", std::make_unique<PdfString>(bare ? "http://" + link.text : link.text));
        putNew(*annotation, "A", std::move(action));
    }
}

} // namespace tsylib
