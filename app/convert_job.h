#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QImage>

#include "authoring_log.h"
#include "job_context.h"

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

// The main window's hidden data controls.
struct JobData {
    std::vector<std::string> ListBox1;
    std::vector<std::string> ListBox2;
    AuthoringLog Memo2;
    std::vector<SlideEntry> ImageEnMView2;
    QImage ImageEnView1;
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

    JobContext& context() { return context_; }

  private:
    JobSettings& settings_;
    JobData& data_;
    JobWindow& window_;
    JobStages stages_;
    JobEnvironment environment_;
    JobContext context_;
};

}  // namespace slidora
