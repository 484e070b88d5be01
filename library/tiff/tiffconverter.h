// The TIFF converter: every page (image file directory) of a TIFF input becomes
// a page of the current document, passed through with its own compressed data
// or decoded into a canvas, as TiffPdfFunction::mustDecode decides; the common
// parameter `rotate` turns pages on both roads (a page due to turn is decoded,
// and only the canvas page writer turns it; a page the decoder cannot turn,
// LZW data or 2-bit or 4-bit samples, is kept unturned: passed through where
// it can be, else decoded without the turn; once the page is in the
// document, the level-2 message "Page N of NAME kept unturned: reason" says
// so). `archive` decodes every page, so it skips those the decoder cannot
// read.
//
// Inputs come from a stream (files, through convertFile) or from a buffer in
// memory (convertBuffer), read in place. A page whose data is unusable (an
// ETiffError, ECanvasError, EFilterError, EConvertError or EFileConvertError of
// the page functions) is reported as "Skipping page N in NAME: message" and
// left out; a page begun before the error is taken out again. A reader
// failure, an interrupt, the page limit, memory and I/O errors (among them
// the reader's EFOpenError for stored bytes the input cannot deliver) end the
// input, keeping the pages made before; an error that ends the run (a
// failure of the temporary store, a stop) is never a skipped page or a
// missing thumbnail.
// A directory the reader could not read whole is a page left out the same
// way, with the reader's reason ("the directory at offset N is cut short"):
// one whose values run past the end of the input (its fault), whichever tags
// they belong to, in its place; the page after the last directory read when
// the chain ended early (chainFault), page 1 when none was read, after the
// pages made.
// Progress marks ("." a page passed through, "+" a page decoded) go out
// without a line end; each level-2 message stands on a line of its own after
// them, itself left open for what follows to end.
// Each skipped page counts in the statistics' pagesSkipped. Reduced-resolution
// directories that are thumbnails of another page are passed over on purpose
// ("Skipping page N in NAME: TIFF thumbnail", not counted). An input that
// yields no page at all fails with EFileConvertError "No pages to convert".
#pragma once

#include "converter/converter.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>

namespace tsylib {

class TiffFileRead;

class TiffConverter : public CLIConverter {
public:
    // The converter's own settings; the default resolution is the framework's
    // defaultDpi, which the same key sets.
    int32_t damagedRowCount = 0;
    bool archive = false; // decode every page
    int32_t thumbnailTagThreshold = -1;

    explicit TiffConverter(ConverterStats* stats = nullptr);

    // The initial values of the settings.
    void init();
    // The converter's keys with their defaults (the framework's
    // setParameterDefaults).
    void setDefaults();
    // Reads and checks the converter's keys from the parameter map (the
    // framework's applyParameters); messages name "morvesk.ini".
    void readSettings();

    void setParameterDefaults() override { setDefaults(); }
    void applyParameters() override { readSettings(); }

    IPdfDict* convertStream(std::istream& input, std::string title) override;
    // The same for TIFF data held by the caller, read where it lies.
    IPdfDict* convertBuffer(const void* data, size_t size, std::string title);

private:
    IPdfDict* convertPages(TiffFileRead& reader, const std::string& title);
};

} // namespace tsylib
