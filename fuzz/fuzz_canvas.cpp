// Canvases of any format, size and resolution (resolutions come from the
// files the converters read, as raw floats) with the turn memory anywhere
// from one byte up: a turn and its opposite give the rows back, and a
// thumbnail is absent or within its limits; the canvas then becomes a page
// under settings taken from the input, or is refused without a trace in the
// document. Every outcome is a canvas or a library exception.
#include "foundation/exception.h"
#include "foundation/tmpstream.h"
#include "pdf/pdfbase.h"
#include "raster/canvas.h"
#include "raster/canvaspage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace tsylib;

namespace {

class Input {
public:
    Input(const uint8_t* data, size_t size) : p(data), n(size) {}
    uint32_t take(size_t bytes) {
        uint32_t v = 0;
        for (size_t i = 0; i < bytes; ++i)
            v = v << 8 | (at < n ? p[at++] : 0);
        return v;
    }
    float takeFloat() {
        const uint32_t bits = take(4);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    const uint8_t* rest(size_t& size) const {
        size = at < n ? n - at : 0;
        return p + (at < n ? at : n);
    }

private:
    const uint8_t* p;
    size_t n;
    size_t at = 0;
};

std::unique_ptr<TSYCanvasBase> make(uint32_t kind, tmpstreambase& store, int32_t w, int32_t h) {
    switch (kind % 7) {
    case 0: return std::make_unique<TSYCanvasBinary>(store, w, h);
    case 1: return std::make_unique<TSYCanvasGray4>(store, w, h);
    case 2: return std::make_unique<TSYCanvasGray8>(store, w, h);
    case 3: return std::make_unique<TSYCanvasIndex4>(store, w, h);
    case 4: return std::make_unique<TSYCanvasIndex>(store, w, h);
    case 5: return std::make_unique<TSYCanvasRGB>(store, w, h);
    default: return std::make_unique<TSYCanvasCMYK>(store, w, h);
    }
}

std::string rows(TSYCanvasBase& c) {
    std::string all(static_cast<size_t>(c.imageBytes()), '\0');
    c.rewind();
    c.readBytes(reinterpret_cast<uint8_t*>(all.data()), c.imageBytes());
    return all;
}

void checkThumbnail(TSYCanvasBase& c) {
    int32_t tw = -1, th = -1;
    c.getThumbnailSize(tw, th);
    if (tw < 0 || th < 0 || tw > 106 || th > 106)
        std::abort();
    auto thumb = c.thumbnail();
    if (!thumb)
        return;
    if (tw == 0 || th == 0 || thumb->width < 1 || thumb->height < 1 || thumb->width > tw ||
        thumb->height > std::min(th, c.height) || thumb->rowStore->size() != thumb->imageBytes())
        std::abort();
}

// The canvas as a page: either a page whose MediaBox has sides of 1 to 14400
// units and whose images hold every row once, or an ECanvasError before the
// document changed. Either way the document writes.
void checkPage(TSYCanvasBase& c, uint32_t options, int32_t angle, float defaultResolution) {
    PdfBase document(nullptr, 256, 4, 8, 2);
    TSYPdfCanvasSettings& s = *document.canvasSettings;
    s.orientationMode = static_cast<int8_t>(options % 6);
    s.angle = angle;
    s.compress = options & 8;
    s.addThumbnail = options & 16;
    s.imageMask = options & 32;
    s.defaultResolution = defaultResolution;
    const size_t objects = document.objects.size();
    try {
        IPdfDict* page = writeCanvasPage(c, document);
        auto* box = dynamic_cast<PdfArray*>(page->get("MediaBox"));
        if (!box || box->size() != 4)
            std::abort();
        for (size_t i = 2; i < 4; ++i) {
            auto* side = dynamic_cast<PdfFloat*>(box->at(i));
            if (!side || !(side->value >= 1 && side->value <= 14400.01f))
                std::abort();
        }
        auto* resources = dynamic_cast<PdfDict*>(page->get("Resources"));
        auto* images = resources ? dynamic_cast<PdfDict*>(resources->get("XObject")) : nullptr;
        if (!images || images->empty())
            std::abort();
        int64_t rows = 0;
        for (const PdfDictPair* pair : *images) {
            auto* image = dynamic_cast<PdfDict*>(pair->value());
            auto* height = image ? dynamic_cast<PdfNumber*>(image->get("Height")) : nullptr;
            if (!height || height->value < 1)
                std::abort();
            rows += height->value;
        }
        if (rows != c.height)
            std::abort();
    } catch (const ECanvasError&) {
        if (!document.pages.empty() || document.objects.size() != objects)
            std::abort(); // refused before anything was added
    }
    std::ostringstream out;
    document.write(out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const uint32_t kind = in.take(1);
    const int32_t w = static_cast<int32_t>(in.take(1) % 97);
    const int32_t h = static_cast<int32_t>(in.take(1) % 97);
    const float xr = in.takeFloat();
    const float yr = in.takeFloat();
    const int64_t memories[] = {1, 2, 7, 64, 300, TSYCanvasBase::defaultTurnMemory};
    const int64_t memory = memories[in.take(1) % 6];
    const int32_t angle = static_cast<int32_t>(in.take(4));
    const uint32_t pageOptions = in.take(1);
    const float defaultResolution = pageOptions & 64 ? in.takeFloat() : 300.0f;
    size_t pixelBytes = 0;
    const uint8_t* pixels = in.rest(pixelBytes);

    tmpstreambase store(16, 2, 3, 0);
    auto c = make(kind, store, w, h);
    c->turnMemory = memory;
    std::string image(static_cast<size_t>(c->imageBytes()), '\0');
    for (size_t i = 0; i < image.size() && pixelBytes > 0; ++i)
        image[i] = static_cast<char>(pixels[i % pixelBytes]);
    if (c->bitsPerPixel == 1 && w % 8 != 0) // bits past a row's last pixel come back as 0 after a turn
        for (int32_t y = 0; y < h; ++y)
            image[static_cast<size_t>((y + 1) * c->rowBytes() - 1)] &= static_cast<char>(0xFF << (8 - w % 8));
    c->rowStore->write(image.data(), static_cast<std::streamsize>(image.size()));
    c->xResolution = xr;
    c->yResolution = yr;

    checkThumbnail(*c);
    try {
        c->rotate(angle);
    } catch (const ECanvasError&) {
        if (c->width != w || c->height != h || rows(*c) != image)
            std::abort(); // a refused turn changes nothing
        checkPage(*c, pageOptions, angle, defaultResolution);
        return 0;
    }
    const int32_t a = ((angle % 360) + 360) % 360;
    if (c->rowStore->size() != c->imageBytes() || (a % 180 == 90 ? c->width != h : c->width != w))
        std::abort();
    checkThumbnail(*c);
    c->rotate(-a);
    if (c->width != w || c->height != h || rows(*c) != image)
        std::abort(); // the opposite turn gives the rows back
    checkPage(*c, pageOptions, angle, defaultResolution);
    return 0;
}
