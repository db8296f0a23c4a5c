#pragma once

#include <string>

#include "sound_choice.h"

namespace slidora {

// The DVD video format the drop-downs choose: what conversion encodes and authoring declares.
struct VideoFormat {
    std::string TvStandard;  // "NTSC" or "PAL"
    int FrameWidth = 0;      // 720
    int FrameHeight = 0;     // 480 (NTSC) or 576 (PAL)
    int AspectCode = 0;      // 2 for 4:3, 3 for 16:9
    int VideoBitRate = 0;    // average video bits per second of the segments; 0: the converter's own
};

// The process-wide record of the job's settings. Every job fills the job fields anew; nothing here is
// saved. ProgramFolder ends with '/'.
struct JobSettings {
    std::string ProgramFolder;  // folder of the executable + '/', empty until the first job
    VideoFormat video;
    std::string Disc = "dvd5";  // the disc the DVD must fit: "dvd5" (single layer) or "dvd9"
    bool IsNtPlatform = false;  // chooses the command interpreter prefix
    std::string LanguageCode;   // "", "fr", "sp" or "de"
    // The show runs full screen on the user's display instead of on a display of the recording's own
    // (a saved choice; refused on Wayland).
    bool ShowOnScreen = false;
    SoundChoice Sound = SoundChoice::Show;  // what the recording's sound is (a saved choice)
};

}  // namespace slidora
