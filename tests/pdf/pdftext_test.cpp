// Text strings as readers show them: what a document holds in UTF-8 comes
// back from pdfinfo as the same characters, whichever form it was written in.
#include "pdf/pdfbase.h"
#include "pdf/pdftext.h"
#include "support/pdfsupport.h"
#include "support/pdftools.h"

#include <gtest/gtest.h>

#include <string>

using namespace tsylib;
using namespace tsytest;

namespace {

class PdfText : public PdfFileTest {
protected:
    PdfText() : PdfFileTest("pdftext") {}
};

// Every character of PDFDocEncoding beyond ASCII, as UTF-8.
std::string pdfDocCharacters()
{
    std::string text;
    const auto append = [&text](char32_t c) {
        if (c < 0x800) {
            text += static_cast<char>(0xC0 | (c >> 6));
        } else {
            text += static_cast<char>(0xE0 | (c >> 12));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        text += static_cast<char>(0x80 | (c & 0x3F));
    };
    for (char32_t c : {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC, 0x2022, 0x2020, 0x2021,
                       0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C,
                       0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160, 0x0178,
                       0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E})
        append(c);
    for (char32_t c = 0xA1; c <= 0xFF; ++c)
        if (c != 0xAD)
            append(c);
    return text;
}

// pdfinfo reads every entry back as given: the PDFDocEncoding text proves
// the table code by code (one wrong code and a character differs), the
// others the UTF-16 form with escapes, a pair of surrogates and bytes that
// are not UTF-8.
TEST_F(PdfText, InfoEntriesReadBackAsTheCharactersGiven)
{
    const struct {
        const char* key;
        std::string given;
        std::string shown;
        PdfTextBytes::Form form;
    } entries[] = {
        {"Title", "Plain (report) \\ 1", "Plain (report) \\ 1", PdfTextBytes::asGiven},
        {"Author", pdfDocCharacters(), pdfDocCharacters(), PdfTextBytes::pdfDoc},
        {"Subject", "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 (\xE2\x82\xAC) \\ \xF0\x9F\x98\x80",
         "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 (\xE2\x82\xAC) \\ \xF0\x9F\x98\x80", PdfTextBytes::utf16},
        {"Keywords", "caf\xE9 cr\xE8me", "caf\xC3\xA9 cr\xC3\xA8me", PdfTextBytes::asGiven},
    };
    auto doc = newDocument();
    doc->newPage(100, 100);
    for (const auto& e : entries) {
        EXPECT_EQ(encodePdfText(e.given).form, e.form) << e.key;
        doc->setInfo(e.key, e.given.c_str());
    }
    const std::string file = path("info.pdf");
    writeDocument(*doc, file);
    expectQpdfClean(file);
    for (const auto& e : entries)
        EXPECT_EQ(pdfInfoEntry(file, e.key), e.shown) << e.key;
    // The document keeps what it was given: the template codes insert that.
    EXPECT_EQ(static_cast<const std::string&>(*dynamic_cast<PdfString*>(doc->info->get("Subject"))),
              entries[2].given);
}

} // namespace
