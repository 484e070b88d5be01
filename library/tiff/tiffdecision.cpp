// The settings record's defaults and the two questions the page loop asks of
// every page before it makes anything: is it a thumbnail of another page, and
// can it be passed through.
#include "tiff/tiffpdffunction.h"

#include "pdf/pdfbase.h"
#include "raster/canvaspage.h"
#include "tiff/tiffpage.h"

namespace tsylib {

namespace {

// Whether the pass-through road shows the page exactly.
bool passesThrough(const TiffPdfFunction& record, const TiffPageTags& tags) {
    const uint32_t bits = tags.shortNumber(tagBitsPerSample, 1);
    if (!tags.has(tagCompression))
        throw ETiffError("Can't find Compression tag");
    const uint32_t compression = tags.shortNumber(tagCompression, 0);
    if (bits == 1 && compression == compressionGroup3 && (tags.number(tagT4Options, 0) & 4) != 0)
        return false;
    if (compression == compressionPackBits)
        return false;
    if (!passThroughProblem(tags, compression, bits, record.maxPixels).empty())
        return false;
    // Only the canvas page writer can size a page that gives no resolution
    // when there is no default either.
    return TiffResolution::of(tags, record.defaultResolution).usable();
}

// Whether the orientation settings turn the page.
bool dueToTurn(const TiffPdfFunction& record, const TiffPageTags& tags) {
    if (record.angle % 360 != 0)
        return true;
    // The decoder's own test; a page without a usable resolution is measured
    // in pixels (the canvas page writer gives it a default of its own).
    TiffResolution resolution = TiffResolution::of(tags, record.defaultResolution);
    if (!resolution.usable())
        resolution.x = resolution.y = 1;
    const double across = tags.number(tagImageWidth, 0) / static_cast<double>(resolution.x);
    const double down = tags.number(tagImageLength, 0) / static_cast<double>(resolution.y);
    return orientationTurn(record.orientationMode, 0, across, down) != 0;
}

} // namespace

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
    const bool mayTurn = angle % 360 != 0 || (orientationMode >= 0 && orientationMode <= 3);
    if (forceDecode && !mayTurn)
        return true;
    const TiffPageTags tags(*reader, page);
    const bool decode = forceDecode || !passesThrough(*this, tags);
    if (!mayTurn || !dueToTurn(*this, tags))
        return decode;
    // The decoder turns what it can; a page it cannot turn is kept unturned:
    // passed through when it can be, else decoded without the turn. A page
    // the decoder refuses and the writer cannot take is kept by neither.
    bool decodes = false;
    const std::string reason = whyNotTurnable(page, &decodes);
    if (reason.empty())
        return true;
    if (keptUnturned && (!decode || decodes))
        *keptUnturned = reason;
    return decode;
}

} // namespace tsylib
