#include "stage_wiring.h"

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
#endif

namespace slidora {

JobStages MakeJobStages() {
    JobStages stages;
#ifdef SLIDORA_HAVE_RECORDING
    stages.record = [](const std::string& file, JobContext& context) {
        return RecordPresentation(file, context);
    };
#endif
#ifdef SLIDORA_HAVE_CONVERSION
    stages.convertSegment = [](int i, JobContext& context) { ConvertSegment(i, context); };
#endif
#ifdef SLIDORA_HAVE_AUTHORING
    stages.beforeRecording = [](const std::vector<double>& segmentSeconds, JobContext& context) {
        return CheckDiscBeforeRecording(segmentSeconds, context);
    };
    stages.runAuthoring = [](JobContext& context) { RunAuthoring(context); };
#endif
#ifdef SLIDORA_HAVE_BURNING
    stages.burn = [](const std::string& dvdFolder, JobContext& context) { OpenBurner(dvdFolder, context); };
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
    return {};
#endif
}

}  // namespace slidora
