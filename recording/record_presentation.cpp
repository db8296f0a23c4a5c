#include "record_presentation.h"

#include <QCoreApplication>

#include <mutex>

#include "play_form.h"

namespace slidora {

namespace {

std::mutex handlerMutex;  // guards messageHandler
std::function<void(const std::string&)> messageHandler;

}  // namespace

void SetRecordingMessageHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard<std::mutex> lock(handlerMutex);
    messageHandler = std::move(handler);
}

RecordingOutcome RecordPresentation(const std::string& presentationFile, JobContext& ctx) {
    RecordingOutcome outcome;
    {
        TplayForm form(ctx);
        form.PresentationFile = presentationFile;
        {
            std::lock_guard<std::mutex> lock(handlerMutex);
            form.showMessage = messageHandler;
        }
        form.exec();
        outcome.RecordingOk = form.RecordingOk;
        outcome.SlideCount = form.SlideCount;
    }
    QCoreApplication::processEvents();
    return outcome;
}

}  // namespace slidora
