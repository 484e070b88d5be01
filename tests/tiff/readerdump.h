// Everything a TIFF reader holds, as text: two readers that hold the same compare
// equal, and a failing comparison shows where they differ.
#pragma once

#include "tiff/tiffreader.h"

#include <cstdio>
#include <sstream>
#include <string>

namespace tifftest {

inline std::string dump(const tsylib::TiffFileRead& reader) {
    std::ostringstream out;
    out << "order " << int(reader.byteOrder) << "\n";
    for (size_t p = 0; p < reader.ifds.size(); ++p) {
        out << "ifd " << p;
        if (!reader.ifds[p]->fault().empty())
            out << " (" << reader.ifds[p]->fault() << ")";
        out << "\n";
        for (const auto& e : reader.ifds[p]->entries) {
            out << "  " << e.tag << " type " << e.type << " count " << e.count();
            if (!e.message.empty())
                out << " (" << e.message << ")";
            out << ":";
            for (uint32_t i = 0; i < e.count(); ++i) {
                std::ostringstream raw;
                e[i]->write(raw);
                out << ' ';
                for (unsigned char c : raw.str()) {
                    char hex[3];
                    std::snprintf(hex, sizeof hex, "%02x", c);
                    out << hex;
                }
            }
            out << "\n";
        }
    }
    return out.str();
}

} // namespace tifftest
