// Canvas pages: a raster canvas becomes one new page at the end of a document,
// steered by the document's TSYPdfCanvasSettings; page thumbnails come from a
// canvas's box-averaged reduction.
//
// writeCanvasPage turns the canvas when the settings ask for it, sizes the page
// from the pixels and the resolution (a resolution of 0 stands for the
// settings' default; a page larger than 14400 units is scaled down to fit),
// cuts the rows into horizontal strips of about stripByteLimit bytes and writes
// each strip as one image XObject, streamed from the row store through Flate
// or copied, never held in memory. The MediaBox is the size the image is
// drawn at, exactly as the content spells it, so it never cuts the image; a
// side below one unit is widened to one unit.
//
// Everything is checked before the document changes: an image without pixels,
// a resolution that is not a positive finite number or that leaves a side of
// no size, a turn the canvas cannot make, or a palette format the writer does
// not know is an ECanvasError and no page is added. A failure while the strips are
// written (Flate, the block store) leaves the page with the strips drawn so
// far; the failing strip's image is referenced by nothing.
//
// A row store that holds fewer bytes than the canvas's rows need is read as
// if the missing bytes were 0, so every image body has its declared size.
#pragma once

#include "raster/canvas.h"

#include <cstdint>

namespace tsylib {

class PdfBase;
class PdfDict;
class IPdfDict;
class IPdfStream;

// The page for the canvas, added at the end of the document's page tree. The
// canvas may be turned in place, its resolutions of 0 take the default, its
// text holds a note when the image was scaled down, and its rows are read to
// the end; the caller still owns it.
IPdfDict* writeCanvasPage(TSYCanvasBase& canvas, PdfBase& document);

// The canvas's thumbnail as the page's /Thumb, compressed as the settings of
// the page's document say, and /PageMode /UseThumbs in the Catalog. Nothing
// changes when the canvas is too small for a thumbnail.
void writeCanvasThumbnail(TSYCanvasBase& canvas, IPdfDict& page);

// The same with the compression given: Flate at `flateLevel` when `compress`
// is set, else the rows as they are. The Catalog names the thumbnail page
// mode only once the page holds its /Thumb, so a failure leaves both alone.
void addPageThumbnail(TSYCanvasBase& canvas, IPdfDict& page, bool compress, int32_t flateLevel);

// The turn, in degrees, that an orientation mode gives an image `across` by
// `down` (any unit, the same on both axes): modes 0 and 1 turn a landscape
// image, 2 and 3 a portrait one (by +90 and -90), any other mode turns by the
// fixed `angle`; 0 for no turn.
int32_t orientationTurn(int32_t mode, int32_t angle, double across, double down);

// A new page of images at the end of the document's page tree: an empty
// content stream, and resources of an empty /XObject dictionary and the
// /ProcSet [/PDF /procSet].
struct ImagePage {
    IPdfDict* page = nullptr;
    IPdfStream* contents = nullptr;
    PdfDict* images = nullptr; // the /XObject dictionary

    static ImagePage add(PdfBase& document, float width, float height, const char* procSet);
};

// The factor that brings a page of `width` by `height` units within
// largestPageSide a side: below 1 when the page must be scaled down to fit,
// else 1. Every image page (canvas, TIFF, JPEG) is fitted by it.
double pageFitScale(double width, double height);

// The MediaBox side for a drawn length: the float the content writer draws
// with, so the box never cuts the image; 0 for a length that spells as 0. A
// side below one unit becomes one unit, the least a page gets a MediaBox for.
float mediaBoxSide(double drawn);

// How the rows of an image are cut into strips.
struct CanvasStrips {
    // Smallest stripByteLimit that splits an image at all.
    static constexpr int64_t smallestLimit = 102400;

    int32_t count = 1;      // strips, 1 to the image's rows
    int32_t rowsEach = 0;   // rows of every strip but the last
    int32_t lastRows = 0;   // rows of the last strip: the rest

    // Strips of total / limit + 1 when limit is at least smallestLimit and
    // below the image's bytes, else one; never more strips than rows.
    static CanvasStrips plan(int64_t rowBytes, int32_t rows, int64_t limit);
    // Rows of strip i (0 is the top strip).
    int32_t rowsOf(int32_t i) const { return i + 1 < count ? rowsEach : lastRows; }
    // Rows below strip i: where it lies, counted from the image's bottom.
    int32_t rowsBelow(int32_t i, int32_t rows) const { return i + 1 < count ? rows - (i + 1) * rowsEach : 0; }
};

} // namespace tsylib
