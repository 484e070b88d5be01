// AFM reader: any bytes must end in a font or a library exception; lookups and
// measuring on whatever was read must stay in bounds.
#include "fonts/font.h"
#include "foundation/exception.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        tsylib::VFont font(nullptr, "StartFontMetrics 2.0\n");
        std::istringstream in(text);
        font.parseAfm(in, "fuzz");
        font.metrics.fontUnit = font.getFontUnit();
        (void)font.metrics.getTextWidth(text, 12.0f);
        for (const auto& [name, metric] : font.glyphMetrics)
            (void)font.getMetric(name)->width;
    } catch (const tsylib::Exception&) {
    }
    return 0;
}
