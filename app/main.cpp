#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include "app_paths.h"
#include "batch.h"
#include "command_line.h"
#include "exit_cleanup.h"
#include "main_form.h"
#include "settings_store.h"
#include "stage_wiring.h"
#include "taskbar.h"
#include "translations.h"

using namespace slidora;

int main(int argc, char** argv) {
    // The arguments are read before the toolkit starts: without a display it would abort.
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string programFolder = ProgramFolderOf(ProgramFile());
    CommandLine line;
    try {
        line = ParseCommandLine(args, programFolder);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "slidora: %s\n\n%s", error.what(), HelpText().c_str());
        return kExitBadUsage;
    }
    if (line.action == CommandLine::Action::Help) {
        std::fputs(HelpText().c_str(), stdout);
        return kExitOk;
    }
    if (line.action == CommandLine::Action::Version) {
        std::fputs(VersionText().c_str(), stdout);
        return kExitOk;
    }
    if (line.demo && !std::filesystem::is_regular_file(line.batch->presentation)) {
        std::fprintf(stderr, "slidora: the example presentation %s is not installed.\n",
                     line.batch->presentation.c_str());
        return kExitJobFailed;
    }
    if (line.batch) {
        // Batch mode opens no window: the toolkit runs off screen and the show on a display of its own,
        // so a machine without any display (over SSH) converts too.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else if (!DisplayAvailable([](const char* name) -> const char* { return std::getenv(name); })) {
        std::fputs("slidora: no display to open the window on: DISPLAY and WAYLAND_DISPLAY are unset.\n",
                   stderr);
        return kExitNoDisplay;
    }

    // Before any thread or child starts: they inherit $TMPDIR, and a signal ends what they started.
    std::unique_ptr<PrivateTempFolder> temp;
    try {
        EndOnSignals();
        temp = std::make_unique<PrivateTempFolder>();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "slidora: %s\n", error.what());
        return EXIT_FAILURE;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Slidora For PowerPoint"));
    // Lets the desktop tie the window to its menu entry and icon (Wayland's app id).
    QGuiApplication::setDesktopFileName(QStringLiteral("com.quillmark.Slidora"));

    JobSettings settings;
    SettingsStore store(SettingsStore::DefaultFilePath());
    Translations translations(programFolder + "translations");
    JobEnvironment environment{GetAppDataFolder, [programFolder] { return programFolder; }, ShowTaskbar};
    if (line.batch && !line.batch->workDir.empty()) {
        std::error_code error;
        const auto full = std::filesystem::absolute(line.batch->workDir, error);
        const std::string folder = error ? line.batch->workDir : full.lexically_normal().string();
        environment.appDataFolder = [folder] { return folder; };
    }
    if (line.batch) {
        return RunBatch(BatchParts{settings, store, translations, MakeJobStages(), environment}, *line.batch,
                        MakeDvdImageWriter(), stdout);
    }
    TmainForm form(settings, store, translations, MakeJobStages(), environment);
    if (!line.presentation.empty()) {
        std::error_code error;
        const auto full = std::filesystem::absolute(line.presentation, error);
        form.setPresentationText(error ? line.presentation : full.lexically_normal().string());
    }
    form.show();
    return app.exec();
}
