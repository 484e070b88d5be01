// The size of a document prepared in memory, as the C interface reports it: a
// signed 32-bit count, so a document of 2 GiB or more cannot be read that way
// and is refused instead of reported with a wrapped size.
#pragma once

#include <cstdint>
#include <limits>

#include "foundation/exception.h"

namespace tsylib {

inline int32_t preparedBufferSize(int64_t bytes) {
    if (bytes < 0 || bytes > std::numeric_limits<int32_t>::max())
        throw EDLLError("The PDF document is too large for a memory buffer (2 GiB or more)");
    return static_cast<int32_t>(bytes);
}

} // namespace tsylib
