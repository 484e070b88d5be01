#include "gui/qt/soundalert.h"

#include <QSoundEffect>
#include <QUrl>

#include "foundation/inputfile.h"
#include "gui/core/soundfile.h"
#include "gui/qt/qtext.h"

namespace tsylib::gui {

namespace {

bool playableFile(const std::string& file) {
    InputFile in;
    if (!in.open(file))
        return false;
    std::string head(soundHeadSize, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    return isPlayableWave(head, static_cast<uint64_t>(in.size()));
}

} // namespace

TSoundAlert::TSoundAlert(QObject* parent) : QObject(parent) {}

TSoundAlert::~TSoundAlert() = default;

void TSoundAlert::play(const std::string& file, std::function<void(const std::string&)> failed) {
    if (!playableFile(file)) {
        if (failed)
            failed("Could not play sound file " + file);
        return;
    }
    failed_ = std::move(failed);
    if (effect_ && file_ == file) {
        if (effect_->status() == QSoundEffect::Ready)
            effect_->play();
        else if (effect_->status() == QSoundEffect::Error && failed_)
            failed_("Could not play sound file " + file);
        else
            waiting_ = true;
        return;
    }
    delete effect_;
    effect_ = new QSoundEffect(this);
    file_ = file;
    waiting_ = true;
    connect(effect_, &QSoundEffect::statusChanged, this, &TSoundAlert::statusChanged);
    effect_->setSource(QUrl::fromLocalFile(qtext(file)));
}

void TSoundAlert::statusChanged() {
    if (!waiting_)
        return;
    if (effect_->status() == QSoundEffect::Ready) {
        waiting_ = false;
        effect_->play();
    } else if (effect_->status() == QSoundEffect::Error) {
        waiting_ = false;
        if (failed_)
            failed_("Could not play sound file " + file_);
    }
}

} // namespace tsylib::gui
