#pragma once

#include <string>

namespace slidora {

// The process-wide record of the job's settings and counters. Every job fills the job fields anew;
// nothing here is saved. Paths use '/'; WorkDir and ProgramFolder end with '/'.
struct JobSettings {
    std::string WorkRoot;       // work root, no trailing '/'
    std::string WorkDir;        // WorkRoot + '/'
    std::string ProgramFolder;  // folder of the executable + '/', empty until the first job
    std::string TvStandard;     // "NTSC" or "PAL"
    int FrameWidth = 0;         // 720
    int FrameHeight = 0;        // 480 (NTSC) or 576 (PAL)
    int AspectCode = 0;         // 2 for 4:3, 3 for 16:9
    int ProgressStep = 0;       // position of ProgressBar2
    int ProgressTotal = 0;      // maximum of ProgressBar2: SlideCount + 10
    bool IsNtPlatform = false;  // chooses the command interpreter prefix
    std::string LanguageCode;   // "", "fr", "sp" or "de"
    std::string MenuVideoFile;  // output of the menu-video conversion
    int VideoBitRate = 0;       // average video bits per second of the segments; 0: the converter's own
    std::string Disc = "dvd5";  // the disc the DVD must fit: "dvd5" (single layer) or "dvd9"
    bool MenuStillPending = false;
};

}  // namespace slidora
