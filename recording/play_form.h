#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <string>

#include "job_view.h"
#include "stage_values.h"
#include "work_tree.h"

class QWidget;

namespace slidora {

class PresentationOffice;
class RecordingSound;
class SegmentCapture;
class ShowWatch;

// The recording window: full screen, frameless, on top. Three seconds after it is shown it starts the
// office, runs the show, builds the timing plan and records one AVI file per planned segment, clicking
// the show on between segments; then it closes itself. Whatever ends it, closing stops the capture,
// destroys the capture object, ends the office and shows the taskbar again.
class TplayForm : public QDialog {
    Q_OBJECT
  public:
    TplayForm(const WorkTree& tree, JobView& view, QWidget* parent = nullptr);
    ~TplayForm() override;

    std::string PresentationFile;
    bool RecordingOk = true;
    int SlideCount = 0;
    std::vector<RecordedSegment> recordedSegments;  // in recording order
    QStringList segmentLengths;                     // the timing plan, one entry per segment
    RecordingCheck beforeRecording;                 // asked once the plan is known; may be empty

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

  private:
    void enterTimerTimer();
    void Timer1Timer();
    void fail(const std::string& message);
    void startSegment();
    // Polls the show while a segment records; a show that leaves the plan ends the recording.
    void watchShow();
    // For a segment that the show ends by itself: stops recording it, lets the show move on and
    // records the next step from its beginning.
    void stopBeforeShowMovesOn();
    void startSegmentWithoutClick();
    // The interval of Timer1 for the segment that begins now.
    int segmentMilliseconds() const;
    // Starts Timer1 and the watch for the segment that begins now.
    void timeSegment();
    void finish();
    // Dispatches pending window messages until ms have passed.
    void WaitMilliseconds(int ms);
    // Dispatches messages until the capture is idle or timeoutMs have passed.
    bool waitCaptureIdle(int timeoutMs);

    const WorkTree& tree_;
    JobView& view_;
    QWidget* Panel1 = nullptr;
    QTimer Timer1;
    QTimer enterTimer;
    QTimer watchTimer_;
    QElapsedTimer clock_;
    std::unique_ptr<ShowWatch> watch_;
    std::unique_ptr<RecordingSound> sound_;
    std::unique_ptr<PresentationOffice> office_;
    std::unique_ptr<SegmentCapture> capture_;
    int segmentNumber = 0;
    int clickIndex = 0;
    bool finished_ = false;
    bool soundMissingTold_ = false;
};

}  // namespace slidora
