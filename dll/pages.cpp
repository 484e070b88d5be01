// Pages of the caller's own: an empty page of a given size, the standard
// fonts its content selects, the content itself, and text widths for laying
// it out. Each call checks what it can before it changes the document.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "converter/converter.h"
#include "dll/boundary.h"
#include "dll/handles.h"
#include "fonts/fontbase.h"
#include "fonts/fontmetrics.h"
#include "fonts/fontresources.h"
#include "fonts/fonttext.h"
#include "pdf/contentstreams.h"
#include "pdf/pdfbase.h"
#include "pdf/pdfcontent.h"
#include "pdf/pdfindirect.h"
#include "pdf/pdfobject.h"

namespace tsylib {

namespace {

IPdfDict& pageOf(const TSYDLL& table, DLLHandle& h, int32_t handle, int32_t page) {
    if (!table.isValidPage(handle, page))
        throw EDLLError("invalid DLL page handle");
    return *h.pages.at(page);
}

// A font the client names, completed as every font of the handle is: one
// named alone takes the parameter defaultencoding.
std::string fontSpecOf(DLLHandle& h, const char* fontName) {
    return withDefaultEncoding(fontName, h.outlineConverter().parameters["defaultencoding"]);
}

} // namespace

int32_t TSYDLL::addPage(int32_t handle, int32_t* page, float width, float height) noexcept {
    return call(handle, [&](DLLHandle& h) {
        requirePointers({page});
        // Not-a-number fails both tests.
        if (!(width >= 1.0f && height >= 1.0f))
            throw EDLLError("Specified page size is too small");
        if (!(width <= largestPageSide && height <= largestPageSide))
            throw EDLLError("Specified page size is too large");
        // The parameters are checked before the page exists, so a refused
        // value leaves no page behind.
        Converter& settings = h.outlineConverter();
        settings.applyCommonParameters();
        IPdfDict* made = h.document->newPage(width, height);
        const int32_t number = ++h.pageCounter;
        h.pages[number] = made;
        *page = number;
        settings.setOpenAction(made);
        h.documentBegun();
    });
}

int32_t TSYDLL::useFont(int32_t handle, int32_t page, const char* fontName, char* resourceName,
                        int32_t length) noexcept {
    return call(handle, [&](DLLHandle& h) {
        requirePointers({fontName, resourceName});
        requireLength(length);
        IPdfDict& target = pageOf(*this, h, handle, page);
        const std::string spec = fontSpecOf(h, fontName);
        std::string name = getStandardFontResourceName(spec);
        name.resize(std::min(name.size(), static_cast<std::size_t>(length) - 1));
        // The page has the font under exactly the name the caller is given.
        addFontToPage(*h.document, &target, spec, name);
        std::memcpy(resourceName, name.data(), name.size());
        resourceName[name.size()] = '\0';
    });
}

int32_t TSYDLL::writePage(int32_t handle, int32_t page, const char* content, int32_t length) noexcept {
    return call(handle, [&](DLLHandle& h) {
        IPdfDict& target = pageOf(*this, h, handle, page);
        requirePointers({content});
        const std::size_t size = callerBytes(content, length);
        Converter& settings = h.outlineConverter();
        settings.applyCommonParameters();

        // The new stream is finished before the page refers to it; a failure
        // takes it out again and leaves the page showing what it showed.
        PdfBase& document = *h.document;
        const uint64_t mark = document.serialCount;
        IPdfStream* stream = nullptr;
        auto procSet = std::make_unique<PdfArray>();
        try {
            stream = new IPdfStream(&document);
            stream->body().write(content, static_cast<std::streamsize>(size));
            if (settings.compression)
                compressStream(document, *stream, settings.flateLevel);
            else
                stream->park();
            procSet->add(new PdfName("PDF"));
            procSet->add(new PdfName("Text"));
        } catch (...) {
            document.dropUnreferencedSince(mark);
            throw;
        }
        PdfDict* resources = dynamic_cast<PdfDict*>(target.get("Resources"));
        if (!resources) {
            resources = new PdfDict;
            target.put("Resources", resources);
        }
        resources->put("ProcSet", procSet.release());
        target.put("Contents", stream);
    });
}

int32_t TSYDLL::getTextLength(int32_t handle, const char* fontName, const char* text, float size,
                              float* width) noexcept {
    return call(handle, [&](DLLHandle& h) {
        requirePointers({fontName, text, width});
        const VFontMetrics* metrics = getFontMetrics(*h.document, fontSpecOf(h, fontName));
        // Measured as the library draws it: its characters in the font's codes.
        *width = metrics->getTextWidth(fontText(text, *metrics), size);
    });
}

} // namespace tsylib
