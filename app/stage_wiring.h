#pragma once

#include <functional>
#include <string>

#include "batch.h"
#include "job_context.h"

namespace slidora {

// The stages this build of the program holds (an empty slot for each one it lacks).
JobStages MakeJobStages();

// Routes the stages' own message boxes to show: the conversion's always, the recording window's in batch
// mode (in the window they stay with the full-screen recording window, which would cover the main one).
void RouteStageMessages(const std::function<void(const std::string&)>& show, bool batch);

// The disc-image writer of the burning stage, or an empty function.
DvdImageWriter MakeDvdImageWriter();

}  // namespace slidora
