#include "play_form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "job_text.h"
#include "live_view_feed.h"
#include "office_api.h"
#include "private_display.h"
#include "recording_sound.h"
#include "segment_capture.h"
#include "show_watch.h"
#include "show_window.h"
#include "slide_size_file.h"
#include "taskbar.h"
#include "timing_plan.h"
#include "x11_input.h"

namespace slidora {

namespace {

constexpr int kFirstSegmentMs = 10000;
constexpr int kGapMs = 3000;
// How long the library may take beyond the gap to complete a segment's file before we go on regardless.
constexpr int kIdleGraceMs = 15000;
constexpr int kShowWindowWaitMs = 15000;
// How often the show's position is read while a segment records.
constexpr int kWatchMs = 100;
// How long a click may take to show on the screen.
constexpr int kAdvanceGraceMs = 3000;
// How much later than planned a show that moves on by itself may do so.
constexpr int kSelfAdvanceSlackMs = 5000;
// A segment that the show ends by itself is held this much before the show moves on, so that it never
// holds a frame of the next slide or of the show's end screen.
constexpr int kAheadOfShowMs = 300;

constexpr const char* kEverySlideHidden = "The presentation has no slide to show: every slide is hidden.";
// The live view's pause between pictures: enough to follow the show, far too little to cost the capture
// frames.
constexpr int kLiveViewMs = 100;

std::string EnvironmentValue(const char* name) {
    const char* value = getenv(name);
    return value ? value : "";
}

// The proportions the private display starts with, before the office can tell: those the file declares
// where it can be read without an office, else a guess by the format (the old binary format mostly holds
// 4:3 decks, the others are 16:9 by default).
DisplaySize FirstGuess(const std::string& presentation) {
    if (const std::optional<SlideSize> slides = ReadSlideSize(presentation))
        return PrivateDisplaySize(slides->width, slides->height);
    std::string ext = std::filesystem::path(presentation).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".ppt" ? PrivateDisplaySize(4, 3) : PrivateDisplaySize(16, 9);
}

QString MinutesAndSeconds(qint64 ms) {
    const qint64 seconds = std::max<qint64>(0, (ms + 999) / 1000);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

TplayForm::TplayForm(const WorkTree& tree, JobView& view, QWidget* parent)
    : QDialog(parent), tree_(tree), view_(view) {
    setObjectName("PlayForm");
    setWindowTitle("PlayForm");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    Panel1->setCursor(Qt::ForbiddenCursor);
    Panel1->setAutoFillBackground(true);
    Panel1->setStyleSheet("background: black;");
    layout->addWidget(Panel1, 1);
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    liveLabel_ = new QLabel(Panel1);
    liveLabel_->setObjectName("LiveView");
    liveLabel_->setAlignment(Qt::AlignCenter);
    liveLabel_->setMinimumSize(320, 180);
    liveLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    panelLayout->addWidget(liveLabel_);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 8, 8);
    statusLabel_ = new QLabel(this);
    cancelButton_ = new QPushButton(Tr("Cancel"), this);
    cancelButton_->setObjectName("CancelButton");
    bar->addWidget(statusLabel_, 1);
    bar->addWidget(cancelButton_);
    layout->addLayout(bar);
    connect(cancelButton_, &QPushButton::clicked, this, &TplayForm::cancel);

    Timer1.setSingleShot(true);
    // Segment lengths are the plan's to the millisecond; a coarse timer may fire up to 5 % late.
    Timer1.setTimerType(Qt::PreciseTimer);
    enterTimer.setSingleShot(true);
    enterTimer.setInterval(3000);
    connect(&enterTimer, &QTimer::timeout, this, &TplayForm::enterTimerTimer);
    connect(&Timer1, &QTimer::timeout, this, &TplayForm::Timer1Timer);
    liveTimer_.setInterval(kLiveViewMs);
    connect(&liveTimer_, &QTimer::timeout, this, &TplayForm::refreshLiveView);
    watchTimer_.setInterval(kWatchMs);
    connect(&watchTimer_, &QTimer::timeout, this, &TplayForm::watchShow);
    clock_.start();
}

TplayForm::~TplayForm() {
    finish();
}

void TplayForm::arrange() {
    arranged_ = true;
    // Wayland keeps one program's pixels from another: the user's screen cannot be recorded there.
    onScreen_ =
        ShowOnScreen && EnvironmentValue("WAYLAND_DISPLAY").empty() && !EnvironmentValue("DISPLAY").empty();
    if (ShowOnScreen && !onScreen_) {
        view_.reportStatus(
            Tr("The presentation cannot be shown on this screen while recording; it is recorded off screen.")
                .toStdString());
    }
    if (onScreen_) {
        // Not kept on top: the office's show window must stay above this one, and a window manager would
        // raise a stay-on-top window over it. The show covers the monitor by itself.
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setWindowState(Qt::WindowFullScreen);
        statusLabel_->hide();
        cancelButton_->hide();
    } else {
        setWindowTitle(Tr("Recording the presentation"));
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        resize(800, 500);
    }
}

void TplayForm::setVisible(bool visible) {
    if (visible && !arranged_)
        arrange();
    QDialog::setVisible(visible);
}

void TplayForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!finished_ && segmentNumber == 0 && !office_ && !enterTimer.isActive()) {
        enterTimer.start();
        // Off screen nothing waits for the user: the display, the office and the document get ready
        // during the wait, and the show still starts when it ends.
        if (!onScreen_)
            QTimer::singleShot(0, this, [this] { prepare(); });
    }
}

bool TplayForm::prepare() {
    if (finished_)
        return false;
    if (prepared_)
        return true;
    prepared_ = true;
    // Made before the office, which plays into it from its start.
    sound_ = std::make_unique<RecordingSound>(Sound);
    if (onScreen_) {
        displayName_ = EnvironmentValue("DISPLAY");
    } else {
        try {
            display_ = std::make_unique<PrivateDisplay>(FirstGuess(PresentationFile));
        } catch (const std::exception& e) {
            fail(Tr(e.what()).toStdString());
            return false;
        }
        displayName_ = display_->name();
    }
    if (!startOffice())
        return false;
    try {
        if (onScreen_)
            office_->openPresentation(PresentationFile);
        else
            openOnPrivateDisplay();
    } catch (const std::exception& e) {
        fail(Tr(e.what()).toStdString());
        return false;
    }
    return !finished_;
}

void TplayForm::fail(const std::string& message) {
    RecordingOk = false;
    // The show and the office go first: a message beneath a full-screen show cannot be reached.
    finish();
    hide();
    view_.showMessage(message);
    close();
}

void TplayForm::cancel() {
    if (finished_)
        return;
    RecordingOk = false;
    view_.reportStatus("Recording cancelled");
    finish();
    close();
}

bool TplayForm::startOffice() {
    OfficeEnvironment environment = sound_->officeEnvironment();
    environment.insert(environment.end(), {{"DISPLAY", displayName_}, {"SAL_USE_VCLPLUGIN", "gen"}});
    if (!onScreen_)
        environment.emplace_back("WAYLAND_DISPLAY", "");
    try {
        office_ = StartPresentationOffice(environment);
    } catch (const std::exception& e) {
        fail(std::string("no ppt environment\n\n") + e.what());
        return false;
    }
    return true;
}

void TplayForm::openOnPrivateDisplay() {
    office_->openPresentation(PresentationFile);
    const SlideSize slides = office_->slideSize();
    const DisplaySize wanted = PrivateDisplaySize(slides.width, slides.height);
    if (wanted == display_->size())
        return;
    office_.reset();
    display_.reset();
    display_ = std::make_unique<PrivateDisplay>(wanted);
    displayName_ = display_->name();
    if (startOffice())
        office_->openPresentation(PresentationFile);
}

void TplayForm::enterTimerTimer() {
    enterTimer.stop();
    if (!prepare())
        return;
    bool heldFirstStep = false;
    try {
        SlideCount = office_->slideCount();
        const TimingPlan plan = BuildTimingPlan(office_->readTimeline());
        segmentLengths.clear();
        for (const auto& entry : plan.segmentLengths)
            segmentLengths << QString::fromStdString(entry);
        if (segmentLengths.isEmpty()) {
            throw std::runtime_error(SlideCount > 0 ? kEverySlideHidden
                                                    : "The presentation has no slides to record.");
        }
        if (beforeRecording) {
            std::vector<double> seconds;
            seconds.reserve(size_t(segmentLengths.size()));
            for (const auto& entry : plan.segmentLengths)
                seconds.push_back(EntryMilliseconds(entry) / 1000.0);
            const std::string refusal = beforeRecording(seconds);
            if (!refusal.empty())
                throw std::runtime_error(refusal);
        }
        watch_ = std::make_unique<ShowWatch>(plan.steps);
        office_->startShow();
        // The show window is the office's own; recording before it is up would record something else.
        QElapsedTimer waited;
        waited.start();
        std::optional<ShowWindow> show;
        while (!(show = FindShowWindow(displayName_))) {
            if (waited.elapsed() > kShowWindowWaitMs || !office_->showRunning()) {
                throw std::runtime_error("The slide show did not appear on the screen.");
            }
            WaitMilliseconds(50);
            if (finished_)
                return;
        }
        // The show must open on the first planned step.
        watch_->beginSegment(0, clock_.elapsed(), 0);
        for (;;) {
            const ShowPosition position = office_->showPosition();
            const ShowWatch::Verdict verdict = watch_->check(position, clock_.elapsed());
            if (verdict == ShowWatch::Verdict::keepRecording)
                break;
            if (waited.elapsed() > kShowWindowWaitMs)
                throw std::runtime_error(watch_->failureMessage(verdict, position));
            WaitMilliseconds(50);
            if (finished_)
                return;
        }
        if (watch_->planned().endsBySelf) {
            // Its time runs already: hold it until the capture records.
            office_->pauseShow(true);
            heldFirstStep = true;
        }
        showArea_ = show->monitor;
        MovePointer(displayName_, showArea_.x + 500, showArea_.y + 500);
    } catch (const std::exception& e) {
        fail(Tr(e.what()).toStdString());
        return;
    }
    // Batch mode shows no window to watch.
    if (!onScreen_ && QGuiApplication::platformName() != QLatin1String("offscreen")) {
        try {
            live_ = std::make_unique<LiveViewFeed>(displayName_, kLiveViewMs);
            liveTimer_.start();
        } catch (const std::exception& e) {
            // Only the view is lost; the recording goes on.
            view_.reportStatus(e.what());
        }
    }
    clickIndex = 0;
    if (onScreen_)
        ShowTaskbar(false);
    try {
        capture_ = std::make_unique<SegmentCapture>(
            displayName_, onScreen_ ? std::optional<ScreenRect>(showArea_) : std::nullopt);
    } catch (const std::exception& e) {
        fail(std::string("Initialization Failed\n\n") + e.what());
        return;
    }
    segmentNumber = 1;
    if (!startSegment())
        return;
    try {
        if (heldFirstStep)
            office_->pauseShow(false);
    } catch (const std::exception& e) {
        fail(e.what());
        return;
    }
    // Timed from the capture's start, so that setting the capture up does not shorten the first segment.
    timeSegment();
}

void TplayForm::timeSegment() {
    const int length = segmentMilliseconds();
    Timer1.setInterval(length);
    Timer1.start();
    watchTimer_.start();
    segmentEndsAt_ = clock_.elapsed() + length;
    showStatus();
}

int TplayForm::segmentMilliseconds() const {
    const int planned = EntryMilliseconds(segmentLengths[clickIndex].toStdString());
    if (watch_->planned().endsBySelf)
        return std::max(0, planned - kAheadOfShowMs);  // the show's own time, also for the first segment
    return clickIndex == 0 ? kFirstSegmentMs : planned;
}

void TplayForm::watchShow() {
    if (finished_ || !watch_ || !office_ || !capture_)
        return;
    const ShowPosition position = office_->showPosition();
    const ShowWatch::Verdict verdict = watch_->check(position, clock_.elapsed());
    switch (verdict) {
        case ShowWatch::Verdict::keepRecording:
            return;
        case ShowWatch::Verdict::movedOnAsPlanned:
            // Earlier than planned: the segment ends here.
            watchTimer_.stop();
            Timer1.stop();
            try {
                office_->pauseShow(true);
            } catch (const std::exception& e) {
                fail(e.what());
                return;
            }
            capture_->stop();
            waitCaptureIdle(kIdleGraceMs);
            if (!finished_)
                startSegmentWithoutClick();
            return;
        case ShowWatch::Verdict::finishedAsPlanned:
            watchTimer_.stop();
            Timer1.stop();
            capture_->stop();
            waitCaptureIdle(kIdleGraceMs);
            if (finished_)
                return;
            completed_ = true;
            close();
            return;
        case ShowWatch::Verdict::ended:
        case ShowWatch::Verdict::elsewhere:
            watchTimer_.stop();
            Timer1.stop();
            fail(watch_->failureMessage(verdict, position));
            return;
    }
}

void TplayForm::stopBeforeShowMovesOn() {
    try {
        // Held, and recorded still for the time it had left, while the capture completes its file: no
        // frame of the next step gets into it.
        office_->pauseShow(true);
        WaitMilliseconds(kAheadOfShowMs);
        if (finished_)
            return;
        capture_->stop();
        waitCaptureIdle(kIdleGraceMs);
        if (finished_)
            return;
        office_->pauseShow(false);
    } catch (const std::exception& e) {
        fail(e.what());
        return;
    }
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const ShowPosition position = office_->showPosition();
        const ShowWatch::Verdict verdict = watch_->check(position, clock_.elapsed());
        if (verdict == ShowWatch::Verdict::movedOnAsPlanned)
            break;
        if (verdict != ShowWatch::Verdict::keepRecording ||
            waited.elapsed() > kAheadOfShowMs + kSelfAdvanceSlackMs) {
            // Named by the step the show should have moved on to.
            if (verdict == ShowWatch::Verdict::keepRecording)
                watch_->beginSegment(clickIndex + 1, clock_.elapsed(), 0);
            fail(watch_->failureMessage(watch_->check(position, clock_.elapsed()), position));
            return;
        }
        WaitMilliseconds(20);
        if (finished_)
            return;
    }
    startSegmentWithoutClick();
}

void TplayForm::startSegmentWithoutClick() {
    try {
        // Held while the capture starts, so that the step is recorded from its beginning.
        office_->pauseShow(true);
        ++segmentNumber;
        ++clickIndex;
        watch_->beginSegment(clickIndex, clock_.elapsed(), 0);
        if (!startSegment())
            return;
        office_->pauseShow(false);
    } catch (const std::exception& e) {
        fail(e.what());
        return;
    }
    timeSegment();
}

bool TplayForm::startSegment() {
    const RecordedSegment segment{tree_.segmentAvi(segmentNumber), tree_.segmentMpg(segmentNumber)};
    recordedSegments.push_back(segment);
    const std::optional<int> device = sound_->segmentDevice(capture_->audioDevices());
    if (!device && !sound_->missing().empty() && !soundMissingTold_) {
        soundMissingTold_ = true;
        view_.showNote(sound_->missing());
    }
    // A segment that could not be recorded for another reason only lacks its file; one whose file cannot
    // be written ends the recording.
    if (!capture_->start(segment.avi, device)) {
        if (const std::string failure = SegmentWriteFailure(segment.avi, capture_->lastError());
            !failure.empty()) {
            fail(failure);
            return false;
        }
    }
    return true;
}

void TplayForm::Timer1Timer() {
    Timer1.stop();
    watchTimer_.stop();
    if (finished_ || !capture_)
        return;
    const bool last = clickIndex >= segmentLengths.size() - 1;
    if (!last && watch_->planned().endsBySelf) {
        stopBeforeShowMovesOn();
        return;
    }
    capture_->stop();
    if (last) {
        // The job converts these files next: let the library complete the last one first.
        waitCaptureIdle(kIdleGraceMs);
        if (finished_)
            return;
        completed_ = true;
        close();
        return;
    }
    WaitMilliseconds(kGapMs);
    if (finished_)
        return;
    waitCaptureIdle(kIdleGraceMs);
    if (finished_)
        return;
    // The click must find the show where this segment left it.
    const ShowPosition before = office_->showPosition();
    const ShowWatch::Verdict verdict = watch_->check(before, clock_.elapsed());
    if (verdict != ShowWatch::Verdict::keepRecording) {
        fail(watch_->failureMessage(verdict, before));
        return;
    }
    try {
        ClickAt(displayName_, showArea_.x + 300, showArea_.y + 300, false, false);
    } catch (const std::exception& e) {
        fail(e.what());
        return;
    }
    ++segmentNumber;
    ++clickIndex;
    watch_->beginSegment(clickIndex, clock_.elapsed(), kAdvanceGraceMs);
    // Recorded from the moment the show shows the click: a busy office takes a while to.
    while (!watch_->arrived()) {
        const ShowPosition position = office_->showPosition();
        const ShowWatch::Verdict verdict = watch_->check(position, clock_.elapsed());
        if (verdict != ShowWatch::Verdict::keepRecording) {
            fail(watch_->failureMessage(verdict, position));
            return;
        }
        if (!watch_->arrived())
            WaitMilliseconds(20);
        if (finished_)
            return;
    }
    if (!startSegment())
        return;
    timeSegment();
}

void TplayForm::refreshLiveView() {
    if (live_) {
        live_->setBox(liveLabel_->size());
        const QImage picture = live_->take();
        if (!picture.isNull())
            liveLabel_->setPixmap(QPixmap::fromImage(picture));
    }
    showStatus();
}

void TplayForm::showStatus() {
    if (segmentNumber == 0 || finished_ || !watch_)
        return;
    qint64 left = segmentEndsAt_ - clock_.elapsed();
    for (int k = clickIndex + 1; k < segmentLengths.size(); ++k)
        left += kGapMs + EntryMilliseconds(segmentLengths[k].toStdString());
    const PlannedStep& step = watch_->planned();
    statusLabel_->setText(Tr("Recording slide %1, step %2 (segment %3 of %4) - time left %5")
                              .arg(step.slide + 1)
                              .arg(step.step + 1)
                              .arg(segmentNumber)
                              .arg(segmentLengths.size())
                              .arg(MinutesAndSeconds(left)));
}

void TplayForm::WaitMilliseconds(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() <= ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (finished_)
            return;
        QThread::msleep(5);
    }
}

bool TplayForm::waitCaptureIdle(int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (capture_ && !capture_->idle()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    // The first segment whose file could not be written ends the recording.
    if (capture_ && !recordedSegments.empty()) {
        const std::string failure =
            SegmentWriteFailure(recordedSegments.back().avi, capture_->captureError());
        if (!failure.empty()) {
            fail(failure);
            return false;
        }
    }
    return true;
}

void TplayForm::finish() {
    if (finished_)
        return;
    finished_ = true;
    if (!completed_)
        RecordingOk = false;
    Timer1.stop();
    watchTimer_.stop();
    enterTimer.stop();
    liveTimer_.stop();
    capture_.reset();  // stops, waits for the file and destroys the capture object
    live_.reset();
    if (office_) {
        try {
            office_->closePresentation();
        } catch (const std::exception&) {
            // the office is ended next in any case
        }
        office_.reset();
    }
    sound_.reset();
    display_.reset();
    // Shown again also when a failure came before it was hidden: a job must never leave it hidden.
    if (onScreen_)
        ShowTaskbar(true);
}

void TplayForm::closeEvent(QCloseEvent* event) {
    finish();
    QDialog::closeEvent(event);
}

void TplayForm::done(int result) {
    finish();
    QDialog::done(result);
}

}  // namespace slidora
