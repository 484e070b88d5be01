// wtessaly, the Tessaly Tools front end: picks files, a converter and a
// profile, and runs the converter programs beside it.
#include <QApplication>

#include <string>
#include <vector>

#include "foundation/exception.h"
#include "foundation/ostools.h"
#include "gui/core/logfile.h"
#include "gui/platform/logpath.h"
#include "gui/platform/settingsfile.h"
#include "gui/platform/xdgassociation.h"
#include "gui/qt/formmain.h"
#include "gui/qt/qtservices.h"
#include "gui/qt/quitonsignal.h"
#include "gui/qt/soundalert.h"

int main(int argc, char** argv) {
    using namespace tsylib;
    using namespace tsylib::gui;

    const std::string programFolder = executableDirectory();
    LogFile log;
    int32_t level = 0;
    try {
        log.openLog(level, std::vector<std::string>(argv, argv + argc), logFileLocation(programFolder));
    } catch (const Exception&) {
        // Without a log the front end works all the same.
    }
    try {
        log.writeLog(level, 1, "Initialize()");
        QApplication application(argc, argv);
        QApplication::setApplicationName(QStringLiteral("wtessaly"));
        TFormMain* window = nullptr;
        // A stop signal ends the program whatever dialog is open.
        quitOnTerminationSignals(application, [&window] {
            if (window)
                window->stopOnSignal();
        });
        // The arguments without the ones Qt took for itself (-style, -platform, ...).
        const std::vector<std::string> arguments(argv, argv + argc);

        QtPrompts prompts;
        QtFileDialogs dialogs;
        QtDesktopLauncher desktop;
        QtModalDialogs modal;
        SettingsFile settings;
        TSoundAlert sound;
        XdgCommandFileAssociation association;
        log.writeLog(level, 1, "CreateForm(Main)");
        TFormMain form(arguments, programFolder,
                       FormServices{&log, &settings, &prompts, &dialogs, &desktop, &sound, &association, &modal});
        window = &form;
        prompts.setOwner(&form);
        dialogs.setOwner(&form);
        form.FormCreate();
        if (terminationRequested())
            return 0;
        if (form.startupFailed())
            return 1;
        if (const auto status = form.endedAtStart())
            return *status;
        log.writeLog(level, 1, "Application->Run");
        form.showAtStart();
        // The first show may have asked something, and a signal ended it.
        if (terminationRequested())
            return 0;
        const int status = QApplication::exec();
        window = nullptr;
        return status;
    } catch (const Exception& e) {
        log.writeLog(level, 1, "**Error: " + e.message);
    } catch (const std::exception& e) {
        log.writeLog(level, 1, std::string("**Error: ") + e.what());
    }
    return 1;
}
