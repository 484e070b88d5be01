#include "pdf/contentstreams.h"

#include "foundation/tmpstream.h"
#include "foundation/tsysfunc.h"
#include "pdf/filters.h"
#include "pdf/pdfbase.h"

#include <memory>

namespace tsylib {

namespace {

// Calls f for each stream of the page's /Contents.
template <class F>
void forEachContentStream(IPdfDict* page, F f)
{
    PdfObject* contents = page ? page->get("Contents") : nullptr;
    if (auto* single = dynamic_cast<IPdfStream*>(contents)) {
        f(*single);
    } else if (auto* array = dynamic_cast<PdfArray*>(contents)) {
        for (size_t i = 0; i < array->size(); ++i)
            if (auto* element = dynamic_cast<IPdfStream*>(array->at(i)))
                f(*element);
    }
}

} // namespace

void compressStream(PdfBase& document, IPdfStream& stream, int32_t level)
{
    if (stream.get("Filter"))
        return;
    {
        // The deflated copy lives on the document's block store, so a large
        // page never needs a second full copy in memory.
        tmpstream packed(document, 3);
        tmpstream& body = stream.body();
        body.clear();
        body.seekg(0);
        FilterFlate flate;
        flate.level = level;
        flate.encode(body, packed, -1);
        body.reset();
        packed.clear();
        packed.seekg(0);
        StreamCopier copier;
        copier.copyAll(packed, body);
    }
    auto filter = std::make_unique<PdfArray>();
    filter->add(new PdfName("FlateDecode"));
    stream.put("Filter", filter.release());
    stream.park();
}

void compressContents(PdfBase& document, IPdfDict* page, int32_t level)
{
    forEachContentStream(page, [&](IPdfStream& stream) { compressStream(document, stream, level); });
}

void parkContents(IPdfDict* page)
{
    forEachContentStream(page, [](IPdfStream& stream) { stream.park(); });
}

} // namespace tsylib
