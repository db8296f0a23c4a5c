#pragma once

#include <functional>
#include <string>

#include "job_context.h"

namespace slidora {

// Opens the recording window modally on the presentation and records it into ctx's WorkRoot/avi,
// filling ctx.ListBox1 with WorkRoot/avi/<n>.avi and ctx.ListBox2 with WorkRoot/mpg/<n>.mpg. Returns
// RecordingOk false after a failure, which the window has already reported. The office process it
// started never outlives the call.
RecordingOutcome RecordPresentation(const std::string& presentationFile, JobContext& ctx);

// Sends the recording window's messages to handler instead of a message box (batch mode, tests);
// an empty handler restores the message box.
void SetRecordingMessageHandler(std::function<void(const std::string&)> handler);

}  // namespace slidora
