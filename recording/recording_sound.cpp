/*
 * Decides where each segment's sound comes from. For SoundChoice::Show it makes a ShowSoundSink,
 * whose name reaches the office as PULSE_SINK. segmentDevice then finds that sink's source among
 * the capture library's devices anew for each segment. Once missing_ is set, whether at
 * construction or later, every further segment is recorded without sound.
 */
#include "recording_sound.h"

#include "job_text.h"
#include "show_sound_sink.h"

namespace slidora {

RecordingSound::RecordingSound(SoundChoice choice) : choice_(choice) {
    if (choice_ != SoundChoice::Show)
        return;
    try {
        sink_ = std::make_unique<ShowSoundSink>();
    } catch (const SoundUnavailable& e) {
        // serverMissing tells apart "no server at all" from a server that would not make the sink.
        missing_ = e.serverMissing()
                       ? Tr("The recording has no sound: no sound server is running.").toStdString()
                       : Tr("The recording has no sound: the sound server gave it no sink of its own (%1).")
                             .arg(QString::fromStdString(e.what()))
                             .toStdString();
    }
}

RecordingSound::~RecordingSound() = default;

std::vector<std::pair<std::string, std::string>> RecordingSound::officeEnvironment() const {
    // Without a sink, either because another choice was made or because making it failed, the
    // office's environment is left alone.
    if (!sink_)
        return {};
    return {{"PULSE_SINK", sink_->sinkName()}};
}

std::optional<int> RecordingSound::segmentDevice(int deviceCount) {
    if (!missing_.empty())
        return std::nullopt;
    switch (choice_) {
        case SoundChoice::None:
            return std::nullopt;
        case SoundChoice::Microphone:
            // -1 selects the default input, which needs at least one device.
            if (deviceCount > 0)
                return -1;
            missing_ =
                Tr("The recording has no sound: no microphone or sound server was found.").toStdString();
            return std::nullopt;
        case SoundChoice::Show:
            break;
    }
    // Asked afresh for every segment: another program may have added or removed a source meanwhile. A
    // device the library does not count would be replaced by its first one, the microphone.
    const int device = sink_->deviceIndex();
    // For example, deviceIndex -1 (source not found), or 3 with deviceCount 3, both end the sound.
    if (device >= 0 && device < deviceCount)
        return device;
    missing_ =
        Tr("The recording has no sound: its sound source was removed from the sound server.").toStdString();
    return std::nullopt;
}

}  // namespace slidora
