// The standard-tool helpers the image tests judge with: a page with a known
// image must come back from pdfimages and mutool exactly as it was drawn.
#include "pdf/pdfbase.h"
#include "pdf/pdfcontent.h"
#include "support/pdfsupport.h"
#include "support/pdftools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tsylib;
using namespace tsytest;

namespace {

// Builds a one-page PDF, writes it to disk and then reads that file back through outside tools,
// first as a list of images and then as rendered pixels, so the write must come before the tool
// calls.
class StandardTools : public PdfFileTest {
protected:
    StandardTools() : PdfFileTest("tools") {}
};

// One page of 2 by 1 inches showing a 2 by 1 gray image: black left, a mid
// gray right.
TEST_F(StandardTools, ImageListAndPixelsOfAKnownPage)
{
    auto doc = newDocument();
    IPdfDict* page = doc->newPage(144, 72);
    auto* image = new IPdfStream(doc.get());
    image->put("Type", new PdfName("XObject"));
    image->put("Subtype", new PdfName("Image"));
    image->put("Width", new PdfNumber(2));
    image->put("Height", new PdfNumber(1));
    image->put("ColorSpace", new PdfName("DeviceGray"));
    image->put("BitsPerComponent", new PdfNumber(8));
    // The length is given because the first sample is a zero byte, where a C string would end.
    image->body().write("\x00\x80", 2);
    auto* xobjects = new PdfDict;
    xobjects->put("Im0", image);
    dynamic_cast<PdfDict*>(page->get("Resources"))->put("XObject", xobjects);
    PdfContent content;
    // The matrix stretches the unit square that an image fills over the whole page, so each sample
    // covers 72 by 72 points.
    content.op("q").real(144).real(0).real(0).real(72).real(0).real(0).op("cm").name("Im0").op("Do").op("Q");
    content.writeTo(doc->getContents(page)->body());
    const std::string file = path("image.pdf");
    writeDocument(*doc, file);

    expectQpdfClean(file);

    const std::vector<PdfImageEntry> images = pdfImages(file);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].page, 1);
    EXPECT_EQ(images[0].type, "image");
    EXPECT_EQ(images[0].width, 2);
    EXPECT_EQ(images[0].height, 1);
    EXPECT_EQ(images[0].color, "gray");
    EXPECT_EQ(images[0].components, 1);
    EXPECT_EQ(images[0].bitsPerComponent, 8);
    EXPECT_EQ(images[0].encoding, "image");

    struct Case {
        const char* colorspace;
        int channels;
    };
    for (const Case& c : {Case{"gray", 1}, Case{"rgb", 3}, Case{"rgba", 4}}) {
        SCOPED_TRACE(c.colorspace);
        // At 36 dots per inch the page is 72 by 36 pixels and the two samples meet at x = 36, so
        // columns 10 and 60 lie well away from the edge.
        const RenderedPage shown = renderPage(file, 1, 36, c.colorspace);
        ASSERT_EQ(shown.width, 72);
        ASSERT_EQ(shown.height, 36);
        ASSERT_EQ(shown.channels, c.channels);
        for (const int y : {0, 17, 35}) {
            EXPECT_EQ(shown.at(10, y)[0], 0);
            EXPECT_EQ(shown.at(60, y)[0], 0x80);
            // One channel has no index 2, so gray reads index 0 again; rgb and rgba check their
            // last colour channel.
            EXPECT_EQ(shown.at(60, y)[c.channels == 1 ? 0 : 2], 0x80);
        }
        if (c.channels == 4) {
            EXPECT_EQ(shown.at(60, 0)[3], 255);
        }
    }
}

} // namespace
