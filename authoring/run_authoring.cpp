#include "run_authoring.h"

#include <stdexcept>
#include <vector>

#include "authoring_run.h"
#ifdef SLIDORA_HAVE_CONVERSION
#include "conversion.h"
#endif

namespace slidora {

void RunAuthoring(JobContext& ctx) {
    // JobView has no message box of its own: the run's messages end it as an exception whose text the
    // job's error display shows. They only arise on runs that stop with "Error" and author nothing.
    std::vector<std::string> messages;
    AuthoringHooks hooks;
    hooks.showMessage = [&messages](const std::string& text) { messages.push_back(text); };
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
