/*
 * Runs one Convert job from a window's fields. It checks the input, takes the work-root lock and
 * prepares the work tree. It then records the presentation, converts each segment, authors the DVD
 * and asks whether to burn it. Each step's work comes from the function objects in JobStages;
 * ConvertJob orders them, fills JobData for the caller and drives the window's progress. The lock
 * is held until run returns, and RestoreWindow re-enables the window on every return once the work
 * tree is ready.
 */
#include "convert_job.h"

#include <filesystem>
#include <optional>
#include <stdexcept>

#include <QColor>
#include <QPainter>

#include "job_rules.h"
#include "room_check.h"
#include "translations.h"
#include "work_folders.h"
#include "work_root_lock.h"

namespace slidora {
namespace {

// Puts Button3 and the bars back however the job ends.
class RestoreWindow {
  public:
    RestoreWindow(JobWindow& window, const JobProgress& progress) : window_(window), progress_(progress) {}
    // Leaves the total bar at 0 of the job's total and the segment bar at 0, with the Convert
    // button enabled again.
    ~RestoreWindow() {
        window_.setBusyCursor(false);
        window_.setConvertEnabled(true);
        window_.setTotalProgress(0, progress_.total);
        window_.setSegmentPercent(0);
    }
    RestoreWindow(const RestoreWindow&) = delete;
    RestoreWindow& operator=(const RestoreWindow&) = delete;

  private:
    JobWindow& window_;
    // Read at destruction, so the total set after recording is used.
    const JobProgress& progress_;
};

// The preview before each segment: the shipped picture, painted black over its whole area.
QImage BlankPreview(const std::string& programFolder) {
    // programFolder is expected to end with '/', as set from the environment's programFolder.
    const std::string path = programFolder + "ini.bmp";
    QImage picture;
    if (!picture.load(QString::fromStdString(path))) {
        throw std::runtime_error("Cannot load the picture " + path);
    }
    picture = picture.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::black);
    // Covers a fixed rectangle at the top left with black; any part of the picture outside it is
    // left as loaded.
    painter.drawRect(0, 0, 281, 209);
    return picture;
}

}  // namespace

ConvertJob::ConvertJob(JobSettings& settings, JobData& data, JobWindow& window, JobStages stages,
                       JobEnvironment environment)
    : settings_(settings),
      data_(data),
      window_(window),
      stages_(std::move(stages)),
      environment_(std::move(environment)) {}

JobResult ConvertJob::run() {
    // An invalid root becomes "dvd" first; it is replaced by the work tree's root further down.
    if (!IsValidOutputRoot(window_.outputRootText())) {
        window_.setOutputRootText("dvd");
    }
    const std::string presentation = window_.presentationText();
    std::error_code error;
    // The error_code form does not throw: a path that cannot be checked counts as missing.
    if (!std::filesystem::is_regular_file(presentation, error)) {
        window_.showMessage(Tr("The PowerPoint file does not exist").toStdString());
        return JobResult::MissingPresentation;
    }
    // A build without a stage says so before it deletes the last job's work.
    const QString missing = !stages_.record ? Tr("This build of Slidora cannot record presentations.")
                            : !stages_.convertSegment ? Tr("This build of Slidora cannot convert video.")
                            : !stages_.runAuthoring   ? Tr("This build of Slidora cannot author DVDs.")
                                                      : QString();
    if (!missing.isEmpty()) {
        window_.showMessage(missing.toStdString());
        return JobResult::StageMissing;
    }

    const std::string appData = environment_.appDataFolder();
    // Held for the whole run: a second job on the same folder would mix its files into this one's.
    std::optional<WorkRootLock> lock;
    try {
        // A lock failure returns before the work tree is touched and before the window is
        // disabled.
        lock.emplace(WorkRootLockFile(appData));
    } catch (const std::exception& failure) {
        window_.showMessage(WorkRootLockMessage(appData, failure));
        return JobResult::WorkFolderBusy;
    }
    // The field shows the root while PrepareWorkFolders runs, then the root of the tree actually
    // prepared.
    window_.setOutputRootText(WorkTree::Under(appData).root);
    settings_.ProgramFolder = environment_.programFolder();
    // emplace replaces the previous job's tree; the authoring step and batch image writing read it
    // from data_.
    const WorkTree& tree = data_.workTree.emplace(PrepareWorkFolders(appData));
    window_.setOutputRootText(tree.root);

    // Created only now, so the early returns above leave the window's state unchanged.
    RestoreWindow restore(window_, data_.progress);
    window_.setConvertEnabled(false);
    window_.showPreviewPanel();
    data_.recordedSegments.clear();
    data_.authoringLog.clear();
    data_.slides.clear();

    settings_.video.VideoBitRate = 0;
    // Checked once the plan's length is known, before the first segment records: room in the work
    // folder first, then what the stages check.
    const RecordingCheck beforeRecording = [this, &tree](const std::vector<double>& segmentSeconds) {
        if (std::string refusal = WorkFolderRefusal(tree.root, SegmentMilliseconds(segmentSeconds));
            !refusal.empty())
            return refusal;
        return stages_.beforeRecording
                   ? stages_.beforeRecording(segmentSeconds, settings_, window_, data_.authoringLog)
                   : std::string();
    };
    window_.reportStatus("Recording " + presentation);
    Recording recording = stages_.record(presentation, tree, window_, beforeRecording,
                                         RecordingOptions{settings_.ShowOnScreen, settings_.Sound});
    data_.recordedSegments = std::move(recording.segments);
    // Recording's slides plus 10 steps: 12 slides give a total of 22. The total is set even when
    // recording failed, so RestoreWindow resets the bar against it.
    data_.progress.total = recording.slideCount + 10;
    window_.processEvents();
    if (!recording.ok) {
        window_.reportStatus("Recording failed");
        return JobResult::RecordingFailed;
    }

    ApplyModeAndAspect(settings_, window_.modeText(), window_.aspectText());
    window_.showMainWindow();
    if (environment_.showTaskbar) {
        environment_.showTaskbar(true);
    }
    data_.progress.step = 1;
    data_.progress.show(window_);
    window_.processEvents();

    const std::size_t segments = data_.recordedSegments.size();
    for (std::size_t i = 0; i < segments; ++i) {
        window_.reportStatus("Converting segment " + std::to_string(i + 1) + " of " +
                             std::to_string(segments));
        window_.showPreview(BlankPreview(settings_.ProgramFolder));
        // Segments are converted one by one in recorded order, each after a blank preview, and
        // each advances the total by one step.
        stages_.convertSegment(data_.recordedSegments[i], settings_.video, window_);
        window_.setBusyCursor(false);
        data_.progress.advance(window_);
        window_.processEvents();
    }

    window_.reportStatus("Authoring the DVD");
    AuthoringJob authoring{
        tree, settings_, data_.recordedSegments, window_, data_.progress, data_.authoringLog, data_.slides};
    stages_.runAuthoring(authoring);
    // The total bar is filled after authoring, however many steps authoring advanced.
    window_.setTotalProgress(data_.progress.total, data_.progress.total);

    const std::string& dvdFolder = tree.dvd;
    // Success is judged from the authoring log and the tree, because the call to runAuthoring
    // gives no result here.
    if (!JobSucceeded(data_.authoringLog, tree)) {
        window_.reportStatus("DVD creation failed");
        window_.showMessage(Tr("DVD creation failed.").toStdString());
        return JobResult::Failed;
    }
    window_.reportStatus("DVD created in " + dvdFolder);
    // An unconfirmed burn still counts as success. A missing burn stage shows a message but still
    // returns Succeeded.
    if (window_.confirmBurn(Tr("SLIDORA will start to burn DVD.").toStdString())) {
        if (stages_.burn) {
            stages_.burn(dvdFolder);
        } else {
            window_.showMessage(Tr("This build of Slidora cannot burn discs.").toStdString());
        }
    }
    return JobResult::Succeeded;
}

}  // namespace slidora
