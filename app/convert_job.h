#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "authoring_log.h"
#include "job_progress.h"
#include "job_settings.h"
#include "job_view.h"
#include "stage_values.h"
#include "work_tree.h"

namespace slidora {

// The main window as the Convert job sees it: its fields, Button3, the panels and the message boxes.
// The window implements it; batch mode and tests do without widgets.
class JobWindow : public JobView {
  public:
    virtual std::string presentationText() const = 0;  // Edit4
    virtual std::string outputRootText() const = 0;    // Edit3
    virtual void setOutputRootText(const std::string& text) = 0;
    virtual std::string modeText() const = 0;          // ComboBox1
    virtual std::string aspectText() const = 0;        // ComboBox2
    virtual void setConvertEnabled(bool enabled) = 0;  // Button3
    virtual void showPreviewPanel() = 0;               // Panel1 shown, Panel2 hidden
    virtual void showMainWindow() = 0;
    virtual bool confirmBurn(const std::string& text) = 0;  // OK/Cancel box, true on OK
};

// What the last job made and is making.
struct JobData {
    std::optional<WorkTree> workTree;  // from the first job's work-folder preparation on
    std::vector<RecordedSegment> recordedSegments;
    JobProgress progress;
    AuthoringLog authoringLog;
    std::vector<SlideEntry> slides;
};

// The stages the job drives. An empty slot is a stage this build lacks; the job then ends with a message.
struct JobStages {
    // The check before recording (see RecordingCheck); may set settings for later stages.
    std::function<std::string(const std::vector<double>& segmentSeconds, JobSettings& settings, JobView& view,
                              AuthoringLog& log)>
        beforeRecording;
    // Opens the recording window modally on the presentation and records it into the tree.
    std::function<Recording(const std::string& presentationFile, const WorkTree& tree, JobView& view,
                            const RecordingCheck& beforeRecording, const RecordingOptions& options)>
        record;
    // Converts one recorded segment into its DVD file.
    std::function<void(const RecordedSegment& segment, const VideoFormat& format, JobView& view)>
        convertSegment;
    // The authoring driver: slide list, menus, scripts, tool runs; leaves the tools' output in the log.
    std::function<void(AuthoringJob& job)> runAuthoring;
    // Opens the burner dialog on the DVD folder.
    std::function<void(const std::string& dvdFolder)> burn;
};

// What the job takes from the system; tests put their own.
struct JobEnvironment {
    std::function<std::string()> appDataFolder;  // GetAppDataFolder
    std::function<std::string()> programFolder;  // the executable's folder + '/'
    std::function<void(bool visible)> showTaskbar;
};

enum class JobResult {
    MissingPresentation,  // nothing was changed
    WorkFolderBusy,       // another job holds the work folder; told, nothing was changed
    StageMissing,         // this build lacks a stage; told, nothing was changed
    RecordingFailed,      // the recording window reported it
    Failed,               // "DVD creation failed."
    Succeeded,            // the DVD tree is ready (burned or not)
};

// The Convert job (Button3Click). Runs on the GUI thread and lets window messages run between steps.
// Errors of the stages are not caught: they end the job and reach the caller, but from the moment
// Button3 is disabled every way out enables it again and resets both bars.
class ConvertJob {
  public:
    ConvertJob(JobSettings& settings, JobData& data, JobWindow& window, JobStages stages,
               JobEnvironment environment);

    JobResult run();

  private:
    JobSettings& settings_;
    JobData& data_;
    JobWindow& window_;
    JobStages stages_;
    JobEnvironment environment_;
};

}  // namespace slidora
