// The FreeText annotation of a page: a box placed relative to the page's
// edges that shows the expanded annotation text, with its default appearance
// and an appearance stream of its own.
#include <cmath>
#include <memory>
#include <string>

#include "converter/converter.h"
#include "converter/extrastext.h"
#include "fonts/fontbase.h"
#include "fonts/fontresources.h"
#include "fonts/fonttext.h"
#include "foundation/numbers.h"
#include "foundation/tsyini.h"
#include "foundation/tsystring.h"
#include "pdf/pdfbase.h"
#include "pdf/pdfcontent.h"
#include "pdf/pdfdate.h"

namespace tsylib {

namespace {

bool allPagesOption(const std::string& options) {
    bool allPages = false;
    for (const std::string& entry : extras::splitList(options, ",")) {
        const size_t colon = entry.find(':');
        if (colon == std::string::npos)
            continue;
        if (TSYString(entry.substr(0, colon)).toUpper() == "ALLPAGES" &&
            parseBool("AnnotationOptions(AllPages)", entry.substr(colon + 1)))
            allPages = true;
    }
    return allPages;
}

} // namespace

void Converter::addPageAnnotation(IPdfDict* page) {
    if (!page || !document)
        return;
    if (!allPagesOption(annotationOptions) && statistics->pagesInPdf != 0)
        return;

    const auto box = extras::splitList(annotationRectangle, TSYLineParse::defaultDelimiters);
    if (box.size() != 4)
        return;
    float right = 0.0f, top = 0.0f;
    extras::mediaBoxCorner(*page, right, top);

    // Everything is checked before the first object is made.
    float corner[4];
    for (size_t i = 0; i < 4; ++i) {
        const double value = readDecimal(box[i]);
        if (!fitsFloat(value))
            throw Exception("The AnnotationRectangle parameter must hold four finite numbers");
        corner[i] = static_cast<float>(value);
        if (corner[i] < 0.0f)
            corner[i] += i % 2 == 0 ? right : top;
    }
    const float x1 = corner[0], y1 = corner[1], x2 = corner[2], y2 = corner[3];
    const float w = x2 - x1, h = y2 - y1;
    if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0.0f) || !(h > 0.0f))
        throw Exception("The AnnotationRectangle parameter must give a box of positive width and height");

    const std::string fontSpec = withDefaultEncoding(parameters["annotationfont"], defaultEncoding);
    const double size = readDecimal(parameters["annotationfontheight"]);
    if (!fitsFloat(size) || !(size > 0.0) || writtenAsZero(static_cast<float>(size)))
        throw Exception("The AnnotationFontHeight parameter must be greater than zero");
    if (size > largestPageSide)
        throw Exception("The AnnotationFontHeight parameter must not be greater than 14400");
    const float s = static_cast<float>(size);

    // A document made without a font registry still measures with one of its own.
    std::unique_ptr<VFontBase> ownFonts;
    VFontMetrics* metrics = nullptr;
    if (document->fonts) {
        metrics = getFontMetrics(*document, fontSpec);
    } else {
        ownFonts = std::make_unique<VFontBase>();
        metrics = ownFonts->getMetricsBySpec(fontSpec);
    }
    if (metrics->fontUnit <= 0)
        throw EFontError("invalid font unit in font " + metrics->fontName);
    const float d = 0.0f - (static_cast<float>(metrics->descender) * s / static_cast<float>(metrics->fontUnit));
    const std::string resource = getStandardFontResourceName(fontSpec);
    if (resource.empty())
        throw EFontError("unknown font specified (" + getFontSpecName(fontSpec) + ")");
    const std::string text = expandPlaceholders(annotationText);

    auto* resourcesDict = new IPdfDict(document.get());
    addFontToPage(*document, resourcesDict, fontSpec, resource);

    auto* annotation = new IPdfDict(document.get());
    PdfObject* annots = page->get("Annots");
    if (!annots) {
        auto* list = new PdfArray();
        page->put("Annots", list);
        list->add(annotation);
    } else if (auto* list = dynamic_cast<PdfArray*>(annots)) {
        list->add(annotation);
    }

    PdfContent fontSelection;
    fontSelection.raw(" ").name(resource).real(s).raw("Tf");
    annotation->put("Type", new PdfName("Annot"));
    annotation->put("Subtype", new PdfName("FreeText"));
    annotation->put("DR", resourcesDict);
    annotation->put("DA", new PdfString(annotationAppearance + fontSelection.text()));
    auto* border = new PdfDict();
    annotation->put("BS", border);
    border->put("W", new PdfNumber(0));
    annotation->put("T", new PdfString("Tessaly Tools"));
    annotation->put("F", new PdfNumber(4));
    annotation->put("C", new PdfArray());
    annotation->put("M", new PdfString(pdfDateString(nullptr)));
    annotation->put("Open", new PdfBool(false));
    annotation->put("Rect", new PdfRectangle(x1, y1, x2, y2));
    annotation->put("Contents", new PdfString(text, PdfString::text));

    auto* appearance = new IPdfStream(document.get());
    auto* appearances = new IPdfDict(document.get());
    auto* streamResources = new PdfDict();
    appearances->put("N", appearance);
    annotation->put("AP", appearances);
    appearance->put("Subtype", new PdfName("Form"));
    appearance->put("BBox", new PdfRectangle(0.0f, 0.0f, w, h));
    appearance->put("Resources", streamResources);
    auto* procSet = new PdfArray();
    streamResources->put("ProcSet", procSet);
    procSet->add(new PdfName("PDF"));
    procSet->add(new PdfName("Text"));
    addFontToPage(*document, appearance, fontSpec, resource);

    PdfContent body;
    body.raw("q 0 0 ").real(w).real(h).raw("re W n 0 0 1 rg BT ").raw(annotationAppearance);
    body.raw(fontSelection.text()).raw(" 1 0 0 1 0 ").real(h + d).raw("Tm 0 ").real(0.0f - s - d).raw("Td ");
    // The contents above are a text string for readers; the box draws the
    // same text in the font's bytes.
    body.literal(fontText(text, *metrics)).op("Tj ET Q");
    body.writeTo(appearance->body());
    appearance->park();
}

} // namespace tsylib
