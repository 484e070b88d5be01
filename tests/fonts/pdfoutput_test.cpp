/*
 * Writes a one-page PDF to a temporary directory, using Helvetica and Courier, and has external
 * tools read it back. pdffonts must list both fonts and pdftotext must report where the word Hello
 * lies. Its measured width is then compared with a fixed number and with the registry's own
 * metrics, so output and metrics are tied together.
 */
#include "fonts/fontbase.h"
#include "fonts/fontresources.h"
#include "pdf/pdfbase.h"
#include "support/pdftools.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

using namespace tsylib;
using namespace tsytest;

TEST(FontsInPdf, StandardToolsSeeTheFontsAndWidths)
{
    TempDir dir("tsyfonts");
    ASSERT_FALSE(dir.path().empty());
    const std::string file = dir / "fonts.pdf";

    VFontBase registry;
    {
        PdfBase doc(&registry, 1024, 8, 20, 4);
        IPdfDict* page = doc.newPage(612, 792);
        // The two naming schemes side by side.
        addFontToPage(doc, page, "Helvetica WinAnsiEncoding", "");
        // The name exists once the font has been added, so this lookup has to follow the call
        // above.
        const std::string helv = findFontResourceName(doc, "Helvetica WinAnsiEncoding");
        const std::string cour = getStandardFontResourceName("Courier");
        addFontToPage(doc, page, "Courier", cour);
        IPdfStream* contents = doc.getContents(page);
        ASSERT_NE(contents, nullptr);
        contents->body() << "BT /" << helv << " 12 Tf 72 700 Td (Hello) Tj ET\n"
                  << "BT /" << cour << " 12 Tf 72 650 Td (Courier) Tj ET\n";
        std::ofstream out(file, std::ios::binary);
        doc.write(out, file);
        // Closing flushes the buffered bytes, so the check below also catches a late write error,
        // and the tools then read a complete file.
        out.close();
        ASSERT_TRUE(out);
    }

    expectQpdfClean(file);

    const CommandResult fonts = runProgram({"pdffonts", file});
    EXPECT_EQ(fonts.status, 0) << fonts.output;
    for (const char* name : {"Helvetica", "Courier"}) {
        const std::regex line(std::string("\\n") + name + " +Type 1 ");
        EXPECT_TRUE(std::regex_search(fonts.output, line)) << name << "\n" << fonts.output;
    }

    const CommandResult text = runProgram({"pdftotext", "-bbox", file, "-"});
    EXPECT_EQ(text.status, 0) << text.output;
    std::smatch m;
    const std::regex word("xMin=\"([0-9.]+)\"[^>]*xMax=\"([0-9.]+)\"[^>]*>Hello</word>");
    ASSERT_TRUE(std::regex_search(text.output, m, word)) << text.output;
    auto number = [](const std::string& t) {
        double v = 0;
        std::from_chars(t.data(), t.data() + t.size(), v);
        return v;
    };
    // Hello measures 2278 thousandths of the font size, so at 12 points it is 2278 * 12 / 1000 =
    // 27.336.
    const double width = number(m[2].str()) - number(m[1].str());
    EXPECT_NEAR(width, 27.336, 0.01);
    EXPECT_NEAR(width, registry.getMetricsBySpec("Helvetica WinAnsiEncoding")->getTextWidth("Hello", 12), 0.01);
}
