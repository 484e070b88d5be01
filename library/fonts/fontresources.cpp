#include "fonts/fontresources.h"

#include "fonts/fontbase.h"
#include "foundation/exception.h"
#include "pdf/pdfbase.h"

#include <array>
#include <string>
#include <utility>

namespace tsylib {

namespace {

const std::array<std::pair<const char*, const char*>, 14> standardResourceNames = {{
    {"Courier", "Cour"},
    {"Courier-Oblique", "CoOb"},
    {"Courier-Bold", "CoBo"},
    {"Courier-BoldOblique", "CoBO"},
    {"Helvetica", "Helv"},
    {"Helvetica-Bold", "HeBo"},
    {"Helvetica-Oblique", "HeOb"},
    {"Helvetica-BoldOblique", "HeBO"},
    {"Times-Roman", "TiRo"},
    {"Times-Italic", "TiIt"},
    {"Times-Bold", "TiBo"},
    {"Times-BoldItalic", "TiBI"},
    {"Symbol", "Symb"},
    {"ZapfDingbats", "ZaDb"},
}};

// The text of a name value, or nullptr when the value is missing or not a name.
const std::string* nameText(PdfObject* value)
{
    auto* name = dynamic_cast<PdfName*>(value);
    return name ? static_cast<const std::string*>(name) : nullptr;
}

bool isDefaultEncoding(const std::string& encoding)
{
    return encoding.empty() || encoding == "Default";
}

// Whether a font dictionary draws the font spec's font under the font spec's encoding:
// same base font, and an /Encoding name equal to the encoding token, or none
// when the font spec asks for the font's own encoding. A dictionary is never taken
// for a spec whose glyphs it would map differently.
bool fontMatches(PdfDict* font, const std::string& name, const std::string& encoding)
{
    const std::string* base = nameText(font->get("BaseFont"));
    if (!base || *base != name)
        return false;
    const std::string* enc = nameText(font->get("Encoding"));
    if (!enc)
        return isDefaultEncoding(encoding);
    return *enc == encoding;
}

// The name of the document's font dictionary at a position of its list.
std::string documentResourceName(std::size_t position)
{
    std::string resource = "F";
    resource += std::to_string(position);
    return resource;
}

} // namespace

std::string getStandardFontResourceName(const std::string& spec)
{
    const std::string name = getFontSpecName(spec);
    for (const auto& [font, resource] : standardResourceNames)
        if (name == font)
            return resource;
    return std::string();
}

std::string findFontResourceName(const PdfBase& document, const std::string& spec)
{
    const std::string name = getFontSpecName(spec);
    const std::string encoding = getFontSpecEncoding(spec);
    const auto& list = document.fontDictionaries;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] && fontMatches(list[i], name, encoding))
            return documentResourceName(i);
    }
    return std::string();
}

IPdfDict* addFontToPage(PdfBase& document, PdfDict* holder, const std::string& spec, const std::string& resourceName)
{
    const std::string name = getFontSpecName(spec);
    const std::string encoding = getFontSpecEncoding(spec);

    if (!holder)
        throw EPdfError("No \"/Resources << /Font ... >>\" in page");
    PdfDict* resources = dynamic_cast<PdfDict*>(holder->get("Resources"));
    if (!resources)
        resources = holder;
    PdfObject* fontValue = resources->get("Font");
    PdfDict* fontResources = nullptr;
    if (fontValue) {
        fontResources = dynamic_cast<PdfDict*>(fontValue);
        if (!fontResources)
            throw EPdfError("No \"/Resources << /Font ... >>\" in page");
    }

    IPdfDict* font = nullptr;
    // A caller with a name of its own first reuses a matching font already on the page.
    if (fontResources && !resourceName.empty()) {
        for (const PdfDictPair* entry : *fontResources) {
            auto* candidate = dynamic_cast<IPdfDict*>(entry->value());
            if (candidate && fontMatches(candidate, name, encoding)) {
                if (entry->key() == resourceName)
                    return candidate;
                font = candidate;
                break;
            }
        }
    }
    // The document's first matching dictionary, whose position also names it.
    std::size_t position = 0;
    if (!font) {
        for (; position < document.fontDictionaries.size(); ++position) {
            IPdfDict* candidate = document.fontDictionaries[position];
            if (candidate && fontMatches(candidate, name, encoding)) {
                font = candidate;
                break;
            }
        }
    }
    if (!font) {
        font = new IPdfDict(&document, "Font");
        font->put("Subtype", new PdfName("Type1"));
        font->put("BaseFont", new PdfName(name));
        if (!isDefaultEncoding(encoding))
            font->put("Encoding", new PdfName(encoding));
        document.fontDictionaries.push_back(font);
    }

    const std::string key = resourceName.empty() ? documentResourceName(position) : resourceName;
    if (!fontResources) {
        fontResources = new PdfDict();
        resources->put("Font", fontResources);
    }
    if (fontResources->get(key) != font)
        fontResources->put(key, font);
    return font;
}

VFontMetrics* getFontMetrics(const PdfBase& document, const std::string& spec)
{
    // Documents that draw no text may be built without a registry.
    if (!document.fonts)
        throw EFontError("no font registry for this document");
    return document.fonts->getMetricsBySpec(spec);
}

} // namespace tsylib
