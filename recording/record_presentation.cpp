#include "record_presentation.h"

#include <QCoreApplication>

#include "play_form.h"

namespace slidora {

RecordingOutcome RecordPresentation(const std::string& presentationFile, JobContext& ctx) {
    RecordingOutcome outcome;
    {
        TplayForm form(ctx);
        form.PresentationFile = presentationFile;
        form.exec();
        outcome.RecordingOk = form.RecordingOk;
        outcome.SlideCount = form.SlideCount;
    }
    QCoreApplication::processEvents();
    return outcome;
}

}  // namespace slidora
