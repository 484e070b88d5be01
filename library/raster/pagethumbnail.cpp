// Page thumbnails: the canvas's reduction as an image stream hung on the page
// as /Thumb, and the Catalog's page mode that shows thumbnails.
#include "raster/canvaspage.h"

#include "foundation/exception.h"
#include "foundation/tsysfunc.h"
#include "pdf/canvassettings.h"
#include "pdf/filters.h"
#include "pdf/pdfbase.h"

#include <memory>

namespace tsylib {

void addPageThumbnail(TSYCanvasBase& canvas, IPdfDict& page, bool compress, int32_t flateLevel) {
    PdfBase* document = page.document;
    if (!document)
        throw EPdfError("page belongs to no document");
    std::unique_ptr<TSYCanvasBase> thumb = canvas.thumbnail();
    if (!thumb)
        return;

    auto* stream = new IPdfStream(document);
    stream->put("Width", new PdfNumber(thumb->width));
    stream->put("Height", new PdfNumber(thumb->height));
    stream->put("BitsPerComponent", new PdfNumber(thumb->bitsPerComponent()));
    stream->put("ColorSpace", new PdfName(thumb->colorSpaceName()));
    thumb->rewind();
    if (compress) {
        FilterFlate flate;
        flate.level = flateLevel;
        flate.encode(*thumb->rowStore, stream->body(), -1);
        stream->put("Filter", new PdfName("FlateDecode"));
    } else {
        StreamCopier().copyAll(*thumb->rowStore, stream->body());
    }
    stream->park();
    thumb.reset();

    // The page mode only once the page has its thumbnail: a failure above
    // leaves the Catalog as it was.
    page.put("Thumb", stream);
    if (document->catalog)
        document->catalog->put("PageMode", new PdfName("UseThumbs"));
}

void writeCanvasThumbnail(TSYCanvasBase& canvas, IPdfDict& page) {
    if (!page.document || !page.document->canvasSettings)
        throw EPdfError("page belongs to no document with canvas settings");
    const TSYPdfCanvasSettings& settings = *page.document->canvasSettings;
    addPageThumbnail(canvas, page, settings.compress, settings.flateLevel);
}

} // namespace tsylib
