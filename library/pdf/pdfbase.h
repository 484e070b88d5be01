// One PDF document under construction: the registry of its indirect objects,
// Catalog, Info, the balanced page tree, and the block store on which every
// stream body lives. Written as a PDF file by write().
#pragma once

#include "foundation/tmpstream.h"
#include "pdf/canvassettings.h"
#include "pdf/pdfindirect.h"
#include "pdf/pdfobject.h"

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tsylib {

class VFontBase;
class PdfOutputBuffer;

class PdfBase : public basic_tmpstreambase<char> {
public:
    using ObjectList = PdfObjectList;

    // Orders, numbers and measures the objects for the linearised layout;
    // defined with that layout.
    class PdfOptimizer;

    // Page most recently appended by newPage/insertPage; cleared when purge
    // deletes it.
    IPdfDict* lastPage = nullptr;
    int32_t majorVersion = 1;
    int32_t minorVersion = 2;
    int32_t maxKids = 50;
    // Where the file being written begins in the output; offsets count from it.
    std::streampos startPosition = 0;
    bool garbageCollection = true;
    bool linearize = false;
    // Last object number handed out.
    int32_t objectCount = 0;
    std::unique_ptr<TSYPdfCanvasSettings> canvasSettings;
    std::streampos xrefPosition = 0;
    // Font registry, not owned; may be null.
    VFontBase* fonts;
    IPdfDict* catalog = nullptr;
    IPdfDict* info = nullptr;
    // Pages node that received the last page.
    IPdfDict* currentPages = nullptr;
    // Every indirect object of the document, in creation order (or the order
    // a linearised write left).
    ObjectList objects;
    // Font dictionaries in creation order, filled by the font operations. An
    // entry that purge deleted becomes null so later positions stay put.
    std::deque<IPdfDict*> fontDictionaries;
    // The pages in page order.
    std::deque<IPdfDict*> pages;
    // Counter behind PdfIndirect::serial.
    uint64_t serialCount = 0;

    PdfBase(VFontBase* fontRegistry, int32_t blockSize, int32_t blocksPerBuffer,
            int32_t growBlocks, int32_t bufferCount);
    ~PdfBase() override;
    PdfBase(const PdfBase&) = delete;
    PdfBase& operator=(const PdfBase&) = delete;

    // The page's content stream, created when the page has no /Contents;
    // null when /Contents is something else than a single stream.
    IPdfStream* getContents(IPdfDict* page);
    // Info entry as a text string, replacing an earlier one; creates the
    // Info dictionary when the document has none.
    void setInfo(const char* key, const char* value);
    // Deletes every object nothing refers to any more (when garbageCollection
    // is set); returns how many went.
    int32_t purge();
    // Deletes the objects made after `serial` (serialCount at some earlier
    // time) that nothing refers to any more, whatever garbageCollection says:
    // what a failed piece of work left behind. Returns how many went.
    int32_t dropUnreferencedSince(uint64_t serial);

    // Page tree.
    IPdfDict* newPage(float width, float height);
    // newPage of the paper's size (getPaperSize), portrait or landscape.
    IPdfDict* newPaperPage(uint8_t paperCode, bool portrait);
    void insertPage(IPdfDict* page);
    void deletePage(IPdfDict* page);
    bool deletePageLeaf(IPdfDict* page, IPdfDict* node = nullptr);

    // Writes the whole file into out (plain or linearised). outputName names
    // the output in error messages. A failed write throws EFCreateError.
    std::ostream& write(std::ostream& out, const std::string& outputName = std::string());
    std::ostream& writeHeader(std::ostream& s);
    // One cross-reference section over [first, end); returns the position of
    // the LF ending the subsection line. A gap in the numbers is an EPdfError.
    int64_t writeXref(std::ostream& s, ObjectList::iterator first, ObjectList::iterator end,
                      int32_t baseOffset = 0);
    // The 16-byte file identifier for a file whose trailer is being written
    // at the current position of s.
    std::string computeId(std::ostream& s);
    void writeId(std::ostream& s);
    // Copies the body of one of this document's streams into the writer's
    // buffer straight from the store's file; false (nothing copied) when the
    // body must be read through its stream.
    bool copyStreamBody(IPdfStream& body, std::streamoff size, PdfOutputBuffer& sink);
    // Lets go of what copyStreamBody kept during a write.
    void endBodyReads();

private:
    // Adjacent blocks of a body, as first block and count.
    std::vector<std::pair<int32_t, int32_t>> bodyRuns;
    // Bytes of the store's file read ahead while a write copies bodies, and
    // the last object that existed when the write began.
    std::vector<char> readAhead;
    int64_t readAheadStart = 0;
    int64_t readAheadEnd = 0;
    std::size_t readAheadSize = 0;
    uint64_t bodySerialLimit = 0;
    static constexpr std::size_t readAheadLimit = 128 * 1024;

    void fillReadAhead(int64_t at, std::size_t want);

    void writePlainBody(std::ostream& s);
    // writeXref over objects already taken from the list; sorts them by
    // number when they are not in order.
    int64_t writeXrefSection(std::ostream& s, std::vector<PdfIndirect*>& range, int32_t baseOffset);
    // The section's lines for objects already in number order.
    template <class Iterator>
    int64_t writeXrefLines(std::ostream& s, Iterator first, Iterator last, std::size_t count,
                           int32_t firstNumber, int32_t baseOffset);
    void writeLinearizedBody(std::ostream& s);
    void unlinkBeads(IPdfDict* page);
    void dropThread(IPdfDict* thread);
};

std::ostream& operator<<(std::ostream& out, PdfBase& document);

} // namespace tsylib
