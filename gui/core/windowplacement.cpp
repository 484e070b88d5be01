#include "gui/core/windowplacement.h"

#include <algorithm>

#include "foundation/numbers.h"
#include "foundation/tsyini.h"
#include "gui/core/keyvaluelist.h"

namespace tsylib::gui {

const char* viewStyleName(FileViewStyle style) {
    switch (style) {
    case FileViewStyle::largeIcon:
        return "LargeIcon";
    case FileViewStyle::smallIcon:
        return "SmallIcon";
    case FileViewStyle::list:
        return "List";
    case FileViewStyle::detail:
        break;
    }
    return "Detail";
}

FileViewStyle parseViewStyle(const std::string& word) {
    for (FileViewStyle style : {FileViewStyle::largeIcon, FileViewStyle::smallIcon, FileViewStyle::list})
        if (word == viewStyleName(style))
            return style;
    return FileViewStyle::detail;
}

std::optional<WindowPlacement> parseWindowPlacement(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    KeyValueMap items;
    parseKeyValueList(items, text, ",");
    WindowPlacement p;
    const std::string maximize = valueOf(items, "maximize");
    if (!maximize.empty())
        p.maximize = parseBool("maximize", maximize);
    p.left = readWhole(valueOf(items, "left"));
    p.top = readWhole(valueOf(items, "top"));
    p.width = readWhole(valueOf(items, "width"));
    p.height = readWhole(valueOf(items, "height"));
    p.fileSplitH = readWhole(valueOf(items, "filesplith"));
    p.fileSplitV = readWhole(valueOf(items, "filesplitv"));
    p.fileView = parseViewStyle(valueOf(items, "fileview"));
    return p;
}

namespace {

// The start of one side: kept when the window fits from it, else 0.
int32_t fittedStart(int32_t start, int32_t length, int32_t screen) {
    const int64_t from = std::max<int32_t>(0, start);
    return from + length <= screen ? static_cast<int32_t>(from) : 0;
}

} // namespace

WindowPlacement fitToScreen(WindowPlacement p, int32_t screenWidth, int32_t screenHeight) {
    p.left = fittedStart(p.left, p.width, screenWidth);
    p.top = fittedStart(p.top, p.height, screenHeight);
    p.width = std::min(p.width, screenWidth);
    p.height = std::min(p.height, screenHeight);
    return p;
}

} // namespace tsylib::gui
