// Pass-through images between the page writer and the image writer: the
// checked plan of a page's images, and one image made from it.
#pragma once

#include "tiff/tiffpage.h"

#include <cstdint>
#include <string>

namespace tsylib {

class IPdfStream;
class PdfBase;
class TiffPdfFunction;

// Everything the images of one page need, read and checked before anything
// is made; the refusals of writeImage in its order.
struct TiffImagePlan : TiffSampleFormat {
    TiffLayout layout;
    std::string lookup; // palette pages: the Indexed lookup

    static TiffImagePlan of(const TiffPageTags& tags, int64_t maxPixels);
    // Every needed piece lies inside the input (the reader's refusals).
    void checkPieces(const TiffPageTags& tags) const;
};

// One image of the plan. A palette page's images share one lookup stream,
// made with the first of them when `lookup` is null.
IPdfStream* writePassThroughImage(const TiffPdfFunction& record, PdfBase& document, const TiffImagePlan& plan,
                                  unsigned page, uint32_t piece, bool mask, IPdfStream*& lookup);

} // namespace tsylib
