#include "authoring_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "authoring_log.h"
#include "authoring_scripts.h"
#include "console_tool.h"
#include "disc_layout.h"
#include "menu_pictures.h"

namespace slidora {
namespace {

std::string DvdFolder(const JobSettings& settings) {
    return settings.WorkRoot + "/dvd";
}

// A file that is not there takes no room; the tools report it when they read it.
std::uint64_t FileBytes(const std::string& path) {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(path, error);
    return error ? 0 : std::uint64_t(bytes);
}

}  // namespace

void StepProgress(JobContext& ctx) {
    ++ctx.settings.ProgressStep;
    ctx.view.setTotalProgress(ctx.settings.ProgressStep, ctx.settings.ProgressTotal);
}

void WriteSubpictureScripts(JobContext& ctx) {
    const std::string& w = ctx.settings.WorkDir;
    const bool single = ctx.ImageEnMView2.size() == 1;
    ctx.view.reportStatus("Creating cover menu data");
    WriteTextFile(w + "spucover.xml", CoverSubpictureScript(w));
    StepProgress(ctx);
    ctx.view.reportStatus("Creating menu data");
    WriteTextFile(w + "spuslide1.xml", SlideSubpictureScript(w, 1, single));
    if (!single)
        WriteTextFile(w + "spuslide2.xml", SlideSubpictureScript(w, 2, false));
    StepProgress(ctx);
}

void WriteAuthoringScript(JobContext& ctx) {
    const JobSettings& s = ctx.settings;
    std::vector<std::uint64_t> slideBytes;
    slideBytes.reserve(ctx.ImageEnMView2.size());
    for (const SlideEntry& slide : ctx.ImageEnMView2)
        slideBytes.push_back(FileBytes(slide.caption));
    WriteTextFile(
        s.WorkDir + "dvd.xml",
        AuthoringScript(s.WorkDir, DvdFolder(s), PlanTitleSets(slideBytes, FileBytes(s.WorkDir + "m0.mpg")),
                        s.TvStandard, AspectText(s.AspectCode)));
}

bool RunAuthoringTools(JobContext& ctx, const ShowMessageFn& showMessage) {
    const std::string& w = ctx.settings.WorkDir;
    // Checked first so that a missing work folder stops the run before anything is logged.
    if (::access(w.c_str(), X_OK) != 0)
        throw std::runtime_error("Cannot enter " + w + ": " + std::strerror(errno));
    // Both tools need the TV standard: dvdauthor refuses an empty video manager menu without it.
    const ToolEnvironment environment{{"VIDEO_FORMAT", ctx.settings.TvStandard}};
    // The tools run in the work folder, as their file names expect; the program's own current directory
    // stays where it is, since other parts of the program resolve relative paths against it.
    auto run = [&](const std::string& command) {
        ctx.Memo2.append(RunConsoleTool(command, kNoTimeLimit, environment, w));
    };

    ctx.Memo2.append("cover ");
    run(CoverCommand(w));

    const auto& slides = ctx.ImageEnMView2;
    ctx.Memo2.append("slide 1");
    if (slides.empty()) {
        showMessage("Error");
        return false;
    }
    std::string command = SlideCommand(w, 1, slides[0].caption);
    StepProgress(ctx);
    ctx.Memo2.append(command);
    run(command);
    ctx.view.processEvents();

    for (size_t k = 2; k <= slides.size(); ++k) {
        ctx.Memo2.append("slide " + std::to_string(k));
        command = SlideCommand(w, int(k), slides[k - 1].caption);
        ctx.Memo2.append(command);
        run(command);
        ctx.view.processEvents();
        StepProgress(ctx);
    }

    command = AuthoringCommand(w);
    ctx.Memo2.append("Authoring DVD...");
    run(command);
    StepProgress(ctx);
    ctx.Memo2.append("Completed");
    return true;
}

void RunAuthoring(JobContext& ctx, const AuthoringHooks& hooks) {
    ctx.view.showAuthoringPanel();
    const MenuLayout layout = PrepareMenuLayout(ctx.settings);
    BuildSlideList(ctx, hooks.showMessage);  // an empty list stops the tool runs later
    StepProgress(ctx);
    DrawCoverHighlight(ctx, layout);
    StepProgress(ctx);
    DrawCoverSelect(ctx, layout);
    StepProgress(ctx);
    MakeMenuVideo(ctx, hooks.convertMenuStill);
    StepProgress(ctx);
    DrawSlideHighlights(ctx, layout);
    StepProgress(ctx);
    DrawSlideSelects(ctx, layout);
    StepProgress(ctx);
    StepProgress(ctx);
    ctx.view.processEvents();
    WriteSubpictureScripts(ctx);
    ctx.view.processEvents();
    WriteAuthoringScript(ctx);
    ctx.view.processEvents();
    StepProgress(ctx);
    RunAuthoringTools(ctx, hooks.showMessage);
}

}  // namespace slidora
