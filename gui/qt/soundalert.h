// The completion sound on Qt Multimedia: a WAV file played by QSoundEffect.
//
// Only a file that isPlayableWave accepts reaches the effect: the effect's
// loader never finishes a file that ends early, and the program could then
// not end. The effect is made at the first sound, so a front end that never
// plays one never opens the audio system, and it is made anew for another
// file rather than given a second source. Loading is asynchronous: the sound
// starts once its file is loaded. Without an audio device the effect loads
// and plays silently.
#pragma once

#include <QObject>

#include <functional>
#include <string>

#include "gui/core/sound.h"

class QSoundEffect;

namespace tsylib::gui {

class TSoundAlert : public QObject, public SoundPlayer {
    Q_OBJECT
public:
    explicit TSoundAlert(QObject* parent = nullptr);
    ~TSoundAlert() override;

    void play(const std::string& file, std::function<void(const std::string& message)> failed) override;

private:
    void statusChanged();

    QSoundEffect* effect_ = nullptr;
    std::string file_; // the effect's file
    std::function<void(const std::string&)> failed_;
    bool waiting_ = false; // the file loads; it plays when it is ready
};

} // namespace tsylib::gui
