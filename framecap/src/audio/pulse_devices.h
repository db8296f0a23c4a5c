#pragma once

#include <string>
#include <vector>

namespace slidora::framecap {

// The sound input devices: the PulseAudio server's sources that are not monitors of a sink, in the
// server's order. Empty when there is no server (the query gives up after a few seconds).
std::vector<std::string> ListInputDevices();

}  // namespace slidora::framecap
