/*
 * Checks the width tables that turn a string into font units and points, and the registry that
 * builds and keeps them. A request names a font and an encoding, directly or in one spec string;
 * the registry builds the font on first use, joins its glyph widths to the encoding's codes in a
 * 256-entry table and files that under "font|encoding". Expected widths come from literals and
 * from AFM files and a glyph list installed on the machine, so one test needs those packages.
 * Tests that use a registry make their own, because its growing font and table caches are part of
 * what is checked.
 */
#include "fonts/fontbase.h"
#include "fonts/fonttext.h"
#include "foundation/exception.h"
#include "support/windows1252.h"

#include <gtest/gtest.h>

#include <glob.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

using namespace tsylib;
using tsytest::windows1252AsUtf8;
using tsytest::windows1252Character;

namespace {

// The fonts that build under each name in encodingNames. Symbol and ZapfDingbats are kept out
// because they lack glyphs of the named encodings and build only under Default.
const std::vector<std::string> textFonts = {
    "Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique",
    "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic",
};
// "Default" is no entry in the registry's encodings; it selects the encoding the font carries
// itself. PDFDocEncoding is absent because getMetrics refuses it, although the registry holds an
// encoding of that name.
const std::vector<std::string> encodingNames = {
    "StandardEncoding", "MacRomanEncoding", "WinAnsiEncoding", "Default",
};

// The published figures, read here and not from the library: the AFM files
// the built-in metrics are made from, as the enscript package ships them.
const std::vector<std::pair<std::string, std::string>> shippedAfmFiles = {
    {"Courier", "com"},        {"Courier-Bold", "cob"},         {"Courier-Oblique", "coo"},
    {"Courier-BoldOblique", "cobo"}, {"Helvetica", "hv"},       {"Helvetica-Bold", "hvb"},
    {"Helvetica-Oblique", "hvo"},    {"Helvetica-BoldOblique", "hvbo"}, {"Times-Roman", "tir"},
    {"Times-Bold", "tib"},     {"Times-Italic", "tii"},         {"Times-BoldItalic", "tibi"},
};

// Glyph name to advance width, from a file's "C code ; WX width ; N name ;" lines.
std::map<std::string, int32_t> afmWidths(const std::string& path)
{
    // A file that can't be opened is recorded as a failure, but the function goes on and returns
    // an empty map.
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.is_open()) << path;
    std::map<std::string, int32_t> widths;
    // Anchored only at the start, so what follows the name on the line is ignored. "C 32 ; WX 278
    // ; N space ;" gives space the width 278. The optional minus sign admits glyphs listed with
    // code -1, which have no code in the font's own encoding but are needed for others.
    const std::regex metric(R"(^C\s+-?\d+\s*;\s*WX\s+(\d+)\s*;\s*N\s+(\S+)\s*;)");
    std::smatch m;
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, m, metric))
            widths[m[2]] = std::stoi(m[1]);
    return widths;
}

// The Adobe Glyph List as ghostscript installs it: each character's glyph names.
std::multimap<char32_t, std::string> adobeGlyphList()
{
    // A multimap, because one character may go by several glyph names and a font's AFM file need
    // not use the first.
    std::multimap<char32_t, std::string> names;
    // Zeroed first, since globfree runs on it even when glob finds nothing.
    glob_t found{};
    if (::glob("/usr/share/ghostscript/*/Resource/Init/gs_agl.ps", 0, nullptr, &found) == 0) {
        std::ifstream in(found.gl_pathv[0]);
        // The whole line must match, so "/eacute 16#00E9" is taken and lines of any other form are
        // passed over. The name is group 1 and the hexadecimal character group 2.
        const std::regex entry(R"(^/(\S+) 16#([0-9A-F]{4})$)");
        std::smatch m;
        for (std::string line; std::getline(in, line);)
            if (std::regex_match(line, m, entry))
                names.emplace(static_cast<char32_t>(std::stoul(m[2], nullptr, 16)), m[1]);
    }
    ::globfree(&found);
    // Not a fatal assertion, as those work only in functions that return void; the caller then
    // gets an empty list.
    EXPECT_FALSE(names.empty()) << "ghostscript's glyph list gs_agl.ps not found";
    return names;
}

// Returns the message getMetricsBySpec fails with, or a text that equals no expected message when
// it succeeds. The code is checked here; 2400 suits the font errors, while a spec that can't be
// split into tokens, such as one with an open quote, needs 2600 passed in.
std::string failureOf(VFontBase& base, const std::string& spec, int32_t expectedCode = 2400)
{
    try {
        base.getMetricsBySpec(spec);
    } catch (const Exception& e) {
        EXPECT_EQ(e.code, expectedCode) << spec;
        return e.message;
    }
    return "(no error)";
}

} // namespace

TEST(FontMetrics, DefaultTable)
{
    VFontMetrics t;
    EXPECT_EQ(t.fontUnit, 0);
    EXPECT_EQ(t.descender, 0);
    EXPECT_EQ(t.entries[65].code, -1);
    EXPECT_EQ(t.entries[65].width, -1);
    // Codes without a glyph have width -1 but add nothing to the sum, so five of them give 0 and
    // not -5. Only the conversion to points needs the font unit, which is why the next call throws
    // and this one doesn't.
    EXPECT_EQ(t.getTextUnits("Hello"), 0);
    try {
        t.getTextWidth("Hello", 12);
        ADD_FAILURE();
    } catch (const EFontError& e) {
        EXPECT_EQ(e.message, "font unit has not been specified for metrics");
        EXPECT_EQ(e.code, 2400);
    }
}

TEST(FontMetrics, PublishedWidths)
{
    VFontBase base;
    struct Case {
        const char* spec;
        // A std::string and not a char pointer, so that a text can hold a NUL and continue after
        // it.
        std::string text;
        int32_t units;
        float size;
        float points;
    };
    // Points are units times size over the font unit of 1000: Hello in Helvetica is 2278 units,
    // and at size 12 that is 27.336. Codes without a glyph count as nothing, so "H\0o" is 722 +
    // 556 = 1278. A negative size gives a negative width.
    const std::vector<Case> cases = {
        {"Helvetica WinAnsiEncoding", "Hello", 2278, 12, 27.336f},
        {"Times-Roman WinAnsiEncoding", "Hello", 2222, 12, 26.664f},
        {"Helvetica", "", 0, 12, 0},
        {"Helvetica WinAnsiEncoding", std::string("\0\x01\x1f", 3), 0, 12, 0},
        {"Helvetica WinAnsiEncoding", std::string("H\0o", 3), 722 + 556, 10, 12.78f},
        {"Helvetica WinAnsiEncoding", "\xe9", 556, 1000, 556},
        {"Helvetica StandardEncoding", "\xe9", 778, 1000, 778},
        {"Helvetica StandardEncoding", "'", 222, 1000, 222},
        {"Helvetica WinAnsiEncoding", "'", 191, 1000, 191},
        {"Helvetica", "\xe9", 778, 1000, 778},
        {"Courier MacRomanEncoding", "abc\x80", 2400, 10, 24},
        {"Courier-BoldOblique MacRomanEncoding", "Hello, world", 7200, 5, 36},
        // The euro sign and the z carons as readers draw them, not as bullets (350).
        {"Helvetica WinAnsiEncoding", "\x80\x8e\x9e", 556 + 611 + 500, 1000, 1667},
        {"Helvetica-BoldOblique WinAnsiEncoding", "\x80\x8e\x9e", 556 + 611 + 500, 1000, 1667},
        {"Times-Roman WinAnsiEncoding", "\x80\x8e\x9e", 500 + 611 + 444, 1000, 1555},
        {"Times-BoldItalic WinAnsiEncoding", "\x80\x8e\x9e", 500 + 611 + 389, 1000, 1500},
        {"Courier-Bold WinAnsiEncoding", "\x80\x8e\x9e", 1800, 1000, 1800},
        {"Helvetica WinAnsiEncoding", "\x81\x95", 350 + 350, 1000, 700},
        {"Helvetica WinAnsiEncoding", "Hello", 2278, -12, -27.336f},
        {"Helvetica WinAnsiEncoding", "Hello", 2278, 0, 0},
        {"Symbol", "a A ", 631 + 250 + 722 + 250, 1000, 1853},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.spec) + " / " + c.text);
        const VFontMetrics* m = base.getMetricsBySpec(c.spec);
        EXPECT_EQ(m->getTextUnits(c.text), c.units);
        EXPECT_NEAR(m->getTextWidth(c.text, c.size), c.points, 1e-3);
    }
}

TEST(FontMetrics, WidthSaturatesInsteadOfOverflowing)
{
    VFontMetrics t;
    t.fontUnit = 1000;
    // Two of these make 2147483646, just within int32_t; a third would pass the limit, so "www"
    // must stop at the maximum instead of wrapping to a negative number.
    t.entries['w'].width = std::numeric_limits<int32_t>::max() / 2;
    t.entries['n'].width = 5;
    EXPECT_EQ(t.getTextUnits("www"), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(t.getTextUnits(std::string(10, 'n')), 50);
    // The units of "ww" still fit, but times the largest float they don't, so the result in points
    // is held at that float and never becomes infinite.
    const float huge = t.getTextWidth("ww", std::numeric_limits<float>::max());
    EXPECT_TRUE(std::isfinite(huge));
    EXPECT_EQ(huge, std::numeric_limits<float>::max());
}

TEST(FontRegistry, EveryFontUnderEveryEncodingItSupports)
{
    VFontBase base;
    for (const auto& font : textFonts) {
        for (const auto& enc : encodingNames) {
            SCOPED_TRACE(font + "|" + enc);
            // Declared outside the assertion, which wraps its statement in a block of its own, so
            // that the pointer is still there for the checks below.
            const VFontMetrics* m = nullptr;
            ASSERT_NO_THROW(m = base.getMetrics(font, enc));
            EXPECT_EQ(m->fontName, font);
            EXPECT_EQ(m->encodingName, enc);
            EXPECT_EQ(m->fontUnit, 1000);
            EXPECT_EQ(m->descender, base.getFont(font)->descender);
            // The reference source for the table: the font's own map for Default, otherwise the
            // registry's. Both are read in place, and the loop then checks the table in both
            // directions, assigned codes and empty ones.
            const auto& codes = enc == "Default" ? base.getFont(font)->encoding.codeToGlyph
                                                 : base.encodings.at(enc)->codeToGlyph;
            for (int c = 0; c < 256; ++c) {
                const VFontMetric& e = m->entries[static_cast<size_t>(c)];
                auto it = codes.find(c);
                // An entry without a glyph must hold -1 in both fields, which keeps it apart from
                // a glyph whose width is 0.
                if (it == codes.end()) {
                    EXPECT_EQ(e.code, -1) << c;
                    EXPECT_EQ(e.width, -1) << c;
                    continue;
                }
                EXPECT_EQ(e.code, c);
                // WinAnsiEncoding's codes 128 to 159 are judged against the
                // published tables (WinAnsiWidthsAreThePublishedOnes).
                if (enc != "WinAnsiEncoding" || c < 0x80 || c > 0x9F) {
                    // The skipped codes can differ from the encoding's map: it has bullet at 128,
                    // whereas the Helvetica table measures the euro sign there, 556 units instead
                    // of 350.
                    EXPECT_EQ(e.glyphName, it->second);
                    EXPECT_EQ(e.width, base.getGlyphMetric(font, it->second)->width);
                }
                // True for names that begin with Courier. The font is fixed-pitch, so this holds
                // for the WinAnsiEncoding codes skipped above too.
                if (font.rfind("Courier", 0) == 0) {
                    EXPECT_EQ(e.width, 600) << c;
                }
            }
        }
    }
    // The symbol fonts work only under their own encoding; elsewhere the
    // message names both and the first glyph the font lacks.
    struct SymbolCase {
        const char* font;
        const char* encoding;
        const char* message;  // nullptr: builds
    };
    const std::vector<SymbolCase> symbols = {
        {"Symbol", "Default", nullptr},
        {"ZapfDingbats", "Default", nullptr},
        {"Symbol", "StandardEncoding", "Font Symbol does not have the glyphs of StandardEncoding (quotedbl not found in font Symbol)"},
        {"Symbol", "WinAnsiEncoding", "Font Symbol does not have the glyphs of WinAnsiEncoding (quotedbl not found in font Symbol)"},
        {"Symbol", "MacRomanEncoding", "Font Symbol does not have the glyphs of MacRomanEncoding (breve not found in font Symbol)"},
        {"Symbol", "PDFDocEncoding", "Unknown encoding specified: PDFDocEncoding"},
        {"ZapfDingbats", "StandardEncoding", "Font ZapfDingbats does not have the glyphs of StandardEncoding (exclam not found in font ZapfDingbats)"},
        {"ZapfDingbats", "WinAnsiEncoding", "Font ZapfDingbats does not have the glyphs of WinAnsiEncoding (exclam not found in font ZapfDingbats)"},
        {"ZapfDingbats", "MacRomanEncoding", "Font ZapfDingbats does not have the glyphs of MacRomanEncoding (breve not found in font ZapfDingbats)"},
        {"ZapfDingbats", "PDFDocEncoding", "Unknown encoding specified: PDFDocEncoding"},
    };
    for (const auto& s : symbols) {
        SCOPED_TRACE(std::string(s.font) + "|" + s.encoding);
        if (!s.message) {
            EXPECT_NO_THROW(base.getMetrics(s.font, s.encoding));
            continue;
        }
        try {
            base.getMetrics(s.font, s.encoding);
            ADD_FAILURE();
        } catch (const EFontError& e) {
            EXPECT_EQ(e.message, s.message);
        }
        // A table that failed to build must leave nothing under its key, or a later request could
        // be handed an unfinished one.
        EXPECT_EQ(base.metricsCache.count(std::string(s.font) + "|" + s.encoding), 0u);
    }
}

// Every Windows-1252 character a text font has is measured, as UTF-8 and as
// its Windows-1252 byte, with the width its font's AFM file gives the glyph
// the Adobe Glyph List names for it. The no-break space and the soft hyphen,
// which have no glyph of their own there, take those of the space and the
// hyphen, as in PDF's WinAnsiEncoding; the euro sign postdates these files.
TEST(FontMetrics, WinAnsiWidthsAreThePublishedOnes)
{
    const std::multimap<char32_t, std::string> glyphList = adobeGlyphList();
    // Fatal, because the characters judged below come from this same conversion; with a wrong one
    // the comparisons would mean nothing.
    ASSERT_EQ(windows1252Character(0x80).second, 0x20ACu) << "the C library's table is no judge here";
    VFontBase base;
    for (const auto& [font, file] : shippedAfmFiles) {
        SCOPED_TRACE(font);
        const std::map<std::string, int32_t> widths = afmWidths("/usr/share/enscript/afm/" + file + ".afm");
        const VFontMetrics& metrics = *base.getMetrics(font, "WinAnsiEncoding");
        int judged = 0;
        for (int byte = 0x20; byte <= 0xFF; ++byte) {
            const auto [utf8, character] = windows1252Character(static_cast<unsigned char>(byte));
            // An empty string marks a byte that Windows-1252 leaves unassigned. DEL is skipped by
            // hand, since it does convert to a character.
            if (utf8.empty() || byte == 0x7F)
                continue;
            // A name set here also stops the search below, which runs only while glyph is empty.
            std::string glyph = character == 0xA0 ? "space" : character == 0xAD ? "hyphen" : "";
            const auto [first, last] = glyphList.equal_range(character);
            // Takes the first listed name that this font's file has a width for. When none has,
            // glyph stays empty and the byte is not judged, which is the euro sign's case.
            for (auto it = first; it != last && glyph.empty(); ++it)
                if (widths.count(it->second))
                    glyph = it->second;
            if (glyph.empty())
                continue;
            SCOPED_TRACE("byte " + std::to_string(byte) + ", glyph " + glyph);
            EXPECT_EQ(metrics.getTextUnits(fontText(utf8, metrics)), widths.at(glyph));
            EXPECT_EQ(metrics.getTextUnits(fontText(std::string(1, static_cast<char>(byte)), metrics)),
                      widths.at(glyph));
            ++judged;
        }
        // Guards against bytes skipped unnoticed, for instance because a name was not found: 256 -
        // 32 leaves 224, less 1, 5 and 1 makes 217 for each font.
        EXPECT_EQ(judged, 0x100 - 0x20 - 1 - 5 - 1) << "all but DEL, the five unassigned bytes and the euro sign";
    }
}

TEST(FontRegistry, EntriesOfChosenTables)
{
    VFontBase base;
    struct Case {
        const char* font;
        const char* encoding;
        int code;
        int32_t entryCode, width;
        const char* glyph;
    };
    // The same code can mean different glyphs: 233 in Helvetica is eacute, 556 wide, under
    // WinAnsiEncoding, but Oslash, 778 wide, under StandardEncoding. An empty entry has code and
    // width -1 and an empty name.
    const std::vector<Case> cases = {
        {"Helvetica", "WinAnsiEncoding", 32, 32, 278, "space"},
        {"Helvetica", "WinAnsiEncoding", 0, -1, -1, ""},
        {"Helvetica", "WinAnsiEncoding", 233, 233, 556, "eacute"},
        {"Helvetica", "StandardEncoding", 233, 233, 778, "Oslash"},
        {"Helvetica", "StandardEncoding", 39, 39, 222, "quoteright"},
        {"Helvetica", "WinAnsiEncoding", 39, 39, 191, "quotesingle"},
        {"Symbol", "Default", 97, 97, 631, "alpha"},
        {"Symbol", "Default", 65, 65, 722, "Alpha"},
        {"Symbol", "Default", 32, 32, 250, "space"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.font) + "|" + c.encoding + " " + std::to_string(c.code));
        const VFontMetric& e = base.getMetrics(c.font, c.encoding)->entries[static_cast<size_t>(c.code)];
        EXPECT_EQ(e.code, c.entryCode);
        EXPECT_EQ(e.width, c.width);
        EXPECT_EQ(e.glyphName, c.glyph);
    }
    // The reference stays good while the next call adds a table, because the cache holds its
    // tables by pointer.
    const auto& dflt = base.getMetrics("Helvetica", "Default")->entries;
    const auto& standard = base.getMetrics("Helvetica", "StandardEncoding")->entries;
    // Helvetica's own encoding matches StandardEncoding glyph for glyph, though the two are
    // separate tables under separate keys.
    for (size_t c = 0; c < 256; ++c) {
        EXPECT_EQ(dflt[c].width, standard[c].width) << c;
        EXPECT_EQ(dflt[c].glyphName, standard[c].glyphName) << c;
    }
}

TEST(FontRegistry, FontsAreBuiltOnceOnDemand)
{
    VFontBase base;
    // The encodings are there from construction; fonts and tables start empty and are filled by
    // requests.
    EXPECT_EQ(base.encodings.size(), 4u);
    EXPECT_TRUE(base.fonts.empty());
    EXPECT_TRUE(base.metricsCache.empty());
    VFont* first = base.getFont("Helvetica");
    EXPECT_EQ(base.getFont("Helvetica"), first);
    EXPECT_EQ(base.fonts.size(), 1u);
    // Asking for a table also builds its font, so Courier joins the registry without a getFont
    // call.
    base.getMetrics("Courier", "Default");
    EXPECT_EQ(base.fonts.size(), 2u);
}

TEST(FontRegistry, UnknownFontsAndEncodings)
{
    VFontBase base;
    struct Case {
        const char* spec;
        std::string message;
        int32_t code;
    };
    // Names are matched with their case, and no family name is completed, so Times is not taken
    // for Times-Roman. A spec of nothing but separators counts as empty.
    const std::vector<Case> cases = {
        {"helvetica", "unknown font specified (helvetica)", 2400},
        {"Arial", "unknown font specified (Arial)", 2400},
        {"Times", "unknown font specified (Times)", 2400},
        {"helvetica WinAnsiEncoding", "unknown font specified (helvetica)", 2400},
        {"", "no font specified", 2400},
        {" ,|\t ", "no font specified", 2400},
        {"Helvetica winansiencoding", "Unknown encoding specified: winansiencoding", 2400},
        {"Helvetica WinANSIEncoding", "Unknown encoding specified: WinANSIEncoding", 2400},
        {"Helvetica default", "Unknown encoding specified: default", 2400},
        // The encoding of text strings: PDF has no font encoding of that name.
        {"Helvetica PDFDocEncoding", "Unknown encoding specified: PDFDocEncoding", 2400},
        {"Courier-Bold,PDFDocEncoding", "Unknown encoding specified: PDFDocEncoding", 2400},
        {"Helvetica 'Win", "unterminated string found in \"Helvetica 'Win\"", 2600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        EXPECT_EQ(failureOf(base, c.spec, c.code), c.message);
    }
    // The font is built before the encoding is examined; failures file no table.
    EXPECT_EQ(base.fonts.count("Helvetica"), 1u);
    // Asks again now that the font exists: a font already built must not change the outcome for a
    // bad encoding.
    EXPECT_EQ(failureOf(base, "Helvetica winansiencoding"), "Unknown encoding specified: winansiencoding");
    EXPECT_TRUE(base.metricsCache.empty());

    try {
        // An empty name given straight to getFont is looked up like any other and reported as
        // unknown; "no font specified" comes only from the spec path.
        base.getFont("");
        ADD_FAILURE();
    } catch (const EFontError& e) {
        EXPECT_EQ(e.message, "unknown font specified ()");
    }
    try {
        // The constructor doesn't read an empty encoding as Default. A spec without an encoding
        // does end up there, so that substitution happens before a table is built.
        VFontMetrics direct(&base, "Helvetica", "");
        ADD_FAILURE();
    } catch (const EFontError& e) {
        EXPECT_EQ(e.message, "Unknown encoding specified: ");
    }
    try {
        base.getGlyphMetric("Courier", "Euro");
        ADD_FAILURE();
    } catch (const EFontError& e) {
        EXPECT_EQ(e.message, "Euro not found in font Courier");
    }
    EXPECT_EQ(base.getGlyphMetric("Courier", "a")->width, 600);
    // The same pointer, not just an equal width: the registry hands out the font's own metric and
    // not a copy.
    EXPECT_EQ(base.getGlyphMetric("Courier", "a"), base.getFont("Courier")->getMetric("a"));
}

TEST(FontRegistry, SpecsSharingOneTable)
{
    VFontBase base;
    struct Group {
        std::vector<std::string> specs;  // all give the same table
        std::string key;
    };
    // Comma, bar, tab and blank all separate tokens, and what follows the second token is ignored,
    // so these spellings must come down to one key.
    const std::vector<Group> groups = {
        {{"Helvetica", "Helvetica Default", "Helvetica,Default", "  Helvetica  "}, "Helvetica|Default"},
        {{"Helvetica StandardEncoding"}, "Helvetica|StandardEncoding"},
        {{"Times-Roman WinAnsiEncoding", "Times-Roman,WinAnsiEncoding", "Times-Roman|WinAnsiEncoding",
          "Times-Roman\tWinAnsiEncoding", "Times-Roman WinAnsiEncoding extra"},
         "Times-Roman|WinAnsiEncoding"},
    };
    for (const auto& g : groups) {
        SCOPED_TRACE(g.key);
        // The first spec builds the table or finds it; the others must then return this very
        // pointer, not a table with equal contents.
        const VFontMetrics* expected = base.getMetricsBySpec(g.specs.front());
        ASSERT_EQ(base.metricsCache.count(g.key), 1u);
        EXPECT_EQ(base.metricsCache.at(g.key).get(), expected);
        for (const auto& spec : g.specs)
            EXPECT_EQ(base.getMetricsBySpec(spec), expected) << spec;
    }
    EXPECT_NE(base.getMetricsBySpec("Helvetica"), base.getMetricsBySpec("Helvetica StandardEncoding"));

    // A table built directly against the registry equals the cached one but is the caller's.
    VFontMetrics direct(&base, "Times-Roman", "WinAnsiEncoding");
    EXPECT_EQ(direct.getTextUnits("Hello"), 2222);
}

TEST(FontSpec, Tokens)
{
    struct Case {
        const char* spec;
        const char* name;
        const char* encoding;
    };
    // Runs of separators count as one and leading ones are dropped, while a missing token comes
    // back as an empty string. Quotes keep a blank inside a name and are removed from it. No
    // registry is involved, so names of unknown fonts pass as well.
    const std::vector<Case> cases = {
        {"|Symbol", "Symbol", ""},
        {"   Symbol", "Symbol", ""},
        {"Helvetica  WinAnsiEncoding", "Helvetica", "WinAnsiEncoding"},
        {"Helvetica", "Helvetica", ""},
        {"Courier,MacRomanEncoding,x", "Courier", "MacRomanEncoding"},
        {"", "", ""},
        {"'My Font' Enc", "My Font", "Enc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        EXPECT_EQ(getFontSpecName(c.spec), c.name);
        EXPECT_EQ(getFontSpecEncoding(c.spec), c.encoding);
    }
}
