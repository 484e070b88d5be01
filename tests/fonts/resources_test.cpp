/*
 * Checks how fonts get into a document's font list and into the /Font entries of pages, form
 * streams and bare dictionaries. Adding a font either reuses a dictionary from the document's list
 * or appends one, then enters it under a resource name in the holder. With an empty name the entry
 * is called F plus the position in that list, so the tests compare names and positions together.
 * Lookups by spec read the same list, which is why the order of the adding calls shows in the
 * results.
 */
#include "fonts/fontbase.h"
#include "fonts/fontresources.h"
#include "foundation/exception.h"
#include "pdf/pdfbase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace tsylib;

namespace {

// The registry is declared before the document because the document is built from its address.
// Members are destroyed in reverse order, so the registry also outlives the document.
class FontResources : public ::testing::Test {
protected:
    VFontBase registry;
    PdfBase doc{&registry, 1024, 8, 20, 4};

    std::string objectText(IPdfDict* object)
    {
        std::ostringstream out;
        object->writeObject(out);
        return out.str();
    }

    // "BaseFont" or "BaseFont/Encoding" of a font dictionary.
    static std::string describe(PdfDict* font)
    {
        // Slots of the document's font list can be null after a purge, so a null font gets a text
        // of its own.
        if (!font)
            return "(none)";
        auto* base = dynamic_cast<PdfName*>(font->get("BaseFont"));
        auto* enc = dynamic_cast<PdfName*>(font->get("Encoding"));
        std::string text = base ? static_cast<const std::string&>(*base) : "?";
        if (enc)
            text += "/" + static_cast<const std::string&>(*enc);
        return text;
    }

    std::string fontsOn(PdfDict* holder) { return fontsOn(doc, holder); }

    // The /Font dictionary of a holder's resources as "key:position key:position",
    // positions being those in the document's font list.
    static std::string fontsOn(const PdfBase& d, PdfDict* holder)
    {
        auto* resources = dynamic_cast<PdfDict*>(holder->get("Resources"));
        // A holder without /Resources is searched itself, as with a bare dictionary. Once
        // /Resources exists only that is searched, so a /Font placed directly in the holder would
        // not hide a missing one there.
        auto* fonts = dynamic_cast<PdfDict*>((resources ? resources : holder)->get("Font"));
        if (!fonts)
            return "(no /Font)";
        std::string text;
        for (const PdfDictPair* entry : *fonts) {
            const auto& list = d.fontDictionaries;
            // The search compares pointers, so an equal copy of a font dictionary would show as
            // "?" instead of a position. That is how the tests tell sharing from duplication.
            auto it = std::find(list.begin(), list.end(), entry->value());
            if (!text.empty())
                text += " ";
            text += entry->key() + ":" + (it == list.end() ? "?" : std::to_string(it - list.begin()));
        }
        return text;
    }
};

} // namespace

TEST(FontResourceNames, StandardNames)
{
    // The font name has to match whole and in its exact case: "courier" and "Courier-" give an
    // empty name. An encoding after a space or comma, or a leading bar, makes no difference to the
    // result.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Courier", "Cour"}, {"Courier-Oblique", "CoOb"}, {"Courier-Bold", "CoBo"},
        {"Courier-BoldOblique", "CoBO"}, {"Helvetica", "Helv"}, {"Helvetica-Bold", "HeBo"},
        {"Helvetica-Oblique", "HeOb"}, {"Helvetica-BoldOblique", "HeBO"}, {"Times-Roman", "TiRo"},
        {"Times-Italic", "TiIt"}, {"Times-Bold", "TiBo"}, {"Times-BoldItalic", "TiBI"},
        {"Symbol", "Symb"}, {"ZapfDingbats", "ZaDb"},
        {"Courier WinANSIEncoding", "Cour"}, {"Courier,MacRomanEncoding", "Cour"}, {"|Symbol", "Symb"},
        {"courier", ""}, {"Arial", ""}, {"Times", ""}, {"", ""}, {"Courier-", ""},
    };
    for (const auto& [spec, name] : cases)
        EXPECT_EQ(getStandardFontResourceName(spec), name) << spec;
}

TEST_F(FontResources, Scenarios)
{
    struct Call {
        int page;
        std::string spec;
        std::string name;
    };
    struct Scenario {
        const char* title;
        std::vector<Call> calls;
        std::vector<std::string> fontList;                       // the document's font dictionaries
        std::vector<std::string> pages;                          // each page's /Font entries
        std::vector<std::pair<std::string, std::string>> names;  // spec -> findFontResourceName
    };
    // In the first scenario Helvetica takes position 0 and Courier position 1, hence F0 and F1.
    // Looking up plain "Helvetica" there gives nothing, because the listed dictionary has
    // WinAnsiEncoding and the encoding is part of the match. "Courier Default" and "Courier" both
    // mean the font's own encoding and find F1. An explicit name such as "Helv" changes just the
    // key in /Font, while the position after the colon still shows which dictionary is used.
    const std::vector<Scenario> scenarios = {
        {"document names in order",
         {{0, "Helvetica WinAnsiEncoding", ""}, {0, "Courier", ""}},
         {"Helvetica/WinAnsiEncoding", "Courier"},
         {"F0:0 F1:1", "(no /Font)"},
         {{"Helvetica WinAnsiEncoding", "F0"}, {"Courier", "F1"}, {"Courier Default", "F1"},
          {"Times-Roman", ""}, {"Helvetica", ""}}},
        {"own encoding with and without Default",
         {{0, "Helvetica", ""}, {1, "Helvetica Default", ""}},
         {"Helvetica"},
         {"F0:0", "F0:0"},
         {{"Helvetica", "F0"}, {"Helvetica,Default", "F0"}}},
        {"same encoded spec, second resource name",
         {{0, "Helvetica WinAnsiEncoding", "Helv"}, {0, "Helvetica WinAnsiEncoding", "HeWi"}},
         {"Helvetica/WinAnsiEncoding"},
         {"Helv:0 HeWi:0", "(no /Font)"},
         {}},
        {"same spec and name twice",
         {{0, "Times-Roman WinAnsiEncoding", "TiRo"}, {0, "Times-Roman WinAnsiEncoding", "TiRo"},
          {0, "Helvetica", ""}, {0, "Helvetica", ""}},
         {"Times-Roman/WinAnsiEncoding", "Helvetica"},
         {"TiRo:0 F1:1", "(no /Font)"},
         {}},
        {"two pages share one dictionary",
         {{0, "Courier", ""}, {1, "Courier", ""}},
         {"Courier"},
         {"F0:0", "F0:0"},
         {}},
        {"own encoding first, then WinAnsi: two dictionaries",
         {{0, "Helvetica", ""}, {0, "Helvetica WinAnsiEncoding", ""}},
         {"Helvetica", "Helvetica/WinAnsiEncoding"},
         {"F0:0 F1:1", "(no /Font)"},
         {{"Helvetica", "F0"}, {"Helvetica WinAnsiEncoding", "F1"}}},
        {"WinAnsi first, then own encoding",
         {{0, "Courier WinAnsiEncoding", ""}, {0, "Courier Default", ""}},
         {"Courier/WinAnsiEncoding", "Courier"},
         {"F0:0 F1:1", "(no /Font)"},
         {{"Courier Default", "F1"}, {"Courier", "F1"}, {"Courier WinAnsiEncoding", "F0"}}},
        {"a name already used by another font is taken over",
         {{0, "Courier", "X"}, {0, "Symbol", "X"}},
         {"Courier", "Symbol"},
         {"X:1", "(no /Font)"},
         {}},
        {"document name, then standard name on the same page",
         {{0, "Helvetica WinAnsiEncoding", ""}, {0, "Helvetica WinAnsiEncoding", "Helv"}},
         {"Helvetica/WinAnsiEncoding"},
         {"F0:0 Helv:0", "(no /Font)"},
         {}},
        {"standard name, then document name on the same page",
         {{0, "Helvetica WinAnsiEncoding", "Helv"}, {0, "Helvetica WinAnsiEncoding", ""}},
         {"Helvetica/WinAnsiEncoding"},
         {"Helv:0 F0:0", "(no /Font)"},
         {}},
        {"fonts the registry does not know are entered all the same",
         {{0, "Arial", ""}, {1, "Arial", "A"}},
         {"Arial"},
         {"F0:0", "A:0"},
         {{"Arial", "F0"}}},
    };
    for (const auto& s : scenarios) {
        SCOPED_TRACE(s.title);
        // Each scenario needs a document of its own, since positions from an earlier one would
        // shift the F numbers. Both pages are made up front so that an untouched page can be
        // checked too.
        VFontBase fonts;
        PdfBase d(&fonts, 1024, 8, 20, 4);
        IPdfDict* pages[2] = {d.newPage(612, 792), d.newPage(612, 792)};
        std::vector<IPdfDict*> returned;
        for (const auto& call : s.calls)
            returned.push_back(addFontToPage(d, pages[call.page], call.spec, call.name));
        std::vector<std::string> list;
        for (IPdfDict* font : d.fontDictionaries)
            list.push_back(describe(font));
        EXPECT_EQ(list, s.fontList);
        for (size_t i = 0; i < s.calls.size(); ++i) {
            // A call that reuses a font must also return a dictionary from the list, not a private
            // one, so the returned pointers are looked up after all calls are done.
            auto& all = d.fontDictionaries;
            EXPECT_NE(std::find(all.begin(), all.end(), returned[i]), all.end()) << s.calls[i].spec;
        }
        EXPECT_EQ(fontsOn(d, pages[0]), s.pages[0]);
        EXPECT_EQ(fontsOn(d, pages[1]), s.pages[1]);
        for (const auto& [spec, name] : s.names)
            EXPECT_EQ(findFontResourceName(d, spec), name) << spec;
    }
}

TEST_F(FontResources, DictionaryEntries)
{
    // The cases share one document, so the object numbers depend on what was created before. The
    // expected text therefore takes the number from the returned font and fixes only the rest,
    // including the order of the entries.
    IPdfDict* page = doc.newPage(612, 792);
    struct Case {
        std::string spec;
        std::string body;  // the entries as written
    };
    // Default and a missing encoding both leave /Encoding out. Quotes keep a token together, so
    // 'My Font' is one name whose space is written as #20.
    const std::vector<Case> cases = {
        {"Helvetica WinAnsiEncoding", "/Type /Font\n/Subtype /Type1\n/BaseFont /Helvetica\n/Encoding /WinAnsiEncoding\n"},
        {"Courier", "/Type /Font\n/Subtype /Type1\n/BaseFont /Courier\n"},
        {"Times-Roman Default", "/Type /Font\n/Subtype /Type1\n/BaseFont /Times-Roman\n"},
        // Tokens become names as they are; the name writer escapes what PDF needs escaped.
        {"'My Font' 'Win(Ansi)#'", "/Type /Font\n/Subtype /Type1\n/BaseFont /My#20Font\n/Encoding /Win#28Ansi#29#23\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        IPdfDict* font = addFontToPage(doc, page, c.spec, "");
        const std::string text = objectText(font);
        EXPECT_EQ(text, std::to_string(font->number) + " 0 obj\n<<\n" + c.body + ">>\nendobj\n");
    }
}

TEST_F(FontResources, Holders)
{
    // A bare dictionary takes /Font itself.
    auto bare = std::make_unique<PdfDict>();
    // The holder has no /Resources, and adding a font must not create one.
    addFontToPage(doc, bare.get(), "Courier", "Cour");
    EXPECT_EQ(fontsOn(bare.get()), "Cour:0");
    EXPECT_EQ(bare->get("Resources"), nullptr);

    // A holder whose /Resources lacks /Font gets a direct /Font inside /Resources.
    IPdfDict* page = doc.newPage(612, 792);
    auto* resources = dynamic_cast<PdfDict*>(page->get("Resources"));
    ASSERT_NE(resources, nullptr);
    EXPECT_EQ(resources->get("Font"), nullptr);
    addFontToPage(doc, page, "Courier", "");
    auto* fonts = dynamic_cast<PdfDict*>(resources->get("Font"));
    ASSERT_NE(fonts, nullptr);
    // A direct /Font is written inside its parent and takes no object number of its own.
    EXPECT_FALSE(fonts->isIndirect());
    EXPECT_EQ(fontsOn(page), "F0:0");

    // A form stream gets the font in its own /Resources, an indirect one included.
    auto* form = new IPdfStream(&doc);
    auto* formResources = new IPdfDict(&doc);
    form->put("Resources", formResources);
    addFontToPage(doc, form, "Symbol", "Symb");
    // Courier, added twice above, is one dictionary at position 0, so Symbol lands at position 1.
    EXPECT_EQ(fontsOn(form), "Symb:1");
    EXPECT_NE(formResources->get("Font"), nullptr);
    EXPECT_EQ(form->get("Font"), nullptr);
}

// A /Font entry of the wrong type must make the call fail before it changes anything. The object
// count, the font list and the entry itself are compared afterwards.
TEST_F(FontResources, FontEntryThatIsNoDictionary)
{
    struct Case {
        const char* title;
        PdfObject* value;
    };
    const std::vector<Case> cases = {
        {"name", new PdfName("F")},
        {"array", new PdfArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        IPdfDict* page = doc.newPage(612, 792);
        auto* resources = dynamic_cast<PdfDict*>(page->get("Resources"));
        resources->put("Font", c.value);
        // Counted after the page exists, so that a difference can come only from the failing call.
        const size_t objects = doc.objects.size();
        try {
            addFontToPage(doc, page, "Helvetica", "Helv");
            ADD_FAILURE();
        } catch (const EPdfError& e) {
            EXPECT_EQ(e.message, "No \"/Resources << /Font ... >>\" in page");
            EXPECT_EQ(e.code, 2200);
        }
        EXPECT_EQ(doc.objects.size(), objects);
        // This also holds for the second case, because the document is shared and a font left
        // behind by the first would still be listed.
        EXPECT_TRUE(doc.fontDictionaries.empty());
        EXPECT_EQ(resources->get("Font"), c.value);
    }
    // An unclosed quote is an error of the spec's syntax and raises EStringError, unlike the
    // EPdfError for a bad /Font. Lookup rejects it too instead of returning an empty name.
    EXPECT_THROW(addFontToPage(doc, doc.newPage(612, 792), "Helvetica 'x", ""), EStringError);
    EXPECT_THROW(findFontResourceName(doc, "\"Helvetica"), EStringError);
}

// Names given by the document are built from list positions, so a purge has to leave an empty
// slot. If the list closed up, Helvetica would be looked up as F0 while its page still says F1.
TEST_F(FontResources, PurgedDictionaryKeepsLaterPositions)
{
    IPdfDict* first = doc.newPage(612, 792);
    IPdfDict* second = doc.newPage(612, 792);
    addFontToPage(doc, first, "Courier", "");
    addFontToPage(doc, second, "Helvetica", "");
    // The only page using Courier goes; purge drops its dictionary.
    doc.deletePage(first);
    doc.purge();
    ASSERT_EQ(doc.fontDictionaries.size(), 2u);
    EXPECT_EQ(doc.fontDictionaries[0], nullptr);
    EXPECT_EQ(findFontResourceName(doc, "Helvetica"), "F1");
    EXPECT_EQ(findFontResourceName(doc, "Courier"), "");
    addFontToPage(doc, second, "Courier", "");
    // The new Courier is appended at position 2 and does not fill the empty slot 0, so its name is
    // F2.
    EXPECT_EQ(findFontResourceName(doc, "Courier"), "F2");
    EXPECT_EQ(fontsOn(second), "F1:1 F2:2");
}

TEST_F(FontResources, MetricsThroughTheDocument)
{
    // Comparing pointers shows that the document hands out the registry's own metrics object, not
    // a copy.
    EXPECT_EQ(getFontMetrics(doc, "Helvetica WinAnsiEncoding"), registry.getMetricsBySpec("Helvetica WinAnsiEncoding"));
    // The glyph widths add up as 722 + 556 + 222 + 222 + 556 = 2278.
    EXPECT_EQ(getFontMetrics(doc, "Helvetica WinAnsiEncoding")->getTextUnits("Hello"), 2278);
    // An unknown font fails here, although addFontToPage accepts the same spec: entering a font
    // needs no metrics, measuring does.
    EXPECT_THROW(getFontMetrics(doc, "Arial"), EFontError);

    // A document may be made without a registry; asking it for metrics then raises the same error
    // type, with code 2400.
    PdfBase withoutFonts(nullptr, 1024, 8, 20, 4);
    try {
        getFontMetrics(withoutFonts, "Helvetica");
        ADD_FAILURE();
    } catch (const EFontError& e) {
        EXPECT_EQ(e.code, 2400);
    }
}
