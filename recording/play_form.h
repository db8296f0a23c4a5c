#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <string>

#include "job_view.h"
#include "show_window.h"
#include "stage_values.h"
#include "work_tree.h"

class QLabel;
class QPushButton;
class QWidget;

namespace slidora {

class LiveViewFeed;
class PresentationOffice;
class RecordingSound;
class PrivateDisplay;
class SegmentCapture;
class ShowWatch;

// The recording window. Three seconds after it is shown it starts the office (off screen the office gets
// ready during those seconds), builds the timing plan, runs the show and records one AVI file per planned
// segment, clicking the show on between segments; then it closes itself. By default the show runs on an X
// server of the recording's own, and this window is an ordinary window on the user's desktop showing that
// display live, what is being recorded, the time left and a Cancel button. With ShowOnScreen (X11 only) the
// show runs full screen on the user's display, as a window manager places it, and the monitor it covers is
// recorded. Whatever ends it, closing stops the capture, destroys the capture object, ends the office and the
// recording display and shows the taskbar again; a recording that did not reach its end is never reported as
// a success.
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
    bool ShowOnScreen = false;
    SoundChoice Sound = SoundChoice::Show;

    // Ends the recording as the Cancel button does: nothing more is recorded, RecordingOk is false.
    void cancel();
    void setVisible(bool visible) override;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

  private:
    void enterTimerTimer();
    void Timer1Timer();
    void fail(const std::string& message);
    // Chooses the mode (ShowOnScreen may be refused) and the window's look, once, before it first shows.
    void arrange();
    // Once: the sound sink, the display (off screen a private one sized to the slides as far as the file
    // tells), the office and the open presentation. false (after fail()) when one of them failed or the
    // recording has ended.
    bool prepare();
    // Starts the office on the recording's display; false (after fail()) when there is none.
    bool startOffice();
    // Opens the presentation on a private display sized to its slides, restarting both when the first
    // guess of the slides' proportions was wrong.
    void openOnPrivateDisplay();
    void refreshLiveView();
    void showStatus();
    // Starts recording the next segment; false when its file cannot be written, which has ended the
    // recording.
    bool startSegment();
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
    // Dispatches messages until the capture is idle or timeoutMs have passed. A segment file the capture
    // could not write ends the recording (false, finished).
    bool waitCaptureIdle(int timeoutMs);

    const WorkTree& tree_;
    JobView& view_;
    QWidget* Panel1 = nullptr;
    QLabel* liveLabel_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QTimer Timer1;
    QTimer enterTimer;
    QTimer watchTimer_;
    QTimer liveTimer_;
    std::unique_ptr<PrivateDisplay> display_;
    std::string displayName_;  // where the show runs
    ScreenRect showArea_;      // the monitor the show covers: recorded, and where the clicks go
    std::unique_ptr<LiveViewFeed> live_;
    qint64 segmentEndsAt_ = 0;  // on clock_, for the time left
    QElapsedTimer clock_;
    std::unique_ptr<ShowWatch> watch_;
    std::unique_ptr<RecordingSound> sound_;
    std::unique_ptr<PresentationOffice> office_;
    std::unique_ptr<SegmentCapture> capture_;
    int segmentNumber = 0;
    int clickIndex = 0;
    bool finished_ = false;
    bool soundMissingTold_ = false;
    bool completed_ = false;  // the last segment was recorded
    bool onScreen_ = false;   // the mode in effect (ShowOnScreen may be refused)
    bool arranged_ = false;
    bool prepared_ = false;
};

}  // namespace slidora
