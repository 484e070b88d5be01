// The text converter's own parameter keys: their defaults and the one pass that
// reads, checks and stores them. The pass runs key by key in a fixed order and
// stops at the first bad value; what it stored before stays stored.
#include "text/textconverter.h"

#include "foundation/numbers.h"
#include "foundation/tsyini.h"
#include "foundation/tsystring.h"
#include "pdf/pdfcontent.h"

#include <algorithm>

namespace tsylib {

namespace {

std::string upper(const std::string& value) { return TSYString(value).toUpper(); }

struct Choice {
    const char* word;
    uint8_t code;
};

// Stores the code of the word the value spells in any letter case; false,
// with the target untouched, when it spells none of them.
template <size_t N>
bool readChoice(const std::string& value, const Choice (&choices)[N], uint8_t& target)
{
    const std::string word = upper(value);
    for (const Choice& choice : choices) {
        if (word == choice.word) {
            target = choice.code;
            return true;
        }
    }
    return false;
}

// A margin is stored first and then checked.
void readMargin(IniProfile& map, const char* key, float& target, const char* message)
{
    target = readDecimalFloat(map[key]);
    if (target < 0.0f || target > 7200.0f)
        throw EDataVerifyError(message);
}

// A size that the page would show as 0 is no size either.
void readFontSize(IniProfile& map, const char* key, float& target, const char* message)
{
    target = readDecimalFloat(map[key]);
    if (!(target > 0.0f) || writtenAsZero(target))
        throw EDataVerifyError(message);
}

// A line width or a margin drawn on the page: refused beyond the largest page
// side, so the page keeps numbers a reader can take. A negative width still
// means no line.
float readOnPage(IniProfile& map, const char* key, const char* message)
{
    const float value = readDecimalFloat(map[key]);
    if (!(value >= -largestPageSide && value <= largestPageSide))
        throw EDataVerifyError(message);
    return value;
}

// The right-page template as written, the left-page one with its outer parts
// exchanged.
void setBandTemplates(const std::string& value, std::string& right, std::string& left)
{
    right = value;
    const std::array<std::string, 3> parts = TextConverter::cutTemplate(value);
    left = parts[2] + "|" + parts[1] + "|" + parts[0];
}

} // namespace

void TextConverter::setParameterDefaults()
{
    static const char* const defaults[][2] = {
        {"paper", "letter"},
        {"orientation", "portrait"},
        {"topmargin", "36"},
        {"bottommargin", "36"},
        {"leftmargin", "36"},
        {"rightmargin", "36"},
        {"columnmargin", "14.4"},
        {"font", "Courier"},
        {"fontsize", "12"},
        {"headerfont", "Courier"},
        {"headerfontsize", "12"},
        {"footerfont", "Courier"},
        {"footerfontsize", "12"},
        {"columns", "1"},
        {"leading", "1x"},
        {"wrapmode", "margin"},
        {"justification", "left"},
        {"pagetrim", "none"},
        {"articles", "false"},
        {"articlemargin", "0."},
        {"compression", "false"},
        {"footer", "false"},
        {"header", "false"},
        {"footerstring", "|- &p -"},
        {"headerstring", "|- &p -"},
        {"columnlinewidth", "0."},
        {"headerlinewidth", "0."},
        {"footerlinewidth", "0."},
        {"paragraphwizard", "false"},
        {"barwizard", "false"},
        {"duplex", "false"},
        {"weblink", "false"},
        {"weblinklinewidth", "1."},
        {"forcepage", "none"},
        {"tabspace", "8"},
        {"bookmark", "false"},
        {"filematch", "*.txt,*.bat,*.ini"},
        {"defaultencoding", ""},
    };
    for (const auto& entry : defaults)
        parameters[entry[0]] = entry[1];

    // Loading a profile starts from the defaults: the keys that have none, and
    // the bar options that accumulate call by call, must not keep what an
    // earlier profile or command-file block gave them.
    for (const char* key : {"leftheaderstring", "rightheaderstring", "leftfooterstring",
                            "rightfooterstring", "barwizardoptions"})
        parameters.erase(key);
    *barWizardObject = BarWizard(this);
}

void TextConverter::applyParameters()
{
    IniProfile& p = parameters;

    // Paper, first only to refuse an unknown media type before anything is stored.
    getPaperCode(p["paper"]);

    fileMatch = p["filematch"];
    defaultEncoding = p["defaultencoding"];

    setFont(p["font"]);
    setHeaderFont(p["headerfont"]);
    setFooterFont(p["footerfont"]);

    static const Choice orientations[] = {{"PORTRAIT", 1}, {"LANDSCAPE", 0}};
    if (!readChoice(p["orientation"], orientations, orientation))
        throw Exception("Orientation must be set to either 'portrait' or 'landscape'");

    {
        const TSYLineParse words(p["paper"]);
        if (!words.tokens.empty() && upper(words.tokens[0]) == "CUSTOM") {
            if (words.tokens.size() != 3)
                throw Exception("invalid # of arguments for \"Paper=Custom\"");
            paperCode = 0;
            // Each size must be a positive number, and a page side a viewer
            // can draw.
            const auto readSize = [](const std::string& token, float& target) {
                size_t pos = 0;
                float size = 0.0f;
                if (!extractFloat(token, pos, size) || !(size > 0.0f))
                    throw Exception("invalid format for \"Paper=Custom\"");
                if (!(size >= 1.0f && size <= largestPageSide))
                    throw EDataVerifyError("Paper=Custom sizes must be between 1 and 14400");
                target = size;
            };
            readSize(words.tokens[1], customWidth);
            readSize(words.tokens[2], customHeight);
        } else {
            paperCode = getPaperCode(p["paper"]);
        }
    }

    static const Choice justifications[] = {{"FULL", 3}, {"LEFT", 0}, {"CENTER", 1}};
    if (!readChoice(p["justification"], justifications, justification))
        throw Exception("invalid value in Justification parameter");

    static const Choice forcePages[] = {{"NONE", 0}, {"ODD", 2}, {"EVEN", 1}};
    if (!readChoice(p["forcepage"], forcePages, forcePage))
        throw Exception("invalid value in ForcePage parameter");

    static const Choice pageTrims[] = {{"NONE", 0}, {"BOTH", 3}, {"FRONT", 1}, {"BACK", 2}};
    if (!readChoice(p["pagetrim"], pageTrims, pageTrim))
        throw Exception("Invalid value in PageTrim parameter, try 'none', 'both', 'front' or 'back'");

    paragraphWizard = parseBool("paragraphwizard", p["paragraphwizard"]);

    readMargin(p, "leftmargin", leftMargin, "Left margin must be between 0 and 7200");
    readMargin(p, "rightmargin", rightMargin, "Right margin must be between 0 and 7200");
    readMargin(p, "topmargin", topMargin, "Top margin must be between 0 and 7200");
    readMargin(p, "bottommargin", bottomMargin, "Bottom margin must be between 0 and 7200");
    readMargin(p, "columnmargin", columnMargin, "Column margin must be between 0 and 7200");

    readFontSize(p, "fontsize", fontSize, "Font size must be greater than zero");
    readFontSize(p, "headerfontsize", headerFontSize, "Font size for header must be greater than zero");
    readFontSize(p, "footerfontsize", footerFontSize, "Font size for footer must be greater than zero");

    // The next column begun opens a new page.
    columns = readWhole(p["columns"]);
    columnIndex = columns;
    if (columns < 1 || columns > 10)
        throw EDataVerifyError("Columns setting must be between 1 and 10");

    header = parseBool("header", p["header"]);
    footer = parseBool("footer", p["footer"]);

    columnLineWidth = readOnPage(p, "columnlinewidth", "Column line width must be between -14400 and 14400");
    headerLineWidth = readOnPage(p, "headerlinewidth", "Header line width must be between -14400 and 14400");
    footerLineWidth = readOnPage(p, "footerlinewidth", "Footer line width must be between -14400 and 14400");

    setBandTemplates(p["headerstring"], rightHeaderString, leftHeaderString);
    if (!p["leftheaderstring"].empty())
        setLeftHeaderString(p["leftheaderstring"]);
    if (!p["rightheaderstring"].empty())
        setRightHeaderString(p["rightheaderstring"]);

    setBandTemplates(p["footerstring"], rightFooterString, leftFooterString);
    if (!p["leftfooterstring"].empty())
        leftFooterString = p["leftfooterstring"];
    if (!p["rightfooterstring"].empty())
        rightFooterString = p["rightfooterstring"];

    resetPageNumber = parseBool("resetpagenumber", p["resetpagenumber"]);
    barWizard = parseBool("barwizard", p["barwizard"]);
    duplex = parseBool("duplex", p["duplex"]);

    webLink = parseBool("weblink", p["weblink"]);
    webLinkLineWidth = readOnPage(p, "weblinklinewidth", "Web link line width must be between -14400 and 14400");

    {
        // Tab expansion divides by the width; refuse it before it is stored.
        const int32_t width = readWhole(p["tabspace"]);
        if (width < 1)
            throw EDataVerifyError("Tabspace setting must be at least 1");
        setTabSpace(width);
    }

    {
        const std::string& value = p["leading"];
        size_t pos = 0;
        float number = 0.0f;
        if (!extractFloat(value, pos, number))
            throw EDataVerifyError("invalid number for \"leading\" parameter");
        while (pos < value.size() && isBlankChar(value[pos]))
            ++pos;
        size_t end = pos;
        while (end < value.size() && !isBlankChar(value[end]))
            ++end;
        const std::string unit = upper(value.substr(pos, end - pos));
        if (static_cast<double>(number) < 0.01)
            throw EDataVerifyError("Invalid value for \"leading\" parameter");
        leading = number;
        if (unit == "X")
            leadingType = 0;
        else if (unit == "LPI")
            leadingType = 2;
        else if (unit.empty())
            leadingType = 1;
        else
            throw EDataVerifyError("Invalid leading type, try 'x', 'lpi' or blank");
        // So many lines per inch that the page would place them all at once.
        if (writtenAsZero(lineHeight()))
            throw EDataVerifyError("Invalid value for \"leading\" parameter");
    }

    static const Choice wrapModes[] = {{"TRUNCATE", 0}, {"MARGIN", 1}, {"WORD", 2}, {"LEGACY", 3}};
    if (!readChoice(p["wrapmode"], wrapModes, wrapMode))
        throw EDataVerifyError("Invalid wrapmode option specified (must be 'truncate', 'margin', 'legacy' or 'word'");

    articles = parseBool("articles", p["articles"]);
    articleMargin = readOnPage(p, "articlemargin", "Article margin must be between -14400 and 14400");

    if (!p["barwizardoptions"].empty())
        barWizardObject->setOptions(p["barwizardoptions"]);

    checkPageSpace();
}

// At least two lines must fit between the bands, and every column must be
// wide enough for one character of the body font.
void TextConverter::checkPageSpace()
{
    static const char* const message =
        "No space on page to print text, try reducing margins, leading,  or font size";
    const float available = pageHeight() - topMargin - headerSpace() - bottomMargin - footerSpace();
    if (!(2 * lineHeight() <= available))
        throw EDataVerifyError(message);

    // The layout widens the gap to the column rule when that is wider.
    const float gap = std::max(columnMargin, columnLineWidth);
    const float columnWidth =
        (pageWidth() - leftMargin - rightMargin - static_cast<float>(columns - 1) * gap) /
        static_cast<float>(columns);
    if (!(columnWidth >= fontSize))
        throw EDataVerifyError(message);
}

} // namespace tsylib
