// The handle table behind the C interface, and one handle: a PDF document
// with its font registry, the four converters that append to it, their
// shared counters and the handle's last error text.
//
// Every TSYDLL method behind an export runs inside call(): SIGXFSZ is held
// back in the calling thread (filesizesignal.h), the process-wide lock is
// held for the whole call, the handle number is tested first
// ("Invalid DLL handle", no text kept anywhere), then the work runs, and
// whatever it throws becomes the status (boundary.h) with its message kept
// as the handle's error text. A call that succeeds leaves the text alone.
// Calls on any handles wait for each other: the converters share nothing
// across handles, but one lock keeps the table and every handle simple.
//
// Handle numbers only grow and are never given twice. Handles a client never
// releases stay until the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/tmpstream.h"

namespace tsylib {

class BmpConverter;
class Converter;
class ConverterStats;
class IPdfDict;
class JPEGConverter;
class PdfBase;
class TextConverter;
class TiffConverter;
class VFontBase;

class DLLHandle {
public:
    std::string errorText;
    // The last page number addPage gave, and those pages.
    int32_t pageCounter = 0;
    std::map<int32_t, IPdfDict*> pages; // owned by the document
    std::unique_ptr<ConverterStats> stats;
    std::unique_ptr<VFontBase> fonts;
    // The handle's one document, lent to the four converters below: declared
    // before them, so it outlives them.
    std::unique_ptr<PdfBase> document;
    std::unique_ptr<TiffConverter> tiffConverter;
    std::unique_ptr<JPEGConverter> jpegConverter;
    std::unique_ptr<TextConverter> textConverter;
    std::unique_ptr<BmpConverter> bmpConverter;
    // The document as preparePdfBuffer last wrote it, and its block store.
    std::unique_ptr<tmpstreambase> outputStore;
    std::unique_ptr<tmpstream> outputStream;

    // Builds the registry, the document and the converters, and lends the
    // document to every converter (which uses it but never deletes it).
    DLLHandle();
    ~DLLHandle();
    DLLHandle(const DLLHandle&) = delete;
    DLLHandle& operator=(const DLLHandle&) = delete;

    // The converters in the order TIFF, JPEG, text, BMP.
    Converter* converters[4] = {};
    // The converter that makes every input's bookmark and the open action,
    // whichever converter converted it, and whose settings the handle's own
    // pages and the PDF output take.
    Converter& outlineConverter();
    // Clears the new-document flag of all four: the document has begun.
    void documentBegun();
};

class TSYDLL {
public:
    TSYDLL() noexcept = default;
    TSYDLL(const TSYDLL&) = delete;
    TSYDLL& operator=(const TSYDLL&) = delete;

    // Handles and texts.
    int32_t createHandle() noexcept;
    int32_t releaseHandle(int32_t handle) noexcept;
    int32_t getPageCount(int32_t handle, int32_t* count) noexcept;
    int32_t getInfoText(int32_t handle, const char* key, char* buffer, int32_t length) noexcept;
    // Parameters and Info.
    int32_t setParameter(int32_t handle, const char* name, const char* value) noexcept;
    int32_t setInfo(int32_t handle, const char* key, const char* value) noexcept;
    // Output.
    int32_t writePdf(int32_t handle, const char* fileName) noexcept;
    int32_t preparePdfBuffer(int32_t handle, int32_t* size) noexcept;
    int32_t getPdfBuffer(int32_t handle, unsigned char* buffer, int32_t length) noexcept;
    int32_t rewindPdfBuffer(int32_t handle) noexcept;
    // Conversions.
    int32_t convertTiffFile(int32_t handle, const char* fileName, const char* bookmarkTitle) noexcept;
    int32_t convertTiffBuffer(int32_t handle, const char* bookmarkTitle, const char* data, int32_t length) noexcept;
    int32_t convertFile(int32_t handle, const char* converterName, const char* fileName,
                        const char* bookmarkTitle) noexcept;
    int32_t convertBuffer(int32_t handle, const char* converterName, const char* bookmarkTitle, const char* data,
                          int32_t length) noexcept;
    // Pages of the caller's own.
    int32_t addPage(int32_t handle, int32_t* page, float width, float height) noexcept;
    int32_t useFont(int32_t handle, int32_t page, const char* fontName, char* resourceName, int32_t length) noexcept;
    int32_t writePage(int32_t handle, int32_t page, const char* content, int32_t length) noexcept;
    int32_t getTextLength(int32_t handle, const char* fontName, const char* text, float size, float* width) noexcept;

    // Whether the number is a live handle; never creates an entry.
    bool isValidHandle(int32_t handle) const;
    // Whether the page number is one that addPage gave in that handle.
    bool isValidPage(int32_t handle, int32_t page) const;
    void setError(DLLHandle& handle, std::string message);

private:
    // One call of the interface on a handle (see the head comment).
    template <class Work>
    int32_t call(int32_t handle, Work&& work) noexcept;
    DLLHandle* find(int32_t handle) const;

    std::mutex lock;
    int32_t counter = 0;
    // Live handles only: a released number is simply gone.
    std::map<int32_t, std::unique_ptr<DLLHandle>> handles;
};

// The process-wide table, made on first use and never destroyed.
TSYDLL& handleTable() noexcept;

// Throws EDLLError "Invalid NULL pointer" when any of the pointers is null,
// testing them in the order given.
void requirePointers(std::initializer_list<const void*> pointers);

// Throws EDLLError "Invalid buffer length" for a length below `least`: 1
// where a buffer must hold at least a NUL, 0 where nothing is asked for.
void requireLength(int32_t length, int32_t least = 1);

// The number of the caller's bytes at `data` (not null): `length`, or for a
// length of 0 the bytes up to the first zero byte, as in a C string (the
// caller promises that byte). "Invalid buffer length" below 0.
std::size_t callerBytes(const char* data, int32_t length);

} // namespace tsylib
