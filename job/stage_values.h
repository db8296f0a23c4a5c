#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QImage>

#include "sound_choice.h"

namespace slidora {

class AuthoringLog;
class JobView;
struct JobProgress;
struct JobSettings;
struct WorkTree;

// Asked by the recording once the plan is known and before anything is recorded, with each planned
// segment's length in seconds. A non-empty answer refuses the recording with that message.
using RecordingCheck = std::function<std::string(const std::vector<double>& segmentSeconds)>;

// How the show is recorded: where it plays and what is heard.
struct RecordingOptions {
    bool showOnScreen = false;  // full screen on the user's display instead of a display of its own
    SoundChoice sound = SoundChoice::Show;
};

// One recorded segment and the DVD file its conversion makes.
struct RecordedSegment {
    std::string avi;
    std::string mpg;
};

// What a recording hands back: its segments in order and the presentation's slide count. ok is false
// after a failure, which the recording window has already shown.
struct Recording {
    bool ok = false;
    int slideCount = 0;
    std::vector<RecordedSegment> segments;
};

// One entry of the slide list: a converted segment and its first-frame thumbnail.
struct SlideEntry {
    QImage thumbnail;
    std::string fileName;  // the thumbnail's path
    std::string caption;   // the converted segment's path
};

// The authoring stage's share of a job: what it reads, where it reports and what it fills.
struct AuthoringJob {
    const WorkTree& tree;
    const JobSettings& settings;
    const std::vector<RecordedSegment>& segments;
    JobView& view;
    JobProgress& progress;
    AuthoringLog& authoringLog;
    std::vector<SlideEntry>& slides;  // the slide list the run builds
};

}  // namespace slidora
