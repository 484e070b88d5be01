/*
 * Builds and looks up the handles behind the C interface and answers simple questions about them.
 * A handle's constructor wires one document, one font registry and one set of counters into four
 * converters, so whatever they convert lands in the same PDF. The table creates handles under its
 * lock, and the other calls reach them through call(), which passes the found handle to a lambda.
 * The argument checks here throw, and call() turns that into a status and the handle's error text.
 */
#include "dll/handles.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "converter/converter.h"
#include "dll/boundary.h"
#include "fonts/fontbase.h"
#include "foundation/maker.h"
#include "foundation/tsystring.h"
#include "jpegbmp/bmpconverter.h"
#include "jpegbmp/jpegconverter.h"
#include "pdf/pdfbase.h"
#include "pdf/pdfdate.h"
#include "text/textconverter.h"
#include "tiff/tiffconverter.h"

namespace tsylib {

// ---------------------------------------------------------------------------
// One handle

DLLHandle::DLLHandle() {
    stats = std::make_unique<ConverterStats>();
    fonts = std::make_unique<VFontBase>();
    // Keeps a plain pointer to the registry, so fonts has to exist first. It is also declared
    // before the document, and members are destroyed in reverse order, so it outlives it.
    document = std::make_unique<PdfBase>(fonts.get(), 1024, 8, 20, 4);
    tiffConverter = std::make_unique<TiffConverter>(stats.get());
    jpegConverter = std::make_unique<JPEGConverter>(stats.get());
    textConverter = std::make_unique<TextConverter>(stats.get());
    bmpConverter = std::make_unique<BmpConverter>(stats.get());
    // Plain pointers to the converters owned above, so that settings and flags can be applied to
    // all four in one loop.
    converters[0] = tiffConverter.get();
    converters[1] = jpegConverter.get();
    converters[2] = textConverter.get();
    converters[3] = bmpConverter.get();
    for (Converter* c : converters) {
        c->setCommonParameterDefaults();
        c->setParameterDefaults();
        c->fontRegistry = fonts.get();
        c->document.lend(*document);
    }
}

DLLHandle::~DLLHandle() = default;

Converter& DLLHandle::outlineConverter() { return *tiffConverter; }

// The converters share one document, so once a page has been started by any route, none of them
// may treat it as new.
void DLLHandle::documentBegun() {
    for (Converter* c : converters)
        c->newDocument = false;
}

// ---------------------------------------------------------------------------
// The table

TSYDLL& handleTable() noexcept {
    // Built in place without allocating, so no call can fail here, and never
    // destroyed: handles still open when the process ends are left as they
    // are, and no call can meet a table that is gone.
    alignas(TSYDLL) static unsigned char storage[sizeof(TSYDLL)];
    // Initialising a local static is thread-safe, so two threads making their first call together
    // still get one table.
    static TSYDLL* const table = ::new (storage) TSYDLL;
    return *table;
}

// Takes no lock: lookups such as isValidPage run inside call(), which already holds the mutex, and
// locking it again would deadlock. The pointer is good only until the handle is erased.
DLLHandle* TSYDLL::find(int32_t handle) const {
    const auto found = handles.find(handle);
    return found == handles.end() ? nullptr : found->second.get();
}

bool TSYDLL::isValidHandle(int32_t handle) const { return find(handle) != nullptr; }

bool TSYDLL::isValidPage(int32_t handle, int32_t page) const {
    const DLLHandle* h = find(handle);
    if (!h)
        return false;
    const auto found = h->pages.find(page);
    return found != h->pages.end() && found->second != nullptr;
}

void TSYDLL::setError(DLLHandle& handle, std::string message) { handle.errorText = std::move(message); }

void requirePointers(std::initializer_list<const void*> pointers) {
    for (const void* p : pointers)
        if (!p)
            throw EDLLError("Invalid NULL pointer");
}

void requireLength(int32_t length, int32_t least) {
    if (length < least)
        throw EDLLError("Invalid buffer length");
}

// A length of 0 cannot stand for empty input: "abc" with 0 gives 3, and only data starting with a
// zero byte gives 0.
std::size_t callerBytes(const char* data, int32_t length) {
    requireLength(length, 0);
    return length == 0 ? std::strlen(data) : static_cast<std::size_t>(length);
}

int32_t TSYDLL::createHandle() noexcept {
    int32_t number = 0;
    statusOf(
        [&] {
            const std::lock_guard<std::mutex> held(lock);
            // The last number there is: no more handles, rather than one given twice.
            if (counter == std::numeric_limits<int32_t>::max())
                return;
            // Counted before the handle is built, so a failed creation uses up its number. The
            // result is set only after the table owns the handle; until then a throw leaves it at
            // 0.
            const int32_t candidate = ++counter;
            auto handle = std::make_unique<DLLHandle>();
            handle->document->setInfo("Producer", dllProducer);
            handle->document->setInfo("CreationDate", pdfDateString(nullptr));
            handles.emplace(candidate, std::move(handle));
            number = candidate;
        },
        [](const std::string&) {});
    return number;
}

int32_t TSYDLL::releaseHandle(int32_t handle) noexcept {
    // Destroys the object the lambda's reference names, so nothing may use that reference after
    // the erase.
    return call(handle, [&](DLLHandle&) { handles.erase(handle); });
}

int32_t TSYDLL::getPageCount(int32_t handle, int32_t* count) noexcept {
    return call(handle, [&](DLLHandle& h) {
        requirePointers({count});
        *count = static_cast<int32_t>(
            std::min<size_t>(h.document->pages.size(), size_t(std::numeric_limits<int32_t>::max())));
    });
}

int32_t TSYDLL::getInfoText(int32_t handle, const char* key, char* buffer, int32_t length) noexcept {
    return call(handle, [&](DLLHandle& h) {
        requirePointers({key, buffer});
        requireLength(length);
        const std::string wanted = TSYString(key).toUpper();
        std::string text;
        if (wanted == "VERSION_NUMBER")
            text = dllVersionNumber;
        else if (wanted == "VERSION_DATE")
            text = dllVersionDate;
        else if (wanted == "ERROR")
            text = h.errorText;
        else if (wanted == "SKIPPED_PAGES")
            text = std::to_string(h.stats->pagesSkipped);
        else
            text = "?";
        // One byte is kept for the NUL, and longer text is cut without an error: length 4 gives at
        // most 3 characters, length 1 just the NUL. requireLength above rules out 0, which would
        // wrap around here.
        const size_t n = std::min(text.size(), static_cast<size_t>(length) - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
        // Cleared only after copying, and even when the copy was cut short, so the rest of a long
        // message cannot be fetched later.
        if (wanted == "ERROR")
            h.errorText.clear();
    });
}

} // namespace tsylib
