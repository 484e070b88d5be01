// Pass-through pages from pages put together byte by byte: page sizes and the
// content line of every strip and tile, the image dictionaries of each
// compression and colour, the bytes that go into the bodies, the image names,
// and every refusal, which leaves the document as it was.
#include "tiff/tiffpdffunction.h"

#include "converter/interrupt.h"
#include "pdf/pdfbase.h"
#include "support/pdfsupport.h"
#include "tiff/pagespec.h"
#include "tiff/tiffinput.h"
#include "tiff/tiffreader.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tsylib;
using namespace tifftest;
using tsytest::objectText;
using tsytest::streamBody;

namespace {

using PassThrough = TiffInput;

// The page must already hold a Resources entry that is a PdfDict, since the cast is dereferenced
// at once.
PdfDict& resourcesOf(IPdfDict* page) { return *dynamic_cast<PdfDict*>(page->get("Resources")); }

// The images come in the order of the XObject dictionary's entries. Tests index the result by
// strip or tile, so they also rely on that order being the drawing order. An entry that is no
// stream would show up as a null pointer.
std::vector<IPdfStream*> imagesOf(IPdfDict* page) {
    std::vector<IPdfStream*> images;
    for (const PdfDictPair* pair : *dynamic_cast<PdfDict*>(resourcesOf(page).get("XObject")))
        images.push_back(dynamic_cast<IPdfStream*>(pair->value()));
    return images;
}

std::string contentOf(IPdfDict* page) { return streamBody(dynamic_cast<IPdfStream*>(page->get("Contents"))); }

std::string mediaBoxOf(IPdfDict* page) { return objectText(page->get("MediaBox")); }

// The dictionary's entries as "/Key value" lines, Length left out.
std::string entriesOf(const PdfDict& dict) {
    // The text follows the dictionary's own order, so a comparison with it also fails when the
    // right entries are written in another order.
    std::string text;
    for (const PdfDictPair* pair : dict)
        text.append("/").append(pair->key()).append(" ").append(objectText(pair->value())).append("\n");
    return text;
}

// Makes a WhiteIsZero Group 4 page with placeholder text for data; that works because pass-through
// copies the bytes without decoding them. The text ends in the strip's index, so a test can tell
// which strip it got.
PageSpec g4Page(uint32_t width, uint32_t height, uint32_t strips = 1) {
    PageSpec s;
    s.width = width;
    s.height = height;
    s.compression = 4;
    s.photometric = 0;
    // Rounds up so that the strips cover the height: 3300 rows in 2 strips give 1650, and 1000
    // rows in 16 give 63. A single strip leaves the tag out, which means the whole image.
    if (strips > 1)
        s.rowsPerStrip = (height + strips - 1) / strips;
    for (uint32_t i = 0; i < strips; ++i)
        s.pieces.push_back("g4 data " + std::to_string(i));
    return s;
}

TEST(PassThroughPage, StripLinesOfTypicalPages) {
    struct Case {
        const char* name;
        PageSpec spec;
        const char* mediaBox;
        std::vector<std::string> lines; // the cm line of every strip, in order
    };
    // Works on a copy of the page and sets whole pixels per inch, with the unit tag left unset.
    auto at = [](PageSpec s, uint32_t x, uint32_t y) {
        s.xres = std::make_pair(x, 1u);
        s.yres = std::make_pair(y, 1u);
        return s;
    };
    std::vector<std::string> sixteen(16), sixteenTall(16);
    // Sizes are pixels * 72 / resolution: 2550 at 300 gives 612 and 3300 gives 792. With two
    // strips each has 1650 rows, or 396 points. PDF measures y from the bottom, so the first strip
    // sits at 396 and the second at 0.
    const Case cases[] = {
        {"letter", at(g4Page(2550, 3300), 300, 300), "[ 0 0 612 792 ]", {"612 0 0 792 0 0 cm"}},
        {"two strips", at(g4Page(2550, 3300, 2), 300, 300), "[ 0 0 612 792 ]",
         {"612 0 0 396 0 396 cm", "612 0 0 396 0 0 cm"}},
        {"the issue's small page", at(g4Page(600, 450), 300, 300), "[ 0 0 144 108 ]", {"144 0 0 108 0 0 cm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassThrough t(tiffOf(c.spec));
        IPdfDict* page = t.page();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(mediaBoxOf(page), c.mediaBox);
        std::string want;
        // Each piece is wrapped in its own q and Q. Without them the cm matrices would multiply
        // and the second strip would be placed relative to the first.
        for (size_t i = 0; i < c.lines.size(); ++i)
            want += "q\n" + c.lines[i] + "\n/I-" + std::to_string(i) + " Do\nQ\n";
        EXPECT_EQ(contentOf(page), want);
    }
}

TEST(PassThroughPage, SixteenStripsWithTheRestInTheLast) {
    for (const uint32_t yres : {100u, 64u}) {
        SCOPED_TRACE(yres);
        PageSpec s = g4Page(800, 1000, 16);
        // Overrides the 63 rows that g4Page works out. Fifteen strips of 64 take 960 of the 1000
        // rows, which leaves 40 for the last one.
        s.rowsPerStrip = 64;
        s.xres = std::make_pair(100u, 1u);
        s.yres = std::make_pair(yres, 1u);
        PassThrough t(tiffOf(s));
        IPdfDict* page = t.page();
        const std::vector<IPdfStream*> images = imagesOf(page);
        ASSERT_EQ(images.size(), 16u);
        for (size_t i = 0; i < 16; ++i)
            EXPECT_EQ(objectText(images[i]->get("Height")), i < 15 ? "64" : "40");
        const std::string content = contentOf(page);
        if (yres == 100) {
            // At 100 per inch the page is 720 points high and a full strip 46.08, so the first
            // starts at 720 - 46.08 = 673.92. The last has 40 rows, 28.8 points, which is also
            // where strip 14 begins.
            EXPECT_NE(content.find("q\n576 0 0 46.08 0 673.92 cm\n/I-0 Do\nQ\n"), std::string::npos) << content;
            EXPECT_NE(content.find("576 0 0 46.08 0 28.8 cm\n/I-14 Do"), std::string::npos) << content;
            EXPECT_NE(content.find("576 0 0 28.8 0 0 cm\n/I-15 Do"), std::string::npos) << content;
        } else {
            // At 64 per inch a full strip is exactly 72 points and the page 1125, so the first
            // strip starts at 1053. The 40 rows of the last make 45 points.
            EXPECT_NE(content.find("576 0 0 72 0 1053 cm\n/I-0 Do"), std::string::npos) << content;
            EXPECT_NE(content.find("576 0 0 72 0 45 cm\n/I-14 Do"), std::string::npos) << content;
            EXPECT_NE(content.find("576 0 0 45 0 0 cm\n/I-15 Do"), std::string::npos) << content;
        }
    }
}

TEST(PassThroughPage, TilesAreDrawnWholeFromTheTopLeft) {
    // At the default 72 per inch a pixel is a point, so the numbers below can be read as pixels.
    // Covering 300 x 300 with 256-pixel tiles takes two across and two down.
    PageSpec s = g4Page(300, 300);
    s.tileWidth = 256;
    s.tileLength = 256;
    s.pieces = {"t0", "t1", "t2", "t3"};
    PassThrough t(tiffOf(s));
    IPdfDict* page = t.page();
    EXPECT_EQ(mediaBoxOf(page), "[ 0 0 300 300 ]");
    // Tiles run left to right, then down. The top row starts at 300 - 256 = 44 and the next one
    // 256 lower, at -212, below the page's edge.
    EXPECT_EQ(contentOf(page), "q\n256 0 0 256 0 44 cm\n/I-0 Do\nQ\n"
                               "q\n256 0 0 256 256 44 cm\n/I-1 Do\nQ\n"
                               "q\n256 0 0 256 0 -212 cm\n/I-2 Do\nQ\n"
                               "q\n256 0 0 256 256 -212 cm\n/I-3 Do\nQ\n");
    // Edge tiles keep the full tile size too, because their stored data includes the padding; a
    // cropped Width would make a viewer misread the rows.
    for (IPdfStream* image : imagesOf(page)) {
        EXPECT_EQ(objectText(image->get("Width")), "256");
        EXPECT_EQ(objectText(image->get("Height")), "256");
    }
    // A tile taller than the image is drawn whole from the top; the MediaBox cuts the rest.
    s = g4Page(40, 10);
    // 40 pixels need three tiles of 16 across, and 10 rows need one down. Its bottom edge lies at
    // 10 - 16 = -6.
    s.tileWidth = 16;
    s.tileLength = 16;
    s.pieces = {"a", "b", "c"};
    PassThrough low(tiffOf(s));
    EXPECT_EQ(contentOf(low.page()), "q\n16 0 0 16 0 -6 cm\n/I-0 Do\nQ\n"
                                     "q\n16 0 0 16 16 -6 cm\n/I-1 Do\nQ\n"
                                     "q\n16 0 0 16 32 -6 cm\n/I-2 Do\nQ\n");
}

TEST(PassThroughPage, EveryPageHasItsOwnResources) {
    PassThrough t(tiffOf(std::vector<PageSpec>{g4Page(16, 16), g4Page(16, 16, 2)}));
    // The pages must be made in this order, because the image names checked below are numbered in
    // the order of creation.
    IPdfDict* first = t.page(0);
    IPdfDict* second = t.page(1);
    for (IPdfDict* page : {first, second}) {
        const PdfDict& resources = resourcesOf(page);
        EXPECT_EQ(tsytest::dictionaryKeys(resources), (std::vector<std::string>{"XObject", "ProcSet"}));
        EXPECT_TRUE(resources.get("ProcSet")->isIndirect());
        // An indirect object is written as a reference such as "5 0 R", so the last letter shows
        // that the dictionary refers to it and does not embed it.
        EXPECT_EQ(objectText(resources.get("ProcSet")).back(), 'R');
    }
    // Compares addresses, not contents: two equal ProcSet arrays are fine, one shared between the
    // pages is not.
    EXPECT_NE(resourcesOf(first).get("ProcSet"), resourcesOf(second).get("ProcSet"));
    EXPECT_EQ(imagesOf(first).size(), 1u);
    EXPECT_EQ(imagesOf(second).size(), 2u);
    EXPECT_EQ(t.doc->pages.size(), 2u);
    // Names go on through the document: I-0 on the first page, I-1 and I-2 on the second.
    EXPECT_EQ(objectText(imagesOf(second)[1]->get("Name")), "/I-2");
    // The first image comes before its page in the document's order.
    EXPECT_LT(imagesOf(first)[0]->serial, first->serial);
}

// The dictionary of the one image of a page, Length aside.
std::string imageDictionary(const PageSpec& spec, int32_t damagedRows = 0, bool mask = false) {
    PassThrough t(tiffOf(spec));
    // The settings have to be in place before page() is called, as that call writes the image
    // dictionary.
    t.record.damagedRows = damagedRows;
    t.record.imageMask = mask;
    IPdfDict* page = t.page();
    // at(0) throws when the page has no image, so the test fails there and does not read past the
    // end.
    return entriesOf(*imagesOf(page).at(0));
}

TEST(PassThroughImage, DictionaryOfEveryCompressionAndColour) {
    // The data is 4 rows of 16 pixels with one sample each: 8 bytes at 1 bit, 32 at 4 bits and 64
    // at 8 bits.
    auto page = [](uint32_t compression, std::optional<uint32_t> photometric, uint32_t bits = 1) {
        PageSpec s;
        s.width = 16;
        s.height = 4;
        s.compression = compression;
        s.photometric = photometric;
        s.bits = bits;
        s.pieces = {std::string(size_t(16 * bits / 8 * 4), '\x55')};
        return s;
    };
    // These entries are the same for all cases. Each case's rest begins with BitsPerComponent,
    // because the text here stops at Height.
    const std::string head = "/Type /XObject\n/Subtype /Image\n/Name /I-0\n/Width 16\n/Height 4\n";
    auto with = [](PageSpec s, const std::function<void(PageSpec&)>& change) {
        change(s);
        return s;
    };
    struct Case {
        const char* name;
        PageSpec spec;
        int32_t damagedRows;
        bool mask;
        std::string rest; // after BitsPerComponent's line
    };
    // DeviceGray takes 0 as black. WhiteIsZero data therefore needs Decode [ 1 0 ] when
    // uncompressed or LZW, while the CCITT filter already yields that polarity and needs BlackIs1
    // for BlackIsZero instead. K is 0 for one-dimensional, 4 for two-dimensional Group 3 and -1
    // for Group 4. A mask setting changes 1-bit images only. Five damaged rows come out as 2 on
    // this 4-row image, and leave Group 4 as it was.
    const Case cases[] = {
        {"uncompressed, WhiteIsZero", page(1, 0), 0, false,
         "/BitsPerComponent 1\n/ColorSpace /DeviceGray\n/Decode [ 1 0 ]\n"},
        {"uncompressed, BlackIsZero", page(1, 1), 0, false, "/BitsPerComponent 1\n/ColorSpace /DeviceGray\n"},
        {"uncompressed without PhotometricInterpretation is BlackIsZero", page(1, std::nullopt), 0, false,
         "/BitsPerComponent 1\n/ColorSpace /DeviceGray\n"},
        {"modified Huffman", page(2, 0), 0, false,
         "/BitsPerComponent 1\n/ColorSpace /DeviceGray\n/Filter /CCITTFaxDecode\n"
         "/DecodeParms <</K 0 /EncodedByteAlign true /Columns 16 /Rows 4>>\n"},
        {"Group 3 one-dimensional", page(3, 0), 0, false,
         "/BitsPerComponent 1\n/ColorSpace /DeviceGray\n/Filter /CCITTFaxDecode\n"
         "/DecodeParms <</K 0 /Columns 16 /Rows 4>>\n"},
        {"Group 3 two-dimensional", with(page(3, 0), [](PageSpec& s) { s.t4Options = 1; }), 0, false,
         "/BitsPerComponent 1\n/ColorSpace /DeviceGray\n/Filter /CCITTFaxDecode\n"
         "/DecodeParms <</K 4 /Columns 16 /Rows 4>>\n"},
        {"Group 3 with uncompressed mode passes", with(page(3, 0), [](PageSpec& s) { s.t4Options = 2; }), 0, false,
         "/BitsPerComponent 1\n/ColorSpace /DeviceGray\n/Filter /CCITTFaxDecode\n"
         "/DecodeParms <</K 0 /Columns 16 /Rows 4>>\n"},
        {"Group 3, damaged rows", page(3, 0), 5, false,
         "/BitsPerComponent 1\n/ColorSpace /DeviceGray\n/Filter /CCITTFaxDecode\n"
         "/DecodeParms <</K 0 /Columns 16 /Rows 4 /EndOfLine true /DamagedRowsBeforeError 2>>\n"},
        {"Group 4, BlackIsZero", page(4, 1), 5, false,
         "/BitsPerComponent 1\n/ColorSpace /DeviceGray\n/Filter /CCITTFaxDecode\n"
         "/DecodeParms <</K -1 /Columns 16 /Rows 4 /BlackIs1 true>>\n"},
        {"Group 4 without PhotometricInterpretation is WhiteIsZero", page(4, std::nullopt), 0, false,
         "/BitsPerComponent 1\n/ColorSpace /DeviceGray\n/Filter /CCITTFaxDecode\n"
         "/DecodeParms <</K -1 /Columns 16 /Rows 4>>\n"},
        {"Group 4, T6Options 1 passes", with(page(4, 0), [](PageSpec& s) { s.t6Options = 1; }), 0, false,
         "/BitsPerComponent 1\n/ColorSpace /DeviceGray\n/Filter /CCITTFaxDecode\n"
         "/DecodeParms <</K -1 /Columns 16 /Rows 4>>\n"},
        {"stencil mask", page(4, 0), 0, true,
         "/BitsPerComponent 1\n/ImageMask true\n/Filter /CCITTFaxDecode\n/DecodeParms <</K -1 /Columns 16 /Rows 4>>\n"},
        {"8-bit gray stays gray under a mask", page(1, 1, 8), 0, true, "/BitsPerComponent 8\n/ColorSpace /DeviceGray\n"},
        {"4-bit gray is no mask either", page(1, 1, 4), 0, true, "/BitsPerComponent 4\n/ColorSpace /DeviceGray\n"},
        {"LZW, WhiteIsZero", page(5, 0, 8), 0, false,
         "/BitsPerComponent 8\n/ColorSpace /DeviceGray\n/Filter /LZWDecode\n/Decode [ 1 0 ]\n"},
        {"LZW with predictor", with(page(5, 0, 8), [](PageSpec& s) { s.predictor = 2; }), 0, false,
         "/BitsPerComponent 8\n/ColorSpace /DeviceGray\n/Filter /LZWDecode\n"
         "/DecodeParms <</Predictor 2 /Columns 16 /Colors 1>>\n/Decode [ 1 0 ]\n"},
        {"LZW RGB with predictor",
         with(page(5, 2, 8),
              [](PageSpec& s) {
                  // Three samples select Colors 3 in the predictor's parameters. The damagedRows
                  // of 3 in this case must leave no trace, since the setting concerns Group 3
                  // data.
                  s.samples = 3;
                  s.predictor = 2;
              }),
         3, false,
         "/BitsPerComponent 8\n/ColorSpace /DeviceRGB\n/Filter /LZWDecode\n"
         "/DecodeParms <</Predictor 2 /Columns 16 /Colors 3>>\n"},
        {"uncompressed CMYK",
         with(page(1, 5, 8),
              [](PageSpec& s) {
                  s.samples = 4;
                  // Four one-byte samples for each of 16 x 4 pixels make 256 bytes, so the
                  // uncompressed strip has its full size.
                  s.pieces = {std::string(16 * 4 * 4, 'c')};
              }),
         0, false, "/BitsPerComponent 8\n/ColorSpace /DeviceCMYK\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the whole text also catches entries that should not be there, such as a Decode
        // on a BlackIsZero image.
        EXPECT_EQ(imageDictionary(c.spec, c.damagedRows, c.mask), head + c.rest);
    }
}

TEST(PassThroughImage, PaletteLookups) {
    for (const uint32_t bits : {1u, 2u, 4u, 8u}) {
        SCOPED_TRACE(bits);
        const uint32_t entries = 1u << bits;
        PageSpec s;
        s.width = 8;
        s.height = 2;
        s.bits = bits;
        s.photometric = 3;
        // One row a strip gives the page two images, which is what the check for a shared lookup
        // needs.
        s.rowsPerStrip = 1;
        // Eight pixels of the given depth take as many bytes as there are bits in a sample, so
        // each string is exactly one row.
        s.pieces = {std::string(bits, '\1'), std::string(bits, '\2')};
        // A TIFF ColorMap lists all reds, then all greens, then all blues, in 16 bits. Entry 0 is
        // full white, entry 1 is 33023 or 0x80FF, and the others differ by component, so that
        // mixed-up channels show.
        for (uint32_t component = 0; component < 3; ++component)
            for (uint32_t i = 0; i < entries; ++i)
                s.colorMap.push_back(static_cast<uint16_t>(i == 0 ? 65535 : i == 1 ? 33023 : component * 256 + i));
        PassThrough t(tiffOf(s));
        IPdfDict* page = t.page();
        const std::vector<IPdfStream*> images = imagesOf(page);
        ASSERT_EQ(images.size(), 2u);
        auto* space = dynamic_cast<PdfArray*>(images[0]->get("ColorSpace"));
        ASSERT_NE(space, nullptr);
        ASSERT_EQ(space->size(), 4u);
        EXPECT_EQ(objectText(space->at(0)), "/Indexed");
        EXPECT_EQ(objectText(space->at(1)), "/DeviceRGB");
        // An Indexed space gives the highest index, not the number of colours: 8 bits make 256
        // entries and a value of 255.
        EXPECT_EQ(objectText(space->at(2)), std::to_string(entries - 1));
        // One lookup for the page's images.
        EXPECT_EQ(space->at(3), dynamic_cast<PdfArray*>(images[1]->get("ColorSpace"))->at(3));
        const std::string lookup = streamBody(dynamic_cast<IPdfStream*>(space->at(3)));
        // PDF stores the lookup as red, green, blue for one colour after another, one byte each,
        // so a 4-bit palette takes 48 bytes.
        ASSERT_EQ(lookup.size(), 3u * entries);
        // 65535 becomes FF. 33023 becomes 80, as it would be by taking the high byte of 0x80FF;
        // rounding it up would give 81.
        EXPECT_EQ(lookup.substr(0, 6), std::string("\xFF\xFF\xFF\x80\x80\x80", 6));
        // A 1-bit palette ends after two colours. In the others entry 2 holds 2, 258 and 514,
        // whose high bytes are 0, 1 and 2, which proves the regrouping by colour.
        if (entries > 2) {
            EXPECT_EQ(lookup.substr(6, 3), std::string("\x00\x01\x02", 3));
        }
    }
}

TEST(PassThroughImage, BodiesAreTheStoredBytes) {
    struct Case {
        const char* name;
        uint32_t compression;
        std::optional<uint32_t> fillOrder;
        int32_t damagedRows;
        std::string body;
    };
    // The length is given because the data ends in a zero byte, which a plain C string would lose.
    const std::string stored("\x01\x0F\xAA\x00", 4);
    // FillOrder 2 mirrors the bits in each byte: 01 becomes 80, 0F becomes F0 and AA becomes 55.
    // The end-of-line code is eleven zeros and a one, padded to the bytes 00 10. It is added after
    // the mirroring; had it been mirrored too, it would read 00 08.
    const Case cases[] = {
        {"as stored", 4, std::nullopt, 0, stored},
        {"FillOrder 1", 4, 1, 0, stored},
        {"FillOrder 2 reversed", 4, 2, 0, std::string("\x80\xF0\x55\x00", 4)},
        {"Group 3 with damaged rows gets an end-of-line code", 3, std::nullopt, 5, stored + std::string("\x00\x10", 2)},
        {"Group 3 reversed, then the code", 3, 2, 1, std::string("\x80\xF0\x55\x00\x00\x10", 6)},
        {"Group 4 ignores damaged rows", 4, std::nullopt, 5, stored},
        {"LZW ignores damaged rows", 5, std::nullopt, 5, stored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageSpec s;
        s.width = 32;
        s.height = 1;
        s.compression = c.compression;
        // LZW gets 8-bit samples and the CCITT compressions 1-bit ones, the depth that fax coding
        // works on.
        s.bits = c.compression == 5 ? 8 : 1;
        s.fillOrder = c.fillOrder;
        s.pieces = {stored};
        PassThrough t(tiffOf(s));
        // Set before page() runs, because the extra code is added while the body is written.
        t.record.damagedRows = c.damagedRows;
        EXPECT_EQ(streamBody(imagesOf(t.page()).at(0)), c.body);
    }
    // Large strips go through in pieces, byte for byte, both byte orders.
    for (const bool big : {false, true}) {
        PageSpec s;
        // 4000 pixels are 500 bytes a row, so 100 rows make the 50000 bytes filled in below.
        // Compression stays at its default, so this also covers FillOrder on uncompressed data.
        s.width = 4000;
        s.height = 100;
        s.fillOrder = 2;
        std::string pixels;
        // i * 7 alone repeats after 256 bytes. Adding i / 251 shifts the values by 1 or 2 over
        // that distance, so a block copied twice or out of place would not go unnoticed.
        for (int i = 0; i < 50000; ++i)
            pixels.push_back(static_cast<char>(i * 7 + i / 251));
        s.pieces = {pixels};
        PassThrough t(tiffOf(s, big));
        const std::string body = streamBody(imagesOf(t.page()).at(0));
        // Stops the test on a wrong length, as the loop below indexes the body by the length of
        // the input.
        ASSERT_EQ(body.size(), pixels.size());
        for (size_t i = 0; i < pixels.size(); ++i) {
            const auto in = static_cast<uint8_t>(pixels[i]);
            uint8_t turned = 0;
            // Works out the mirrored byte bit by bit, independently of the code under test: bit 0
            // moves to 7, bit 1 to 6 and so on.
            for (int bit = 0; bit < 8; ++bit)
                turned |= static_cast<uint8_t>(((in >> bit) & 1) << (7 - bit));
            ASSERT_EQ(static_cast<uint8_t>(body[i]), turned) << i;
        }
    }
}

TEST(PassThroughPage, RowsOfThePieces) {
    struct Case {
        const char* name;
        std::optional<uint32_t> rowsPerStrip;
        uint32_t strips;
        std::vector<std::string> heights;
    };
    // The image has 100 rows. At 30 a strip that is three full strips and one of 10. A missing
    // tag, 0 or a value above the height all come down to one strip of 100.
    const Case cases[] = {
        {"no RowsPerStrip", std::nullopt, 1, {"100"}},
        {"RowsPerStrip beyond the rows", 4294967295u, 1, {"100"}},
        {"RowsPerStrip 0 means all rows", 0, 1, {"100"}},
        {"30 rows a strip", 30, 4, {"30", "30", "30", "10"}},
        // A table longer than the rows need: the extra strips hold no rows and make no image.
        {"extra strips", 30, 6, {"30", "30", "30", "10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageSpec s = g4Page(8, 100, c.strips);
        // Replaces the value g4Page computed from the number of strips, so table length and row
        // count can disagree.
        s.rowsPerStrip = c.rowsPerStrip;
        PassThrough t(tiffOf(s));
        std::vector<std::string> heights;
        for (IPdfStream* image : imagesOf(t.page()))
            heights.push_back(objectText(image->get("Height")));
        EXPECT_EQ(heights, c.heights);
    }
}

TEST(PassThroughPage, ResolutionsAndTheirUnit) {
    struct Case {
        const char* name;
        std::optional<std::pair<uint32_t, uint32_t>> x, y;
        std::optional<uint32_t> unit;
        int32_t defaultResolution;
        const char* mediaBox;
    };
    using R = std::pair<uint32_t, uint32_t>;
    // For 200 x 400 pixels, 300 per inch gives 48 x 96 points. An unusable value falls back to the
    // default on its own axis alone, so a zero x gives 48 while y keeps its 400. In centimetres
    // 100 is 254 per inch, hence 200 * 72 / 254 = 56.6929. When one axis is defaulted the other is
    // not converted: 100 then gives 144.
    const Case cases[] = {
        {"both given", R{144, 1}, R{72, 1}, std::nullopt, 300, "[ 0 0 100 400 ]"},
        {"missing: the default", std::nullopt, std::nullopt, std::nullopt, 300, "[ 0 0 48 96 ]"},
        {"another default", std::nullopt, std::nullopt, std::nullopt, 100, "[ 0 0 144 288 ]"},
        {"zero", R{0, 1}, R{72, 1}, std::nullopt, 300, "[ 0 0 48 400 ]"},
        {"below 0.01", R{1, 1000}, R{72, 1}, std::nullopt, 300, "[ 0 0 48 400 ]"},
        {"no number (0/0)", R{0, 0}, R{72, 1}, std::nullopt, 300, "[ 0 0 48 400 ]"},
        {"absurdly fine", R{4000000000u, 1}, R{72, 1}, std::nullopt, 300, "[ 0 0 48 400 ]"},
        {"centimetres", R{100, 1}, R{100, 1}, 3, 300, "[ 0 0 56.6929 113.3858 ]"},
        {"centimetres with one axis defaulted stay as they are", R{100, 1}, std::nullopt, 3, 300,
         "[ 0 0 144 96 ]"},
        {"inches", R{100, 1}, R{100, 1}, 2, 300, "[ 0 0 144 288 ]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageSpec s = g4Page(200, 400);
        s.xres = c.x;
        s.yres = c.y;
        s.unit = c.unit;
        PassThrough t(tiffOf(s));
        // The default is read when the page is made, so it has to be set between opening the file
        // and calling page().
        t.record.defaultResolution = c.defaultResolution;
        EXPECT_EQ(mediaBoxOf(t.page()), c.mediaBox);
    }
}

// A page that would pass 14400 units a side is scaled down to fit, as a
// canvas page is; one that would then have no size is refused.
TEST(PassThroughPage, PagesBeyondTheLargestSideAreScaledToFit) {
    PageSpec s = g4Page(200, 400, 2);
    // One pixel per inch makes the page 14400 x 28800 points. Halving both sides brings the height
    // to 14400 and keeps the proportions; the strips shrink with it, from 14400 to 7200 points
    // each.
    s.xres = s.yres = std::make_pair(1u, 1u);
    s.unit = 1;
    PassThrough t(tiffOf(s));
    IPdfDict* page = t.page();
    EXPECT_EQ(mediaBoxOf(page), "[ 0 0 7200 14400 ]");
    EXPECT_EQ(contentOf(page), "q\n7200 0 0 7200 0 7200 cm\n/I-0 Do\nQ\nq\n7200 0 0 7200 0 0 cm\n/I-1 Do\nQ\n");

    // One pixel at 100000 per inch is 0.00072 points wide, while a million rows at 0.01 per inch
    // are 7.2 billion points high. Scaling that height to 14400 leaves practically nothing of the
    // width.
    PageSpec needle = g4Page(1, 1000000);
    needle.xres = std::make_pair(100000u, 1u);
    needle.yres = std::make_pair(1u, 100u);
    PassThrough n(tiffOf(needle));
    // Counted after opening and before the call, so that anything the refused page left behind
    // shows as a difference.
    const size_t objects = n.doc->objects.size();
    try {
        n.page();
        ADD_FAILURE() << "no error";
    } catch (const ETiffError& e) {
        EXPECT_EQ(e.message, "image resolution gives a page of no size");
    }
    EXPECT_TRUE(n.doc->pages.empty());
    EXPECT_EQ(n.doc->objects.size(), objects);
}

TEST(PassThroughPage, TinyPagesStillGetAMediaBox) {
    PageSpec s = g4Page(3, 2);
    s.xres = std::make_pair(300u, 1u);
    s.yres = std::make_pair(300u, 1u);
    PassThrough t(tiffOf(s));
    IPdfDict* page = t.page();
    // Three pixels at 300 per inch are 0.72 points and two are 0.48. The MediaBox is raised to 1 x
    // 1, but the image keeps its true size in the lower left corner.
    EXPECT_EQ(mediaBoxOf(page), "[ 0 0 1 1 ]");
    EXPECT_EQ(contentOf(page), "q\n0.72 0 0 0.48 0 0 cm\n/I-0 Do\nQ\n");
}

TEST(PassThroughPage, RefusalsLeaveTheDocumentAlone) {
    auto with = [](const std::function<void(PageSpec&)>& change) {
        // The base is a valid page of 16 x 8 pixels in two strips of 4 rows, so a refusal comes
        // from the change a case makes to it.
        PageSpec s = g4Page(16, 8, 2);
        change(s);
        return std::vector<PageSpec>{s};
    };
    struct Case {
        const char* name;
        std::vector<PageSpec> pages;
        // A required tag that is absent is reported with 1000 in several cases, but absent
        // Compression and ColorMap use 2800 like the other refusals.
        int32_t code;
        std::string message;
    };
    // The counts in the messages follow from the base page: 8 rows at 2 a strip need 4 strips,
    // where the file has 2 pieces.
    const Case cases[] = {
        {"no ImageWidth", with([](PageSpec& s) { s.width.reset(); }), 1000, "Can't find ImageWidth tag"},
        {"no ImageLength", with([](PageSpec& s) { s.height.reset(); }), 1000, "Can't find ImageLength tag"},
        {"PhotometricInterpretation 6", with([](PageSpec& s) { s.photometric = 6; }), 2800,
         "Unsupported or invalid value for tag PHOTOMETRICINTERPRETATION"},
        {"transparency mask", with([](PageSpec& s) { s.photometric = 4; }), 2800,
         "Can not convert TIFF transparency mask"},
        {"marked transparency mask", with([](PageSpec& s) { s.subFileType = 4; }), 2800,
         "Can not convert TIFF transparency mask"},
        {"no StripOffsets", with([](PageSpec& s) { s.offsets = false; }), 1000, "Can't find StripOffsets tag"},
        {"no StripByteCounts", with([](PageSpec& s) { s.byteCounts = false; }), 1000,
         "Can't find StripByteCounts tag"},
        {"no Compression", with([](PageSpec& s) { s.compression.reset(); }), 2800, "Can't find Compression tag"},
        {"JPEG", with([](PageSpec& s) { s.compression = 7; }), 2800, "Unsupported compression type (7)"},
        {"old Deflate", with([](PageSpec& s) { s.compression = 32946; }), 2800, "Unsupported compression type (32946)"},
        {"PackBits", with([](PageSpec& s) { s.compression = 32773; }), 2800, "PackBits data can not be passed through"},
        {"Group 3 fill bits", with([](PageSpec& s) {
             s.compression = 3;
             s.t4Options = 4;
         }),
         2800, "T4Option tag with Bit 2 set is not supported"},
        {"Group 4 uncompressed mode", with([](PageSpec& s) { s.t6Options = 2; }), 2800,
         "T6Options tag with bit 1 set (CCITT uncompressed mode) is not supported"},
        {"width 0", with([](PageSpec& s) { s.width = 0; }), 2800, "invalid image size 0 x 8"},
        {"length 0", with([](PageSpec& s) { s.height = 0; }), 2800, "invalid image size 16 x 0"},
        {"too few strips", with([](PageSpec& s) { s.rowsPerStrip = 2; }), 2800,
         "Can't read StripOffsets tag: it holds 2 values for 4 strips"},
        {"no strips at all", with([](PageSpec& s) { s.pieces.clear(); }), 2800,
         "Can't read StripOffsets tag: it holds no values"},
        {"too few tiles", with([](PageSpec& s) {
             // 16 pixels in tiles of 4 make four across, and 8 rows in tiles of 8 make one down,
             // so 4 tiles are due and the page has 2.
             s.tileWidth = 4;
             s.tileLength = 8;
         }),
         2800, "Can't read TileOffsets tag: it holds 2 values for 4 tiles"},
        {"tile width 0", with([](PageSpec& s) {
             s.tileWidth = 0;
             s.tileLength = 8;
         }),
         2800, "invalid tile size 0 x 8"},
        {"no TileLength", with([](PageSpec& s) { s.tileWidth = 16; }), 1000, "Can't find TileLength tag"},
        {"16-bit gray", with([](PageSpec& s) {
             s.bits = 16;
             s.photometric = 1;
         }),
         2800, "Can not pass the image through: 16 bits per sample"},
        {"no ColorMap", with([](PageSpec& s) { s.photometric = 3; s.compression = 1; }), 2800,
         "Can't find ColorMap tag"},
        {"short ColorMap", with([](PageSpec& s) {
             s.photometric = 3;
             s.compression = 1;
             // One bit gives two colours of three values each, so 6 are needed and these are one
             // short.
             s.colorMap = {1, 2, 3, 4, 5};
         }),
         2800, "Can't read ColorMap tag: it holds 5 values, where a palette of 1 bit takes 6"},
        {"strip outside the file", with([](PageSpec& s) {
             // Read as little-endian, both offsets are 65536, far past the end of this small file.
             // The page's own table is switched off below so that this is the only StripOffsets
             // entry.
             s.extra.push_back({273, 4, 2, std::string("\x00\x00\x01\x00\x00\x00\x01\x00", 8)});
             s.offsets = false;
         }),
         2800, "strip data lies outside the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassThrough t(tiffOf(c.pages));
        const size_t objects = t.doc->objects.size();
        try {
            t.page();
            // Records the failure without leaving the test, so the checks for leftovers and the
            // remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.code, c.code);
            EXPECT_EQ(e.message, c.message);
        }
        EXPECT_TRUE(t.doc->pages.empty());
        EXPECT_EQ(t.doc->objects.size(), objects);
        // A refused page must not use up an image number either, or the next good page would start
        // with a gap in its names.
        EXPECT_EQ(TiffPdfFunction::imageCounter(*t.doc), 0);
    }
    // The file's one strip may lack its byte count; the reader then refuses it.
    PageSpec alone = g4Page(16, 8);
    // With two strips a missing table is refused as "Can't find StripByteCounts tag". A single
    // strip gets past that check, so the message expected here is a different one.
    alone.byteCounts = false;
    PassThrough t(tiffOf(alone));
    try {
        t.page();
        ADD_FAILURE() << "no error";
    } catch (const ETiffError& e) {
        EXPECT_EQ(e.message, "StripByteCounts tag not found");
    }
    PassThrough beyond(tiffOf(g4Page(16, 8)));
    // Page indexes start at 0, so 1 is already past the end of this one-page file.
    EXPECT_THROW(beyond.page(1), ETiffError);
}

TEST(PassThroughPage, AnInterruptComesBeforeAnyObject) {
    PassThrough t(tiffOf(g4Page(16, 8, 2)));
    const size_t objects = t.doc->objects.size();
    // The request is raised before page() starts, so it is pending at the first point where the
    // call looks for it.
    requestInterrupt();
    try {
        t.page();
        ADD_FAILURE() << "no error";
    } catch (const EConsoleInterruptError& e) {
        EXPECT_EQ(e.message, "program cancelled by user");
    }
    // The request is not tied to this document, so it is withdrawn here to keep it from stopping
    // the tests that follow.
    clearInterrupt();
    EXPECT_TRUE(t.doc->pages.empty());
    EXPECT_EQ(t.doc->objects.size(), objects);
}

TEST(PassThroughImage, OneImageOnItsOwn) {
    PassThrough t(tiffOf(g4Page(16, 8, 2)));
    // Picks the second strip, counted from 0. The file has 8 rows in two strips, so the image is 4
    // rows high.
    IPdfStream* image = t.record.writeImage(*t.doc, 0, 1, false);
    // The number in the name comes from the document's counter and not from the strip, so strip 1
    // is called I-0 when it is written first.
    EXPECT_EQ(objectText(image->get("Name")), "/I-0");
    EXPECT_EQ(objectText(image->get("Height")), "4");
    EXPECT_EQ(streamBody(image), "g4 data 1");
    // An image written this way adds no page; the caller has to place it.
    EXPECT_TRUE(t.doc->pages.empty());
    // Two strips allow the indexes 0 and 1, so 2 and -1 lie just outside on either side.
    EXPECT_THROW(t.record.writeImage(*t.doc, 0, 2, false), ETiffError);
    EXPECT_THROW(t.record.writeImage(*t.doc, 0, -1, false), ETiffError);
    t.record.imageNamePrefix = "Im";
    // The prefix is put before the number as it is, without a hyphen. The number is 1, which shows
    // that the two refused calls took none.
    EXPECT_EQ(objectText(t.record.writeImage(*t.doc, 0, 0, false)->get("Name")), "/Im1");
}

} // namespace
