// Line layout: fitting a line to the column, breaking it by the wrap mode,
// justifying it and writing its pieces. A line may arrive in parts (a long
// paragraph streaming in), so placement works on the part that is settled
// and remembers how far it got; the rest of a line is always an offset into
// the text, never a copy.
#include "text/textconverter.h"

#include "fonts/fontmetrics.h"
#include "foundation/exception.h"
#include "pdf/pdfcontent.h"
#include "pdf/pdfindirect.h"

#include <algorithm>
#include <cmath>

namespace tsylib {

namespace {

const char* const columnTooSmall = "Page column is too small, try decreasing margins";

constexpr uint8_t wrapTruncate = 0;
constexpr uint8_t wrapMargin = 1;
constexpr uint8_t wrapWord = 2;
constexpr uint8_t justifyCenter = 1;
constexpr uint8_t justifyFull = 3;

bool holdsText(std::string_view text)
{
    for (const char c : text)
        if (c != ' ')
            return true;
    return false;
}

} // namespace

double TextConverter::unitsWidth(int64_t units) const
{
    // As VFontMetrics::getTextWidth measures: units over the font unit, times the size.
    return static_cast<float>(static_cast<double>(units) / bodyFontUnit * fontSize);
}

int64_t TextConverter::unitsSurelyFitting(float width) const
{
    // With a positive unit and size a width only grows with the units, so
    // every count up to one that fits fits as well. -1: nothing is sure.
    if (!(bodyFontUnit > 0 && fontSize > 0.0f && std::isfinite(fontSize)))
        return -1;
    constexpr double most = static_cast<double>(int64_t{1} << 62);
    const double estimate = static_cast<double>(width) / fontSize * bodyFontUnit * 0.999999;
    if (!(estimate >= 1.0))
        return -1;
    const int64_t units = estimate < most ? static_cast<int64_t>(estimate) : int64_t{1} << 62;
    return unitsWidth(units) < width ? units : -1;
}

int64_t TextConverter::textUnits(std::string_view text) const
{
    int64_t units = 0;
    for (const char c : text)
        units += glyphUnits[static_cast<unsigned char>(c)];
    return units;
}

void TextConverter::prepareBodyWidths()
{
    for (size_t b = 0; b < glyphUnits.size(); ++b) {
        const int32_t w = bodyFontMetrics->entries[b].width;
        glyphUnits[b] = w > 0 ? w : 0;
    }
    bodyFontUnit = bodyFontMetrics->fontUnit;

    // A tab that runs past the column edge shows the same whatever its
    // length, so one tab adds at most enough blanks to cross a whole column.
    constexpr int64_t hardLimit = 65536;
    tabLimit = 1;
    if (bodyFontUnit != 0) {
        const double blank = unitsWidth(glyphUnits[' ']);
        const double colw = columnWidth();
        if (blank > 0.0 && colw > 0.0)
            tabLimit = colw / blank >= static_cast<double>(hardLimit) ? hardLimit
                                                                      : static_cast<int64_t>(colw / blank) + 1;
    }
}

void TextConverter::advanceLine()
{
    const float lh = lineHeight();
    currentY -= lh;
    if (bottomMargin + footerSpace() + lh > currentY) {
        currentY += lh;
        endColumn();
    }
    if (noColumn && columnIndex + 1 >= columns)
        endPage();
}

void TextConverter::layoutLine(const std::string& line)
{
    LineProgress progress;
    layoutPart(progress, line, true);
}

size_t TextConverter::layoutPart(LineProgress& progress, std::string_view text, bool final)
{
    if (!progress.started) {
        progress.started = true;
        progress.lineEmpty = final && text.empty();
        progress.width = columnWidth();
        // Ten capitals must fit; a column of no width holds nothing at all.
        if (bodyFontMetrics->getTextWidth("ABCDEFGHIJ", fontSize) > progress.width || !(progress.width > 0.0f))
            throw Exception(columnTooSmall, 1000);
    }
    if (progress.done)
        return text.size();

    // Whether bytes from `from` on hold anything but blanks. The first such
    // byte is remembered, so a long run of blanks is scanned once.
    size_t firstText = SIZE_MAX;
    const auto textFrom = [&](size_t from) {
        if (firstText == SIZE_MAX || firstText < from) {
            size_t p = from;
            while (p < text.size() && text[p] == ' ')
                ++p;
            firstText = p;
        }
        return firstText < text.size();
    };

    if (progress.awaitingTail) {
        const bool tailText = textFrom(0);
        if (tailText || final) {
            if (tailText)
                pageBlank = false;
            progress.awaitingTail = false;
            progress.done = true;
            advanceLine();
        }
        return text.size();
    }

    const float colw = progress.width;
    // Runs of up to this many units fit without measuring them glyph by glyph.
    const int64_t sureUnits = unitsSurelyFitting(colw);
    const auto openColumn = [this] {
        if (noPage)
            beginPage();
        if (noColumn)
            beginColumn();
    };

    progress.blankTail = SIZE_MAX;
    size_t pos = 0;
    for (;;) {
        const std::string_view rest = text.substr(pos);
        const size_t len = rest.size();
        if (len == 0 && (!final || progress.anyPass))
            break;
        if (noColumn && progress.lineEmpty) {
            progress.done = true;
            break;
        }

        // The leading bytes that fit; w includes a byte that did not.
        size_t n = 0;
        int64_t units = 0;
        double w = 0.0;
        while (w < colw && n < len) {
            units += glyphUnits[static_cast<unsigned char>(rest[n])];
            if (units > sureUnits)
                w = unitsWidth(units);
            ++n;
        }
        const bool fitsWhole = w < colw;
        if (w > colw)
            --n;
        if (fitsWhole && !final)
            break; // more of the line may still fit
        if (n == 0 && len > 0)
            throw Exception(columnTooSmall, 1000); // not even one glyph fits

        if (wrapMode == wrapTruncate || wrapMode == wrapMargin) {
            const bool restText = textFrom(pos);
            if (wrapMode == wrapMargin && !restText && !final)
                break; // blanks so far: whether text follows decides the page's state
            openColumn();
            const std::string_view piece = rest.substr(0, n);
            addWebLinks(piece, bodyFontMetrics, fontSize, columnX, currentY - lineHeight());
            lineOut.clear();
            appendLiteral(lineOut, piece);
            lineOut += " '\n";
            writeContent(lineOut);
            progress.anyPass = true;
            if (wrapMode == wrapTruncate) {
                // What did not fit is dropped, but its text still counts.
                if (!restText && !final) {
                    progress.awaitingTail = true;
                    return text.size();
                }
                if (restText)
                    pageBlank = false;
                progress.done = true;
                advanceLine();
                return text.size();
            }
            if (restText)
                pageBlank = false;
            pos += n;
            advanceLine();
            continue;
        }

        if (wrapMode == wrapWord) {
            size_t i = len;
            size_t j = len;
            if (!fitsWhole) {
                i = n;
                for (size_t p = n - 1; p >= 1; --p) {
                    if (rest[p] == ' ' || rest[p] == '-') {
                        i = p + 1;
                        break;
                    }
                }
                j = i - 1;
                for (size_t q = i - 1; q >= 1; --q) {
                    if (rest[q] != ' ') {
                        j = q + 1;
                        break;
                    }
                }
                const size_t skipFrom = i;
                while (i < len && rest[i] == ' ')
                    ++i;
                if (i == len && !final) {
                    // The blanks after the break are skipped however the line
                    // goes on; only those the fit looked at need keeping.
                    progress.blankTail = pos + std::max(skipFrom, std::min(n + 1, len));
                    break;
                }
            }
            const bool restText = i < len ? true : textFrom(pos);
            openColumn();
            if (restText)
                pageBlank = false;

            size_t k = 0;
            while (k < len && rest[k] == ' ')
                ++k;
            const std::string_view printed = rest.substr(0, j);
            if (i < len && justification == justifyFull && k < j) {
                // Spread the printed part over the column; leading blanks
                // are stepped over, not stretched.
                addWebLinks(printed, bodyFontMetrics, fontSize, columnX, currentY - lineHeight());
                const int64_t leadUnits = textUnits(rest.substr(0, k));
                const std::string_view body = rest.substr(k, j - k);
                const float lead = static_cast<float>(unitsWidth(leadUnits));
                size_t blanks = 0;
                for (const char c : body)
                    blanks += c == ' ';
                float freeWidth = colw - lead - static_cast<float>(unitsWidth(textUnits(body)));
                if (freeWidth < 0.0f)
                    freeWidth = 0.0f;
                if (blanks > 0) {
                    wordSpacing = freeWidth / static_cast<float>(blanks);
                    charSpacing = 0.0f;
                } else {
                    charSpacing = freeWidth / static_cast<float>(body.size());
                    wordSpacing = 0.0f;
                }
                lineOut.clear();
                if (k > 0) {
                    appendReal(lineOut, lead);
                    lineOut += " 0 Td ";
                }
                appendReal(lineOut, wordSpacing);
                lineOut += ' ';
                appendReal(lineOut, charSpacing);
                appendLiteral(lineOut, body);
                lineOut += '"';
                if (k > 0) {
                    lineOut += ' ';
                    appendReal(lineOut, -lead);
                    lineOut += " 0 Td ";
                }
                lineOut += '\n';
                writeContent(lineOut);
            } else {
                lineOut.clear();
                if (wordSpacing > 0.0f) {
                    lineOut += " 0 Tw";
                    wordSpacing = 0.0f;
                }
                if (charSpacing > 0.0f) {
                    lineOut += " 0 Tc";
                    charSpacing = 0.0f;
                }
                if (justification == justifyCenter) {
                    const float tw = static_cast<float>(unitsWidth(textUnits(printed)));
                    const float x = columnX + (colw - tw) * 0.5f;
                    addWebLinks(printed, bodyFontMetrics, fontSize, x, currentY - lineHeight());
                    lineOut += " ET BT ";
                    appendReal(lineOut, x);
                    lineOut += ' ';
                    appendReal(lineOut, currentY);
                    lineOut += " Td ";
                } else {
                    addWebLinks(printed, bodyFontMetrics, fontSize, columnX, currentY - lineHeight());
                }
                appendLiteral(lineOut, printed);
                lineOut += "'\n";
                writeContent(lineOut);
            }
            progress.anyPass = true;
            pos += i < len ? i : len;
            advanceLine();
            continue;
        }

        // Legacy: the first byte is a carriage-control byte.
        openColumn();
        const std::string_view shown = rest.substr(0, n);
        if (len > 0) {
            switch (rest[0]) {
            case '1':
                endColumn();
                endPage();
                beginPage();
                beginColumn();
                break;
            case '0':
                layoutLine(std::string());
                break;
            case '-':
                layoutLine(std::string());
                layoutLine(std::string());
                break;
            default:
                break;
            }
        }
        // The blank lines may have finished the column or the page.
        openColumn();
        addWebLinks(shown, bodyFontMetrics, fontSize, columnX, currentY - lineHeight());
        // The control byte's place shows as a blank.
        lineOut.clear();
        std::string printed;
        if (len > 0)
            printed.append(1, ' ').append(shown.substr(1));
        appendLiteral(lineOut, printed);
        lineOut += " '\n";
        writeContent(lineOut);
        if (len > 1 && holdsText(shown.substr(1)))
            pageBlank = false;
        progress.anyPass = true;
        progress.done = true;
        advanceLine();
        return text.size();
    }
    return pos;
}

} // namespace tsylib
