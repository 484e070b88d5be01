#include "gui/core/atomicfile.h"

#include "foundation/safeoutput.h"

namespace tsylib::gui {

bool writeFileAtomically(const std::string& target, const std::string& contents) {
    SafeOutputFile file(target);
    if (!file.isOpen())
        return false;
    file.stream().write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!file.stream()) {
        file.discard();
        return false;
    }
    return file.commit();
}

} // namespace tsylib::gui
