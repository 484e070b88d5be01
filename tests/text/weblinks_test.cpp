/*
 * Checks two layers of web link support: finding URLs in plain text, and turning each one into a
 * link annotation on a PDF page. The scanning test compares start, end and text of every match
 * with a table. The annotation tests share a fixture with one document and a current page; they
 * call addWebLinks and read the results back through that page's Annots array. The last test draws
 * the text too, writes the document to disk and lets qpdf judge the result.
 */
#include "text/weblinks.h"

#include "fonts/fontbase.h"
#include "fonts/fontresources.h"
#include "foundation/exception.h"
#include "pdf/pdfbase.h"
#include "pdf/pdfindirect.h"
#include "pdf/pdfobject.h"
#include "support/pdfsupport.h"
#include "support/pdftools.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace tsylib;
using namespace tsytest;

namespace {

struct Hit {
    int32_t start;
    int32_t end;
    std::string text;
    bool operator==(const Hit& o) const { return start == o.start && end == o.end && text == o.text; }
};

// GoogleTest finds this operator by argument lookup, so it must stay in the namespace of Hit; a
// failed comparison then prints the matches instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Hit& h)
{
    return out << "[" << h.start << "," << h.end << " '" << h.text << "']";
}

std::vector<Hit> scan(const std::string& text)
{
    const WebLinks links(text);
    std::vector<Hit> hits;
    for (const WebLinkItem& item : links)
        hits.push_back({item.start, item.end, item.text});
    return hits;
}

struct ScanCase {
    const char* name;
    std::string text;
    std::vector<Hit> hits;
};

TEST(WebLinkScan, FindsUrls)
{
    const std::vector<ScanCase> cases = {
        {"empty text", "", {}},
        {"no prefix", "no links here, just text.", {}},
        {"prefixes are case-sensitive", "WWW.example.com Http://x.org HTTPS://y.org Mailto:a@b", {}},
        {"www ending a sentence", "see www.example.com.", {{4, 18, "www.example.com"}}},
        {"query stops at '='", "http://a.b/c?x=1", {{0, 13, "http://a.b/c?x"}}},
        {"https is its own prefix", "https://secure.example/", {{0, 22, "https://secure.example/"}}},
        {"ftp, ldap and mailto; comma and semicolon end a url",
         "ftp://f.org, ldap://l.org; mailto:me@x.org",
         {{0, 10, "ftp://f.org"}, {13, 24, "ldap://l.org"}, {27, 41, "mailto:me@x.org"}}},
        {"prefix glued to a word", "wordwww.glued.com", {{4, 16, "www.glued.com"}}},
        {"www. and a blank", "www. next", {{0, 2, "www"}}},
        {"url at the end of the text", "end at http://last.org", {{7, 21, "http://last.org"}}},
        {"two urls and a blank", "two www.a.com www.b.com", {{4, 12, "www.a.com"}, {14, 22, "www.b.com"}}},
        {"two urls glued together", "gluedwww.a.comhttp://b.org", {{5, 25, "www.a.comhttp://b.org"}}},
        {"several full stops", "trailing http://x.org...", {{9, 20, "http://x.org"}}},
        {"full stops only after the prefix", "www....", {{0, 2, "www"}}},
        {"prefix with nothing after it", "http://.", {{0, 6, "http://"}}},
        {"mailto alone", "mailto:", {{0, 6, "mailto:"}}},
        {"bytes above 127 end a url", "bytes http://x.org\xe9t", {{6, 17, "http://x.org"}}},
        {"other punctuation ends a url", "a~www.b#c%d", {{2, 6, "www.b"}}},
        {"all url punctuation", "x(https://q.org/a_b-c&d@e)", {{2, 24, "https://q.org/a_b-c&d@e"}}},
        {"zero bytes end a url", std::string("www.a\0www.b", 11), {{0, 4, "www.a"}, {6, 10, "www.b"}}},
    };
    for (const ScanCase& c : cases) {
        // Adds the case name to any failure below, since all cases share one assertion.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scan(c.text), c.hits);
    }
}

// ---------------------------------------------------------------------------

float floatAt(PdfObject* array, std::size_t i)
{
    auto* list = dynamic_cast<PdfArray*>(array);
    if (!list || i >= list->size())
        return -12345;
    auto* value = dynamic_cast<PdfFloat*>(list->at(i));
    return value ? value->value : -12345;
}

// The fallback text keeps a missing or wrongly typed entry an ordinary failed comparison instead
// of a null dereference.
std::string nameOf(PdfObject* object)
{
    auto* name = dynamic_cast<PdfName*>(object);
    return name ? static_cast<const std::string&>(*name) : "(not a name)";
}

struct Link {
    float rect[4];
    std::string uri;
};

class WebLinkAnnotations : public ::testing::Test {
protected:
    // Members are built in this order, and each later one needs an earlier one: the document takes
    // the address of the fonts, the page comes from the document, and the Courier metrics are a
    // reference into the fonts.
    VFontBase fonts;
    PdfBase doc{&fonts, 1024, 8, 20, 4};
    IPdfDict* page = doc.newPage(612, 792);
    // Every Courier glyph is 600 units wide; its descender is -157.
    const VFontMetrics& courier = *fonts.getMetrics("Courier", "Default");

    // Null both when the page has no Annots entry and when the entry is not an array.
    PdfArray* annots() { return dynamic_cast<PdfArray*>(page->get("Annots")); }

    // Reads the annotations of whatever `page` points to now, checking the entries common to all
    // links on the way. It uses EXPECT rather than ASSERT because the fatal macros can't be used
    // in a function that returns a value.
    std::vector<Link> links()
    {
        std::vector<Link> result;
        PdfArray* list = annots();
        if (!list)
            return result;
        for (PdfObject* element : *list) {
            auto* annotation = dynamic_cast<IPdfDict*>(element);
            if (!annotation) {
                ADD_FAILURE() << "annotation is not an indirect dictionary";
                // The element is left out of the result, so the caller's check of the count fails
                // as well.
                continue;
            }
            EXPECT_EQ(nameOf(annotation->get("Type")), "Annot");
            EXPECT_EQ(nameOf(annotation->get("Subtype")), "Link");
            auto* border = dynamic_cast<PdfArray*>(annotation->get("Border"));
            EXPECT_TRUE(border && border->size() == 3);
            auto* action = dynamic_cast<PdfDict*>(annotation->get("A"));
            // The action has to be written inside the annotation, not as an object of its own.
            EXPECT_TRUE(action && !action->isIndirect());
            // Zeroed so that a link without a usable action still compares cleanly, with an empty
            // target.
            Link link{};
            for (std::size_t i = 0; i < 4; ++i)
                link.rect[i] = floatAt(annotation->get("Rect"), i);
            if (action) {
                EXPECT_EQ(nameOf(action->get("Type")), "Action");
                EXPECT_EQ(nameOf(action->get("S")), "URI");
                auto* uri = dynamic_cast<PdfString*>(action->get("URI"));
                EXPECT_TRUE(uri && uri->mode == PdfString::literal);
                if (uri)
                    link.uri = *uri;
            }
            result.push_back(link);
        }
        return result;
    }
};

struct AnnotationCase {
    const char* name;
    std::string text;
    float size, x, y;
    std::vector<Link> expected;
};

TEST_F(WebLinkAnnotations, RectanglesAndTargets)
{
    // Rectangles are left, bottom, right, top. In the first case four characters precede the link,
    // each 600/1000 * 10 = 6 wide, so left is 100 + 24 = 124 and right is 124 + 15 * 6 = 214.
    // Bottom is 500 - 1.57 = 498.43 from the descender, and top lies one font size higher.
    const std::vector<AnnotationCase> cases = {
        {"www gets http:// in front", "see www.example.com. now", 10, 100, 500,
         {{{124, 498.43f, 214, 508.43f}, "http://www.example.com"}}},
        {"other prefixes keep their text", "mailto:me@x.org ftp://f.org", 12, 0, 0,
         {{{0, -1.884f, 108, 10.116f}, "mailto:me@x.org"}, {{115.2f, -1.884f, 194.4f, 10.116f}, "ftp://f.org"}}},
        {"www. alone keeps its three letters", "www. x", 10, 10, 20, {{{10, 18.43f, 28, 28.43f}, "www"}}},
        {"url at the end of the text", "go https://a.b", 10, 0, 100, {{{18, 98.43f, 84, 108.43f}, "https://a.b"}}},
        {"no url", "plain text", 10, 0, 0, {}},
        {"empty text", "", 10, 0, 0, {}},
    };
    for (const AnnotationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new page for each case, since links are appended to a page's existing ones; links()
        // follows the reassigned `page`.
        IPdfDict* fresh = doc.newPage(612, 792);
        page = fresh;
        addWebLinks(doc, *page, c.text, courier, c.size, c.x, c.y, 1.0f);
        if (c.expected.empty()) {
            // Text without links must not leave even an empty array behind.
            EXPECT_EQ(page->get("Annots"), nullptr);
            continue;
        }
        const std::vector<Link> got = links();
        // Fatal, because the loop below indexes both vectors by the same position.
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(got[i].rect[k], c.expected[i].rect[k], 1e-4) << "link " << i << " corner " << k;
            EXPECT_EQ(got[i].uri, c.expected[i].uri);
        }
    }
}

TEST_F(WebLinkAnnotations, BorderCarriesTheLineWidth)
{
    addWebLinks(doc, *page, "www.a.org", courier, 10, 0, 0, 2.5f);
    auto* annotation = dynamic_cast<PdfDict*>(annots()->at(0));
    ASSERT_NE(annotation, nullptr);
    // Border holds two corner radii, then the line width; exact comparison works as 2.5 has an
    // exact float form.
    EXPECT_EQ(floatAt(annotation->get("Border"), 0), 0.0f);
    EXPECT_EQ(floatAt(annotation->get("Border"), 1), 0.0f);
    EXPECT_EQ(floatAt(annotation->get("Border"), 2), 2.5f);
}

TEST_F(WebLinkAnnotations, LinksAreNumberedInDrawingOrderAndAppended)
{
    // Two calls on one page: the second must extend the array the first one made, and object
    // numbers must rise in the same order as the elements.
    addWebLinks(doc, *page, "www.one.org www.two.org", courier, 10, 0, 700, 1.0f);
    addWebLinks(doc, *page, "http://three.org", courier, 10, 0, 688, 1.0f);
    PdfArray* list = annots();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 3u);
    int32_t previous = 0;
    for (PdfObject* element : *list) {
        auto* annotation = dynamic_cast<IPdfDict*>(element);
        ASSERT_NE(annotation, nullptr);
        EXPECT_GT(annotation->number, previous);
        previous = annotation->number;
    }
    const std::vector<Link> got = links();
    EXPECT_EQ(got[0].uri, "http://www.one.org");
    EXPECT_EQ(got[1].uri, "http://www.two.org");
    EXPECT_EQ(got[2].uri, "http://three.org");
}

TEST_F(WebLinkAnnotations, MeasuresWithTheGivenFont)
{
    // Helvetica's 'i' is narrower than Courier's: the same text gives a nearer rectangle.
    const VFontMetrics& helvetica = *fonts.getMetrics("Helvetica", "Default");
    addWebLinks(doc, *page, "iii www.a.org", helvetica, 10, 0, 0, 1.0f);
    // The expected edges come from the same metrics: the text before the link, its blank included,
    // gives the left edge, and the link's own width is added for the right one.
    const float before = helvetica.getTextWidth("iii ", 10);
    const float width = helvetica.getTextWidth("www.a.org", 10);
    const std::vector<Link> got = links();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FLOAT_EQ(got[0].rect[0], before);
    EXPECT_FLOAT_EQ(got[0].rect[1], -2.07f);
    EXPECT_FLOAT_EQ(got[0].rect[2], before + width);
    EXPECT_FLOAT_EQ(got[0].rect[3], 7.93f);
}

TEST_F(WebLinkAnnotations, AnnotsThatIsNoArrayIsAnErrorAndAddsNothing)
{
    page->put("Annots", new PdfName("Bogus"));
    // Counted after the bogus entry is in place, so an annotation created before the error is
    // raised would show up as a difference.
    const std::size_t before = doc.objects.size();
    try {
        addWebLinks(doc, *page, "www.a.org", courier, 10, 0, 0, 1.0f);
        FAIL() << "accepted";
    } catch (const EPdfError& e) {
        EXPECT_EQ(e.code, 2200);
    }
    EXPECT_EQ(doc.objects.size(), before);
}

TEST_F(WebLinkAnnotations, MetricsWithoutFontUnitFailWithTheFontError)
{
    // Default-built metrics make measuring text fail, which shows whether a call measured
    // anything.
    VFontMetrics empty;
    EXPECT_THROW(addWebLinks(doc, *page, "www.a.org", empty, 10, 0, 0, 1.0f), EFontError);
    // Nothing is measured when there is no link.
    EXPECT_NO_THROW(addWebLinks(doc, *page, "no links", empty, 10, 0, 0, 1.0f));
}

// A written page with links passes qpdf, and a reader finds each link's target.
TEST_F(WebLinkAnnotations, WrittenLinksPassQpdf)
{
    // The lines go into the page content unescaped, so they must hold no parentheses or
    // backslashes. The first URL ends in a full stop and the fifth is cut at '=', which is why the
    // targets below lack both.
    const std::vector<std::string> lines = {
        "Visit www.example.com. or mail mailto:info@example.com",
        "Files at ftp://files.example.org, directory ldap://dir.example.org",
        "Secure https://secure.example.org/a?b=c and http://plain.example.org",
    };
    addFontToPage(doc, page, "Courier", "F0");
    auto* contents = new IPdfStream(&doc);
    page->put("Contents", contents);
    contents->body() << "BT /F0 10 Tf\n";
    float y = 700;
    for (const std::string& line : lines) {
        // Tm sets an absolute position, so the same 72 and y handed to addWebLinks put the
        // rectangles over the drawn text.
        contents->body() << "1 0 0 1 72 " << y << " Tm (" << line << ") Tj\n";
        addWebLinks(doc, *page, line, courier, 10, 72, y, 1.0f);
        y -= 12;
    }
    contents->body() << "ET\n";

    TempDir folder("weblinks");
    ASSERT_FALSE(folder.path().empty());
    const std::string file = folder / "links.pdf";
    writeDocument(doc, file);
    expectQpdfClean(file);

    // QDF mode without object streams writes the dictionaries as plain text, which makes the
    // search below possible.
    const CommandResult shown = run("qpdf --qdf --object-streams=disable '" + file + "' -");
    // The closing parenthesis is part of each search, so a target with extra characters at its end
    // does not match.
    for (const char* uri : {"(http://www.example.com)", "(mailto:info@example.com)", "(ftp://files.example.org)",
                            "(ldap://dir.example.org)", "(https://secure.example.org/a?b)",
                            "(http://plain.example.org)"})
        EXPECT_NE(shown.output.find(std::string("/URI ") + uri), std::string::npos) << uri << "\n" << shown.output;
}

} // namespace
