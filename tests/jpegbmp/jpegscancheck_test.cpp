// The check of every scan's headers on its own: files cjpeg wrote, each with
// one thing changed, handed over marker by marker as the reader's walk does;
// each is accepted or refused with libjpeg's words, and libjpeg's own decoder
// reading the same file whole says the same.
#include "jpegbmp/jpegscancheck.h"

#include "jpegfiles.h"
#include "libjpegdecode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tsylib;
using namespace tsytest;
using namespace std::string_literals;

namespace {

// The check's verdict on a whole file: every marker after the SOI up to the
// EOI in file order, entropy-coded data (stuffed bytes, fill bytes) passed over.
std::string faultOf(const std::string& jpeg) {
    ScanHeaderCheck check;
    size_t at = 2;
    for (;;) {
        at = jpeg.find('\xFF', at);
        if (at == std::string::npos) {
            ADD_FAILURE() << "no EOI";
            break;
        }
        while (at < jpeg.size() && jpeg[at] == '\xFF')
            ++at;
        const int code = at < jpeg.size() ? static_cast<uint8_t>(jpeg[at++]) : 0;
        if (code == 0)
            continue;
        if (code == 0xD9)
            break;
        if ((code >= 0xD0 && code <= 0xD8) || code == 0x01 || code == 0x02) {
            check.marker(code);
            continue;
        }
        const std::string whole = segmentAt(jpeg, at - 2);
        check.segment(code, std::vector<uint8_t>(whole.begin() + 4, whole.end()));
        at += whole.size() - 2;
    }
    return check.fault();
}

// The file without any segment of that marker.
std::string without(std::string jpeg, int code) {
    for (size_t at; (at = jpeg.find("\xFF"s + static_cast<char>(code))) != std::string::npos;)
        jpeg.erase(at, segmentAt(jpeg, at).size());
    return jpeg;
}

// A table byte of a scan with its AC (or DC) slot replaced.
std::string withTable(std::string jpeg, size_t at, bool ac, int slot) {
    const int old = static_cast<uint8_t>(jpeg[at]);
    jpeg[at] = static_cast<char>(ac ? (old & 0xF0) | slot : (old & 0x0F) | (slot << 4));
    return jpeg;
}

// A quantisation segment of 8-bit values written with 16 bits a value.
std::string wideQuantisation(const std::string& dqt) {
    std::string data = byte(static_cast<uint8_t>(dqt[4]) | 0x10);
    for (size_t k = 5; k < dqt.size(); ++k)
        data += byte(0) + dqt[k];
    return segment(0xDB, data);
}

TEST(ScanHeaderCheck, AgreesWithLibjpegReadingTheWholeFile) {
    const auto& files = jpegFiles();
    // cjpeg's progression for colour (component ids 1 to 3): 1st scan the DC
    // of all three (Al 1), 2nd 1-5 of Y (Al 2), 6th 1-63 of Y refined from
    // bit 2 to 1, 7th the refinement of all three DCs.
    const std::string p = files.bytes("progressive.jpg");
    const size_t psof = markerAt(p, 0xC2);
    const size_t scan1 = markerAt(p, 0xDA, 1);
    const size_t scan2 = markerAt(p, 0xDA, 2);
    const size_t scan3 = markerAt(p, 0xDA, 3);
    const size_t scan6 = markerAt(p, 0xDA, 6);
    const size_t scan7 = markerAt(p, 0xDA, 7);
    const std::string dht = segmentAt(p, markerAt(p, 0xC4));
    const std::string dqt = segmentAt(p, markerAt(p, 0xDB));
    std::string wide = p;
    wide.replace(markerAt(p, 0xDB), dqt.size(), wideQuantisation(dqt));
    std::string dcRefinement = p;
    for (size_t k = 0; k < 3; ++k)
        dcRefinement = withTable(withTable(dcRefinement, scan7 + 6 + 2 * k, false, 3), scan7 + 6 + 2 * k, true, 3);
    // One scan a component, the standard Huffman tables (DC 0 first).
    const std::string s = files.bytes("sequential.jpg");
    const std::string rgb = files.bytes("rgb.jpg");
    const size_t end = rgb.size() - 2;

    struct Case {
        const char* what;
        std::string bytes;
        std::string fault; // libjpeg's message; empty: accepted
    } cases[] = {
        {"progressive", p, ""},
        {"sequential, a scan a component", s, ""},
        {"one scan", rgb, ""},
        // Markers.
        {"SOI between scans", withInserted(p, scan3, jpegSOI), "Invalid JPEG file structure: two SOI markers"},
        {"JPG frame between scans", withInserted(p, scan3, segment(0xC8, std::string(6, '\0'))),
         "Unsupported JPEG process: SOF type 0xc8"},
        {"JPG1 segment between scans", withInserted(p, scan3, segment(0xF1, "ab")), "Unsupported marker type 0xf1"},
        {"a scan before the frame", without(p, 0xC2), "Invalid JPEG file structure: SOS before SOF"},
        {"a second frame after the only scan", withInserted(rgb, end, segmentAt(rgb, markerAt(rgb, 0xC0))),
         "Invalid JPEG file structure: two SOF markers"},
        {"a second scan after the only scan", withInserted(rgb, end, segmentAt(rgb, markerAt(rgb, 0xDA))),
         "Didn't expect more than one scan"},
        // Table segments.
        {"DHT index 4", withInserted(p, scan3, withByte(dht, 4, 0x04)), "Bogus DHT index 4"},
        {"DHT counting more codes than it holds", withInserted(p, scan3, withByte(dht, 20, 0xFF)),
         "Bogus Huffman table definition"},
        {"DHT with a byte to spare", withInserted(p, scan3, segment(0xC4, dht.substr(4) + '\0')),
         "Bogus marker length"},
        {"DQT index 4", withInserted(p, scan3, withByte(dqt, 4, 0x04)), "Bogus DQT index 4"},
        {"16-bit quantisation values", wide, ""},
        {"DRI of three bytes", withInserted(p, scan3, segment(0xDD, std::string(3, '\0'))), "Bogus marker length"},
        {"DAC index 32", withInserted(p, scan3, segment(0xCC, byte(32) + byte(0))), "Bogus DAC index 32"},
        {"DAC lower bound above the upper", withInserted(p, scan3, segment(0xCC, byte(1) + byte(0x1F))),
         "Bogus DAC value 0x1f"},
        // Scan components.
        {"components out of frame order", withByte(withByte(p, scan7 + 5, 2), scan7 + 7, 1),
         "Invalid component ID 1 in SOS"},
        {"a component twice", withByte(p, scan7 + 7, 1), "Invalid component ID 1 in SOS"},
        {"twelve blocks in an MCU", withByte(withByte(p, psof + 14, 0x22), psof + 17, 0x22),
         "Sampling factors too large for interleaved scan"},
        // Progression.
        {"a DC scan with AC coefficients", withByte(p, scan1 + 12, 1),
         "Invalid progressive parameters Ss=0 Se=1 Ah=0 Al=1"},
        {"a refinement by two bits", withByte(p, scan6 + 9, 0x20),
         "Invalid progressive parameters Ss=1 Se=63 Ah=2 Al=0"},
        {"point transform 14", withByte(p, scan2 + 9, 0x0E), "Invalid progressive parameters Ss=1 Se=5 Ah=0 Al=14"},
        // Huffman tables in use.
        {"an AC scan naming a table never defined", withTable(p, scan2 + 6, true, 2),
         "Huffman table 0x02 was not defined"},
        {"a DC refinement naming tables never defined", dcRefinement, ""},
        {"progressive without Huffman tables", without(p, 0xC4), "Huffman table 0x00 was not defined"},
        {"sequential without Huffman tables", without(s, 0xC4), ""},
        {"a DC table holding symbol 16", withByte(s, markerAt(s, 0xC4) + 21, 16), "Bogus Huffman table definition"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(faultOf(c.bytes), c.fault);
        const LibjpegDecode libjpeg = libjpegDecode(c.bytes);
        EXPECT_EQ(libjpeg.refused, !c.fault.empty());
        EXPECT_EQ(libjpeg.message, c.fault);
    }
}

// The first fault stands: nothing after it replaces it, not even a fault of
// its own kind.
TEST(ScanHeaderCheck, TheFirstFaultIsKept) {
    const std::string p = jpegFiles().bytes("progressive.jpg");
    std::string twoFaults = withInserted(p, markerAt(p, 0xDA, 3), segment(0xDD, ""));
    twoFaults = withByte(twoFaults, markerAt(twoFaults, 0xDA, 5) + 8, 64);
    EXPECT_EQ(faultOf(twoFaults), "Bogus marker length");
    EXPECT_EQ(libjpegDecode(twoFaults).message, "Bogus marker length");
}

} // namespace
