#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace slidora::framecap {

// Milliseconds of a monotonic clock, wrapping at 32 bits like a tick count.
uint32_t TickCount();

// folder (+ '/' when it does not end in one) + prefix + suffix + n in lower-case hex + extension, with n
// starting at the tick count and counting up past names that exist. The name is created as an empty
// placeholder file. Returns "" on any other failure.
std::string MakeTempName(const std::string& folder, const std::string& prefixAndSuffix,
                         const std::string& extension, const std::function<uint32_t()>& tick = TickCount);

// Renames `from` onto `to` (replacing it), or copies and deletes when they lie on different file systems.
// On failure nothing is left at `to` from the attempt and `from` stays.
bool MoveReplacing(const std::string& from, const std::string& to);

// Deletes a file if it exists; errors are ignored (used on clean-up paths).
void RemoveFile(const std::string& path);

}  // namespace slidora::framecap
