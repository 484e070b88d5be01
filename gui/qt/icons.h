// The pictures of the front end's tool buttons, menus and lists: the desktop
// theme's icon of a fitting name when the theme has one, else a small picture
// of our own.
#pragma once

#include <QIcon>

namespace tsylib::gui {

enum class IconId {
    run,
    cancel,
    saveCommandFile,
    runCommandFile,
    watchFolder,
    tip,
    help,
    homePage,
    folder,
    file,
    views,
    browse,
    application,
    applicationRunning,
};

QIcon frontEndIcon(IconId id);

} // namespace tsylib::gui
