#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sound_choice.h"

namespace slidora {

class ShowSoundSink;

// The sound of one recording, set up before the office starts and kept for the whole recording: for the
// show's own sound a sink made for it, which the office plays into; for the microphone the sound
// server's default input. When the chosen sound cannot be had, the segments are recorded without sound
// and missing() says why.
class RecordingSound {
  public:
    // Never throws: a sound that cannot be had is no sound, with its reason.
    explicit RecordingSound(SoundChoice choice);
    ~RecordingSound();
    RecordingSound(const RecordingSound&) = delete;
    RecordingSound& operator=(const RecordingSound&) = delete;

    // Variables to set in the office's environment.
    std::vector<std::pair<std::string, std::string>> officeEnvironment() const;
    // The input device the next segment records, numbered as the capture library numbers them (-1 the
    // default input), or none. deviceCount is the capture library's count of input devices.
    std::optional<int> segmentDevice(int deviceCount);
    // Why the recording has no sound although some was chosen (translated); empty while it has.
    const std::string& missing() const { return missing_; }

  private:
    SoundChoice choice_;
    std::unique_ptr<ShowSoundSink> sink_;
    std::string missing_;
};

}  // namespace slidora
