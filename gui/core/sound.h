// The sound that tells the user a program has ended, behind an interface like
// the message boxes (messages.h): the GUI plays it, tests record it.
#pragma once

#include <functional>
#include <string>

namespace tsylib::gui {

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Starts playing the sound file and returns at once; the sound plays on
    // while the front end goes on. When the file cannot be played, `failed`
    // gets the message, at once or later on the GUI thread. A desktop without
    // sound output plays nothing and reports nothing.
    virtual void play(const std::string& file, std::function<void(const std::string& message)> failed) = 0;
};

} // namespace tsylib::gui
