// Text stream conversion: reading an input in blocks through the decoding
// stage into the body font's bytes (fonttext.h), expanding tabs,
// cutting lines at CR, LF and CR LF, joining lines into paragraphs, column
// breaks at VT and page breaks at FF; and the per-input set-up and
// close-down around it (article thread, bar background, back trimming).
#include "text/textconverter.h"

#include "fonts/fontmetrics.h"
#include "fonts/fontresources.h"
#include "fonts/fonttext.h"
#include "foundation/exception.h"
#include "foundation/interrupt.h"
#include "pdf/pdfbase.h"
#include "pdf/pdfindirect.h"
#include "pdf/pdfobject.h"
#include "text/barwizard.h"

#include <algorithm>
#include <array>
#include <istream>
#include <string_view>

namespace tsylib {

namespace {

enum ByteKind : uint8_t { plainByte, ignoredByte, tabByte, lineFeed, carriageReturn, columnBreak, pageBreak };

constexpr std::array<uint8_t, 256> byteKinds = [] {
    std::array<uint8_t, 256> kinds{};
    kinds[0] = ignoredByte;
    kinds['\t'] = tabByte;
    kinds['\n'] = lineFeed;
    kinds['\r'] = carriageReturn;
    kinds['\v'] = columnBreak;
    kinds['\f'] = pageBreak;
    return kinds;
}();

// The bytes above reach the stream as they are; every other control
// character is one no font has, drawn as "?" and counted.
constexpr ActedControls streamControls = [] {
    ActedControls set = 0;
    for (unsigned c = 0; c < 0x20; ++c)
        if (byteKinds[c] != plainByte)
            set |= ActedControls(1) << c;
    return set;
}();

constexpr size_t readBlock = 1 << 16;
// A line or paragraph longer than this is laid out in parts as it arrives.
constexpr size_t partialLayoutSize = 1 << 20;

// The line (or, with paragraph joining, the paragraph) being collected, and
// the layout of it that has already happened.
class LineCollector {
public:
    LineCollector(TextConverter& converter, bool joinParagraphs)
        : tc(converter), paragraphs(joinParagraphs)
    {
    }

    void plain(const char* bytes, size_t n)
    {
        if (paragraphs && lineLength == 0)
            startLine(bytes[0] == ' ');
        push(bytes, n);
        lineLength += n;
    }

    void tab()
    {
        const int64_t width = tc.tabSpace < 1 ? 1 : tc.tabSpace;
        int64_t blanks = width - static_cast<int64_t>(lineLength % static_cast<uint64_t>(width));
        blanks = std::min(blanks, tc.tabBlankLimit());
        if (paragraphs && lineLength == 0)
            startLine(true);
        if (!progress.done)
            text.append(static_cast<size_t>(blanks), ' ');
        lineLength += static_cast<uint64_t>(blanks);
        settle();
    }

    void lineEnd()
    {
        if (!paragraphs) {
            place();
        } else if (lineLength == 0) {
            // An empty line ends the paragraph and stays as the gap after it.
            if (paragraphOpen)
                place();
            tc.layoutLine(std::string());
            paragraphOpen = false;
        }
        lineLength = 0;
    }

    void breakText()
    {
        if (!paragraphs || paragraphOpen)
            place();
        else
            tc.layoutLine(std::string());
        paragraphOpen = false;
        lineLength = 0;
    }

    void inputEnd()
    {
        if (!paragraphs || lineLength > 0) {
            place();
        } else if (paragraphOpen) {
            place();
            tc.layoutLine(std::string());
        }
    }

private:
    // The first byte of a physical line decides, with paragraph joining,
    // whether the line opens a paragraph (a blank) or joins the open one.
    void startLine(bool blankFirst)
    {
        if (blankFirst) {
            if (paragraphOpen)
                place();
        } else if (paragraphOpen) {
            push(" ", 1);
        }
        paragraphOpen = true;
    }

    void push(const char* bytes, size_t n)
    {
        if (!progress.done)
            text.append(bytes, n);
        settle();
    }

    // Lays out what is settled of a long line, keeping only the unsettled rest.
    void settle()
    {
        if (text.size() < nextLayout)
            return;
        const size_t used = tc.layoutPart(progress, text, false);
        if (progress.blankTail < text.size())
            text.resize(progress.blankTail);
        if (progress.done || used >= text.size())
            text.clear();
        else
            text.erase(0, used);
        nextLayout = std::max(partialLayoutSize, text.size() * 2);
    }

    void place()
    {
        tc.layoutPart(progress, text, true);
        progress = TextConverter::LineProgress();
        text.clear();
        nextLayout = partialLayoutSize;
    }

    TextConverter& tc;
    const bool paragraphs;
    std::string text;
    TextConverter::LineProgress progress;
    uint64_t lineLength = 0; // bytes of the physical line so far, tabs expanded
    bool paragraphOpen = false;
    size_t nextLayout = partialLayoutSize;
};

} // namespace

void TextConverter::beginDocument()
{
    bodyFontMetrics = getFontMetrics(*document, font);
    if (!bodyFontMetrics) {
        const auto value = parameters.find("font");
        throw Exception("Invalid font name specified: " + (value != parameters.end() ? value->second : font), 1000);
    }
    prepareBodyWidths();

    if (articles) {
        threadsArray = dynamic_cast<IPdfArray*>(document->catalog->get("Threads"));
        if (!threadsArray) {
            threadsArray = new IPdfArray(document.get());
            document->catalog->put("Threads", threadsArray);
        }
        articleThread = new IPdfDict(document.get());
        threadsArray->add(articleThread);
    } else {
        articleThread = nullptr;
    }

    inputFirstPage = nullptr;
    firstPage = nullptr;
    lastTextPage = nullptr;
    currentPage = nullptr;
    contents = nullptr;
    inputStart = true;
    // An input that failed half-way may have left its page or column open.
    noPage = true;
    noColumn = true;
    pendingExtrasPage = nullptr;
    uncountedPage = nullptr;
    beads.clear();
    pageBeads = nullptr;

    if (barWizard) {
        barWizardObject->draw(*document,
                              BarPageGeometry{pageWidth(), pageHeight(), leftMargin, rightMargin, topMargin,
                                              bottomMargin, headerSpace(), footerSpace(), lineHeight(), duplex,
                                              statistics->pagesInPdf});
    }
}

void TextConverter::trimTrailingPages()
{
    if ((pageTrim & 2) == 0 || !inputFirstPage)
        return;
    std::deque<IPdfDict*>& pages = document->pages;
    size_t lower = inputPagePosition;
    if (lower >= pages.size() || pages[lower] != inputFirstPage) {
        const auto at = std::find(pages.begin(), pages.end(), inputFirstPage);
        if (at == pages.end())
            return;
        lower = static_cast<size_t>(at - pages.begin());
    }
    while (pages.size() > lower) {
        IPdfDict* page = pages.back();
        if (page == lastTextPage)
            break;
        document->deletePage(page);
        document->garbageCollection = true;
        if (page == uncountedPage) {
            uncountedPage = nullptr;
        } else {
            --statistics->pagesInPdf;
            --statistics->pagesInFile;
            --statistics->totalPages;
            --statistics->pageNumber;
        }
        if (page == firstPage)
            firstPage = nullptr;
        if (page == inputFirstPage)
            inputFirstPage = nullptr;
        if (page == currentPage) {
            currentPage = nullptr;
            contents = nullptr;
        }
    }
}

void TextConverter::dropThreadIfEmpty()
{
    // A thread needs a first bead; an input that placed no column leaves none.
    if (!articleThread || articleThread->get("F") || !threadsArray)
        return;
    for (size_t i = threadsArray->size(); i-- > 0;)
        if (threadsArray->at(i) == articleThread)
            threadsArray->remove(i);
}

void TextConverter::endDocument()
{
    endPage();
    if (pendingExtrasPage) {
        IPdfDict* page = pendingExtrasPage;
        pendingExtrasPage = nullptr;
        // A blank page that back trimming deletes at once is not worth its extras.
        if ((pageTrim & 2) != 0 && page != lastTextPage)
            uncountedPage = page;
        else
            addPageExtras(page);
    }
    if (articles && !beads.empty()) {
        beads.front()->put("V", beads.back());
        beads.back()->put("N", beads.front());
    }
    trimTrailingPages();
    beads.clear();
    if (articles)
        dropThreadIfEmpty();
}

IPdfDict* TextConverter::convertStream(std::istream& input, std::string title)
{
    currentTitle = std::move(title);
    if (input.fail())
        throw EFOpenError("Could not open input file");
    if (!document)
        throw Exception("No PDF document open for the text", 1000);
    input.clear();
    input.seekg(0);
    if (input.fail())
        input.clear(); // a pipe cannot be rewound: read on from where it stands

    procSet = new IPdfArray(document.get());
    procSet->add(new PdfName("PDF"));
    procSet->add(new PdfName("Text"));
    beginDocument();

    try {
        LineCollector line(*this, paragraphWizard);
        // The layout sees the text in the body font's bytes, one per character.
        FontTextReader reader(input, *bodyFontMetrics, readBlock, streamControls);
        bool afterCR = false;
        for (;;) {
            // An input that yields no page for a long time (a huge file of
            // NUL bytes) would otherwise not see a stop until it ends.
            throwIfInterrupted<ERunEndingError>();
            const std::string_view block = reader.next();
            const size_t got = block.size();
            if (got == 0)
                break;
            const char* bytes = block.data();
            size_t i = 0;
            while (i < got) {
                const uint8_t kind = byteKinds[static_cast<unsigned char>(bytes[i])];
                if (kind == plainByte) {
                    size_t end = i + 1;
                    while (end < got && byteKinds[static_cast<unsigned char>(bytes[end])] == plainByte)
                        ++end;
                    line.plain(bytes + i, end - i);
                    afterCR = false;
                    i = end;
                    continue;
                }
                switch (kind) {
                case tabByte:
                    line.tab();
                    break;
                case lineFeed:
                    if (!afterCR)
                        line.lineEnd();
                    break;
                case carriageReturn:
                    line.lineEnd();
                    break;
                case columnBreak:
                    line.breakText();
                    endColumn();
                    break;
                case pageBreak:
                    line.breakText();
                    endColumn();
                    endPage();
                    break;
                default:
                    break;
                }
                afterCR = kind == carriageReturn;
                ++i;
            }
        }
        if (input.bad())
            throw EFOpenError("Could not read input file");
        line.inputEnd();
        endDocument();
        if (const uint64_t missing = reader.missing(); missing > 0 && verboseLevel >= 1)
            writeText(" (" + std::to_string(missing) + (missing == 1 ? " character" : " characters") +
                      " not in the font's encoding drawn as \"?\")");
    } catch (...) {
        // The kept blank page of front trimming is in the document: count it.
        if (pendingExtrasPage) {
            IPdfDict* page = pendingExtrasPage;
            pendingExtrasPage = nullptr;
            try {
                addPageExtras(page);
            } catch (const Exception&) {
                // The first failure is the one to report, unless this one ends the run.
                rethrowIfRunEnding();
            }
        }
        throw;
    }
    return firstPage;
}

} // namespace tsylib
