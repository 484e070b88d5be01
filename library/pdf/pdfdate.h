// PDF date strings and the paper-size table.
#pragma once

#include <cstdint>
#include <ctime>

namespace tsylib {

// Where the library reads the current time; tests install a fixed clock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::time_t now() const = 0;
};

// The clock in use: the system clock unless one was installed.
const Clock& currentClock();
// Installs a clock (null restores the system clock); returns the previous
// one (null when that was the system clock). The caller keeps ownership.
const Clock* setClock(const Clock* clock);

// "D:YYYYMMDDHHmmSS" and the offset from UTC of that local time, daylight
// saving included: "Z00'00'", "+hh'mm'" or "-hh'mm'". A null time means
// now, read from the current clock and converted to local time. The result
// lives in a buffer that the next call on the same thread overwrites.
const char* pdfDateString(const struct tm* localTime = nullptr);

// Paper codes 0 (custom, -1 by -1) to 20 (A10); sizes in points. For a code
// outside the table the two values stay as they were; landscape swaps them.
void getPaperSize(int8_t code, float* width, float* height, bool portrait);
float paperWidth(int8_t code, bool portrait);
float paperHeight(int8_t code, bool portrait);

} // namespace tsylib
