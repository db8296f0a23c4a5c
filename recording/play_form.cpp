#include "play_form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QVBoxLayout>

#include <stdexcept>

#include "office_api.h"
#include "segment_capture.h"
#include "segment_files.h"
#include "show_window.h"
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

}  // namespace

TplayForm::TplayForm(JobContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName("PlayForm");
    setWindowTitle("PlayForm");
    // Not kept on top: the office's show window must stay above this one, and a window manager would
    // raise a stay-on-top window over it. The show covers the whole screen by itself.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowState(Qt::WindowFullScreen);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    Panel1->setCursor(Qt::ForbiddenCursor);
    Panel1->setAutoFillBackground(true);
    Panel1->setStyleSheet("background: black;");
    layout->addWidget(Panel1);

    Timer1.setSingleShot(true);
    // Segment lengths are the plan's to the millisecond; a coarse timer may fire up to 5 % late.
    Timer1.setTimerType(Qt::PreciseTimer);
    enterTimer.setSingleShot(true);
    enterTimer.setInterval(3000);
    connect(&enterTimer, &QTimer::timeout, this, &TplayForm::enterTimerTimer);
    connect(&Timer1, &QTimer::timeout, this, &TplayForm::Timer1Timer);
}

TplayForm::~TplayForm() {
    finish();
}

void TplayForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!finished_ && segmentNumber == 0 && !office_)
        enterTimer.start();
}

void TplayForm::fail(const std::string& message) {
    RecordingOk = false;
    ctx_.view.showMessage(message);
    close();
}

void TplayForm::enterTimerTimer() {
    enterTimer.stop();
    if (finished_)
        return;
    try {
        office_ = StartPresentationOffice();
    } catch (const std::exception& e) {
        fail(std::string("no ppt environment\n\n") + e.what());
        return;
    }
    try {
        office_->openPresentation(PresentationFile);
        SlideCount = office_->slideCount();
        const TimingPlan plan = BuildTimingPlan(office_->readTimeline());
        ClickMemo.clear();
        for (const auto& entry : plan.ClickMemo)
            ClickMemo << QString::fromStdString(entry);
        if (ClickMemo.isEmpty())
            throw std::runtime_error("The presentation has no slides to record.");
        office_->startShow();
        // The show window is the office's own; recording before it is up would record our black panel.
        QElapsedTimer waited;
        waited.start();
        while (!FindShowWindow("")) {
            if (waited.elapsed() > kShowWindowWaitMs || !office_->showRunning()) {
                throw std::runtime_error("The slide show did not appear on the screen.");
            }
            WaitMilliseconds(50);
            if (finished_)
                return;
        }
        MovePointer("", 500, 500);
    } catch (const std::exception& e) {
        fail(e.what());
        return;
    }
    clickIndex = 0;
    ShowTaskbar(false);
    try {
        capture_ = std::make_unique<SegmentCapture>();
    } catch (const std::exception& e) {
        fail(std::string("Initialization Failed\n\n") + e.what());
        return;
    }
    segmentNumber = 1;
    startSegment();
    // Timed from the capture's start, so that setting the capture up does not shorten the first segment.
    Timer1.setInterval(kFirstSegmentMs);
    Timer1.start();
}

void TplayForm::startSegment() {
    const std::string avi = SegmentAviPath(ctx_.settings.WorkRoot, segmentNumber);
    ctx_.ListBox1.push_back(avi);
    ctx_.ListBox2.push_back(SegmentMpgPath(ctx_.settings.WorkRoot, segmentNumber));
    capture_->start(avi);
}

void TplayForm::Timer1Timer() {
    Timer1.stop();
    if (finished_ || !capture_)
        return;
    capture_->stop();
    if (clickIndex >= ClickMemo.size() - 1) {
        // The job converts these files next: let the library complete the last one first.
        waitCaptureIdle(kIdleGraceMs);
        close();
        return;
    }
    WaitMilliseconds(kGapMs);
    if (finished_)
        return;
    waitCaptureIdle(kIdleGraceMs);
    if (finished_)
        return;
    try {
        ClickAt("", 300, 300, false, true);
    } catch (const std::exception& e) {
        fail(e.what());
        return;
    }
    ++segmentNumber;
    ++clickIndex;
    startSegment();
    Timer1.setInterval(EntryMilliseconds(ClickMemo[clickIndex].toStdString()));
    Timer1.start();
}

void TplayForm::WaitMilliseconds(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() <= ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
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
    return true;
}

void TplayForm::finish() {
    if (finished_)
        return;
    finished_ = true;
    Timer1.stop();
    enterTimer.stop();
    capture_.reset();  // stops, waits for the file and destroys the capture object
    if (office_) {
        try {
            office_->closePresentation();
        } catch (const std::exception&) {
            // the office is ended next in any case
        }
        office_.reset();
    }
    // Shown again also when a failure came before it was hidden: a job must never leave it hidden.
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
