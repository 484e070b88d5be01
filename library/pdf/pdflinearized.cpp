// The linearised layout's body, written after the header with the store
// frozen: room for the linearization parameter dictionary, the first-page
// cross-reference section and the first-page trailer; the objects in the
// order the optimizer left; the main cross-reference section and trailer;
// then the three reserved areas are filled in, now that every offset is
// known. The output can seek (the frame gives outputs that cannot a
// temporary stream); afterwards it stands behind the first-page trailer.
#include "pdf/pdfbase.h"

#include "foundation/exception.h"
#include "pdf/pdfcontent.h"
#include "pdf/pdfoptimizer.h"

#include <ostream>
#include <string>
#include <vector>

namespace tsylib {

namespace {

void writeBlanks(std::ostream& s, int32_t count)
{
    const std::string blanks(static_cast<std::size_t>(count), ' ');
    writeText(s, blanks);
}

std::streamoff here(std::ostream& s)
{
    return static_cast<std::streamoff>(s.tellp());
}

void seekTo(std::ostream& s, std::streamoff position)
{
    s.seekp(position);
    if (!s)
        throw EPdfError("the output cannot go back to fill in the linearised file's first part");
}

// "/ID [ <id> <id> ]": the same identifier twice, as hex strings.
void writeIdentifier(std::ostream& s, const std::string& id)
{
    PdfArray pair;
    for (int copy = 0; copy < 2; ++copy) {
        auto* text = new PdfString(id);
        text->mode = PdfString::hex;
        pair.add(text);
    }
    writeText(s, "/ID ");
    s << pair;
    writeEol(s);
}

} // namespace

void PdfBase::writeLinearizedBody(std::ostream& w)
{
    PdfOptimizer optimizer(*this);
    const std::streamoff origin = startPosition;

    const std::streamoff dictArea = here(w);
    writeBlanks(w, PdfOptimizer::linearizedDictSpace());
    const std::streamoff xrefArea = here(w);
    writeBlanks(w, optimizer.firstXrefLength());
    const std::streamoff trailerArea = here(w);
    writeBlanks(w, PdfOptimizer::firstTrailerSpace());
    if (here(w) - origin != optimizer.firstObjectOffset())
        throw EPdfError("the linearised file's first part has the wrong size");

    // The first page's part, then the rest.
    PdfIndirect* parameters = optimizer.partFirst[2];
    const std::vector<PdfIndirect*>& listed = optimizer.listOrder();
    const auto split = static_cast<std::size_t>(optimizer.mainSectionCount());
    if (split >= listed.size() || listed[split] != parameters)
        throw EPdfError("the linearised object order is not the document's");
    optimizer.writeObjects(w);
    if (!w)
        return;  // the caller reports the failed output
    optimizer.checkLayout();

    const std::streamoff mainXref = here(w);
    std::vector<PdfIndirect*> mainRange(listed.begin(), listed.begin() + static_cast<std::ptrdiff_t>(split));
    const int64_t zeroEntry = writeXrefSection(w, mainRange, 0) - origin;
    writeLine(w, "trailer");
    writeLine(w, "<<");
    writeLine(w, "/Size " + integerText(mainRange.size() + 1));
    const std::string id = computeId(w);
    writeIdentifier(w, id);
    writeLine(w, ">>");
    writeLine(w, "startxref");
    writeLine(w, integerText(xrefArea - origin));
    writeLine(w, "%%EOF");
    const std::streamoff fileLength = here(w) - origin;
    // A failed output is reported by the caller; going back would only hide it.
    w.flush();
    if (!w)
        return;

    // The parameter dictionary, now that the file's length is known.
    PdfIndirect* last = listed.back();
    PdfIndirect* hint = optimizer.partFirst[5];
    auto number = [](int64_t value) {
        if (value < 0 || value > 2147483647)
            throw EPdfError("document too large for a linearised file");
        return new PdfNumber(static_cast<int32_t>(value));
    };
    auto* dict = dynamic_cast<PdfDict*>(parameters);
    dict->put("L", number(fileLength));
    dict->put("O", number(pages.front()->number));
    dict->put("N", number(static_cast<int64_t>(pages.size())));
    dict->put("E", number(last->offset + last->length));
    dict->put("T", number(zeroEntry));
    auto* hintPlace = new PdfArray;
    dict->put("H", hintPlace);
    hintPlace->add(number(hint->offset));
    hintPlace->add(number(hint->length));
    seekTo(w, dictArea);
    parameters->writeObject(w);
    if (here(w) > xrefArea)
        throw EPdfError("the linearization parameters do not fit their room");

    // The first page's cross-reference section and trailer.
    seekTo(w, xrefArea);
    std::vector<PdfIndirect*> firstRange(listed.begin() + static_cast<std::ptrdiff_t>(split), listed.end());
    writeXrefSection(w, firstRange, 0);
    if (here(w) != trailerArea)
        throw EPdfError("the first-page cross-reference section does not fill its room");
    writeLine(w, "trailer");
    writeLine(w, "<<");
    writeLine(w, "/Size " + integerText(int64_t{objectCount} + 1));
    writeText(w, "/Root ");
    w << *catalog;
    writeEol(w);
    writeLine(w, "/Prev " + integerText(mainXref - origin));
    if (info) {
        writeText(w, "/Info ");
        w << *info;
        writeEol(w);
    }
    writeIdentifier(w, id);
    writeLine(w, ">>");
    writeLine(w, "startxref");
    writeLine(w, "0");
    writeLine(w, "%%EOF");
    if (here(w) > trailerArea + PdfOptimizer::firstTrailerSpace())
        throw EPdfError("the first-page trailer does not fit its room");
}

} // namespace tsylib
