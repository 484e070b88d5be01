#include "fonts/builtintexts.h"
#include "fonts/fontbase.h"
#include "foundation/exception.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace tsylib;

namespace {

const std::string start = "StartFontMetrics 2.0\nFontName Test\n";

std::string failureOf(const std::string& text, int32_t expectedCode = 2400)
{
    try {
        VFont font(nullptr, text.c_str());
    } catch (const Exception& e) {
        EXPECT_EQ(e.code, expectedCode);
        return e.message;
    }
    return "(no error)";
}

} // namespace

TEST(AfmParse, RejectedTexts)
{
    const std::string notValid = "internal font is not a valid AFM file";
    struct Case {
        const char* name;
        std::string text;
        std::string message;
        int32_t code;
    };
    const std::vector<Case> cases = {
        {"empty text", "", notValid, 2400},
        {"empty first line", "\nStartFontMetrics 2.0\n", notValid, 2400},
        {"keyword alone", "StartFontMetrics\n", notValid, 2400},
        {"two more tokens", "StartFontMetrics 2.0 x\n", notValid, 2400},
        {"keyword case", "startfontmetrics 2.0\n", notValid, 2400},
        {"comment first", "Comment x\nStartFontMetrics 2.0\n", notValid, 2400},
        {"FontName alone", start + "FontName\n", "Missing FontName value", 2400},
        {"EncodingScheme alone", start + "EncodingScheme\n", "Missing EncodingScheme value", 2400},
        {"Ascender alone", start + "Ascender\n", "Missing Ascender value", 2400},
        {"Descender alone", start + "Descender ;\n", "Missing Descender value", 2400},
        {"unterminated quote", start + "C 1 ; N \"a\n", "unterminated string found in \"C 1 ; N \"a\"", 2600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf(c.text, c.code), c.message);
    }
}

TEST(AfmParse, AcceptedTexts)
{
    struct Case {
        const char* name;
        std::string text;
        std::string fontName;
        int32_t ascender, descender;
    };
    const std::vector<Case> cases = {
        {"comma after keyword", "StartFontMetrics,2.0\nFontName A\n", "A", 0, 0},
        {"more commands on line 1", "StartFontMetrics 2.0 ; more text\nFontName A", "A", 0, 0},
        {"three-token FontName", "StartFontMetrics 2.0\nFontName A B\n", "A", 0, 0},
        {"later FontName wins", start + "FontName B\n", "B", 0, 0},
        {"no FontName", "StartFontMetrics 2.0\n", "", 0, 0},
        {"ascender and descender", start + "Ascender 718\nDescender -207\n", "Test", 718, -207},
        {"bounding box when both lines are missing", start + "FontBBox -180 -293 1090 1010\n", "Test", 1010, -293},
        {"own lines win over the box", start + "FontBBox -1 -2 3 4\nAscender 9\nDescender -8\n", "Test", 9, -8},
        {"box fills only the missing one", start + "Descender -8\nFontBBox -1 -2 3 4\n", "Test", 4, -8},
        {"after EndFontMetrics still read", start + "EndFontMetrics\nAscender 5\n", "Test", 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VFont font(nullptr, c.text.c_str());
        EXPECT_EQ(font.fontName, c.fontName);
        EXPECT_EQ(font.ascender, c.ascender);
        EXPECT_EQ(font.descender, c.descender);
        EXPECT_FALSE(font.isInternal());
        EXPECT_EQ(font.getFontUnit(), 1000);
    }
}

TEST(AfmParse, CharacterMetricLines)
{
    struct Case {
        const char* name;
        std::string lines;
        std::string glyph;              // key in glyphMetrics
        int32_t code, width;
        bool inTable;                   // entry `code` of the table holds the record
        bool inEncoding;                // the own encoding knows the code
    };
    const std::vector<Case> cases = {
        {"plain", "C 65 ; WX 667 ; N A ; B 1 2 3 4 ;", "A", 65, 667, true, true},
        {"no WX", "C 66 ; N B ;", "B", 66, -1, true, true},
        {"no N", "C 67 ; WX 5 ;", "", 67, 5, true, true},
        {"code above a byte", "C 300 ; WX 5 ; N big ;", "big", 300, 5, false, true},
        {"unencoded", "C -1 ; WX 5 ; N other ;", "other", -1, 5, false, false},
        {"no semicolons", "C 68 WX 5 N D", "", 68, -1, true, true},
        {"later WX wins", "C 69 ; WX 1 ; WX 2 ; N E ;", "E", 69, 2, true, true},
        {"ligatures ignored", "C 102 ; WX 278 ; N f ; B 1 2 3 4 ; L i fi ; L l fl ;", "f", 102, 278, true, true},
        {"no code token", "C ; WX 3 ; N F ;", "F", -1, 3, false, false},
        {"unreadable width", "C 71 ; WX x ; N G ;", "G", 71, -1, true, true},
        {"N without value", "C 72 ; WX 3 ; N ;", "", 72, 3, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = start + c.lines + "\n";
        VFont font(nullptr, text.c_str());
        ASSERT_EQ(font.glyphMetrics.count(c.glyph), 1u);
        const VFontMetric* m = font.getMetric(c.glyph);
        EXPECT_EQ(m->code, c.code);
        EXPECT_EQ(m->width, c.width);
        EXPECT_EQ(m->glyphName, c.glyph);
        if (c.code >= 0 && c.code <= 255) {
            const VFontMetric& e = font.metrics.entries[static_cast<size_t>(c.code)];
            EXPECT_EQ(e.width, c.inTable ? c.width : -1);
            EXPECT_EQ(e.glyphName, c.inTable ? c.glyph : "");
        }
        EXPECT_EQ(font.encoding.codeToGlyph.count(c.code), c.inEncoding ? 1u : 0u);
        if (c.inEncoding) {
            EXPECT_EQ(font.encoding.codeToGlyph.at(c.code), c.glyph);
        }
        EXPECT_EQ(font.metrics.fontUnit, 0);
    }
}

TEST(AfmParse, SameGlyphTwice)
{
    const std::string text = start + "C 65 ; WX 1 ; N A ;\nC 66 ; WX 2 ; N A ;\n";
    VFont font(nullptr, text.c_str());
    EXPECT_EQ(font.getMetric("A")->code, 66);
    EXPECT_EQ(font.getMetric("A")->width, 2);
    EXPECT_EQ(font.metrics.entries[65].width, 1);
    EXPECT_EQ(font.metrics.entries[66].width, 2);
}

TEST(AfmParse, LongLineDoesNotStall)
{
    const std::string text = start + "Comment " + std::string(100000, 'x') + "\nC 65 ; WX 7 ; N A ;\n";
    VFont font(nullptr, text.c_str());
    EXPECT_EQ(font.getMetric("A")->width, 7);
}

TEST(AfmParse, LookupMessages)
{
    VFont named(nullptr, (start + "C 32 ; WX 1 ; N space ;\n").c_str());
    VFont unnamed(nullptr, "StartFontMetrics 2.0\n");
    struct Case {
        VFont* font;
        const char* glyph;
        const char* message;
    };
    const std::vector<Case> cases = {
        {&named, "Space", "Space not found in font Test"},
        {&named, "", " not found in font Test"},
        {&unnamed, "a", "a not found in font "},
    };
    for (const auto& c : cases) {
        try {
            c.font->getMetric(c.glyph);
            ADD_FAILURE() << c.glyph << " found";
        } catch (const EFontError& e) {
            EXPECT_EQ(e.message, c.message);
            EXPECT_EQ(e.code, 2400);
        }
    }
}

TEST(BuiltinFonts, ParseWithPublishedFigures)
{
    struct Case {
        const char* font;
        size_t records;
        size_t encoded;
        int32_t ascender, descender;
    };
    // Symbol and ZapfDingbats carry no Ascender/Descender lines: their bounding box stands in.
    const std::vector<Case> cases = {
        {"Courier", 260, 149, 629, -157},        {"Courier-Bold", 260, 149, 626, -142},
        {"Courier-Oblique", 260, 149, 629, -157}, {"Courier-BoldOblique", 260, 149, 626, -142},
        {"Helvetica", 228, 149, 718, -207},      {"Helvetica-Bold", 228, 149, 718, -207},
        {"Helvetica-Oblique", 228, 149, 718, -207}, {"Helvetica-BoldOblique", 228, 149, 718, -207},
        {"Times-Roman", 228, 149, 683, -217},    {"Times-Bold", 228, 149, 676, -205},
        {"Times-Italic", 228, 149, 683, -205},   {"Times-BoldItalic", 228, 149, 699, -205},
        {"Symbol", 189, 188, 1010, -293},        {"ZapfDingbats", 202, 188, 820, -143},
    };
    VFontBase base;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.font);
        VFont* font = base.getFont(c.font);
        EXPECT_TRUE(font->isInternal());
        EXPECT_EQ(font->fontName, c.font);
        EXPECT_EQ(font->glyphMetrics.size(), c.records);
        EXPECT_EQ(font->encoding.codeToGlyph.size(), c.encoded);
        size_t inTable = 0;
        for (const auto& e : font->metrics.entries)
            inTable += e.code >= 0 ? 1 : 0;
        EXPECT_EQ(inTable, c.encoded);
        EXPECT_EQ(font->ascender, c.ascender);
        EXPECT_EQ(font->descender, c.descender);
        if (std::string(c.font).rfind("Courier", 0) == 0) {
            for (const auto& [name, m] : font->glyphMetrics)
                EXPECT_EQ(m.width, 600) << name;
        }
    }
    VFont* hv = base.getFont("Helvetica");
    EXPECT_EQ(hv->metrics.entries[32].glyphName, "space");
    EXPECT_EQ(hv->metrics.entries[32].width, 278);
    EXPECT_EQ(hv->encoding.codeToGlyph.at(32), "space");
    EXPECT_EQ(hv->encoding.glyphToCode.at("space"), 32);
    EXPECT_THROW(hv->getMetric("Space"), EFontError);
    try {
        base.getFont("Symbol")->getMetric("quotedbl");
        ADD_FAILURE();
    } catch (const EFontError& e) {
        EXPECT_EQ(e.message, "quotedbl not found in font Symbol");
    }
}

TEST(BuiltinFonts, EmbeddedTextsAreTheCleanedFiles)
{
    // Byte counts after dropping CRs and the final Ctrl-Z: a broken embedding
    // (lost or doubled bytes) shows here before any width goes wrong.
    const std::vector<std::pair<std::string, size_t>> sizes = {
        {"Courier", 15339}, {"Courier-Bold", 15352}, {"Courier-Oblique", 15443},
        {"Courier-BoldOblique", 15422}, {"Helvetica", 17839}, {"Helvetica-Bold", 17155},
        {"Helvetica-Oblique", 17919}, {"Helvetica-BoldOblique", 17230}, {"Times-Roman", 17942},
        {"Times-Bold", 17983}, {"Times-Italic", 18068}, {"Times-BoldItalic", 18070},
        {"Symbol", 9644}, {"ZapfDingbats", 9467},
    };
    for (const auto& [font, size] : sizes) {
        const char* text = nullptr;
        for (const auto& b : builtinFontTexts)
            if (font == b.fontName)
                text = b.afmText;
        ASSERT_NE(text, nullptr) << font;
        const std::string s(text);
        EXPECT_EQ(s.size(), size) << font;
        EXPECT_EQ(s.find('\r'), std::string::npos) << font;
        EXPECT_EQ(s.back(), '\n') << font;
    }
}
