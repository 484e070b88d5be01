// The TIFF page functions on arbitrary bytes, under a small pixel cap: every
// page is judged, passed through and decoded into canvases that become pages,
// with thumbnails. A refused page leaves no page behind, its message is not
// the reader's index check, a canvas holds exactly its rows, the store keeps
// no stream of a failed decoding, and the document always writes.
#include "foundation/exception.h"
#include "pdf/pdfbase.h"
#include "raster/canvaspage.h"
#include "tiff/tiffpdffunction.h"
#include "tiff/tiffreader.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>

using namespace tsylib;

namespace {

constexpr unsigned maxPages = 12;

// A refusal names what is wrong with the page, never the reader's own index check.
void judge(const Exception& e) {
    if (e.message == "TiffEntry [] subscript out of bounds")
        std::abort();
}

void passThrough(TiffPdfFunction& record, PdfBase& document, unsigned page) {
    const size_t pages = document.pages.size();
    try {
        IPdfDict* made = record.writePage(document, page);
        if (!made || document.pages.size() != pages + 1 || document.pages.back() != made)
            std::abort();
    } catch (const Exception& e) {
        judge(e);
        if (document.pages.size() != pages)
            std::abort(); // a page is whole or absent
    }
}

void decode(TiffPdfFunction& record, PdfBase& document, tmpstreambase& store, unsigned page, bool thumbnail) {
    std::unique_ptr<TSYCanvasBase> canvas;
    try {
        canvas = record.decodePage(store, std::make_unique<tmpstream>(store, 3), page);
    } catch (const Exception& e) {
        judge(e);
        if (store.streamCount() != 0)
            std::abort(); // a failed decoding keeps nothing
        return;
    }
    if (canvas->width < 1 || canvas->height < 1 || canvas->rowStore->size() != canvas->imageBytes() ||
        static_cast<int64_t>(canvas->width) * canvas->height > record.maxPixels)
        std::abort();
    const size_t pages = document.pages.size();
    try {
        IPdfDict* made = writeCanvasPage(*canvas, document);
        if (thumbnail)
            record.writeThumbnail(*canvas, *made);
    } catch (const ECanvasError&) {
        if (document.pages.size() != pages)
            std::abort(); // refused before the page was made
    } catch (const Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<TiffFileRead> reader;
    try {
        reader = std::make_unique<TiffFileRead>(data, size);
    } catch (const ETiffError&) {
        return 0;
    }
    PdfBase document(nullptr, 256, 4, 8, 2);
    tmpstreambase store(4096, 4, 8, 0);
    TiffPdfFunction record;
    record.reader = reader.get();
    record.setDefaults();
    record.maxPixels = int64_t(1) << 20;
    // Settings that the input's size chooses, so every road is taken.
    record.orientationMode = static_cast<int8_t>(size % 5);
    record.angle = size % 7 == 0 ? 90 : 0;
    record.damagedRows = size % 3 == 0 ? 2 : 0;
    record.thumbnailThreshold = size % 2 == 0 ? -1 : 64;

    for (unsigned p = 0; p < reader->ifds.size() && p < maxPages; ++p) {
        try {
            if (record.isThumbnailPage(p))
                continue;
            if (!record.mustDecode(p))
                passThrough(record, document, p);
        } catch (const ETiffError& e) {
            judge(e);
        }
        decode(record, document, store, p, p % 2 == 0);
        if (store.streamCount() != 0)
            std::abort();
    }
    std::ostringstream out;
    document.write(out);
    return 0;
}
