#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "batch_progress.h"
#include "convert_job.h"

namespace slidora {

// Batch mode's job window: no widgets. The job's fields are the command line's; its messages, the burn
// question with its answer, notes, status lines and progress lines are printed to `out`, one per line.
class BatchWindow : public JobWindow {
  public:
    BatchWindow(std::FILE* out, std::string presentation, std::string mode, std::string aspect);
    BatchWindow(const BatchWindow&) = delete;
    BatchWindow& operator=(const BatchWindow&) = delete;

    // What is printed as the answer to the burn question (the answer itself is always Cancel).
    void setBurnAnswer(const std::string& answer) { burnAnswer_ = answer; }
    // Prints "Error: text"; counted with the messages.
    void showError(const std::string& text);
    // Messages and errors printed so far: any of them makes the run a failure.
    int messages() const { return messages_; }

    // JobWindow
    std::string presentationText() const override { return presentation_; }
    std::string outputRootText() const override { return outputRoot_; }
    void setOutputRootText(const std::string& text) override { outputRoot_ = text; }
    std::string modeText() const override { return mode_; }
    std::string aspectText() const override { return aspect_; }
    void setConvertEnabled(bool) override {}
    void showPreviewPanel() override {}
    void showMainWindow() override {}
    void showMessage(const std::string& text) override;
    bool confirmBurn(const std::string& text) override;
    void showPreview(const QImage&) override {}
    void setSegmentPercent(int percent) override { progress_.segmentPercent(percent); }
    void setTotalProgress(int step, int max) override { progress_.totalProgress(step, max); }
    void showAuthoringPanel() override {}
    void setBusyCursor(bool) override {}
    void processEvents() override;
    void reportStatus(const std::string& text) override;
    void showNote(const std::string& text) override;

  private:
    void print(const std::string& line);

    std::FILE* out_;
    std::string presentation_, mode_, aspect_, outputRoot_;
    std::string burnAnswer_ = "Cancel";
    int messages_ = 0;
    BatchProgress progress_;
    std::string lastStatusWord_;          // first word of the last printed status line
    std::int64_t lastStatusPrinted_ = 0;  // when it was printed (ms since the epoch)
};

}  // namespace slidora
