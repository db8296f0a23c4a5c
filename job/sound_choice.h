#pragma once

#include <optional>
#include <string>

namespace slidora {

// What the recording's sound is: the presentation's own sound (slide sounds, embedded media), the
// microphone (live narration, the sound server's default input) or none.
enum class SoundChoice { Show, Microphone, None };

// The words of the setting and of --sound: "show", "microphone", "none".
inline const char* SoundChoiceWord(SoundChoice choice) {
    switch (choice) {
        case SoundChoice::Microphone:
            return "microphone";
        case SoundChoice::None:
            return "none";
        case SoundChoice::Show:
            break;
    }
    return "show";
}

inline std::optional<SoundChoice> ParseSoundChoice(const std::string& word) {
    for (SoundChoice c : {SoundChoice::Show, SoundChoice::Microphone, SoundChoice::None}) {
        if (word == SoundChoiceWord(c))
            return c;
    }
    return std::nullopt;
}

}  // namespace slidora
