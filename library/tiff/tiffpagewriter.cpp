// The pass-through page: sized from the pixels and the resolution, one image
// per strip or tile, each drawn at its place by its own line of the content.
#include "converter/interrupt.h"
#include "pdf/pdfbase.h"
#include "pdf/pdfcontent.h"
#include "raster/canvaspage.h"
#include "tiff/tiffpassthrough.h"
#include "tiff/tiffpdffunction.h"

#include <algorithm>

namespace tsylib {

namespace {

// Takes a page out of the page tree again unless the page was finished.
class PageGuard {
public:
    explicit PageGuard(PdfBase& doc) : document(doc) {}
    ~PageGuard() {
        if (page && !kept) {
            try {
                document.deletePage(page);
            } catch (const Exception&) {
            }
        }
    }
    PageGuard(const PageGuard&) = delete;
    PageGuard& operator=(const PageGuard&) = delete;

    IPdfDict* page = nullptr;
    bool kept = false;

private:
    PdfBase& document;
};

} // namespace

IPdfDict* TiffPdfFunction::writePage(PdfBase& document, unsigned page) {
    const TiffPageTags tags(*reader, page);
    if (!tags.has(tagImageWidth))
        throw EFileConvertError("Can't find ImageWidth tag");
    if (!tags.has(tagImageLength))
        throw EFileConvertError("Can't find ImageLength tag");
    const uint32_t width = tags.number(tagImageWidth, 0);
    const uint32_t height = tags.number(tagImageLength, 0);
    const TiffResolution resolution = TiffResolution::of(tags, defaultResolution);
    if (tags.has(tagPhotometric) && tags.shortNumber(tagPhotometric, 0) >= 6)
        throw ETiffError("Unsupported or invalid value for tag PHOTOMETRICINTERPRETATION");

    const TiffLayout layout = TiffLayout::of(tags, width, height, true);
    // One piece of the only page may do without its byte count; the reader then refuses it.
    const bool alone = layout.pieces == 1 && reader->ifds.size() == 1;
    if (layout.tiled && !tags.has(tagTileByteCounts) && !alone)
        throw EFileConvertError("Can't find TileByteCounts tag");
    if (!layout.tiled && !tags.has(tagStripByteCounts) && !alone)
        throw EFileConvertError("Can't find StripByteCounts tag");

    const TiffImagePlan plan = TiffImagePlan::of(tags, maxPixels);
    plan.checkPieces(tags);
    if (!resolution.usable())
        throw ETiffError("The page gives no resolution and there is no default resolution");

    // In doubles, then rounded to the floats the page is spelled in. A page
    // beyond the largest side a reader takes is scaled down to fit, as a
    // canvas page is.
    const double xres = resolution.x;
    const double yres = resolution.y;
    const double scale = pageFitScale(width * 72.0 / xres, height * 72.0 / yres);
    const double pageHeight = height * 72.0 / yres * scale;
    const float boxWidth = mediaBoxSide(width * 72.0 / xres * scale);
    const float boxHeight = mediaBoxSide(pageHeight);
    if (boxWidth == 0 || boxHeight == 0)
        throw ETiffError("image resolution gives a page of no size");
    PageGuard made(document);
    ImagePage added;
    IPdfStream* lookup = nullptr;
    PdfContent drawing;
    for (uint32_t i = 0; i < layout.used(); ++i) {
        throwIfInterrupted();
        IPdfStream* image = writePassThroughImage(*this, document, plan, page, i, imageMask, lookup);
        // The page follows its first image in the document's order.
        if (!made.page) {
            added = ImagePage::add(document, boxWidth, boxHeight, "ImageB");
            made.page = added.page;
        }
        const auto* name = dynamic_cast<PdfName*>(image->get("Name"));
        added.images->put(*name, image);

        // Strips take the image's width and their own rows; tiles are drawn
        // whole, and the MediaBox cuts what lies beyond the image.
        const double rows = layout.tiled ? layout.pieceLength : layout.rowsOf(i);
        const double top = static_cast<double>(layout.topOf(i));
        drawing.op("q");
        drawing.real(static_cast<float>(layout.pieceWidth / xres * 72 * scale)).integer(0).integer(0);
        drawing.real(static_cast<float>(rows / yres * 72 * scale));
        if (layout.tiled)
            drawing.real(static_cast<float>(layout.pieceWidth / xres * 72 * static_cast<double>(i % layout.across) *
                                            scale));
        else
            drawing.integer(0);
        drawing.real(static_cast<float>(pageHeight - top / yres * 72 * scale - rows / yres * 72 * scale)).op("cm");
        drawing.name(*name).op("Do");
        drawing.op("Q");
        drawing.writeTo(added.contents->body());
    }
    if (added.contents)
        added.contents->park();
    made.kept = true;
    return made.page;
}

} // namespace tsylib
