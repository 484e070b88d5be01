#include "fonts/textlines.h"

namespace tsylib::fontdetail {

bool readLine(std::istream& in, std::string& line)
{
    line.clear();
    std::streambuf* buf = in.rdbuf();
    if (!buf) {
        in.setstate(std::ios::eofbit);
        return false;
    }
    using traits = std::istream::traits_type;
    for (;;) {
        const traits::int_type c = buf->sbumpc();
        if (traits::eq_int_type(c, traits::eof())) {
            in.setstate(std::ios::eofbit);
            return false;
        }
        const char ch = traits::to_char_type(c);
        if (ch == '\n')
            return true;
        if (line.size() < maxLineChars)
            line.push_back(ch);
    }
}

} // namespace tsylib::fontdetail
