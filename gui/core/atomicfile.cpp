/*
 * Replaces a small file through SafeOutputFile, whose commit decides the result, and reads one
 * back in chunks up to a size limit.
 */
#include "gui/core/atomicfile.h"

#include "foundation/inputfile.h"
#include "foundation/ostools.h"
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

bool readFileWhole(const std::string& path, size_t maxSize, std::string& text) {
    text.clear();
    if (!fileExists(path))
        return true;
    InputFile in;
    if (!in.open(path))
        return false;
    std::string chunk(65536, '\0');
    // The last read usually comes up short and fails, so gcount keeps its tail from being lost.
    // The limit is tested after each chunk, so text exceeds maxSize by at most 65536 bytes before
    // it is dropped.
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        text.append(chunk, 0, static_cast<size_t>(in.gcount()));
        if (text.size() > maxSize) {
            text.clear();
            return false;
        }
    }
    if (in.bad()) {
        text.clear();
        return false;
    }
    return true;
}

} // namespace tsylib::gui
