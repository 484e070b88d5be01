#include "foundation/utf8.h"

namespace tsylib::utf8 {

Step step(const unsigned char* bytes, std::size_t available)
{
    const unsigned char lead = bytes[0];
    Step result;
    if (lead < 0x80) {
        result.kind = Step::character;
        result.value = lead;
        return result;
    }
    // The lead byte gives the length and the value bits; the range of the
    // second byte rules out overlong forms, surrogates and values past
    // U+10FFFF in one test, as the standard's table of well-formed bytes does.
    result.value = windows1252(lead);
    uint8_t length = 0;
    char32_t value = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return result;
    }
    for (uint8_t i = 1; i < length; ++i) {
        if (i >= available) {
            result.kind = Step::cut;
            return result;
        }
        const unsigned char b = bytes[i];
        if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF))
            return result;
        value = (value << 6) | (b & 0x3F);
    }
    result.kind = Step::character;
    result.length = length;
    result.value = value;
    return result;
}

char32_t windows1252(unsigned char byte)
{
    // 0x80 to 0x9F hold the signs; the rest is Latin-1. Where a slot holds
    // 0, the byte keeps its own value.
    static constexpr char16_t signs[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    if (byte >= 0x80 && byte <= 0x9F && signs[byte - 0x80] != 0)
        return signs[byte - 0x80];
    return byte;
}

void append(std::string& out, char32_t c) {
    const auto put = [&out](unsigned v) { out += static_cast<char>(v); };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        put(0xC0 | (c >> 6));
        put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        put(0xE0 | (c >> 12));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    } else {
        put(0xF0 | (c >> 18));
        put(0x80 | ((c >> 12) & 0x3F));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    }
}

std::string toUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    forEachCharacter(text, [&out](char32_t c) { append(out, c); });
    return out;
}

std::string PieceDecoder::toUtf8(std::string_view piece, bool last) {
    std::string text = std::move(carried);
    carried.clear();
    text.append(piece);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Step s = step(bytes + i, text.size() - i);
        if (s.kind == Step::cut && !last) {
            carried.assign(text, i);
            break;
        }
        append(out, s.value);
        i += s.length;
    }
    return out;
}

std::string_view withoutByteOrderMark(std::string_view text)
{
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    return text.substr(0, mark.size()) == mark ? text.substr(mark.size()) : text;
}

} // namespace tsylib::utf8
