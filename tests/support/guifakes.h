// Stand-ins for the front end's dialogs and desktop: they remember what would
// have been shown or opened and answer as the test says, so nothing blocks.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "gui/core/desktop.h"
#include "gui/core/filedialogs.h"
#include "gui/core/messages.h"

namespace tsytest {

class RecordingPrompts : public tsylib::gui::Prompts {
public:
    struct Box {
        std::string caption;
        std::string text;
        bool foreground;
    };
    std::vector<Box> boxes;
    bool answer = true; // to every question

    bool showMessageBox(tsylib::gui::MessageKind kind, const std::string& text, bool foreground) override {
        boxes.push_back({tsylib::gui::messageCaption(kind), text, foreground});
        return tsylib::gui::asksYesOrNo(kind) ? answer : true;
    }
};

class RecordingDialogs : public tsylib::gui::FileDialogs {
public:
    std::vector<tsylib::gui::FileDialogOptions> fileDialogs;
    std::vector<std::string> folderTitles;
    std::optional<std::string> answer; // none: the user cancels

    std::optional<std::string> chooseFile(const tsylib::gui::FileDialogOptions& options) override {
        fileDialogs.push_back(options);
        return answer;
    }
    std::optional<std::string> chooseFolder(const std::string& title, const std::string&) override {
        folderTitles.push_back(title);
        return answer;
    }
};

class RecordingDesktop : public tsylib::gui::DesktopLauncher {
public:
    std::vector<std::string> opened;
    void openFile(const std::string& path) override { opened.push_back(path); }
    void openAddress(const std::string& address) override { opened.push_back(address); }
};

} // namespace tsytest
