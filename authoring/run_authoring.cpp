#include "run_authoring.h"

#include <stdexcept>
#include <vector>

#include "authoring_run.h"
#include "convert_job.h"
#include "translations.h"
#ifdef SLIDORA_HAVE_CONVERSION
#include "conversion.h"
#endif

namespace slidora {

void RunAuthoring(JobContext& ctx) {
    // The main window shows the run's messages in its message boxes. A view without message boxes gets
    // them as an exception at the end; they only arise on runs that stop with "Error" and author nothing.
    std::vector<std::string> messages;
    JobWindow* window = dynamic_cast<JobWindow*>(&ctx.view);
    AuthoringHooks hooks;
    hooks.showMessage = [&messages, window](const std::string& text) {
        // The FFmpeg message carries a folder after its fixed text: only the fixed part is translated.
        const std::string fixed = "Cannot load FFmpeg DLLs!";
        const std::string shown = text.rfind(fixed, 0) == 0 ? Tr("Cannot load FFmpeg DLLs!").toStdString() +
                                                                  text.substr(fixed.size())
                                                            : Tr(text.c_str()).toStdString();
        if (window)
            window->showMessage(shown);
        else
            messages.push_back(shown);
    };
#ifdef SLIDORA_HAVE_CONVERSION
    hooks.convertMenuStill = [](JobContext& c) { ConvertMenuStill(c); };
#else
    hooks.convertMenuStill = [](JobContext&) {
        throw std::runtime_error("This build cannot convert the menu picture");
    };
#endif
    RunAuthoring(ctx, hooks);
    if (!messages.empty()) {
        std::string text;
        for (const std::string& m : messages)
            text += (text.empty() ? "" : "\n") + m;
        throw std::runtime_error(text);
    }
}

}  // namespace slidora
