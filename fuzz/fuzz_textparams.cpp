// Text converter parameters: any profile lines must end in settings that give a
// finite, usable page, or in a library exception.
#include "foundation/exception.h"
#include "text/textconverter.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tsylib::TextConverter converter;
    converter.setCommonParameterDefaults();
    converter.setParameterDefaults();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            converter.parameters[line.substr(0, eq)] = line.substr(eq + 1);
    }
    try {
        converter.applyParameters();
    } catch (const tsylib::Exception&) {
        return 0;
    }
    const float values[] = {converter.pageWidth(), converter.pageHeight(), converter.lineHeight(),
                            converter.headerSpace(), converter.footerSpace()};
    for (float v : values)
        if (!std::isfinite(v))
            __builtin_trap();
    if (!(converter.lineHeight() > 0.0f) || converter.tabSpace < 1 || converter.columns < 1 ||
        converter.columns > 10)
        __builtin_trap();
    return 0;
}
