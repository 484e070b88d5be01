// The text converter: plain text into PDF pages. This header holds its
// settings (filled from the parameter map by applyParameters), the running
// state of the layout and the page geometry every layout step works from.
#pragma once

#include "converter/converter.h"
#include "text/barwizard.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace tsylib {

class IPdfArray;
class IPdfDict;
class IPdfStream;
class PdfArray;
class PdfContent;
class VFontMetrics;

class TextConverter : public CLIConverter {
public:
    // Header and footer template of all four bands after construction.
    static constexpr const char* defaultTemplate = "|- &p -";

    // ---- Settings (points for every length) --------------------------------
    float leftMargin = 0.0f;
    float rightMargin = 0.0f;
    float topMargin = 0.0f;
    float bottomMargin = 0.0f;
    float columnMargin = 0.0f;      // gap between columns
    std::string font = "Courier";   // body font spec: name [encoding]
    float fontSize = 12.0f;
    uint8_t wrapMode = 2;           // 0 truncate, 1 margin, 2 word, 3 legacy
    uint8_t justification = 0;      // 0 left, 1 center, 3 full
    uint8_t pageTrim = 0;           // bit 1 front, bit 2 back
    float leading = 1.0f;           // in the unit of leadingType
    uint8_t leadingType = 0;        // 0 times fontSize, 1 points, 2 lines per inch
    bool articles = false;
    float articleMargin = 0.0f;
    bool paragraphWizard = false;
    bool barWizard = false;
    float columnLineWidth = 0.0f;
    float headerLineWidth = 0.0f;
    float footerLineWidth = 0.0f;
    float webLinkLineWidth = 1.0f;
    int32_t tabSpace = 8;           // characters between tab stops
    int32_t columns = 1;            // 1 to 10
    bool header = false;
    bool footer = false;
    bool duplex = false;
    bool webLink = false;
    uint8_t forcePage = 0;          // 0 none, 1 even, 2 odd
    uint8_t paperCode = 1;          // 0 custom, else a code of getPaperCode
    float customWidth = 0.0f;       // portrait size when paperCode is 0
    float customHeight = 0.0f;
    uint8_t orientation = 1;        // 1 portrait, 0 landscape
    std::string leftHeaderString = defaultTemplate;
    std::string rightHeaderString = defaultTemplate;
    std::string leftFooterString = defaultTemplate;
    std::string rightFooterString = defaultTemplate;
    std::string headerFont;
    float headerFontSize = 12.0f;
    std::string footerFont;
    float footerFontSize = 12.0f;
    std::unique_ptr<BarWizard> barWizardObject;

    // ---- Running state of the layout --------------------------------------
    // Metrics belong to the font registry, every PDF object to the document.
    VFontMetrics* bodyFontMetrics = nullptr;
    VFontMetrics* headerFontMetrics = nullptr;
    VFontMetrics* footerFontMetrics = nullptr;
    float columnX = 0.0f;           // left edge of the current column
    float currentY = 0.0f;          // current text position
    int32_t columnIndex = -1;       // column last begun on the page, -1 none
    bool noPage = true;
    bool noColumn = true;
    bool pageBlank = true;          // the current page has no text yet
    bool inputStart = true;         // the input has begun no page yet
    IPdfDict* currentPage = nullptr;
    IPdfStream* contents = nullptr;
    IPdfDict* firstPage = nullptr;      // returned by convertStream
    IPdfDict* inputFirstPage = nullptr;
    size_t inputPagePosition = 0;       // index of inputFirstPage in the page list
    IPdfDict* lastTextPage = nullptr;
    IPdfArray* procSet = nullptr;
    IPdfArray* threadsArray = nullptr;
    IPdfDict* articleThread = nullptr;
    PdfArray* pageBeads = nullptr;      // the current page's /B
    std::deque<IPdfDict*> beads;        // the input's thread, in reading order
    // Spacing that the last fully justified line left set in its stream.
    float wordSpacing = 0.0f;
    float charSpacing = 0.0f;
    // A blank page kept while an input's leading blank pages are trimmed: it
    // is counted once, when it is finished for good, not every time it ends.
    IPdfDict* pendingExtrasPage = nullptr;
    // The page whose page extras were left out because back trimming was
    // about to delete it; its deletion must not uncount it.
    IPdfDict* uncountedPage = nullptr;

    explicit TextConverter(ConverterStats* stats = nullptr);
    ~TextConverter() override;

    // ---- Parameters ---------------------------------------------------------
    void setParameterDefaults() override;
    void applyParameters() override;

    // ---- Conversion ---------------------------------------------------------
    // Lays one input out as pages of the current document: tabs, line ends,
    // paragraph joining, VT column breaks and FF page breaks. Returns the
    // first page the input made (null when none is left).
    IPdfDict* convertStream(std::istream& input, std::string title) override;
    // Per-input set-up (body font, thread, bar background) and close-down
    // (bead ring, trailing blank pages).
    void beginDocument();
    void endDocument();

    // ---- Pages, bands and columns -------------------------------------------
    // Opens the next page (or keeps the blank one while front trimming),
    // draws the header band. Throws Exception "program cancelled by user"
    // when an interrupt is pending.
    void beginPage();
    // Closes the column and the page, draws the footer band, runs the page
    // extras. Does nothing but close a column when no page is open.
    void endPage();
    // Left, centre and right part of a band template cut at '|' only (quotes
    // are ordinary characters there); parts the text does not reach are empty.
    static std::array<std::string, 3> cutTemplate(const std::string& pattern);
    // The same parts with their &-codes expanded.
    std::array<std::string, 3> splitTemplate(const std::string& pattern);
    void beginColumn();
    void endColumn();

    // ---- Lines ----------------------------------------------------------------
    // Places one line (or joined paragraph) into the columns, wrapping and
    // justifying it; begins columns and pages on demand.
    void layoutLine(const std::string& line);
    // Link annotations over the URLs of drawn text (nothing while webLink is off).
    void addWebLinks(std::string_view text, const VFontMetrics* metrics, float size, float x, float y);

    // Page side margins: swapped on the left-hand pages of duplex output.
    bool isLeftHandPage() const;
    float pageLeftMargin() const;
    float pageRightMargin() const;
    float columnWidth() const;
    // Most blanks one tab adds for the current input's body font.
    int64_t tabBlankLimit() const { return tabLimit; }

    // ---- Geometry -----------------------------------------------------------
    // Code of the first word of a paper value: LETTER 1, LEGAL 2, EXECUTIVE 3,
    // LEDGER 4, A0..A10 10..20, CUSTOM 26. Throws Exception "Invalid media type
    // specified" for any other word or none.
    static uint8_t getPaperCode(const std::string& paper);
    float pageWidth() const;
    float pageHeight() const;
    // Distance between two baselines.
    float lineHeight() const;
    // Heights of the bands; 0 while a band is off.
    float headerSpace() const;
    float footerSpace() const;

    // ---- Setters used by applyParameters -------------------------------------
    // Store the font spec; a spec of exactly one word gets " " + defaultEncoding.
    const std::string& setFont(const std::string& spec);
    const std::string& setHeaderFont(const std::string& spec);
    const std::string& setFooterFont(const std::string& spec);
    void setLeftHeaderString(std::string text) { leftHeaderString = std::move(text); }
    void setRightHeaderString(std::string text) { rightHeaderString = std::move(text); }
    void setTabSpace(int32_t width) { tabSpace = width; }

    // How far a line has got when it is laid out in parts as it streams in.
    struct LineProgress {
        bool started = false;
        bool lineEmpty = false;
        bool anyPass = false;
        bool done = false;         // nothing more of this line is placed
        bool awaitingTail = false; // truncated piece written; advance waits on the dropped tail
        float width = 0.0f;        // the column width the line was begun with
        // Where the text ends in blanks that will never be shown, so the
        // caller may drop them; SIZE_MAX when there are none.
        size_t blankTail = SIZE_MAX;
    };
    // Places the pieces of a line that the text so far settles and returns
    // the bytes used up; the caller keeps the rest and hands it over again
    // with more bytes behind it (less any blankTail). With `final` the text
    // is all that is left of the line and everything is placed. layoutLine
    // is one final call.
    size_t layoutPart(LineProgress& progress, std::string_view text, bool final);

private:
    void completeFontSpec(std::string& target, const std::string& spec);
    void checkPageSpace();

    void drawBand(bool isHeader);
    // A stroked line from (x1, y1) to (x2, y2) in a graphics state of its own.
    void drawRule(float width, double x1, double y1, double x2, double y2);
    // The body font's descender per unit of size; 0 without metrics.
    double bodyDescentRatio() const;
    void prepareBodyWidths();
    void advanceLine();
    void writeContent(const std::string& text);
    void writeContent(PdfContent& content);
    double unitsWidth(int64_t units) const;
    int64_t unitsSurelyFitting(float width) const;
    int64_t textUnits(std::string_view text) const;
    void trimTrailingPages();
    void dropThreadIfEmpty();

    // Widths of the body font's bytes in font units (no glyph: 0).
    std::array<int32_t, 256> glyphUnits{};
    int32_t bodyFontUnit = 0;
    // Most blanks one tab may add: enough to pass the widest column.
    int64_t tabLimit = 1;
    // Scratch for one content line, reused so placing a line allocates nothing.
    std::string lineOut;
};

} // namespace tsylib
