/*
 * Builds the status-bar text from two counts, leaving out one that is zero or negative, so 1 and 0
 * give "1 file ready to convert".
 */
#include "gui/core/conversionlist.h"

namespace tsylib::gui {

std::string readyStatusText(int32_t files, int32_t folders) {
    if (files <= 0 && folders <= 0)
        return "No files or folders specified to convert";
    std::string text;
    if (files > 0)
        text = std::to_string(files) + (files == 1 ? " file" : " files");
    if (files > 0 && folders > 0)
        text += ", ";
    if (folders > 0)
        text += folders == 1 ? std::string("1 folder") : std::to_string(folders) + " folders";
    return text + " ready to convert";
}

} // namespace tsylib::gui
