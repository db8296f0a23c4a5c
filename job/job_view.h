#pragma once

#include <string>

#include <QImage>

namespace slidora {

// The parts of the job's window that the stages draw on. The main window implements it; batch mode and
// tests implement it without widgets. All calls come on the GUI thread.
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
    // Something the user should know that is no failure (the recording has no sound): shown without
    // stopping the job, printed in batch mode.
    virtual void showNote(const std::string& text) { reportStatus(text); }
};

}  // namespace slidora
