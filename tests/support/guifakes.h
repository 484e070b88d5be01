// Stand-ins for the front end's dialogs and desktop: they remember what would
// have been shown or opened and answer as the test says, so nothing blocks.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/core/association.h"
#include "gui/core/desktop.h"
#include "gui/core/filedialogs.h"
#include "gui/core/messages.h"
#include "gui/core/sound.h"

namespace tsytest {

class RecordingPrompts : public tsylib::gui::Prompts {
public:
    struct Box {
        std::string caption;
        std::string text;
        bool foreground;
    };
    std::vector<Box> boxes;
    bool answer = true;         // to every question
    std::function<void()> open; // runs while a box is open, as its event loop would

    bool showMessageBox(tsylib::gui::MessageKind kind, const std::string& text, bool foreground) override {
        boxes.push_back({tsylib::gui::messageCaption(kind), text, foreground});
        if (open)
            open();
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
    struct Start {
        std::string program;
        std::vector<std::string> arguments;
        std::string folder;
    };
    std::vector<std::string> opened;
    std::vector<Start> started;
    void openFile(const std::string& path) override { opened.push_back(path); }
    void openAddress(const std::string& address) override { opened.push_back(address); }
    void startProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& folder) override {
        started.push_back({program, arguments, folder});
    }
};

// Plays nothing; remembers the files and reports the failure the test sets.
class RecordingSound : public tsylib::gui::SoundPlayer {
public:
    std::vector<std::string> played;
    std::string failure; // empty: the sound plays

    void play(const std::string& file, std::function<void(const std::string&)> failed) override {
        played.push_back(file);
        if (!failure.empty())
            failed(failure);
    }
};

// An association held in memory: as the test sets it, and counting changes.
class RecordingAssociation : public tsylib::gui::CommandFileAssociation {
public:
    bool present = false; // some program is the handler
    bool own = false;     // the handler is the front end's entry
    std::string program;  // what the entry runs
    mutable int reads = 0;
    std::vector<std::string> written; // the programs write() was given
    int removals = 0;

    bool exists() const override {
        ++reads;
        return present;
    }
    bool isOwn() const override {
        ++reads;
        return own;
    }
    std::string registeredProgram() const override {
        ++reads;
        return program;
    }
    void write(const std::string& newProgram) override {
        written.push_back(newProgram);
        present = own = true;
        program = newProgram;
    }
    void remove() override {
        if (own) {
            ++removals;
            present = own = false;
            program.clear();
        }
    }
};

} // namespace tsytest
