// Text strings as readers show them: what a document holds in UTF-8 comes
// back from pdfinfo as the same characters, whichever form it was written in.
#include "foundation/utf8.h"
#include "pdf/pdfbase.h"
#include "pdf/pdfdocencoding.h"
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
    for (const PdfDocCode& c : pdfDocEncoding())
        if (c.character >= 0x80 || c.code < 0x20)
            utf8::append(text, c.character);
    return text;
}

// pdfinfo reads every entry back as the characters given: the PDFDocEncoding
// text proves the table's codes (one wrong code and a character differs);
// the others the UTF-16 form with escapes, a pair of surrogates, the two
// Latin-1 characters PDFDocEncoding lacks (a reader takes 160 for the euro
// sign) and bytes that are not UTF-8, read as Windows-1252.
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
        {"Keywords", "caf\xE9 cr\xE8me", "caf\xC3\xA9 cr\xC3\xA8me", PdfTextBytes::pdfDoc},
        {"Creator",
         "a\xC2\xA0"
         "b\xC2\xAD"
         "c",
         "a\xC2\xA0"
         "b\xC2\xAD"
         "c",
         PdfTextBytes::utf16},
        {"Producer", "\x80 \x93q\x94 \x99 caf\xC3\xA9 caf\xE9",
         "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x84\xA2 caf\xC3\xA9 caf\xC3\xA9", PdfTextBytes::utf16},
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

// PDFDocEncoding has the tab and the line ends but no other control
// character: codes 24 to 31 are accents there, and the rest of 0 to 31 and
// 127 are undefined. A text with one goes to UTF-16, where it is itself.
TEST(PdfTextForms, ControlCharactersOtherThanTabAndLineEndsTakeUtf16)
{
    const struct {
        std::string given;
        PdfTextBytes::Form form;
        std::string bytes; // for UTF-16
    } cases[] = {
        {"a\tb\nc\rd", PdfTextBytes::asGiven, ""},
        {"caf\xC3\xA9\t", PdfTextBytes::pdfDoc, ""},
        {"a\x01", PdfTextBytes::utf16, std::string("\xFE\xFF\0a\0\x01", 6)},
        {"\x18", PdfTextBytes::utf16, std::string("\xFE\xFF\0\x18", 4)},
        {"a\x7F", PdfTextBytes::utf16, std::string("\xFE\xFF\0a\0\x7F", 6)},
        {"\xC3\xA9\x1B", PdfTextBytes::utf16, std::string("\xFE\xFF\0\xE9\0\x1B", 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.given));
        const PdfTextBytes encoded = encodePdfText(c.given);
        EXPECT_EQ(encoded.form, c.form);
        if (c.form == PdfTextBytes::utf16) {
            EXPECT_EQ(encoded.bytes, c.bytes);
        }
    }
}

} // namespace
