// Text layout: the first bytes choose the layout settings, the rest is the
// text, read through the decoding stage into the body font's bytes (its
// first bytes are also the title the header draws). Any text must end in
// pages or a library exception, never a crash, a hang or runaway memory; and
// the stage must give the same bytes in blocks of any size as in one piece.
#include "fonts/fontbase.h"
#include "fonts/fonttext.h"
#include "foundation/exception.h"
#include "pdf/pdfbase.h"
#include "text/textconverter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace {

const char* pick(uint8_t byte, std::initializer_list<const char*> values)
{
    return values.begin()[byte % values.size()];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tsylib::VFontBase fonts;
    static const bool quiet = [] {
        std::cout.setstate(std::ios::badbit);
        return true;
    }();
    (void)quiet;
    if (size < 8)
        return 0;
    tsylib::TextConverter converter;
    converter.fontRegistry = &fonts;
    converter.setCommonParameterDefaults();
    converter.setParameterDefaults();
    auto& p = converter.parameters;
    p["wrapmode"] = pick(data[0], {"truncate", "margin", "word", "legacy"});
    p["justification"] = pick(data[0] >> 2, {"left", "center", "full"});
    p["columns"] = pick(data[1], {"1", "2", "3", "10"});
    p["paragraphwizard"] = data[1] & 0x10 ? "true" : "false";
    p["pagetrim"] = pick(data[2], {"none", "front", "back", "both"});
    p["forcepage"] = pick(data[2] >> 2, {"none", "odd", "even"});
    p["paper"] = pick(data[3], {"letter", "custom 144 200", "a10", "custom 300 100"});
    p["fontsize"] = pick(data[3] >> 2, {"12", "4", "30", "0.5"});
    p["font"] = pick(data[3] >> 4, {"Courier", "Helvetica WinAnsiEncoding", "Times-Roman MacRomanEncoding", "Symbol",
                                    "Courier PDFDocEncoding"});
    p["headerfont"] = pick(data[3] >> 6, {"Helvetica WinAnsiEncoding", "Courier"});
    p["headerstring"] = "&A|&w|&f";
    p["tabspace"] = pick(data[4], {"8", "1", "3", "2147483647"});
    p["header"] = data[4] & 0x10 ? "true" : "false";
    p["footer"] = data[4] & 0x20 ? "true" : "false";
    p["headerlinewidth"] = data[4] & 0x40 ? "0.5" : "0";
    p["columnlinewidth"] = data[4] & 0x80 ? "20" : "0";
    p["articles"] = data[5] & 1 ? "true" : "false";
    p["weblink"] = data[5] & 2 ? "true" : "false";
    p["barwizard"] = data[5] & 4 ? "true" : "false";
    p["duplex"] = data[5] & 8 ? "true" : "false";
    p["leading"] = pick(data[5] >> 4, {"1x", "0.02", "6 lpi", "2x"});
    p["resetpagenumber"] = data[6] & 1 ? "true" : "false";
    p["leftmargin"] = pick(data[6] >> 1, {"36", "0", "100"});
    try {
        converter.applyCommonParameters();
        converter.applyParameters();
    } catch (const tsylib::Exception&) {
        return 0;
    }
    converter.document = std::make_unique<tsylib::PdfBase>(&fonts, 2048, 16, 48, 4);
    const std::string text(reinterpret_cast<const char*>(data) + 8, size - 8);

    const tsylib::VFontMetrics* font = nullptr;
    try {
        font = fonts.getMetricsBySpec(converter.font);
    } catch (const tsylib::Exception&) {
        return 0;
    }
    const tsylib::VFontMetrics& metrics = *font;
    std::string whole;
    // Some of the codes 8 to 11 (backspace, tab, line feed, vertical tab) acted on.
    const tsylib::ActedControls acted = tsylib::ActedControls(data[7] >> 4) << 8;
    tsylib::FontTextDecoder decoder(metrics, true, acted);
    decoder.decode(text, true, whole);
    std::istringstream blocks(text);
    tsylib::FontTextReader reader(blocks, metrics, 1 + ((data[7] >> 1) & 7), acted);
    std::string read;
    for (std::string_view got = reader.next(); !got.empty(); got = reader.next())
        read.append(got);
    if (read != whole || reader.missing() != decoder.missing())
        std::abort();

    try {
        for (int input = 0; input < 1 + (data[7] & 1); ++input) {
            std::istringstream in(text);
            converter.convertStream(in, text.substr(0, 12));
        }
    } catch (const tsylib::Exception&) {
    }
    return 0;
}
