// The settings record's defaults and the two questions the page loop asks of
// every page before it makes anything: is it a thumbnail of another page, and
// can it be passed through.
#include "tiff/tiffpdffunction.h"

#include "pdf/pdfbase.h"
#include "raster/canvaspage.h"
#include "tiff/tiffpage.h"

namespace tsylib {

void TiffPdfFunction::setDefaults() {
    defaultResolution = 300;
    damagedRows = 0;
    imageNamePrefix = "I-";
    forceDecode = false;
    angle = 0;
    orientationMode = 4;
    flateLevel = 9;
    reducedResolution = false;
    thumbnailThreshold = -1;
}

int32_t& TiffPdfFunction::imageCounter(PdfBase& document) {
    if (!document.canvasSettings)
        throw EPdfError("document has no canvas settings");
    return document.canvasSettings->passThroughCounter;
}

bool TiffPdfFunction::isThumbnailPage(unsigned page) const {
    const TiffPageTags tags(*reader, page);
    if ((tags.number(tagNewSubFileType, 0) & 1) == 0)
        return false;
    const int64_t side = thumbnailThreshold;
    return side < 0 || (side >= tags.number(tagImageWidth, 0) && side >= tags.number(tagImageLength, 0));
}

void TiffPdfFunction::refuseThumbnailPage(unsigned page) const {
    if (isThumbnailPage(page))
        throw ETiffError("TIFF thumbnail");
}

bool TiffPdfFunction::mustDecode(unsigned page, std::string* keptUnturned) const {
    if (keptUnturned)
        keptUnturned->clear();
    if (forceDecode)
        return true;
    const TiffPageTags tags(*reader, page);
    const uint32_t bits = tags.shortNumber(tagBitsPerSample, 1);
    if (!tags.has(tagCompression))
        throw ETiffError("Can't find Compression tag");
    const uint32_t compression = tags.shortNumber(tagCompression, 0);
    if (bits == 1 && compression == compressionGroup3 && (tags.number(tagT4Options, 0) & 4) != 0)
        return true;
    if (compression == compressionPackBits)
        return true;
    if (!passThroughProblem(tags, compression, bits, maxPixels).empty())
        return true;

    // Only the canvas page writer can size a page that gives no resolution
    // when there is no default either.
    const TiffResolution resolution = TiffResolution::of(tags, defaultResolution);
    if (!resolution.usable())
        return true;
    // The decoder's own test: a page it would turn is never passed through
    // unturned, unless it cannot make a turned canvas of it.
    const double across = tags.number(tagImageWidth, 0) / static_cast<double>(resolution.x);
    const double down = tags.number(tagImageLength, 0) / static_cast<double>(resolution.y);
    if (angle % 360 == 0 && orientationTurn(orientationMode, 0, across, down) == 0)
        return false;
    const std::string reason = whyNotTurnable(page);
    if (reason.empty())
        return true;
    if (keptUnturned)
        *keptUnturned = reason;
    return false;
}

} // namespace tsylib
