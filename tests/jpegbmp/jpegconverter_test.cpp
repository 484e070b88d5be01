// The JPEG converter into a document in memory: the image objects and their
// bytes, the page sizes the resolutions give, the content and resources of a
// page, inputs that are refused without a trace, and thumbnails.
#include "jpegbmp/jpegconverter.h"

#include "convertertest.h"
#include "foundation/exception.h"
#include "jpegbmp/jpegdecoder.h"
#include "jpegbmp/jpegreader.h"
#include "jpegfiles.h"
#include "libjpegdecode.h"
#include "raster/canvas.h"
#include "support/pdftools.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

using namespace tsylib;
using namespace tsytest;

namespace {

using Converter = TestConverter<JPEGConverter>;

PdfDict* resourcesOf(IPdfDict* page) { return dynamic_cast<PdfDict*>(page->get("Resources")); }

IPdfStream* imageOf(IPdfDict* page, const std::string& name) {
    auto* images = dynamic_cast<PdfDict*>(resourcesOf(page)->get("XObject"));
    return images ? dynamic_cast<IPdfStream*>(images->get(name)) : nullptr;
}

std::string contentOf(IPdfDict* page) { return streamBody(dynamic_cast<IPdfStream*>(page->get("Contents"))); }

// rgb.jpg (or another file cjpeg wrote) with its JFIF segment replaced (or
// dropped, for units < 0).
std::string withJfif(int units, int xDensity, int yDensity, const char* file = "rgb.jpg") {
    const std::string rgb = jpegFiles().bytes(file);
    EXPECT_EQ(rgb.substr(2, 4), std::string("\xFF\xE0\x00\x10", 4)) << "cjpeg writes a JFIF segment first";
    const std::string jfif = units < 0 ? "" : jfifSegment(1, 2, units, xDensity, yDensity);
    return jpegSOI + jfif + rgb.substr(20);
}

TEST(JpegConverter, PagesCarryTheFilesOwnBytesUnderDCTDecode) {
    const auto& files = jpegFiles();
    struct Case {
        const char* file;
        const char* colorSpace;
        bool decode;
    } cases[] = {
        {"gray.jpg", "/DeviceGray", false},      {"rgb.jpg", "/DeviceRGB", false},
        {"cmyk.jpg", "/DeviceCMYK", true},       {"progressive.jpg", "/DeviceRGB", false},
        {"restart.jpg", "/DeviceRGB", false},    {"exif.jpg", "/DeviceRGB", false},
        {"firstscan.jpg", "/DeviceRGB", false},  {"sequential.jpg", "/DeviceRGB", false},
    };
    Converter c;
    TempDir folder("tsyjpegconv-");
    int n = 0;
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.file);
        const std::string bytes = files.bytes(tc.file);
        IPdfDict* page = c.convert(bytes, tc.file);
        ASSERT_NE(page, nullptr);
        const std::string name = "I-" + std::to_string(n++);
        IPdfStream* image = imageOf(page, name);
        ASSERT_NE(image, nullptr);
        std::vector<std::string> keys{"Type", "Subtype", "Name", "Width", "Height", "BitsPerComponent", "Filter",
                                      "ColorSpace"};
        if (tc.decode)
            keys.push_back("Decode");
        EXPECT_EQ(dictionaryKeys(*image), keys);
        EXPECT_EQ(objectText(image->get("Name")), "/" + name);
        EXPECT_EQ(objectText(image->get("Width")) + " " + objectText(image->get("Height")), "96 64");
        EXPECT_EQ(objectText(image->get("Filter")), "/DCTDecode");
        EXPECT_EQ(objectText(image->get("ColorSpace")), tc.colorSpace);
        if (tc.decode) {
            EXPECT_EQ(objectText(image->get("Decode")), "[ 1 0 1 0 1 0 1 0 ]");
        }
        EXPECT_TRUE(streamBody(image) == bytes) << "the image body is the file";
        // No JFIF density: 150 dots per inch.
        EXPECT_EQ(contentOf(page), "q\n46.08 0 0 30.72 0 0 cm\n/" + name + " Do\nQ\n");
        EXPECT_EQ(dictionaryKeys(*resourcesOf(page)), (std::vector<std::string>{"XObject", "ProcSet"}));
        EXPECT_EQ(objectText(resourcesOf(page)->get("ProcSet")), "[ /PDF /ImageC ]");
        EXPECT_EQ(c.pending, ".");
        c.pending.clear();
    }
    EXPECT_TRUE(c.lines.empty());
    writeDocument(*c.document, folder / "all.pdf");
    expectQpdfClean(folder / "all.pdf");
    EXPECT_EQ(pdfImages(folder / "all.pdf").size(), std::size(cases));
    const CommandResult drawn = runProgram({"mutool", "draw", "-q", "-o", folder / "page%d.png", "-r", "20", folder / "all.pdf"});
    EXPECT_EQ(drawn.status, 0) << drawn.output;
    EXPECT_EQ(drawn.output.find("error"), std::string::npos) << drawn.output;
}

TEST(JpegConverter, PageSizesFollowTheResolution) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* defaultDpi;
        const char* media; // the MediaBox
        const char* cm;    // the content's second line
    } cases[] = {
        {"units 1, 72 dpi", withJfif(1, 72, 72), "150", "[ 0 0 96 64 ]", "96 0 0 64 0 0 cm"},
        {"no JFIF", withJfif(-1, 0, 0), "150", "[ 0 0 46.08 30.72 ]", "46.08 0 0 30.72 0 0 cm"},
        {"no JFIF, 300 dpi", withJfif(-1, 0, 0), "300", "[ 0 0 23.04 15.36 ]", "23.04 0 0 15.36 0 0 cm"},
        {"units 2, 100 per cm", withJfif(2, 100, 100), "150", "[ 0 0 27.2126 18.1417 ]", "27.2126 0 0 18.1417 0 0 cm"},
        {"units 0, aspect 1:2", withJfif(0, 1, 2), "150", "[ 0 0 46.08 15.36 ]", "46.08 0 0 15.36 0 0 cm"},
        {"units 0, no density", withJfif(0, 0, 0), "150", "[ 0 0 46.08 30.72 ]", "46.08 0 0 30.72 0 0 cm"},
        {"units 1, no density", withJfif(1, 0, 0), "150", "[ 0 0 46.08 30.72 ]", "46.08 0 0 30.72 0 0 cm"},
        {"units 1, 72 by 0", withJfif(1, 72, 0), "150", "[ 0 0 96 30.72 ]", "96 0 0 30.72 0 0 cm"},
        {"unknown units", withJfif(7, 72, 72), "150", "[ 0 0 96 64 ]", "96 0 0 64 0 0 cm"},
        {"default truncated", withJfif(-1, 0, 0), "150.9", "[ 0 0 46.08 30.72 ]", "46.08 0 0 30.72 0 0 cm"},
        // A default below 1 dpi counts as 1: never a page of infinite size.
        {"default below 1", withJfif(-1, 0, 0), "0.5", "[ 0 0 6912 4608 ]", "6912 0 0 4608 0 0 cm"},
        // Less than a unit a side: drawn at its size on a page of one unit.
        {"tiny", withJfif(2, 65535, 65535), "150", "[ 0 0 1 1 ]", "0.0415 0 0 0.0277 0 0 cm"},
        // Beyond 14400 units a side: scaled down to fit, the image drawn whole.
        {"1 dpi", withJfif(1, 1, 1, "big.jpg"), "150", "[ 0 0 14400 10800 ]", "14400 0 0 10800 0 0 cm"},
        {"default below 1, large", withJfif(-1, 0, 0, "big.jpg"), "0.5", "[ 0 0 14400 10800 ]",
         "14400 0 0 10800 0 0 cm"},
        {"1 by 2 dpi", withJfif(1, 1, 2, "big.jpg"), "150", "[ 0 0 14400 5400 ]", "14400 0 0 5400 0 0 cm"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        Converter c(Settings{{"defaultdpi", tc.defaultDpi}});
        IPdfDict* page = c.convert(tc.bytes);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(objectText(page->get("MediaBox")), tc.media);
        EXPECT_EQ(contentOf(page), std::string("q\n") + tc.cm + "\n/I-0 Do\nQ\n");
    }
}

TEST(JpegConverter, ImageNamesStartAgainInEveryDocument) {
    const std::string rgb = jpegFiles().bytes("rgb.jpg");
    Converter c;
    EXPECT_NE(imageOf(c.convert(rgb), "I-0"), nullptr);
    EXPECT_NE(imageOf(c.convert(rgb), "I-1"), nullptr);
    c.startDocument();
    EXPECT_NE(imageOf(c.convert(rgb), "I-0"), nullptr);
}

TEST(JpegConverter, RefusedInputsLeaveNoPageAndNoObject) {
    const auto& files = jpegFiles();
    const std::string rgb = files.bytes("rgb.jpg");
    const std::string tables = rgb.substr(20, rgb.find("\xFF\xC0") - 20); // quantisation tables
    auto image = [&](int sof, int components, int precision = 8) {
        return jpegSOI + tables + frameHeader(sof, 8, 8, components, precision) + scanHeader(components) +
               std::string(4, '\x55') + jpegEOI;
    };
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
        int code;
    } cases[] = {
        {"text", "This is no JPEG file at all.\n", "photo.jpg is not a valid JPEG file", 2900},
        {"empty", "", "photo.jpg is not a valid JPEG file", 2900},
        {"cut in the scan", rgb.substr(0, rgb.size() / 2), "unexpected end of file", 2900},
        {"cut in a table", rgb.substr(0, 30), "unexpected end of file", 2900},
        {"two components", image(0xC0, 2), "Unsupported JPEG color space", 1000},
        {"lossless frame", image(0xC3, 3), "JPEG SOF3 frame header is not supported", 2900},
        {"12-bit samples", image(0xC1, 3, 12), "JPEG sample precision of 12 bits is not supported", 2900},
        {"JFIF 2", jpegSOI + jfifSegment(2, 0, 1, 72, 72) + rgb.substr(20), "JPEG version is not supported", 2900},
    };
    Converter c;
    c.convert(rgb); // the document already holds a page
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        c.pending.clear();
        const Exception e = c.refusal(tc.bytes);
        EXPECT_EQ(e.message, tc.message);
        EXPECT_EQ(e.code, tc.code);
        EXPECT_TRUE(c.lines.empty());
    }
    // A refused image takes no name.
    EXPECT_NE(imageOf(c.convert(rgb), "I-1"), nullptr);
}

// Headers libjpeg refuses up to the first scan, and frames beyond the pixel
// cap, would give pages no reader draws: refused as JPEG data. Each refusal
// comes from where the table says, and agrees with libjpeg's own decoder
// reading the file whole at full size (refused: its error_exit was called,
// with the same message); the sound files that look wrong make pages, and
// libjpeg decodes them.
TEST(JpegConverter, HeadersThatNoDecoderTakesAreRefused) {
    Converter c;
    for (const AlteredJpeg& altered : alteredJpegs()) {
        SCOPED_TRACE(altered.name);
        std::istringstream in(altered.bytes);
        switch (altered.verdict) {
        case JpegVerdict::pixelCap:
            break; // no decode of 65500 × 65500 pixels
        case JpegVerdict::libjpegHeaders:
            try {
                FilterJPEG().checkHeaders(in);
                ADD_FAILURE() << "libjpeg's reading up to the first scan took the file";
            } catch (const EFilterError& e) {
                EXPECT_EQ(e.message, altered.message);
            }
            break;
        case JpegVerdict::scanCheck:
            // libjpeg's reading up to the first scan takes the file.
            EXPECT_FALSE(FilterJPEG().checkHeaders(in));
            in.clear();
            in.seekg(0);
            EXPECT_EQ(JPEGBase(&in, 150).images.front()->headerFault, altered.message);
            break;
        case JpegVerdict::accepted:
            EXPECT_NE(c.convert(altered.bytes), nullptr);
            break;
        }
        if (altered.verdict != JpegVerdict::accepted) {
            const Exception e = c.refusal(altered.bytes);
            EXPECT_EQ(e.message, altered.message);
            EXPECT_EQ(e.code, 2900);
            EXPECT_TRUE(c.reportsFailureAlways(e));
        }
        if (altered.verdict != JpegVerdict::pixelCap) {
            const LibjpegDecode libjpeg = libjpegDecode(altered.bytes);
            EXPECT_EQ(libjpeg.refused, altered.verdict != JpegVerdict::accepted) << libjpeg.message;
            EXPECT_EQ(libjpeg.message, altered.message);
        }
    }
    // Reported like any failed input.
    EXPECT_FALSE(c.reportsFailureAlways(Exception("Unsupported JPEG color space")));
    // No pixel is decoded: data cut in the first scan, or garbage in a later
    // scan of a progressive image, still makes a page.
    const std::string rgb = jpegFiles().bytes("rgb.jpg");
    const size_t scan = rgb.find("\xFF\xDA");
    EXPECT_NE(c.convert(rgb.substr(0, scan + 40) + jpegEOI), nullptr);
    std::string garbage = jpegFiles().bytes("bigprogressive.jpg");
    const size_t lastScan = garbage.rfind("\xFF\xDA");
    ASSERT_GT(garbage.size(), lastScan + 2200);
    garbage.replace(lastScan + 100, 2000, 2000, '\x55');
    EXPECT_NE(c.convert(garbage), nullptr);
    std::istringstream in(garbage);
    std::ostringstream rows;
    EXPECT_THROW(FilterJPEG().unencode(in, rows, -1), EFilterError); // what a decode would find
}

TEST(JpegConverter, OnlyTheFirstOfTwoJoinedImagesBecomesAPage) {
    const auto& files = jpegFiles();
    Converter c;
    IPdfDict* page = c.convert(files.bytes("gray.jpg") + files.bytes("rgb.jpg"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(c.document->pages.size(), 1u);
    EXPECT_TRUE(streamBody(imageOf(page, "I-0")) == files.bytes("gray.jpg"));
}

TEST(JpegConverter, AnInterruptStopsBeforeTheInputIsRead) {
    Converter c;
    requestInterrupt();
    const Exception e = c.refusal(jpegFiles().bytes("rgb.jpg"));
    clearInterrupt();
    EXPECT_EQ(e.message, "program cancelled by user");
    EXPECT_EQ(c.pending, "");
}

TEST(JpegConverter, TheDefaultResolutionMustBePositive) {
    for (const char* value : {"0", "-3", "0.00001", "nan", "words"}) {
        SCOPED_TRACE(value);
        Converter c;
        c.parameters["defaultdpi"] = value;
        try {
            c.applyParameters();
            ADD_FAILURE();
        } catch (const Exception& e) {
            EXPECT_EQ(e.message, "The DefaultDPI value in ombrix.ini must be greater than zero");
        }
    }
}

TEST(JpegConverter, ImagesOfInputFilesCanStayInTheFilesUntilTheDocumentIsWritten) {
    const std::string rgb = jpegFiles().bytes("rgb.jpg");
    TempDir folder("tsyjpegfile-");
    const std::string input = folder / "photo.jpg";
    writeFile(input, rgb + "trailing bytes");
    for (const bool fromFiles : {false, true}) {
        SCOPED_TRACE(fromFiles);
        Converter c;
        c.imagesFromInputFiles = fromFiles;
        IPdfDict* page = c.convertFile(input, "");
        c.newDocument = false;
        ASSERT_NE(page, nullptr);
        IPdfStream* image = imageOf(page, "I-0");
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->bodySource() != nullptr, fromFiles);
        EXPECT_EQ(image->size(), static_cast<std::streamoff>(rgb.size()));
        // A stream that is no file convertFile opened is copied.
        IPdfStream* copied = imageOf(c.convert(rgb), "I-1");
        ASSERT_NE(copied, nullptr);
        EXPECT_EQ(copied->bodySource(), nullptr);
        const std::string pdf = folder / "out.pdf";
        writeDocument(*c.document, pdf);
        expectQpdfClean(pdf);
        ASSERT_TRUE(runIn(folder.path(), "pdfimages -j out.pdf image"));
        EXPECT_TRUE(readFile(folder / "image-000.jpg") == rgb);
    }
    // A file that changed after its conversion: the write fails instead of
    // taking other bytes.
    Converter c;
    c.imagesFromInputFiles = true;
    c.convertFile(input, "");
    ::usleep(30000);
    writeFile(input, rgb);
    std::ostringstream out;
    EXPECT_THROW(c.document->write(out), EPdfError);
}

// --- Thumbnails

TEST(JpegConverter, ThumbnailCanvasesShowWhatThePageShows) {
    const auto& files = jpegFiles();
    ASSERT_TRUE(runIn(files.folder.path(), "test -f wide.jpg || convert -size 1800x900 gradient:navy-gold wide.jpg"));
    auto document = newDocument();
    struct Case {
        const char* file;
        int width, height;
        const char* colorSpace;
        const char* reference; // the command that prints the samples
        bool pnm;
    } cases[] = {
        {"gray.jpg", 96, 64, "DeviceGray", "djpeg -pnm gray.jpg", true},
        {"rgb.jpg", 96, 64, "DeviceRGB", "djpeg -pnm rgb.jpg", true},
        // The page inverts the stored samples through /Decode; so does the thumbnail.
        {"cmyk.jpg", 96, 64, "DeviceCMYK", "convert cmyk.jpg -depth 8 cmyk:-", false},
        // Reduced by DCT scaling while both sides keep 424 pixels.
        {"wide.jpg", 900, 450, "DeviceRGB", "djpeg -pnm -scale 1/2 wide.jpg", true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.file);
        std::istringstream in(readFile(files.path(tc.file)));
        const std::string printed = outputOf(files.folder.path(), tc.reference);
        JPEGBase reader(&in, 150);
        const auto canvas = reader.images.front()->decodeToCanvas(*document);
        EXPECT_EQ(canvas->width, tc.width);
        EXPECT_EQ(canvas->height, tc.height);
        EXPECT_STREQ(canvas->colorSpaceName(), tc.colorSpace);
        EXPECT_EQ(canvas->xResolution, 1.0f);
        EXPECT_TRUE(samplesOf(*canvas) == (tc.pnm ? pnmPixels(printed) : printed));
    }
}

TEST(JpegConverter, ThumbnailsGoOnEveryPage) {
    const auto& files = jpegFiles();
    Converter c(Settings{{"thumbnail", "true"}});
    for (const char* file : {"gray.jpg", "cmyk.jpg", "progressive.jpg", "exif.jpg"}) {
        SCOPED_TRACE(file);
        IPdfDict* page = c.convert(files.bytes(file));
        ASSERT_NE(page, nullptr);
        EXPECT_NE(dynamic_cast<IPdfStream*>(page->get("Thumb")), nullptr);
    }
    EXPECT_EQ(objectText(c.document->catalog->get("PageMode")), "/UseThumbs");
    EXPECT_TRUE(c.lines.empty());
}

TEST(JpegConverter, AThumbnailThatCannotBeMadeIsAWarningAndThePageStays) {
    const std::string rgb = jpegFiles().bytes("rgb.jpg");
    // The scan ends early but the file still ends with its EOI: the marker
    // walk takes it, libjpeg reports corrupt data.
    const size_t scan = rgb.find("\xFF\xDA");
    const std::string cut = rgb.substr(0, (scan + rgb.size()) / 2) + jpegEOI;
    for (const bool thumbnails : {false, true}) {
        SCOPED_TRACE(thumbnails);
        Converter c(Settings{{"thumbnail", thumbnails ? "true" : "false"}});
        IPdfDict* page = c.convert(cut, "cut.jpg");
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->get("Thumb"), nullptr);
        EXPECT_EQ(c.document->catalog->get("PageMode"), nullptr);
        EXPECT_TRUE(streamBody(imageOf(page, "I-0")) == cut);
        if (thumbnails) {
            // The warning's line is ended by the end of the input's line.
            EXPECT_EQ(c.lines, std::vector<std::string>{"."});
            EXPECT_EQ(c.pending.rfind("**** Warning: no thumbnail for cut.jpg: Corrupt JPEG data", 0), 0u)
                << c.pending;
        } else {
            EXPECT_TRUE(c.lines.empty());
        }
    }
}

} // namespace
