#pragma once

#include <functional>
#include <string>

#include "batch.h"
#include "convert_job.h"

namespace slidora {

// The stages this build of the program holds (an empty slot for each one it lacks).
JobStages MakeJobStages();

// The disc-image writer of the burning stage, or an empty function.
DvdImageWriter MakeDvdImageWriter();

}  // namespace slidora
