// The TIFF page functions: one settings record per TIFF input, and the
// operations that make PDF pages of its pages on one of two roads.
//
// Passed through (writePage, writeImage), a page's stored CCITT, LZW or
// uncompressed strips or tiles become image XObjects byte for byte (FillOrder 2
// bit-reversed, damaged-row tolerance adds one end-of-line code); the image
// dictionary says what the bytes mean. Decoded (decodePage), the page becomes
// a raster canvas that the canvas page writer turns into a page.
//
// mustDecode lets through only what a PDF reader shows exactly as the TIFF
// means it: 1, 2, 4 or 8 bits a sample (RGB only at 8), contiguous samples
// that match the colour space (gray and palette 1, RGB 3, CMYK 4), predictor 1
// or 2 at 8 bits, CCITT only for 1-bit gray, a strip table that covers the
// rows and complete uncompressed strips, within the pixel cap. Everything else,
// PackBits and Group 3 with fill bits go to the decoder, which refuses what it
// cannot map. So do pages the orientation settings turn, unless the decoder
// cannot make a canvas of them that turns (LZW data, 2-bit and 4-bit pages):
// those are kept unturned rather than lost, passed through where they can be
// and else decoded without the turn.
//
// Every operation checks the whole page before it changes the document; a page
// that fails later (a read error, an interrupt) is taken out of the page tree
// again, so a page is complete or absent. Sizes are checked as unsigned 32-bit
// numbers and multiplied in 64 bits; zero sides are errors for the page. A
// resolution below 0.01, above 100,000 or not a number counts as not given.
// A missing PhotometricInterpretation means WhiteIsZero for 1-bit CCITT data
// and BlackIsZero for anything else, on both roads.
#pragma once

#include "raster/canvas.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tsylib {

class IPdfDict;
class IPdfStream;
class PdfBase;
class TiffFileRead;

class TiffPdfFunction {
public:
    TiffFileRead* reader = nullptr; // not owned
    int32_t defaultResolution = 300; // dots per inch for a page that gives none
    int32_t damagedRows = 0;         // above 0: damaged-row tolerance for Group 3 images
    std::string imageNamePrefix = "I-";
    bool imageMask = false;          // 1-bit pass-through images as stencil masks
    bool forceDecode = false;
    int32_t angle = 0;               // fixed turn when orientationMode is not 0 to 3
    int8_t orientationMode = 4;      // as TSYPdfCanvasSettings::orientationMode
    int32_t flateLevel = 9;          // for page thumbnails
    bool reducedResolution = false;  // the last page decoded was marked reduced-resolution
    int32_t thumbnailThreshold = -1; // side up to which a reduced-resolution page is a thumbnail
    // Largest width * height decoded, and passed through: a reader would decode it.
    int64_t maxPixels = TSYCanvasBase::defaultMaxPixels;

    // Every field but reader, imageMask and maxPixels back to its default.
    void setDefaults();

    // Whether page `page` goes to the decoder (true) or is passed through.
    // Reads only. ETiffError "Can't find Compression tag" for a page without
    // one (unless forced), "subscript out of range" for a page that is not there.
    // A page due to turn that the decoder cannot turn is kept unturned:
    // passed through when it can be (false), else decoded without the turn
    // (true). `keptUnturned`, when given, then receives the reason; it is left
    // empty for every other page, also for one that neither road can take.
    bool mustDecode(unsigned page, std::string* keptUnturned = nullptr) const;

    // Why decodePage cannot make a canvas of the page that turns (LZW data, a
    // 2-bit or 4-bit page, a layout the decoder refuses); empty when it can. `decodes`,
    // when given, receives whether it makes a canvas of the page at all (one
    // that does not turn, for a 4-bit page). Reads only.
    std::string whyNotTurnable(unsigned page, bool* decodes = nullptr) const;

    // A page marked reduced-resolution (NewSubFileType bit 0) that counts as a
    // thumbnail of another page: the threshold is negative, or the page is at
    // most thumbnailThreshold pixels a side. Such a page is no page of its own.
    bool isThumbnailPage(unsigned page) const;
    // ETiffError "TIFF thumbnail" for such a page, nothing for any other.
    void refuseThumbnailPage(unsigned page) const;

    // The page for TIFF page `page`, added at the end of the document, with
    // one image XObject for every strip or tile, drawn where it belongs. A
    // page beyond 14400 units a side is scaled down to fit, as canvas pages are.
    IPdfDict* writePage(PdfBase& document, unsigned page);

    // One strip or tile of the page as a new image XObject of the document,
    // named with imageNamePrefix and the document's pass-through counter.
    IPdfStream* writeImage(PdfBase& document, unsigned page, int32_t piece, bool mask);

    // The page decoded into a new canvas on `store`; rowStore, an empty stream
    // on that store, becomes the canvas's row store (and is released when the
    // call fails). The canvas has exactly height rows and is turned as
    // orientationMode and angle ask.
    std::unique_ptr<TSYCanvasBase> decodePage(tmpstreambase& store, std::unique_ptr<tmpstream> rowStore,
                                              unsigned page);

    // The canvas's thumbnail, always deflated at flateLevel, as the page's
    // /Thumb, and /PageMode /UseThumbs. Nothing changes when the canvas is too
    // small for a thumbnail.
    void writeThumbnail(TSYCanvasBase& canvas, IPdfDict& page) const;

    // The counter that numbers a document's pass-through images.
    static int32_t& imageCounter(PdfBase& document);
};

} // namespace tsylib
