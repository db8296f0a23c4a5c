#include "run_authoring.h"

#include <stdexcept>

#include "authoring_run.h"
#include "job_settings.h"
#include "job_view.h"
#include "translations.h"
#ifdef SLIDORA_HAVE_CONVERSION
#include "conversion.h"
#endif

namespace slidora {

void RunAuthoring(AuthoringJob& job) {
    AuthoringHooks hooks;
    hooks.showMessage = [&job](const std::string& text) {
        // The FFmpeg message carries a folder after its fixed text: only the fixed part is translated.
        const std::string fixed = "Cannot load FFmpeg DLLs!";
        job.view.showMessage(text.rfind(fixed, 0) == 0
                                 ? Tr("Cannot load FFmpeg DLLs!").toStdString() + text.substr(fixed.size())
                                 : Tr(text.c_str()).toStdString());
    };
#ifdef SLIDORA_HAVE_CONVERSION
    hooks.convertMenuStill = [&job](const QImage& still, const std::string& menuVideoFile) {
        ConvertMenuStill(still, menuVideoFile, job.settings.video, job.settings.ProgramFolder, job.view);
    };
#else
    hooks.convertMenuStill = [](const QImage&, const std::string&) {
        throw std::runtime_error("This build cannot convert the menu picture");
    };
#endif
    RunAuthoring(job, hooks);
}

}  // namespace slidora
