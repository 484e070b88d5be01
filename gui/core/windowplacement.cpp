/*
 * Converts a window placement to its stored text and back, and moves placements and dialogs onto
 * the visible screen area. A stored text is parsed without regard to any screen, so fitting is a
 * separate step for the caller. With several screens, the one with the largest overlap is chosen,
 * and the single-screen fit then runs in that screen's own coordinates. Sums and differences of
 * stored numbers are taken in 64 bits, because such numbers can lie anywhere in the 32-bit range.
 */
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
        // Leaves the switch for the final return, which also covers a value outside the
        // enumeration.
        break;
    }
    return "Detail";
}

FileViewStyle parseViewStyle(const std::string& word) {
    // Compares with viewStyleName's own words, so writing and reading cannot drift apart. Detail
    // needs no test, being the fallback.
    for (FileViewStyle style : {FileViewStyle::largeIcon, FileViewStyle::smallIcon, FileViewStyle::list})
        if (word == viewStyleName(style))
            return style;
    return FileViewStyle::detail;
}

std::string windowPlacementText(const WindowPlacement& p) {
    return "Left:" + std::to_string(p.left) + ",Top:" + std::to_string(p.top) + ",Width:" + std::to_string(p.width) +
           ",Height:" + std::to_string(p.height) + ",FileSplitH:" + std::to_string(p.fileSplitH) +
           ",FileSplitV:" + std::to_string(p.fileSplitV) + ",FileView:" + viewStyleName(p.fileView) +
           ",Maximize:" + (p.maximize ? "true" : "false");
}

std::optional<WindowPlacement> parseWindowPlacement(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    KeyValueMap items;
    parseKeyValueList(items, text, ",");
    WindowPlacement p;
    const std::string maximize = valueOf(items, "maximize");
    // An absent or empty word keeps the default false; parseBool sees non-empty text only.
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
    // On a screen of 1920, a length of 700 keeps the start 1200 (end 1900), but from 1500 it would
    // end at 2200, so it starts at 0.
    return from + length <= screen ? static_cast<int32_t>(from) : 0;
}

// How much of one side [start, start + length) lies within [from, from + extent).
int64_t overlap(int64_t start, int64_t length, int64_t from, int64_t extent) {
    // A window from 1800 to 2200 shares 120 with a screen from 0 to 1920. Sides that do not meet
    // give a negative difference, which must become 0: two negative sides would otherwise multiply
    // to a positive area.
    return std::max<int64_t>(0, std::min(start + length, from + extent) - std::max(start, from));
}

} // namespace

WindowPlacement fitToScreen(WindowPlacement p, int32_t screenWidth, int32_t screenHeight) {
    p.left = fittedStart(p.left, p.width, screenWidth);
    p.top = fittedStart(p.top, p.height, screenHeight);
    p.width = std::min(p.width, screenWidth);
    p.height = std::min(p.height, screenHeight);
    return p;
}

bool paneSizeFits(int32_t stored, int32_t total, int32_t otherMinimum) {
    // With a total of 400 and 120 for the other pane, up to 280 fits. A negative minimum counts as
    // 0.
    return stored >= 0 && int64_t{stored} <= int64_t{total} - std::max(otherMinimum, 0);
}

WindowPlacement fitToScreens(WindowPlacement p, const std::vector<ScreenArea>& screens) {
    if (screens.empty())
        return p;
    const ScreenArea* best = &screens.front();
    int64_t bestArea = 0;
    for (const ScreenArea& screen : screens) {
        const int64_t area =
            overlap(p.left, p.width, screen.left, screen.width) * overlap(p.top, p.height, screen.top, screen.height);
        // Strictly greater, so the earlier screen wins a tie, and the first one stays chosen when
        // no area is above 0.
        if (area > bestArea) {
            best = &screen;
            bestArea = area;
        }
    }
    // Fitted within the screen as if it began at 0, 0.
    p.left = static_cast<int32_t>(std::clamp<int64_t>(int64_t{p.left} - best->left, INT32_MIN, INT32_MAX));
    p.top = static_cast<int32_t>(std::clamp<int64_t>(int64_t{p.top} - best->top, INT32_MIN, INT32_MAX));
    p = fitToScreen(p, best->width, best->height);
    // Back to desktop coordinates. On a screen starting at -1280, a window at -1200 was fitted as
    // 80 and returns to -1200, so a negative start survives there.
    p.left += best->left;
    p.top += best->top;
    return p;
}

} // namespace tsylib::gui

namespace tsylib::gui {

int32_t centredStart(int32_t ownerStart, int32_t ownerLength, int32_t length, int32_t screen) {
    // A dialog longer than the screen makes this 0, so it starts at the screen's edge. Otherwise,
    // for a dialog of 300 on a screen of 1000 it is 700: an owner at 100 of length 800 gives 350,
    // while one at 700 gives 950, cut to 700.
    const int64_t lastWhole = std::max<int64_t>(0, int64_t{screen} - length);
    const int64_t centred = std::max<int64_t>(0, int64_t{ownerStart} + ownerLength / 2 - length / 2);
    return static_cast<int32_t>(std::min(lastWhole, centred));
}

} // namespace tsylib::gui
