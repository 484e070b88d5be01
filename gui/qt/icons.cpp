#include "gui/qt/icons.h"

// The pictures are compiled into this library; a static library's resources
// are registered only when something asks for them. The registration function
// is declared at global scope, so this function is too.
static void registerPictures() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    (void)registered;
}

namespace tsylib::gui {

namespace {

struct IconNames {
    const char* theme; // empty: always our own
    const char* picture;
};

IconNames namesOf(IconId id) {
    switch (id) {
    case IconId::run:
        return {"media-playback-start", "run.png"};
    case IconId::cancel:
        return {"process-stop", "cancel.png"};
    case IconId::saveCommandFile:
        return {"document-save", "save.png"};
    case IconId::runCommandFile:
        return {"system-run", "runtkf.png"};
    case IconId::watchFolder:
        return {"folder-saved-search", "watch.png"};
    case IconId::tip:
        return {"dialog-information", "tip.png"};
    case IconId::help:
        return {"help-contents", "help.png"};
    case IconId::homePage:
        return {"go-home", "home.png"};
    case IconId::folder:
        return {"folder", "folder.png"};
    case IconId::file:
        return {"text-x-generic", "file.png"};
    case IconId::views:
        return {"view-list-details", "views.png"};
    case IconId::browse:
        return {"document-open", "browse.png"};
    case IconId::application:
        return {"", "tessaly.png"};
    case IconId::applicationRunning:
        break;
    }
    return {"", "tessalyrun.png"};
}

} // namespace

QIcon frontEndIcon(IconId id) {
    registerPictures();
    const IconNames names = namesOf(id);
    const QIcon own(QStringLiteral(":/icons/") + QLatin1String(names.picture));
    return *names.theme ? QIcon::fromTheme(QLatin1String(names.theme), own) : own;
}

} // namespace tsylib::gui
