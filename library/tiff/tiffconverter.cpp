#include "tiff/tiffconverter.h"

#include "foundation/numbers.h"
#include "foundation/ostools.h"
#include "foundation/tsyini.h"
#include "pdf/pdfbase.h"
#include "raster/canvaspage.h"
#include "tiff/tiffpdffunction.h"
#include "tiff/tiffreader.h"

#include <cmath>
#include <limits>
#include <memory>

namespace tsylib {

namespace {

int32_t truncatedResolution(float dpi) {
    if (!(dpi >= 0))
        return 0;
    return dpi >= static_cast<float>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                            : static_cast<int32_t>(dpi);
}

} // namespace

TiffConverter::TiffConverter(ConverterStats* stats) : CLIConverter(stats) {
    programName = "morvesk";
    programDescription = "TIFF to PDF converter";
    profileFileName = "morvesk.ini";
    init();
}

void TiffConverter::init() {
    defaultDpi = 300.0f;
    damagedRowCount = 0;
    archive = false;
    thumbnailTagThreshold = -1;
}

void TiffConverter::setDefaults() {
    static const char* const defaults[][2] = {
        {"bookmark", "false"},
        {"thumbnailtagthreshold", "-1"},
        {"compression", "false"},
        {"defaultdpi", "300"},
        {"damagedrowcount", "0"},
        {"transparency", "false"},
        {"archive", "false"},
        {"icompression", "true"},
        {"filematch", "*.tif,*.tiff"},
        {"anglemode", "angle"},
        {"angle", "0"},
        {"info", ""},
        {"maximagesize", "20"},
    };
    for (const auto& entry : defaults)
        parameters[entry[0]] = entry[1];
}

void TiffConverter::readSettings() {
    IniProfile& p = parameters;
    {
        // Stored first, then checked; only a value a float holds is stored.
        const double dpi = readDecimalOrSpecial(p["defaultdpi"]);
        const bool finite = fitsFloat(dpi);
        if (finite)
            defaultDpi = static_cast<float>(dpi);
        if (!finite || !(static_cast<double>(defaultDpi) > 0.0001))
            throw Exception("The DefaultDPI value in morvesk.ini must be greater than zero");
    }
    damagedRowCount = readWhole(p["damagedrowcount"]);
    if (damagedRowCount < 0)
        throw Exception("The DamagedRowCount value in morvesk.ini must be non-negative");
    thumbnailTagThreshold = readWhole(p["thumbnailtagthreshold"]);
    archive = parseBool("archive", p["archive"]);
    fileMatch = p["filematch"];
}

namespace {

// The reader's "not a valid TIFF file" with the input's name or title in
// front, as the other readers say it.
template <class Read>
std::unique_ptr<TiffFileRead> namedRead(const std::string& title, Read read) {
    try {
        return read();
    } catch (const ETiffError& e) {
        const std::string name = fileNamePart(title);
        if (name.empty() || e.message != "not a valid TIFF file")
            throw;
        throw ETiffError(name + " is not a valid TIFF file");
    }
}

} // namespace

IPdfDict* TiffConverter::convertStream(std::istream& input, std::string title) {
    const auto reader = namedRead(title, [&] { return std::make_unique<TiffFileRead>(input); });
    return convertPages(*reader, title);
}

IPdfDict* TiffConverter::convertBuffer(const void* data, size_t size, std::string title) {
    const auto reader = namedRead(title, [&] { return std::make_unique<TiffFileRead>(data, size); });
    return convertPages(*reader, title);
}

IPdfDict* TiffConverter::convertPages(TiffFileRead& reader, const std::string& title) {
    if (!document)
        throw EPdfError("no document to convert into");
    PdfBase& pdf = *document;
    // Decoded pages keep their rows here; every stream has a window of the canvas size.
    tmpstreambase store(65536, std::max(canvasSize / 65536, 1), 8, 0);
    if (newDocument)
        TiffPdfFunction::imageCounter(pdf) = 0;

    TiffPdfFunction record;
    record.reader = &reader;
    record.setDefaults();
    record.defaultResolution = truncatedResolution(defaultDpi);
    record.damagedRows = damagedRowCount;
    record.thumbnailThreshold = thumbnailTagThreshold;
    record.flateLevel = flateLevel;
    record.forceDecode = archive;
    record.imageMask = false;
    // The turn decides which pages are decoded; only the canvas page writer turns them.
    record.orientationMode = rotateMode;
    record.angle = rotateMode == 4 ? rotateAngle : 0;
    TiffPdfFunction decoding = record;
    decoding.orientationMode = 4;
    decoding.angle = 0;

    const std::string name = fileNamePart(title);
    // A message stands on a line of its own after the file's progress marks,
    // a line left open as theirs is: whatever comes next ends it (the next
    // page's mark, the next message, the input's line end), so no empty
    // line follows it.
    bool messageOpen = false;
    const auto endMessage = [&] {
        if (messageOpen)
            writeLine("");
        messageOpen = false;
    };
    const auto progress = [&](const char* mark) {
        endMessage();
        writeText(mark);
    };
    const auto say = [&](const std::string& message) {
        if (verboseLevel < 2)
            return;
        writeLine("");
        writeText(message);
        messageOpen = true;
    };
    const auto skipping = [&](size_t page, const std::string& why) {
        say("Skipping page " + std::to_string(page + 1) + " in " + name + ": " + why);
    };
    // A page left out for a fault: counted, so that the input is not taken
    // for whole, nor deleted or moved.
    const auto leftOut = [&](size_t page, const std::string& why) {
        ++statistics->pagesSkipped;
        skipping(page, why);
    };
    IPdfDict* first = nullptr;
    for (unsigned p = 0; p < reader.ifds.size(); ++p) {
        // A directory not read whole (values cut off) holds no page, whatever
        // it says: the bytes that were cut off may have said otherwise.
        if (!reader.ifds[p]->fault().empty()) {
            leftOut(p, reader.ifds[p]->fault());
            continue;
        }
        const size_t pagesBefore = pdf.pages.size();
        IPdfDict* page = nullptr;
        std::string keptUnturned;
        auto skip = [&](const Exception& e) {
            // A page begun before the error goes again: a page is whole or absent.
            if (pdf.pages.size() > pagesBefore)
                pdf.deletePage(pdf.pages.back());
            leftOut(p, e.message);
        };
        try {
            // A thumbnail of another page is no page of its own, and no fault.
            if (record.isThumbnailPage(p)) {
                skipping(p, "TIFF thumbnail");
                continue;
            }
            const bool decode = record.mustDecode(p, &keptUnturned);
            if (!decode) {
                progress(".");
                page = record.writePage(pdf, p);
                if (thumbnail) {
                    try {
                        std::unique_ptr<TSYCanvasBase> canvas =
                            decoding.decodePage(store, std::make_unique<tmpstream>(store, 3), p);
                        record.writeThumbnail(*canvas, *page);
                    } catch (const Exception& e) {
                        rethrowIfRunEnding();
                        say("Thumbnail not generated: " + e.message);
                    }
                }
            } else {
                progress("+");
                std::unique_ptr<TSYCanvasBase> canvas =
                    decoding.decodePage(store, std::make_unique<tmpstream>(store, 3), p);
                copyCanvasSettings(*pdf.canvasSettings);
                if (!keptUnturned.empty()) {
                    pdf.canvasSettings->angle = 0;
                    pdf.canvasSettings->orientationMode = 4;
                }
                page = writeCanvasPage(*canvas, pdf);
            }
        } catch (const ETiffError& e) {
            skip(e);
        } catch (const EConvertError& e) {
            skip(e);
        } catch (const ECanvasError& e) {
            skip(e);
        } catch (const EFilterError& e) {
            skip(e);
        } catch (const EFileConvertError& e) {
            skip(e);
        }
        if (!page)
            continue;
        if (!first)
            first = page;
        // Said of a page that is in the document, before the page extras: the
        // page stays whatever they end with (the page limit, for one).
        if (!keptUnturned.empty())
            say("Page " + std::to_string(p + 1) + " of " + name + " kept unturned: " + keptUnturned);
        try {
            addPageExtras(page);
        } catch (const EMaxPagesExceeded&) {
            endMessage(); // the limit's words end the input's line on their own
            throw;
        }
    }
    // The page after the last directory read is lost to a fault of the file
    // (cut short, a chain that loops): page 1 when no directory was read.
    if (!reader.chainFault().empty())
        leftOut(reader.ifds.size(), reader.chainFault());
    if (!first)
        throw EFileConvertError("No pages to convert");
    return first;
}

} // namespace tsylib
