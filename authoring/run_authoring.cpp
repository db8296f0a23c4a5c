#include "run_authoring.h"

#include "authoring_run.h"
#include "job_settings.h"
#include "job_text.h"
#include "job_view.h"

namespace slidora {

void RunAuthoring(AuthoringJob& job, const MenuStillConverter& convertMenuStill) {
    AuthoringHooks hooks;
    hooks.showMessage = [&job](const std::string& text) {
        // The FFmpeg message carries a folder after its fixed text: only the fixed part is translated.
        const std::string fixed = "Cannot load FFmpeg DLLs!";
        job.view.showMessage(text.rfind(fixed, 0) == 0
                                 ? Tr("Cannot load FFmpeg DLLs!").toStdString() + text.substr(fixed.size())
                                 : Tr(text.c_str()).toStdString());
    };
    hooks.convertMenuStill = convertMenuStill;
    RunAuthoring(job, hooks);
}

}  // namespace slidora
