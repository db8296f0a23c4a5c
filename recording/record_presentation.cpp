/*
 * Runs the recording window modally with the caller's file and options, then copies its outcome
 * into a Recording.
 */
#include "record_presentation.h"

#include <QCoreApplication>

#include "play_form.h"

namespace slidora {

Recording RecordPresentation(const std::string& presentationFile, const WorkTree& tree, JobView& view,
                             const RecordingCheck& beforeRecording, const RecordingOptions& options) {
    Recording recording;
    {
        // The inner block destroys the form before the function returns; its segments are moved
        // out first.
        TplayForm form(tree, view);
        form.PresentationFile = presentationFile;
        form.beforeRecording = beforeRecording;
        form.ShowOnScreen = options.showOnScreen;
        form.Sound = options.sound;
        form.exec();
        recording.ok = form.RecordingOk;
        recording.slideCount = form.SlideCount;
        recording.segments = std::move(form.recordedSegments);
    }
    // Lets queued events run before control goes back to the caller.
    QCoreApplication::processEvents();
    return recording;
}

}  // namespace slidora
