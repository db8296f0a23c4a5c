/*
 * Fills a JobStages with the stages compiled into this build, chosen by the SLIDORA_HAVE_* macros.
 * A stage that is not compiled in stays an empty function. Authoring gets a menu-still converter
 * only when conversion is built as well; otherwise its converter throws.
 */
#include "stage_wiring.h"

#include <stdexcept>

#ifdef SLIDORA_HAVE_RECORDING
#include "record_presentation.h"
#endif
#ifdef SLIDORA_HAVE_CONVERSION
#include "conversion.h"
#endif
#ifdef SLIDORA_HAVE_AUTHORING
#include "disc_size.h"
#include "run_authoring.h"
#endif
#ifdef SLIDORA_HAVE_BURNING
#include "open_burner.h"
#include "settings_store.h"
#endif

namespace slidora {

JobStages MakeJobStages() {
    JobStages stages;
#ifdef SLIDORA_HAVE_RECORDING
    stages.record = RecordPresentation;
#endif
#ifdef SLIDORA_HAVE_CONVERSION
    stages.convertSegment = ConvertSegment;
#endif
#ifdef SLIDORA_HAVE_AUTHORING
    stages.beforeRecording = CheckDiscBeforeRecording;
    stages.runAuthoring = [](AuthoringJob& job) {
#ifdef SLIDORA_HAVE_CONVERSION
        // The converter captures job by reference, so it may only be used during this RunAuthoring
        // call.
        RunAuthoring(job, [&job](const QImage& still, const std::string& menuVideoFile) {
            ConvertMenuStill(still, menuVideoFile, job.settings.video, job.settings.ProgramFolder, job.view);
        });
#else
        RunAuthoring(job, [](const QImage&, const std::string&) {
            throw std::runtime_error("This build cannot convert the menu picture");
        });
#endif
    };
#endif
#ifdef SLIDORA_HAVE_BURNING
    stages.burn = [](const std::string& dvdFolder) {
        // The default settings file is read again at each burn, so the burner options follow the
        // file's current contents. The lookup captures this local object and is valid only within
        // OpenBurner.
        const SettingsStore settings(SettingsStore::DefaultFilePath());
        OpenBurner(dvdFolder, BurnerOptions([&settings](const std::string& name) {
                       return settings.ReadSetting(name);
                   }));
    };
#endif
    return stages;
}

DvdImageWriter MakeDvdImageWriter() {
#ifdef SLIDORA_HAVE_BURNING
    return [](const std::string& dvdFolder, const std::string& isoFile, std::string& error,
              const std::function<void(const std::string&)>& progress) {
        return WriteDvdImage(dvdFolder, isoFile, error, progress);
    };
#else
    // Callers must test this empty function before calling it; calling it throws
    // std::bad_function_call.
    return {};
#endif
}

}  // namespace slidora
