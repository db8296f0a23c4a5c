/*
 * Turns the command-line arguments into BatchOptions and runs one Convert job without widgets.
 * ParseBatchArguments checks every flag and value. RunBatch then loads the saved settings,
 * resolves paths and refuses unsuitable image targets. It takes the work-root lock, overrides
 * settings for this run only and wraps the stage check so that the image's room is checked too.
 * Finally it runs ConvertJob in a BatchWindow that prints to `out` and writes the disc image
 * through the given writer. A JobFigures object, built before the job, prints the work folder's
 * size and the peak memory from its destructor on every later return.
 */
#include "batch.h"

#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "batch_window.h"
#include "output_guard.h"
#include "room_check.h"
#include "saved_settings.h"
#include "translations.h"
#include "work_root_lock.h"

namespace slidora {

const char* const kBatchUsage =
    "Usage: slidora [--convert PRESENTATION [--mode NTSC|PAL] [--aspect 4:3|16:9] [--disc dvd5|dvd9]\n"
    "               [--iso FILE [--overwrite]] [--work-dir DIR] [--on-screen]\n"
    "               [--sound show|microphone|none]]\n"
    "Without arguments the main window opens. With --convert the job runs at once, prints its progress\n"
    "and the authoring log, answers the burn question with Cancel or writes the disc image to FILE,\n"
    "and exits with 0 on success. An existing FILE is replaced only with --overwrite. --work-dir keeps\n"
    "the work files under DIR instead of the user's data folder, so that several jobs run side by side.\n"
    "The show is recorded off screen, on an X server of its own (no display needed); --on-screen shows\n"
    "it full screen on the X display instead (not on Wayland).\n"
    "--sound records the presentation's own sound (the default), the microphone (live narration) or no\n"
    "sound.\n";

// The two bare flags are taken anywhere. Every other known flag consumes the next argument. A
// repeated flag overwrites the earlier value, so "--mode pal --mode ntsc" leaves "NTSC".
std::optional<BatchOptions> ParseBatchArguments(const std::vector<std::string>& args) {
    if (args.empty()) {
        return std::nullopt;
    }
    BatchOptions options;
    bool convert = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (name == "--on-screen") {
            options.onScreen = true;
            continue;
        }
        if (name == "--overwrite") {
            options.overwrite = true;
            continue;
        }
        if (name != "--convert" && name != "--mode" && name != "--aspect" && name != "--disc" &&
            name != "--iso" && name != "--work-dir" && name != "--sound") {
            throw std::invalid_argument("Unknown argument: " + name);
        }
        // A flag that comes last or is followed by "" throws, e.g. "--convert needs a value". A
        // following argument that starts with "--" is still taken as the value.
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            throw std::invalid_argument(name + " needs a value");
        }
        const std::string& value = args[++i];
        if (name == "--convert") {
            convert = true;
            options.presentation = value;
        } else if (name == "--mode") {
            // The mode is matched without regard to case and stored upper-cased, so "pal" is kept
            // as "PAL".
            std::string upper = value;
            std::transform(upper.begin(), upper.end(), upper.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            if (upper != "NTSC" && upper != "PAL") {
                throw std::invalid_argument("--mode must be NTSC or PAL, not " + value);
            }
            options.mode = upper;
        } else if (name == "--aspect") {
            if (value != "4:3" && value != "16:9") {
                throw std::invalid_argument("--aspect must be 4:3 or 16:9, not " + value);
            }
            options.aspect = value;
        } else if (name == "--work-dir") {
            options.workDir = value;
        } else if (name == "--disc") {
            if (value != "dvd5" && value != "dvd9") {
                throw std::invalid_argument("--disc must be dvd5 or dvd9, not " + value);
            }
            options.disc = value;
        } else if (name == "--sound") {
            options.sound = ParseSoundChoice(value);
            // An empty result from ParseSoundChoice means the word was not recognised.
            if (!options.sound) {
                throw std::invalid_argument("--sound must be show, microphone or none, not " + value);
            }
        } else {
            // Only --iso can reach this branch, because the name check above lets through nothing
            // but the listed flags.
            options.isoFile = value;
        }
    }
    if (!convert) {
        throw std::invalid_argument("--convert PRESENTATION is missing");
    }
    if (options.overwrite && options.isoFile.empty()) {
        throw std::invalid_argument("--overwrite needs --iso FILE");
    }
    return options;
}

namespace {

// Bytes of the regular files under a folder; what cannot be read counts nothing.
std::uintmax_t FolderBytes(const std::string& folder) {
    std::uintmax_t bytes = 0;
    std::error_code error;
    // Iteration stops at the first error the iterator reports, and the bytes counted up to then
    // are returned.
    for (auto it = std::filesystem::recursive_directory_iterator(
             folder, std::filesystem::directory_options::skip_permission_denied, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        std::error_code sizeError;
        // is_regular_file follows links, so links to files are excluded here and a linked file is
        // not counted through its link.
        if (it->is_regular_file(sizeError) && !it->is_symlink(sizeError)) {
            const std::uintmax_t size = it->file_size(sizeError);
            // A size that cannot be read adds zero instead of the error value that file_size
            // returns.
            bytes += sizeError ? 0 : size;
        }
    }
    return bytes;
}

// Printed however the batch job ends: what the work folder holds now and the program's peak memory.
class JobFigures {
  public:
    JobFigures(const JobData& data, std::FILE* out) : data_(data), out_(out) {}
    // Runs on every return from RunBatch after `figures` is built, including failures. The catch
    // keeps an exception from leaving the destructor.
    ~JobFigures() {
        try {
            const std::optional<WorkTree>& tree = data_.workTree;
            if (tree) {
                const std::string& root = tree->root;
                // Megabytes here are decimal: the byte count is divided by 1e6.
                std::fprintf(out_, "== Work folder: %.1f MB in %s\n", FolderBytes(root) / 1e6, root.c_str());
            }
            rusage usage{};
            if (getrusage(RUSAGE_SELF, &usage) == 0) {
                // Linux reports ru_maxrss in kilobytes, so dividing by 1024 gives megabytes.
                std::fprintf(out_, "== Peak memory: %.1f MB\n", usage.ru_maxrss / 1024.0);
            }
            std::fflush(out_);
        } catch (...) {
        }
    }
    JobFigures(const JobFigures&) = delete;
    JobFigures& operator=(const JobFigures&) = delete;

  private:
    // Held by reference, so the JobData must outlive this object; RunBatch declares `data` first,
    // so it is destroyed after `figures`.
    const JobData& data_;
    std::FILE* out_;
};

}  // namespace

int RunBatch(BatchParts parts, const BatchOptions& options, const DvdImageWriter& writeImage,
             std::FILE* out) {
    // A reference: the overrides below change the caller's settings object.
    JobSettings& settings = parts.settings;
    // As the main window starts: the taskbar a cut-short recording may have hidden, the saved choices
    // and their language.
    if (parts.environment.showTaskbar) {
        parts.environment.showTaskbar(true);
    }
    ReadSavedSettings(parts.store, settings);
    parts.translations.select(settings.LanguageCode);

    std::error_code error;
    // When the path cannot be made absolute, it is returned unchanged. lexically_normal folds "."
    // and "..", so "./out/../a.iso" started in /home/u gives "/home/u/a.iso".
    auto absolute = [&](const std::string& path) {
        auto full = std::filesystem::absolute(path, error);
        return error ? path : full.lexically_normal().string();
    };
    // Resolved before the job, against the directory the program was started in.
    const std::string iso = options.isoFile.empty() ? std::string() : absolute(options.isoFile);
    BatchWindow window(out, absolute(options.presentation), options.mode, options.aspect);
    // Only the printed text changes; confirmBurn always declines.
    window.setBurnAnswer(iso.empty() ? "Cancel" : "Cancel (the disc image is written instead)");
    // Refused before anything runs, so that the user's files are never touched.
    if (!iso.empty()) {
        // The folder check runs only when the output check found nothing. The first refusal is
        // shown and the run ends before the lock is taken or any work file is made.
        std::string refusal = OutputRefusal(iso, window.presentationText(), options.overwrite);
        if (refusal.empty()) {
            refusal = ImageFolderRefusal(iso);
        }
        if (!refusal.empty()) {
            window.showError(refusal);
            return 1;
        }
    }
    // Held until the image is written, which reads the work tree after the job.
    std::string appData;
    std::optional<WorkRootLock> lock;
    try {
        // If appDataFolder throws, appData stays empty and the raw error is shown; otherwise the
        // lock message names the folder.
        appData = parts.environment.appDataFolder();
        lock.emplace(WorkRootLockFile(appData));
    } catch (const std::exception& failure) {
        window.showError(appData.empty() ? failure.what() : WorkRootLockMessage(appData, failure));
        return 1;
    }
    JobData data;
    // Declared after `data` and the lock, so the returns above print no figures, and `data` is
    // still alive when the figures are printed.
    const JobFigures figures(data, out);
    settings.Disc = options.disc;
    // On Wayland, --on-screen is ignored and the show is recorded off screen.
    settings.ShowOnScreen = options.onScreen && !OnWayland();
    if (options.sound) {
        settings.Sound = *options.sound;
    }
    data.authoringLog.setLineListener([out](const std::string& line) {
        std::fprintf(out, "log| %s\n", line.c_str());
        std::fflush(out);
    });
    if (!iso.empty()) {
        // After the work folder's own check: the image needs its room too, beside the work tree.
        const std::string workRoot = WorkTree::Under(appData).root;
        // The previous check is moved into the wrapper because parts.stages is moved into the job
        // below. A refusal about the image's room stops the job before the previous check runs;
        // with no previous check, the empty refusal lets recording start.
        parts.stages.beforeRecording = [iso, workRoot, stageCheck = std::move(parts.stages.beforeRecording)](
                                           const std::vector<double>& segmentSeconds,
                                           JobSettings& jobSettings, JobView& view, AuthoringLog& log) {
            const std::string refusal = ImageRoomRefusal(iso, workRoot, SegmentMilliseconds(segmentSeconds));
            if (!refusal.empty() || !stageCheck)
                return refusal;
            return stageCheck(segmentSeconds, jobSettings, view, log);
        };
    }

    JobResult result = JobResult::Failed;
    try {
        // parts.stages is moved into the job, so it must not be used after this line.
        ConvertJob job(settings, data, window, std::move(parts.stages), parts.environment);
        result = job.run();
    } catch (const std::exception& failure) {
        window.showError(failure.what());
        return 1;
    } catch (...) {
        window.showError("The job ended with an unknown error.");
        return 1;
    }
    // Any message or error printed during the job fails the run even when the job reports success;
    // notes do not count.
    if (result != JobResult::Succeeded || window.messages() > 0) {
        return 1;
    }
    if (iso.empty()) {
        return 0;
    }
    if (!writeImage) {
        window.showError("This build of Slidora cannot write disc images.");
        return 1;
    }
    // Through the status lines, so that the progress lines follow the image too.
    window.reportStatus("Writing the disc image " + iso);
    std::string message;
    bool written = false;
    try {
        // ConvertJob fills data.workTree before the job can succeed, so it is set here. The
        // writer's progress goes through reportStatus, so its "Writing image: N%" lines also move
        // the printed progress line.
        written = writeImage(data.workTree->dvd, iso, message,
                             [&window](const std::string& line) { window.reportStatus(line); });
    } catch (const std::exception& failure) {
        // A thrown error becomes the message shown below, and `written` stays false.
        message = failure.what();
    }
    if (!written) {
        window.showError(message.empty() ? "The disc image was not written." : message);
        return 1;
    }
    window.reportStatus("Disc image written: " + iso);
    return 0;
}

}  // namespace slidora
