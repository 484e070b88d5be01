// Conversion calls: one file or one buffer of the caller's into the handle's
// document, by the converter named, then the input's bookmark and the open
// action through the handle's outline converter.
//
// An input that fails leaves nothing of it in the document (its pages and
// their objects are taken out again). The page limit is no failure but a
// result of its own (EMaxPagesExceeded, 1001): the pages up to the limit stay,
// as in the console programs, and a document that is full takes no more.
#include <cstddef>
#include <functional>
#include <string>

#include "converter/converter.h"
#include "dll/boundary.h"
#include "dll/handles.h"
#include "dll/memoryinput.h"
#include "foundation/tsystring.h"
#include "jpegbmp/bmpconverter.h"
#include "jpegbmp/jpegconverter.h"
#include "pdf/pdfbase.h"
#include "text/textconverter.h"
#include "tiff/tiffconverter.h"

namespace tsylib {

namespace {

// The converter a name selects: the whole name, letter case ignored.
Converter& namedConverter(DLLHandle& h, const char* name) {
    const std::string wanted = TSYString(name).toUpper();
    if (wanted == "TIFF")
        return *h.tiffConverter;
    if (wanted == "JPEG")
        return *h.jpegConverter;
    if (wanted == "TEXT")
        return *h.textConverter;
    if (wanted == "BMP")
        return *h.bmpConverter;
    throw EDLLError(std::string("Not a valid converter: ") + name);
}

void applyParameters(Converter& c) {
    c.applyCommonParameters();
    c.applyParameters();
}

// A conversion call's own count of the pages it leaves out (SKIPPED_PAGES),
// from its start: a call that fails before it converts has left out none.
void beginConversion(DLLHandle& h) { h.stats->pagesSkipped = 0; }

// Every converter's parameters, in the order given; the first refusal ends the call.
void applyAll(std::initializer_list<Converter*> order) {
    for (Converter* c : order)
        applyParameters(*c);
}

// Runs one input's conversion on `c` and finishes it: bookmark, open action,
// the document no longer new. `bookmarkPath` and `bookmarkTitle` are what
// the outline converter's addBookmark takes.
void convertInput(DLLHandle& h, Converter& c, const std::function<IPdfDict*()>& convert,
                  const std::string& bookmarkPath, const std::string& bookmarkTitle) {
    if (c.maxPages > 0 && c.statistics->pagesInPdf >= c.maxPages)
        throw EMaxPagesExceeded("Maximum # of pages reached");
    const Converter::InputMark mark = c.markInput();
    IPdfDict* first = nullptr;
    try {
        first = convert();
    } catch (const EMaxPagesExceeded&) {
        throw;
    } catch (...) {
        c.dropInput(mark);
        throw;
    }
    if (first) {
        Converter& outline = h.outlineConverter();
        outline.addBookmark(first, bookmarkPath, bookmarkTitle);
        outline.setOpenAction(first);
    }
    h.documentBegun();
}

void convertFileWith(DLLHandle& h, Converter& c, const char* fileName, const char* bookmarkTitle) {
    convertInput(
        h, c, [&] { return c.convertFile(fileName, bookmarkTitle); }, fileName, bookmarkTitle);
}

// A buffer names no file: page extras that name the input's file find none,
// and the bookmark is made from the title as if it were the file's name.
void convertBufferWith(DLLHandle& h, Converter& c, const char* bookmarkTitle, const char* data, std::size_t size) {
    convertInput(
        h, c,
        [&] {
            c.currentFileName.clear();
            // The TIFF converter reads the bytes where they lie.
            if (&c == h.tiffConverter.get())
                return h.tiffConverter->convertBuffer(data, size, bookmarkTitle);
            MemoryInput input(data, size);
            return c.convertStream(input, bookmarkTitle);
        },
        bookmarkTitle, std::string());
}

} // namespace

int32_t TSYDLL::convertTiffFile(int32_t handle, const char* fileName, const char* bookmarkTitle) noexcept {
    return call(handle, [&](DLLHandle& h) {
        beginConversion(h);
        requirePointers({fileName, bookmarkTitle});
        applyAll({h.tiffConverter.get()});
        convertFileWith(h, *h.tiffConverter, fileName, bookmarkTitle);
    });
}

int32_t TSYDLL::convertTiffBuffer(int32_t handle, const char* bookmarkTitle, const char* data,
                                  int32_t length) noexcept {
    return call(handle, [&](DLLHandle& h) {
        beginConversion(h);
        requirePointers({bookmarkTitle, data});
        const std::size_t size = callerBytes(data, length);
        applyAll({h.tiffConverter.get()});
        convertBufferWith(h, *h.tiffConverter, bookmarkTitle, data, size);
    });
}

int32_t TSYDLL::convertFile(int32_t handle, const char* converterName, const char* fileName,
                            const char* bookmarkTitle) noexcept {
    return call(handle, [&](DLLHandle& h) {
        beginConversion(h);
        requirePointers({converterName, fileName, bookmarkTitle});
        if (*converterName == '\0')
            throw EDLLError("No converter specified");
        applyAll({h.jpegConverter.get(), h.tiffConverter.get(), h.textConverter.get(), h.bmpConverter.get()});
        convertFileWith(h, namedConverter(h, converterName), fileName, bookmarkTitle);
    });
}

int32_t TSYDLL::convertBuffer(int32_t handle, const char* converterName, const char* bookmarkTitle, const char* data,
                              int32_t length) noexcept {
    return call(handle, [&](DLLHandle& h) {
        beginConversion(h);
        requirePointers({converterName, bookmarkTitle, data});
        const std::size_t size = callerBytes(data, length);
        applyAll({h.tiffConverter.get(), h.jpegConverter.get(), h.textConverter.get(), h.bmpConverter.get()});
        convertBufferWith(h, namedConverter(h, converterName), bookmarkTitle, data, size);
    });
}

} // namespace tsylib
