// Parameters and document Info of a handle. A parameter is only stored here,
// in every converter's map alike; the calls that apply the maps check it.
#include <string>

#include "converter/converter.h"
#include "dll/boundary.h"
#include "dll/handles.h"
#include "foundation/tsystring.h"
#include "pdf/pdfbase.h"

namespace tsylib {

int32_t TSYDLL::setParameter(int32_t handle, const char* name, const char* value) noexcept {
    return call(handle, [&](DLLHandle& h) {
        requirePointers({name, value});
        const std::string stripped = TSYString(value).strip(' ');
        for (Converter* c : h.converters)
            c->parameters[name] = stripped;
    });
}

int32_t TSYDLL::setInfo(int32_t handle, const char* key, const char* value) noexcept {
    return call(handle, [&](DLLHandle& h) {
        requirePointers({key, value});
        // The library's own Producer stays.
        if (std::string(key) == "Producer")
            return;
        h.document->setInfo(key, value);
    });
}

} // namespace tsylib
