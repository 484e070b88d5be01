#include "pdf/pdfdate.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tsylib {

namespace {

class SystemClock : public Clock {
public:
    std::time_t now() const override { return std::time(nullptr); }
};

const SystemClock systemClock;
const Clock* installedClock = nullptr;

struct PaperEntry {
    float width;
    float height;
};

const PaperEntry paperTable[] = {
    {-1, -1},      // custom
    {612, 792},    // LETTER
    {612, 1008},   // LEGAL
    {522, 756},    // EXECUTIVE
    {792, 1224},   // LEDGER
    {612, 792},
    {792, 1224},
    {1224, 1728},
    {1728, 2592},
    {2592, 3456},
    {2383, 3370},  // A0
    {1684, 2384},  // A1
    {1190, 1684},  // A2
    {842, 1190},   // A3
    {595, 842},    // A4
    {420, 595},    // A5
    {297, 420},    // A6
    {209, 297},    // A7
    {147, 209},    // A8
    {105, 147},    // A9
    {73, 105},     // A10
};

constexpr int paperCount = static_cast<int>(sizeof paperTable / sizeof paperTable[0]);

} // namespace

const Clock& currentClock()
{
    return installedClock ? *installedClock : static_cast<const Clock&>(systemClock);
}

const Clock* setClock(const Clock* clock)
{
    const Clock* previous = installedClock;
    installedClock = clock;
    return previous;
}

const char* pdfDateString(const struct tm* localTime)
{
    thread_local char text[128];
    struct tm t {};
    long offset = 0;  // seconds east of UTC
    if (localTime) {
        t = *localTime;
        // The offset that applies at that local time, summer time included.
        struct tm probe = *localTime;
        if (std::mktime(&probe) != static_cast<std::time_t>(-1))
            offset = probe.tm_gmtoff;
    } else {
        const std::time_t now = currentClock().now();
        if (!localtime_r(&now, &t))
            t = tm{};
        offset = t.tm_gmtoff;
    }
    const char sign = offset > 0 ? '+' : (offset < 0 ? '-' : 'Z');
    const long magnitude = std::labs(offset);
    const long hours = magnitude / 3600;
    const long minutes = (magnitude % 3600) / 60;
    std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02d%c%02ld'%02ld'",
                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  sign, hours, minutes);
    return text;
}

void getPaperSize(int8_t code, float* width, float* height, bool portrait)
{
    if (!width || !height)
        return;
    if (code >= 0 && code < paperCount) {
        *width = paperTable[code].width;
        *height = paperTable[code].height;
    }
    if (!portrait) {
        const float oldWidth = *width;
        *width = *height;
        *height = std::trunc(oldWidth);
    }
}

float paperWidth(int8_t code, bool portrait)
{
    float w = 0, h = 0;
    getPaperSize(code, &w, &h, portrait);
    return w;
}

float paperHeight(int8_t code, bool portrait)
{
    float w = 0, h = 0;
    getPaperSize(code, &w, &h, portrait);
    return h;
}

} // namespace tsylib
