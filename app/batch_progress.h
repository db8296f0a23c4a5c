#pragma once

#include <functional>
#include <string>

namespace slidora {

// Batch mode's progress as lines a script can read, printed whenever one of the values changes:
//   progress: step=converting segment=2/3 percent=45 total=40
// step is recording, converting, authoring or image; segment is the segment being converted (0/0
// outside conversion); percent is the step's own share done, -1 while unknown (recording); total is
// the whole job's progress bar in percent.
class BatchProgress {
  public:
    using Print = std::function<void(const std::string& line)>;
    explicit BatchProgress(Print print) : print_(std::move(print)) {}

    // A status line of the job or of the image writer: the ones that start or finish a step move it on,
    // "Writing image: N%" sets the image's percent; every other line changes nothing.
    void status(const std::string& text);
    void segmentPercent(int percent);
    void totalProgress(int step, int max);

  private:
    void enter(const std::string& step, int percent);
    void printIfChanged();

    Print print_;
    std::string step_;
    int segment_ = 0;
    int segments_ = 0;
    int percent_ = -1;
    int total_ = 0;
    bool made_ = false;  // the DVD tree is made: the window clearing its bars afterwards is no progress
    std::string last_;
};

}  // namespace slidora
