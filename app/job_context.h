#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QImage>

#include "job_settings.h"

namespace slidora {

class AuthoringLog;

// The parts of the main window that the stages draw on. The window implements it; batch mode and tests
// implement it without widgets. All calls come on the GUI thread.
class JobView {
  public:
    virtual ~JobView() = default;
    virtual void showPreview(const QImage& frame) = 0;       // Image1 (281x201)
    virtual void setSegmentPercent(int percent) = 0;         // ProgressBar1, 0..100
    virtual void setTotalProgress(int step, int max) = 0;    // ProgressBar2
    virtual void showAuthoringPanel() = 0;                   // Panel2 shown, Panel1 hidden
    virtual void setBusyCursor(bool busy) = 0;               // hourglass while converting
    virtual void processEvents() = 0;                        // let pending window messages run
    virtual void reportStatus(const std::string& text) = 0;  // ReportStatus: silent in the window
    virtual void showMessage(const std::string& text) = 0;   // plain message box; printed in batch mode
};

// One entry of the slide list (the hidden multi-image view ImageEnMView2).
struct SlideEntry {
    QImage thumbnail;
    std::string fileName;  // the thumbnail's path
    std::string caption;   // the converted segment's path, as ListBox2 holds it
};

// What one job hands from stage to stage: the main window's hidden data controls and the settings.
struct JobContext {
    JobSettings& settings;
    std::vector<std::string>& ListBox1;      // recorded segments: WorkRoot/avi/<n>.avi
    std::vector<std::string>& ListBox2;      // matching outputs:   WorkRoot/mpg/<n>.mpg
    AuthoringLog& Memo2;                     // the authoring log
    std::vector<SlideEntry>& ImageEnMView2;  // the slide list
    QImage& ImageEnView1;                    // the menu picture handed to ConvertMenuStill
    JobView& view;
    // Called by the recording stage once the plan is known and before anything is recorded, with each
    // planned segment's length in seconds. A non-empty answer refuses the recording with that message.
    std::function<std::string(const std::vector<double>& segmentSeconds)> beforeRecording = {};
};

struct RecordingOutcome {
    bool RecordingOk = false;
    int SlideCount = 0;
};

// The stages the job drives. An empty slot is a stage this build lacks; the job then ends with a message.
struct JobStages {
    // The check before recording (see JobContext::beforeRecording); may set settings for later stages.
    std::function<std::string(const std::vector<double>& segmentSeconds, JobContext&)> beforeRecording;
    // Opens the recording window modally on the presentation; fills ListBox1/ListBox2.
    std::function<RecordingOutcome(const std::string& presentationFile, JobContext&)> record;
    // Converts segment i (line i of ListBox1 into line i of ListBox2).
    std::function<void(int i, JobContext&)> convertSegment;
    // The authoring driver: slide list, menus, scripts, tool runs; leaves the tools' output in Memo2.
    std::function<void(JobContext&)> runAuthoring;
    // Opens the burner dialog on the DVD folder (WorkDir + "dvd").
    std::function<void(const std::string& dvdFolder, JobContext&)> burn;
};

}  // namespace slidora
