// The front end's interfaces to the user and the desktop (message boxes, file
// dialogs, opening files) on Qt's dialogs and desktop services.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "gui/core/desktop.h"
#include "gui/core/filedialogs.h"
#include "gui/core/messages.h"

class QMessageBox;

namespace tsylib::gui {

// The message box of that kind: its caption, icon, text and buttons, and wide
// enough for the desktop's title bar to show the whole caption beside its
// icon and buttons (the box would otherwise fit its text alone).
std::unique_ptr<QMessageBox> makeMessageBox(MessageKind kind, const std::string& text, QWidget* owner);

// Modal message boxes above the owner window (none: free-standing).
class QtPrompts : public Prompts {
public:
    void setOwner(QWidget* owner) { owner_ = owner; }
    bool showMessageBox(MessageKind kind, const std::string& text, bool foreground) override;

private:
    QPointer<QWidget> owner_;
};

class QtFileDialogs : public FileDialogs {
public:
    void setOwner(QWidget* owner) { owner_ = owner; }
    std::optional<std::string> chooseFile(const FileDialogOptions& options) override;
    std::optional<std::string> chooseFolder(const std::string& title, const std::string& initialFolder) override;

private:
    QPointer<QWidget> owner_;
};

// Shows the main window's own dialogs (wizard, Preferences, About, tips, the
// number prompt); tests answer them instead of a user.
class ModalDialogs {
public:
    virtual ~ModalDialogs() = default;
    // The dialog's result (QDialog::Accepted or Rejected).
    virtual int showModal(QDialog& dialog) = 0;
};

class QtModalDialogs : public ModalDialogs {
public:
    int showModal(QDialog& dialog) override { return dialog.exec(); }
};

// Opens through the desktop's handlers (QDesktopServices); a watched opening
// runs the desktop's opener, xdg-open, itself to see how it ends.
class QtDesktopLauncher : public DesktopLauncher {
public:
    void openFile(const std::string& path) override;
    void openFileWatched(const std::string& path, std::function<void(const std::string&)> ended) override;
    void openAddress(const std::string& address) override;
    void openAddressWatched(const std::string& address, std::function<void(const std::string&)> ended) override;
    void startProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& folder) override;
};

} // namespace tsylib::gui
