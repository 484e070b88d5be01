// Text pages: opening and finishing them, the header and footer bands, and
// the parity and front-trimming rules for an input's first page.
#include "text/textconverter.h"

#include "foundation/interrupt.h"
#include "fonts/fontmetrics.h"
#include "fonts/fontresources.h"
#include "fonts/fonttext.h"
#include "foundation/exception.h"
#include "pdf/pdfbase.h"
#include "pdf/pdfcontent.h"
#include "pdf/pdfindirect.h"
#include "pdf/pdfobject.h"
#include "text/barwizard.h"
#include "text/weblinks.h"

namespace tsylib {

bool TextConverter::isLeftHandPage() const
{
    return duplex && (static_cast<int64_t>(statistics->pagesInPdf) + 1) % 2 == 0;
}

float TextConverter::pageLeftMargin() const
{
    return isLeftHandPage() ? rightMargin : leftMargin;
}

float TextConverter::pageRightMargin() const
{
    return isLeftHandPage() ? leftMargin : rightMargin;
}

float TextConverter::columnWidth() const
{
    const int32_t n = columns < 1 ? 1 : columns;
    return (pageWidth() - pageLeftMargin() - pageRightMargin() - static_cast<float>(n - 1) * columnMargin) /
           static_cast<float>(n);
}

void TextConverter::writeContent(const std::string& text)
{
    contents->body().write(text.data(), static_cast<std::streamsize>(text.size()));
}

void TextConverter::writeContent(PdfContent& content)
{
    content.writeTo(contents->body());
}

void TextConverter::addWebLinks(std::string_view text, const VFontMetrics* metrics, float size, float x, float y)
{
    if (!webLink || !metrics || !currentPage || text.empty())
        return;
    tsylib::addWebLinks(*document, *currentPage, text, *metrics, size, x, y, webLinkLineWidth);
}

std::array<std::string, 3> TextConverter::cutTemplate(const std::string& pattern)
{
    std::array<std::string, 3> parts;
    size_t p = 0;
    for (std::string& part : parts) {
        if (p >= pattern.size())
            break;
        size_t end = pattern.find('|', p);
        if (end == std::string::npos)
            end = pattern.size();
        part = pattern.substr(p, end - p);
        p = end + 1;
    }
    return parts;
}

std::array<std::string, 3> TextConverter::splitTemplate(const std::string& pattern)
{
    // Cut first, expand after: a '|' that a code produces does not split.
    std::array<std::string, 3> parts = cutTemplate(pattern);
    for (std::string& part : parts)
        part = expandPlaceholders(std::move(part));
    return parts;
}

void TextConverter::drawBand(bool isHeader)
{
    const bool left = isLeftHandPage();
    const std::string& pattern =
        isHeader ? (left ? leftHeaderString : rightHeaderString) : (left ? leftFooterString : rightFooterString);
    const std::array<std::string, 3> parts = splitTemplate(pattern);

    const std::string& bandFont = isHeader ? headerFont : footerFont;
    const float size = isHeader ? headerFontSize : footerFontSize;
    VFontMetrics* metrics = getFontMetrics(*document, bandFont);
    (isHeader ? headerFontMetrics : footerFontMetrics) = metrics;
    addFontToPage(*document, currentPage, bandFont, std::string());
    if (!metrics)
        throw Exception(isHeader ? "Invalid font name specified for header" : "Invalid font name specified for footer",
                        1000);

    const float W = pageWidth();
    const float L = pageLeftMargin();
    const float R = pageRightMargin();
    const float y = isHeader ? pageHeight() - topMargin - headerFontSize : bottomMargin;
    const std::string resource = findFontResourceName(*document, bandFont);

    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].empty())
            continue;
        // Names and values the codes put in are drawn as the text is.
        const std::string text = fontText(parts[i], *metrics);
        float x = L;
        if (i > 0) {
            const float w = metrics->getTextWidth(text, size);
            x = i == 1 ? L + (W - L - R - w) * 0.5f : W - R - w;
        }
        addWebLinks(text, metrics, size, x, y);
        PdfContent c;
        c.op("BT").name(resource).number(size).op("Tf ").real(x);
        if (isHeader)
            c.real(y);
        else
            c.number(y);
        c.op("Td ").literal(text).op("Tj").op("ET");
        writeContent(c);
    }

    const float rule = isHeader ? headerLineWidth : footerLineWidth;
    if (rule > 0.0f) {
        const double lh = lineHeight();
        const double ruleY =
            isHeader ? static_cast<double>(pageHeight()) - topMargin - headerSpace() -
                           bodyDescentRatio() * headerFontSize + lh * 0.5
                     : static_cast<double>(bottomMargin) + footerSpace() - lh * 0.5;
        drawRule(rule, L, ruleY, W - R, ruleY);
    }
}

void TextConverter::beginPage()
{
    // The library's own stop: a handler of the console's class does not see it.
    throwIfInterrupted<ERunEndingError>();
    writeText(".");

    const float W = pageWidth();
    const float H = pageHeight();
    if (pageBlank && inputStart && (pageTrim & 1) != 0) {
        // Leading blank pages of an input: one page object serves until text
        // arrives. What an earlier fill left on it goes.
        if (!firstPage) {
            currentPage = document->newPage(W, H);
            firstPage = currentPage;
        } else {
            currentPage = firstPage;
            if (articles) {
                for (IPdfDict* bead : beads)
                    bead->releaseChildren();
                beads.clear();
                if (articleThread) {
                    articleThread->put("F", nullptr);
                    articleThread->put("I", nullptr);
                }
            }
        }
    } else {
        inputStart = false;
        if (pendingExtrasPage) {
            IPdfDict* pending = pendingExtrasPage;
            pendingExtrasPage = nullptr;
            addPageExtras(pending);
        }
        currentPage = document->newPage(W, H);
        if (!inputFirstPage) {
            const int64_t position = static_cast<int64_t>(statistics->pagesInPdf) + 1;
            if ((forcePage == 2 && position % 2 == 0) || (forcePage == 1 && position % 2 == 1)) {
                // The parity blank page: page extras, but no table-of-contents line.
                statistics->pagesInFile = -1;
                addPageExtras(currentPage);
                statistics->pagesInFile = 0;
                currentPage = document->newPage(W, H);
                if (resetPageNumber)
                    statistics->pageNumber = 1;
            }
        }
    }

    pageBlank = true;
    if (!inputFirstPage) {
        inputFirstPage = currentPage;
        inputPagePosition = document->pages.empty() ? 0 : document->pages.size() - 1;
    }
    if (!firstPage)
        firstPage = currentPage;

    if (auto* resources = dynamic_cast<PdfDict*>(currentPage->get("Resources")))
        resources->put("ProcSet", procSet);
    columnIndex = -1;

    contents = new IPdfStream(document.get());
    if (barWizard && barWizardObject->backgroundStream) {
        auto* list = new PdfArray();
        currentPage->put("Contents", list);
        list->add(barWizardObject->backgroundStream);
        list->add(contents);
        if (barWizardObject->lineNumbers)
            addFontToPage(*document, currentPage, barWizardObject->numberFont, barWizardObject->numberResource);
    } else {
        currentPage->put("Contents", contents);
    }

    columnX = pageLeftMargin();
    noColumn = true;
    noPage = false;
    addFontToPage(*document, currentPage, font, std::string());
    if (articles) {
        pageBeads = new PdfArray();
        currentPage->put("B", pageBeads);
    }
    PdfContent c;
    c.op("q");
    writeContent(c);
    if (header && !rightHeaderString.empty())
        drawBand(true);
}

void TextConverter::endPage()
{
    endColumn();
    if (noPage)
        return;
    if (!pageBlank)
        lastTextPage = currentPage;
    if (contents && footer && !rightFooterString.empty())
        drawBand(false);
    if (contents) {
        PdfContent c;
        c.op("Q");
        writeContent(c);
    }
    noPage = true;
    if (inputStart && pageBlank && (pageTrim & 1) != 0) {
        // The next page reuses this one; it is finished (and counted) once,
        // when text reaches it or the input ends.
        pendingExtrasPage = currentPage;
        return;
    }
    pendingExtrasPage = nullptr;
    addPageExtras(currentPage);
}

} // namespace tsylib
