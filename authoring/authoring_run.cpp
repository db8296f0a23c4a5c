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
#include "job_progress.h"
#include "job_settings.h"
#include "job_view.h"
#include "menu_pictures.h"
#include "write_failure.h"

namespace slidora {
namespace {

// The tools' scripts and command lines name files relative to the root with a trailing '/'.
std::string ScriptFolder(const WorkTree& tree) {
    return tree.root + "/";
}

void StepProgress(AuthoringJob& job) {
    job.progress.advance(job.view);
}

// A file that is not there takes no room; the tools report it when they read it.
std::uint64_t FileBytes(const std::string& path) {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(path, error);
    return error ? 0 : std::uint64_t(bytes);
}

}  // namespace

std::string ToolWriteFailureCause(const std::string& toolOutput) {
    std::size_t start = 0;
    while (start < toolOutput.size()) {
        std::size_t end = toolOutput.find('\n', start);
        if (end == std::string::npos)
            end = toolOutput.size();
        std::string line = toolOutput.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string writeError = "ERR:  Write error ";
        if (line.rfind(writeError, 0) == 0) {
            const std::size_t dashes = line.find(" -- ", writeError.size());
            if (dashes != std::string::npos)
                return line.substr(dashes + 4);
        }
        const std::size_t create = line.find(": cannot create ");
        if (line.rfind("/bin/sh: ", 0) == 0 && create != std::string::npos) {
            const std::size_t reason = line.rfind(": ");
            if (reason > create + 1)
                return line.substr(reason + 2);
        }
    }
    return {};
}

void WriteSubpictureScripts(AuthoringJob& job) {
    const std::string w = ScriptFolder(job.tree);
    const bool single = job.slides.size() == 1;
    job.view.reportStatus("Creating cover menu data");
    WriteTextFile(job.tree.file("spucover.xml"), CoverSubpictureScript(w));
    StepProgress(job);
    job.view.reportStatus("Creating menu data");
    WriteTextFile(job.tree.file("spuslide1.xml"), SlideSubpictureScript(w, 1, single));
    if (!single)
        WriteTextFile(job.tree.file("spuslide2.xml"), SlideSubpictureScript(w, 2, false));
    StepProgress(job);
}

void WriteAuthoringScript(AuthoringJob& job) {
    const VideoFormat& format = job.settings.video;
    std::vector<std::uint64_t> slideBytes;
    slideBytes.reserve(job.slides.size());
    for (const SlideEntry& slide : job.slides)
        slideBytes.push_back(FileBytes(slide.caption));
    WriteTextFile(job.tree.file("dvd.xml"),
                  AuthoringScript(ScriptFolder(job.tree), job.tree.dvd,
                                  PlanTitleSets(slideBytes, FileBytes(job.tree.file("m0.mpg"))),
                                  format.TvStandard, AspectText(format.AspectCode)));
}

bool RunAuthoringTools(AuthoringJob& job, const ShowMessageFn& showMessage) {
    const std::string w = ScriptFolder(job.tree);
    // Checked first so that a missing work folder stops the run before anything is logged.
    if (::access(w.c_str(), X_OK) != 0)
        throw std::runtime_error("Cannot enter " + w + ": " + std::strerror(errno));
    // Both tools need the TV standard: dvdauthor refuses an empty video manager menu without it.
    const ToolEnvironment environment{{"VIDEO_FORMAT", job.settings.video.TvStandard}};
    // The tools run in the work folder, as their file names expect; the program's own current directory
    // stays where it is, since other parts of the program resolve relative paths against it.
    // A menu video that could not be written ends the job here, not in dvdauthor's verdict.
    auto run = [&](const std::string& command, const std::string& output) {
        const std::string said = RunConsoleTool(command, kNoTimeLimit, environment, w);
        job.authoringLog.append(said);
        if (const std::string cause = ToolWriteFailureCause(said); !cause.empty())
            throw WriteFailure(output, cause);
    };
    auto menuVideo = [&](int k) { return job.tree.file("mm" + std::to_string(k) + ".mpg"); };

    job.authoringLog.append("cover ");
    run(CoverCommand(w), menuVideo(0));

    const auto& slides = job.slides;
    job.authoringLog.append("slide 1");
    if (slides.empty()) {
        showMessage("Error");
        return false;
    }
    std::string command = SlideCommand(w, 1, slides[0].caption);
    StepProgress(job);
    job.authoringLog.append(command);
    run(command, menuVideo(1));
    job.view.processEvents();

    for (size_t k = 2; k <= slides.size(); ++k) {
        job.authoringLog.append("slide " + std::to_string(k));
        command = SlideCommand(w, int(k), slides[k - 1].caption);
        job.authoringLog.append(command);
        run(command, menuVideo(int(k)));
        job.view.processEvents();
        StepProgress(job);
    }

    command = AuthoringCommand(w);
    job.authoringLog.append("Authoring DVD...");
    const std::string said = RunConsoleTool(command, kNoTimeLimit, environment, w);
    job.authoringLog.append(said);
    // dvdauthor names no reason for a failed write ("Error 0 -- Success"): one the DVD folder shows ends the
    // job with it; any other failure is the verdict's to tell.
    if (said.find("ERR:") != std::string::npos) {
        if (const std::string cause = FolderWriteProblem(job.tree.dvd); !cause.empty())
            throw WriteFailure(job.tree.dvd, cause);
    }
    StepProgress(job);
    job.authoringLog.append("Completed");
    return true;
}

void RunAuthoring(AuthoringJob& job, const AuthoringHooks& hooks) {
    job.view.showAuthoringPanel();
    const MenuLayout layout = PrepareMenuLayout(job.settings);
    BuildSlideList(job, hooks.showMessage);  // an empty list stops the tool runs later
    StepProgress(job);
    DrawCoverHighlight(job, layout);
    StepProgress(job);
    DrawCoverSelect(job, layout);
    StepProgress(job);
    MakeMenuVideo(job, hooks.convertMenuStill);
    StepProgress(job);
    DrawSlideHighlights(job, layout);
    StepProgress(job);
    DrawSlideSelects(job, layout);
    StepProgress(job);
    StepProgress(job);
    job.view.processEvents();
    WriteSubpictureScripts(job);
    job.view.processEvents();
    WriteAuthoringScript(job);
    job.view.processEvents();
    StepProgress(job);
    RunAuthoringTools(job, hooks.showMessage);
}

}  // namespace slidora
