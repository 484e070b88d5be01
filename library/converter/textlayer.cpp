// The text layer: the text of a per-page text file put on the page as a
// second content stream, white and painted first (hidden, for search and
// copying) or in the current colour and painted last (shown).
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "converter/converter.h"
#include "converter/extrastext.h"
#include "converter/textfilereader.h"
#include "fonts/fontbase.h"
#include "fonts/fontresources.h"
#include "foundation/numbers.h"
#include "foundation/ostools.h"
#include "foundation/tsystring.h"
#include "pdf/pdfbase.h"
#include "pdf/pdfcontent.h"

namespace tsylib {

namespace {

struct LayerOptions {
    std::string pattern;  // the first non-empty FILENAME
    std::string lastName; // the last FILENAME: a layer only when it is non-empty
    int32_t startPage = 1;
    std::string font = "Courier WinAnsiEncoding";
    float leftMargin = 18.0f;
    float rightMargin = 18.0f;
    float topMargin = 18.0f;
    float bottomMargin = 18.0f;
    float leading = 10.0f;
    float pitch = 10.0f;
    bool hide = true;
};

LayerOptions parseLayerOptions(const std::string& text) {
    LayerOptions options;
    for (const std::string& entry : extras::splitList(text, ",")) {
        const size_t colon = entry.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = TSYString(entry.substr(0, colon)).toUpper();
        const std::string value = entry.substr(colon + 1);
        // Margins and leading of a page: within the largest page side.
        const auto real = [&] {
            const float number = readDecimalFloat(value);
            if (!(number >= -largestPageSide && number <= largestPageSide))
                throw Exception("Margins and leading in TextLayerOptions param must be between -14400 and 14400");
            return number;
        };
        if (key == "FILENAME") {
            if (options.pattern.empty())
                options.pattern = value;
            options.lastName = value;
        } else if (key == "STARTPAGE") {
            options.startPage = readWhole(value);
        } else if (key == "FONT") {
            options.font = value;
        } else if (key == "LM") {
            options.leftMargin = real();
        } else if (key == "RM") {
            options.rightMargin = real();
        } else if (key == "TM") {
            options.topMargin = real();
        } else if (key == "BM") {
            options.bottomMargin = real();
        } else if (key == "LEADING") {
            options.leading = real();
        } else if (key == "PITCH") {
            const double pitch = readDecimal(value);
            if (!(pitch >= 0.001))
                throw Exception("Font pitch in TextLayerOptions param must be greater than zero");
            if (pitch > largestPageSide)
                throw Exception("Font pitch in TextLayerOptions param must not be greater than 14400");
            options.pitch = narrowToFloat(pitch);
        } else if (key == "MODE") {
            const std::string mode = TSYString(value).toUpper();
            if (mode == "HIDE")
                options.hide = true;
            else if (mode == "SHOW")
                options.hide = false;
            else
                throw Exception("Invalid MODE in TextLayerOptions parameter, should be 'hide' or 'show'");
        }
    }
    return options;
}

// The digits of `number` into the '#' of the pattern, right to left; ">#"
// takes the whole number.
void putNumber(std::string& pattern, const std::string& digits) {
    std::ptrdiff_t k = static_cast<std::ptrdiff_t>(digits.size()) - 1;
    size_t p = pattern.rfind('#');
    while (p != std::string::npos && p != 0) {
        if (pattern[p - 1] == '>') {
            pattern.replace(p - 1, 2, digits);
            return;
        }
        pattern[p] = k >= 0 ? digits[static_cast<size_t>(k)] : '0';
        --k;
        p = pattern.rfind('#', p - 1);
    }
}

// The letters of `name` into the '@' of the pattern, left to right; ">@"
// takes the whole name.
void putName(std::string& pattern, const std::string& name) {
    size_t used = 0;
    size_t p = pattern.find('@');
    while (p != std::string::npos && used < name.size()) {
        if (p != 0 && pattern[p - 1] == '>') {
            pattern.replace(p - 1, 2, name);
            if (pattern.empty() || pattern[0] != '@')
                return;
            p = 0;
            continue;
        }
        pattern[p] = name[used++];
        p = pattern.find('@', p);
    }
}

// A layer file lies in the input's folder or below it.
bool staysInFolder(const std::string& name) {
    if (name.empty() || name[0] == '/')
        return false;
    for (const std::string& part : extras::splitPlain(name, "/"))
        if (part == "..")
            return false;
    return true;
}

// The font resources of a page, or null when it has none yet.
PdfDict* pageFonts(IPdfDict* page) {
    PdfDict* resources = dynamic_cast<PdfDict*>(page->get("Resources"));
    if (!resources)
        resources = page;
    return dynamic_cast<PdfDict*>(resources->get("Font"));
}

// A resource name for the layer font that does not take the place of another
// font the page's own content uses.
std::string layerFontName(PdfBase& document, IPdfDict* page, const std::string& spec) {
    const std::string standard = getStandardFontResourceName(spec);
    // The font dictionary the document would use for the font spec.
    PdfDict scratch;
    IPdfDict* font = addFontToPage(document, &scratch, spec, standard);
    PdfDict* fonts = pageFonts(page);
    const auto usable = [&](const std::string& name) {
        if (name.empty())
            return false;
        PdfObject* bound = fonts ? fonts->get(name) : nullptr;
        return bound == nullptr || bound == font;
    };
    if (usable(standard))
        return standard;
    const std::string documentName = findFontResourceName(document, spec);
    if (usable(documentName))
        return documentName;
    const std::string base = standard.empty() ? std::string("TL") : standard;
    for (int32_t i = 1;; ++i)
        if (usable(base + std::to_string(i)))
            return base + std::to_string(i);
}

// The layer file name for the current page: `pattern`, or the options' first
// FILENAME when it is empty, with the page number and the input's name put in.
std::string layerFileName(const Converter& c, const LayerOptions& options, std::string pattern) {
    if (pattern.empty())
        pattern = options.pattern;
    const int64_t number = int64_t(c.statistics->pagesInPdf) + options.startPage - 1;
    const int64_t clamped = std::max<int64_t>(std::numeric_limits<int32_t>::min(),
                                              std::min<int64_t>(std::numeric_limits<int32_t>::max(), number));
    putNumber(pattern, std::to_string(clamped));
    putName(pattern, fileNamePart(stripExtension(c.currentFileName)));
    return pattern;
}

} // namespace

std::string Converter::textLayerFileName(std::string pattern) {
    return layerFileName(*this, parseLayerOptions(textLayerOptions), std::move(pattern));
}

void Converter::addTextLayer(IPdfDict* page) {
    const LayerOptions options = parseLayerOptions(textLayerOptions);
    if (options.lastName.empty() || !page || !document)
        return;
    const std::string name = layerFileName(*this, options, std::string());
    if (!staysInFolder(name))
        throw Exception("The FILENAME in TextLayerOptions must name a file in the input file's folder: " + name);
    const std::string path = parentDirectory(currentFileName) + name;

    float width = 0.0f, height = 0.0f;
    extras::mediaBoxCorner(*page, width, height);

    const std::string font = withDefaultEncoding(options.font, defaultEncoding);
    TextFileReader reader(font, path, document->fonts);
    reader.maxWidth = width - options.leftMargin - options.rightMargin;
    if (reader.stream.fail())
        return;
    writeText("t");

    int64_t lines = 0;
    std::string line;
    while (reader.getMetric(options.pitch, line))
        ++lines;
    reader.rewind();

    // The layer goes beside the page's own streams, never inside another array.
    PdfObject* contents = page->get("Contents");
    std::vector<PdfObject*> previous;
    if (auto* single = dynamic_cast<IPdfStream*>(contents)) {
        previous.push_back(single);
    } else if (auto* array = dynamic_cast<PdfArray*>(contents)) {
        for (PdfObject* element : *array)
            if (element && element->isIndirect())
                previous.push_back(element);
    } else {
        return;
    }

    auto* layer = new IPdfStream(document.get());
    auto streams = std::make_unique<PdfArray>();
    if (options.hide)
        streams->add(layer);
    for (PdfObject* element : previous)
        streams->add(element);
    if (!options.hide)
        streams->add(layer);

    const std::string fontName = layerFontName(*document, page, font);
    addFontToPage(*document, page, font, fontName);

    // The last line's baseline stays on or above the bottom margin.
    float leading = options.leading;
    const float room = height - options.topMargin - options.bottomMargin;
    if (static_cast<float>(lines + 1) * leading > room)
        leading = room / static_cast<float>(lines + 1);

    page->put("Contents", streams.release());

    // Saved and restored graphics state: the layer's colour and text state
    // must not reach the page's own content.
    std::ostream& out = layer->body();
    PdfContent c;
    c.op("q").op("BT");
    if (options.hide)
        c.raw("1 G 1 g\n");
    c.real(leading).op("TL");
    c.name(fontName).real(options.pitch).raw("Tf \n");
    c.real(options.leftMargin).real(height - options.topMargin - leading).raw("Td \n");
    c.writeTo(out);
    while (reader.getMetric(options.pitch, line)) {
        c.literal(line).op("'");
        c.writeTo(out);
    }
    c.op("ET").op("Q");
    c.writeTo(out);
    layer->park();
}

} // namespace tsylib
