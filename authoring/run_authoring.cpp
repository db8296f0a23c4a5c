#include "run_authoring.h"

#include <stdexcept>

#include "authoring_run.h"
#include "translations.h"
#ifdef SLIDORA_HAVE_CONVERSION
#include "conversion.h"
#endif

namespace slidora {

void RunAuthoring(JobContext& ctx) {
    AuthoringHooks hooks;
    hooks.showMessage = [&ctx](const std::string& text) {
        // The FFmpeg message carries a folder after its fixed text: only the fixed part is translated.
        const std::string fixed = "Cannot load FFmpeg DLLs!";
        ctx.view.showMessage(text.rfind(fixed, 0) == 0
                                 ? Tr("Cannot load FFmpeg DLLs!").toStdString() + text.substr(fixed.size())
                                 : Tr(text.c_str()).toStdString());
    };
#ifdef SLIDORA_HAVE_CONVERSION
    hooks.convertMenuStill = [](JobContext& c) { ConvertMenuStill(c); };
#else
    hooks.convertMenuStill = [](JobContext&) {
        throw std::runtime_error("This build cannot convert the menu picture");
    };
#endif
    RunAuthoring(ctx, hooks);
}

}  // namespace slidora
