// The decode decision: which pages pass through and which are decoded, what a
// PDF reader cannot show as the TIFF means it, and which reduced-resolution
// pages are thumbnails.
#include "tiff/tiffpdffunction.h"

#include "tiff/pagespec.h"
#include "tiff/tiffinput.h"
#include "tiff/tiffreader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace tsylib;
using namespace tifftest;

namespace {

using Decision = TiffInput;

// Starts from a 16 x 4 Group 4 page with one strip, then lets the caller change what its case is
// about. The strip holds the text "data", which is no real fax data, so the expected answers must
// not depend on decoding it. The size gives 64 pixels, the number the two pixel cap cases hang on:
// a limit of 63 asks for decoding, a limit of 64 still lets the page through.
PageSpec page(const std::function<void(PageSpec&)>& change) {
    PageSpec s;
    s.width = 16;
    s.height = 4;
    s.compression = 4;
    s.pieces = {"data"};
    change(s);
    return s;
}

// A complete uncompressed strip for the page's layout.
void uncompressed(PageSpec& s, uint32_t bits, uint32_t samples) {
    // The size is taken from the spec at the time of the call, so a case that changes width or
    // height has to do so first. Both must hold a value, since they are dereferenced without a
    // check.
    s.compression = 1;
    s.bits = bits;
    // With one sample the spec's own setting stays as it is, so single-sample pages keep the
    // default of PageSpec.
    if (samples != 1)
        s.samples = samples;
    // A row is rounded up to whole bytes before it is multiplied by the height: 16 pixels of 3
    // samples at 8 bits are 384 bits, so 48 bytes a row and 192 for the 4 rows. The exact length
    // matters, because the table expects a strip one byte short to be decoded, while surplus bytes
    // change nothing.
    s.pieces = {std::string(size_t((*s.width * bits * samples + 7) / 8 * *s.height), '\0')};
}

// A page passes through unless its data, its layout or a turn calls for decoding. In these cases
// modes 0 and 1 turn a landscape page and mode 2 a portrait one, and a fixed angle turns either. A
// due turn yields true only where the decoder can carry it out, or where decoding is forced.
TEST(DecodeDecision, RulesAndLayouts) {
    using R = std::pair<uint32_t, uint32_t>;
    struct Case {
        const char* name;
        PageSpec spec;
        // Applied to the record after the page has been loaded and before the decision is asked
        // for, so a case can combine page tags with conversion settings.
        std::function<void(TiffPdfFunction&)> settings;
        bool decode;
    };
    // Leaves the record as it was constructed, so these cases also pin down the default settings.
    const auto none = [](TiffPdfFunction&) {};
    const Case cases[] = {
        // Compressions and layouts PDF carries as they are, or not.
        {"Group 4", page([](PageSpec&) {}), none, false},
        {"Group 3 with fill bits", page([](PageSpec& s) { s.compression = 3; s.t4Options = 5; }), none, true},
        {"Group 3 two-dimensional", page([](PageSpec& s) { s.compression = 3; s.t4Options = 1; }), none, false},
        {"Group 3 without T4Options", page([](PageSpec& s) { s.compression = 3; }), none, false},
        {"no BitsPerSample is 1 bit", page([](PageSpec& s) { s.compression = 3; s.t4Options = 4; s.bits.reset(); }),
         none, true},
        {"8-bit PackBits", page([](PageSpec& s) { s.compression = 32773; s.bits = 8; }), none, true},
        {"1-bit PackBits", page([](PageSpec& s) { s.compression = 32773; }), none, true},
        {"8-bit LZW", page([](PageSpec& s) { s.compression = 5; s.bits = 8; }), none, false},
        {"uncompressed 1-bit", page([](PageSpec& s) { uncompressed(s, 1, 1); }), none, false},
        {"JPEG goes to the writer, which refuses it", page([](PageSpec& s) { s.compression = 7; }), none, false},
        {"forced", page([](PageSpec&) {}), [](TiffPdfFunction& r) { r.forceDecode = true; }, true},
        {"forced, without Compression", page([](PageSpec& s) { s.compression.reset(); }),
         [](TiffPdfFunction& r) { r.forceDecode = true; }, true},
        {"angle 360", page([](PageSpec&) {}), [](TiffPdfFunction& r) { r.angle = 360; }, false},
        {"angle -720", page([](PageSpec&) {}), [](TiffPdfFunction& r) { r.angle = -720; }, false},
        {"angle -270, whatever the mode", page([](PageSpec&) {}),
         [](TiffPdfFunction& r) {
             // A turn of -270 degrees is no multiple of 360, so it moves the page, where 360 and
             // -720 bring it back to where it was and let it pass through.
             r.angle = -270;
             r.orientationMode = 0;
         },
         true},
        {"angle 450", page([](PageSpec&) {}), [](TiffPdfFunction& r) { r.angle = 450; }, true},
        {"mode 0, a portrait fax", page([](PageSpec& s) {
             // By pixels this page is wider than high, but its resolutions differ: 1728 / 204 is
             // about 8.5 inches across and 1100 / 98 about 11.2 inches down. The physical size
             // decides, so the page is portrait and mode 0 leaves it alone.
             s.width = 1728;
             s.height = 1100;
             s.xres = R{204, 1};
             s.yres = R{98, 1};
         }),
         [](TiffPdfFunction& r) { r.orientationMode = 0; }, false},
        {"mode 2, the portrait fax", page([](PageSpec& s) {
             // The same 8.5 x 11.2 inch page under the mode that turns portrait pages. Had the
             // pixel counts decided, this answer and the one for mode 0 would both be the other
             // way round.
             s.width = 1728;
             s.height = 1100;
             s.xres = R{204, 1};
             s.yres = R{98, 1};
         }),
         [](TiffPdfFunction& r) { r.orientationMode = 2; }, true},
        {"mode 0, landscape by resolution", page([](PageSpec& s) {
             // 2000 / 100 is 20 inches across and 1000 / 300 about 3.3 inches down, so the page is
             // landscape and has to turn.
             s.width = 2000;
             s.height = 1000;
             s.xres = R{100, 1};
             s.yres = R{300, 1};
         }),
         [](TiffPdfFunction& r) { r.orientationMode = 0; }, true},
        {"mode 1, square", page([](PageSpec& s) { s.width = s.height = 50; }),
         [](TiffPdfFunction& r) { r.orientationMode = 1; }, false},
        {"mode 3, no resolution: the pixel counts", page([](PageSpec& s) {
             // Without resolutions no physical size can be worked out, so 16 x 4 pixels stand in
             // for it. That is landscape, which mode 3 leaves as it is.
             s.xres.reset();
             s.yres.reset();
         }),
         [](TiffPdfFunction& r) { r.orientationMode = 3; }, false},
        {"mode 1, no resolution: the pixel counts", page([](PageSpec& s) {
             // The same 16 x 4 fallback, now in a mode that turns landscape pages. The pair shows
             // that a missing resolution does not switch the orientation rule off.
             s.xres.reset();
             s.yres.reset();
         }),
         [](TiffPdfFunction& r) { r.orientationMode = 1; }, true},
        // A page due to turn that the decoder cannot make a turned canvas of
        // is passed through unturned.
        {"LZW due to turn", page([](PageSpec& s) { s.compression = 5; s.bits = 8; }),
         [](TiffPdfFunction& r) { r.angle = 90; }, false},
        {"LZW due to turn, forced", page([](PageSpec& s) { s.compression = 5; s.bits = 8; }),
         [](TiffPdfFunction& r) {
             // Forcing outranks the check on what the decoder can turn: the same LZW page passes
             // through without it. A true answer is no promise that the decoding succeeds, for the
             // decoder refuses LZW data.
             r.angle = 90;
             r.forceDecode = true;
         },
         true},
        {"LZW landscape in mode 0", page([](PageSpec& s) { s.compression = 5; s.bits = 8; }),
         [](TiffPdfFunction& r) { r.orientationMode = 0; }, false},
        {"4-bit gray due to turn", page([](PageSpec& s) { uncompressed(s, 4, 1); }),
         [](TiffPdfFunction& r) { r.angle = 180; }, false},
        {"2-bit gray due to turn", page([](PageSpec& s) { uncompressed(s, 2, 1); }),
         [](TiffPdfFunction& r) { r.angle = 270; }, false},
        {"1-bit palette due to turn", page([](PageSpec& s) {
             // One bit a pixel gives 2 bytes a row and 8 in all. The map lists the reds, then the
             // greens, then the blues, so index 0 is pure red and index 1 pure blue. Such a page
             // is widened to a byte per index when decoded, which is why it can turn where 2-bit
             // and 4-bit pages cannot.
             uncompressed(s, 1, 1);
             s.photometric = 3;
             s.colorMap = {0xFFFF, 0, 0, 0, 0, 0xFFFF};
         }),
         [](TiffPdfFunction& r) { r.angle = 90; }, true},
        {"8-bit uncompressed due to turn", page([](PageSpec& s) { uncompressed(s, 8, 1); }),
         [](TiffPdfFunction& r) { r.angle = 90; }, true},
        // What no PDF reader shows as the TIFF means it.
        {"2-bit gray", page([](PageSpec& s) { uncompressed(s, 2, 1); }), none, false},
        {"16-bit gray", page([](PageSpec& s) { uncompressed(s, 16, 1); s.photometric = 1; }), none, true},
        {"gray with alpha", page([](PageSpec& s) { uncompressed(s, 8, 2); s.photometric = 1; }), none, true},
        {"RGB", page([](PageSpec& s) { uncompressed(s, 8, 3); s.photometric = 2; }), none, false},
        {"RGB with alpha", page([](PageSpec& s) { uncompressed(s, 8, 4); s.photometric = 2; }), none, true},
        {"RGB at 4 bits", page([](PageSpec& s) { uncompressed(s, 4, 3); s.photometric = 2; }), none, true},
        {"RGB in planes", page([](PageSpec& s) { uncompressed(s, 8, 3); s.photometric = 2; s.planar = 2; }), none, true},
        {"gray in planes is still one plane", page([](PageSpec& s) { uncompressed(s, 8, 1); s.planar = 2; }), none,
         false},
        {"palette", page([](PageSpec& s) { uncompressed(s, 4, 1); s.photometric = 3; }), none, false},
        {"CMYK", page([](PageSpec& s) { uncompressed(s, 8, 4); s.photometric = 5; }), none, false},
        {"CMYK with a fifth ink", page([](PageSpec& s) { uncompressed(s, 8, 5); s.photometric = 5; }), none, true},
        {"8-bit Group 3", page([](PageSpec& s) { s.compression = 3; s.t4Options = 4; s.bits = 8; }), none, true},
        {"palette CCITT", page([](PageSpec& s) { s.photometric = 3; }), none, true},
        {"LZW, predictor 2 at 8 bits", page([](PageSpec& s) { s.compression = 5; s.bits = 8; s.predictor = 2; }),
         none, false},
        {"LZW, predictor 2 at 4 bits", page([](PageSpec& s) { s.compression = 5; s.bits = 4; s.predictor = 2; }),
         none, true},
        {"LZW, floating-point predictor", page([](PageSpec& s) { s.compression = 5; s.bits = 8; s.predictor = 3; }),
         none, true},
        {"a short uncompressed strip", page([](PageSpec& s) { uncompressed(s, 8, 1); s.pieces[0].pop_back(); }),
         none, true},
        {"a long uncompressed strip", page([](PageSpec& s) { uncompressed(s, 8, 1); s.pieces[0] += "more"; }), none,
         false},
        {"beyond the pixel cap", page([](PageSpec&) {}), [](TiffPdfFunction& r) { r.maxPixels = 63; }, true},
        {"at the pixel cap", page([](PageSpec&) {}), [](TiffPdfFunction& r) { r.maxPixels = 64; }, false},
        {"no resolution and no default", page([](PageSpec& s) { s.xres.reset(); }),
         [](TiffPdfFunction& r) { r.defaultResolution = 0; }, true},
    };
    // A new input is built for every case, so settings made on one record cannot reach the next.
    // The trace puts the case name into any failure message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decision d(tiffOf(c.spec));
        c.settings(d.record);
        EXPECT_EQ(d.record.mustDecode(0), c.decode);
    }
}

// The decision raises an error when it lacks what it needs to answer. Forcing avoids the first of
// these errors: the table above expects true for a forced page without Compression.
TEST(DecodeDecision, PagesItCannotJudge) {
    Decision d(tiffOf(page([](PageSpec& s) { s.compression.reset(); })));
    try {
        d.record.mustDecode(0);
        ADD_FAILURE() << "no error";
    } catch (const ETiffError& e) {
        EXPECT_EQ(e.message, "Can't find Compression tag");
    }
    try {
        // Pages count from 0 and the file holds one page, so 1 is the first index outside it.
        d.record.mustDecode(1);
        ADD_FAILURE() << "no error";
    } catch (const ETiffError& e) {
        EXPECT_EQ(e.message, "subscript out of range");
    }
    // The page has 4 rows, so 2 rows a strip call for 2 strips, but its single piece gives the
    // offset table one value. The mismatch is reported and not taken as a reason to decode.
    Decision shortTable(tiffOf(page([](PageSpec& s) { s.rowsPerStrip = 2; })));
    try {
        shortTable.record.mustDecode(0);
        ADD_FAILURE() << "no error";
    } catch (const ETiffError& e) {
        EXPECT_EQ(e.message, "Can't read StripOffsets tag: it holds 1 value for 2 strips");
    }
}

// A page due to turn goes to the decoder only when the decoder can turn it;
// otherwise it is kept unturned, passed through where it can be and else
// decoded without the turn, and the decision says why. A page that neither
// road takes is not kept, so nothing is said of it.
TEST(DecodeDecision, PagesDueToTurnThatTheDecoderCannotTurn) {
    struct Case {
        const char* name;
        PageSpec spec;
        bool decode;
        // The text expected in the out parameter. It is empty both when the page does turn and
        // when neither road takes it.
        std::string reason;
        bool forced = false;
    };
    // Sets tags only and leaves the strip as it was, so the bytes are not valid for the claimed
    // layout. That is enough here, because nothing is unpacked.
    const auto packBits = [](PageSpec& s, uint32_t bits) {
        s.compression = 32773;
        s.bits = bits;
        s.photometric = 1;
    };
    const Case cases[] = {
        {"8-bit uncompressed", page([](PageSpec& s) { uncompressed(s, 8, 1); }), true, ""},
        {"8-bit LZW", page([](PageSpec& s) { s.compression = 5; s.bits = 8; }), false, "LZW data is not decoded"},
        {"4-bit gray", page([](PageSpec& s) { uncompressed(s, 4, 1); }), false, "a 4-bit page does not turn"},
        {"2-bit gray, which the decoder refuses", page([](PageSpec& s) { uncompressed(s, 2, 1); }), false,
         "a 2-bit page does not turn"},
        {"2-bit palette", page([](PageSpec& s) {
             // A map holds three values for each possible index: 3 x 4 = 12 at 2 bits, and 3 x 16
             // = 48 for the 4-bit page further down.
             uncompressed(s, 2, 1);
             s.photometric = 3;
             s.colorMap.assign(12, 0);
         }),
         false, "a 2-bit page does not turn"},
        {"8-bit PackBits", page([&](PageSpec& s) { packBits(s, 8); }), true, ""},
        {"4-bit PackBits", page([&](PageSpec& s) { packBits(s, 4); }), true, "a 4-bit page does not turn"},
        {"4-bit palette PackBits", page([&](PageSpec& s) {
             packBits(s, 4);
             s.photometric = 3;
             s.colorMap.assign(48, 0);
         }),
         true, "a 4-bit page does not turn"},
        {"2-bit PackBits, which neither road takes", page([&](PageSpec& s) { packBits(s, 2); }), true, ""},
        {"4-bit gray, forced", page([](PageSpec& s) { uncompressed(s, 4, 1); }), true, "a 4-bit page does not turn",
         true},
        {"8-bit LZW, forced", page([](PageSpec& s) { s.compression = 5; s.bits = 8; }), true, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decision d(tiffOf(c.spec));
        d.record.forceDecode = c.forced;
        // A quarter turn is set for every case, so the outcome depends on the page and on forcing
        // alone.
        d.record.angle = 90;
        // Filled beforehand to show that the call clears the text when it has nothing to say. An
        // empty string here would let a call that leaves it untouched pass.
        std::string reason = "left over";
        EXPECT_EQ(d.record.mustDecode(0, &reason), c.decode);
        EXPECT_EQ(reason, c.reason);
    }
}

TEST(DecodeDecision, ThumbnailPages) {
    struct Case {
        const char* name;
        // The tag is a set of bits: 1 marks a reduced-resolution image, 2 a page of a multi-page
        // document and 4 a transparency mask. So 5 counts as reduced, while 2 does not, and
        // neither does a missing tag.
        std::optional<uint32_t> subFileType;
        uint32_t width, height;
        // With -1 the size plays no part and the reduced-resolution bit alone decides. With 200
        // that bit is still required, but 640 x 480 is too large to count as a thumbnail, while
        // 200 x 200 is just within.
        int32_t threshold;
        bool thumbnail;
    };
    const Case cases[] = {
        {"a full page", std::nullopt, 640, 480, -1, false},
        {"a full page, another subfile type", 2, 640, 480, -1, false},
        {"reduced, default threshold", 1, 640, 480, -1, true},
        {"reduced transparency mask", 5, 640, 480, -1, true},
        {"reduced, within the threshold", 1, 150, 100, 200, true},
        {"reduced, the threshold exactly", 1, 200, 200, 200, true},
        {"reduced, larger than the threshold", 1, 640, 480, 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decision d(tiffOf(page([&](PageSpec& s) {
            s.subFileType = c.subFileType;
            s.width = c.width;
            s.height = c.height;
        })));
        d.record.thumbnailThreshold = c.threshold;
        EXPECT_EQ(d.record.isThumbnailPage(0), c.thumbnail);
        // The refusal has to agree with the query above it. A call that returns is right only for
        // a page that is no thumbnail, and one that throws only for a thumbnail.
        try {
            d.record.refuseThumbnailPage(0);
            EXPECT_FALSE(c.thumbnail) << "not refused";
        } catch (const ETiffError& e) {
            EXPECT_TRUE(c.thumbnail) << "refused";
            EXPECT_EQ(e.message, "TIFF thumbnail");
        }
    }
}

} // namespace
