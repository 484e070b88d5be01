// A handle's document written to a file or prepared in memory. Neither ends
// the handle: the document can grow and be written again.
#include <string>

#include "converter/converter.h"
#include "dll/boundary.h"
#include "dll/buffersize.h"
#include "dll/handles.h"
#include "foundation/interrupt.h"
#include "foundation/maker.h"
#include "foundation/safeoutput.h"
#include "foundation/tsyini.h"
#include "pdf/pdfbase.h"

namespace tsylib {

int32_t TSYDLL::writePdf(int32_t handle, const char* fileName) noexcept {
    return call(handle, [&](DLLHandle& h) {
        requirePointers({fileName});
        const std::string name = fileName;
        // Everything that can be checked is checked before a file is made.
        Converter& settings = h.outlineConverter();
        const bool collect = parseBool("garbagecollection", settings.parameters["garbagecollection"]);
        const bool linearize = settings.webOptimize;
        std::string reason;
        if (!canCreateOutput(name, &reason))
            throw EFCreateError("Can't create file " + name + ": " + reason);

        PdfBase& document = *h.document;
        document.setInfo("Creator", makerWebAddress);
        document.garbageCollection = collect;
        document.linearize = linearize;
        // Stopped before the output was put in place (the program shares its
        // interrupt with the library): the earlier file stays as it was, and
        // the call fails with the library's own cancel.
        if (!writeOutputFile(name, [&](std::ostream& out) { document.write(out, name); }))
            throw ERunEndingError(cancelledMessage);
    });
}

int32_t TSYDLL::preparePdfBuffer(int32_t handle, int32_t* size) noexcept {
    return call(handle, [&](DLLHandle& h) {
        requirePointers({size});
        h.outputStream.reset();
        if (!h.outputStore)
            h.outputStore = std::make_unique<tmpstreambase>(4096, 128, 64, 1);
        auto stream = std::make_unique<tmpstream>(*h.outputStore, 2);
        h.document->setInfo("Creator", makerWebAddress);
        stream->clear();
        // The flags as the last writePdf left them.
        h.document->write(*stream);
        stream->clear();
        const int32_t bytes = preparedBufferSize(stream->size());
        stream->seekg(0);
        h.outputStream = std::move(stream);
        *size = bytes;
    });
}

int32_t TSYDLL::getPdfBuffer(int32_t handle, unsigned char* buffer, int32_t length) noexcept {
    return call(handle, [&](DLLHandle& h) {
        requirePointers({buffer});
        requireLength(length, 0);
        if (h.outputStream && length > 0)
            h.outputStream->read(reinterpret_cast<char*>(buffer), length);
    });
}

int32_t TSYDLL::rewindPdfBuffer(int32_t handle) noexcept {
    return call(handle, [&](DLLHandle& h) {
        if (!h.outputStream)
            return;
        h.outputStream->clear();
        h.outputStream->seekg(0);
    });
}

} // namespace tsylib
