// Thumbnails of pass-through pages: the page decoded only for its thumbnail,
// which is always deflated, whatever the document's image compression says.
#include "raster/canvaspage.h"
#include "tiff/tiffpdffunction.h"

namespace tsylib {

void TiffPdfFunction::writeThumbnail(TSYCanvasBase& canvas, IPdfDict& page) const {
    addPageThumbnail(canvas, page, true, flateLevel);
}

} // namespace tsylib
