// The library's error type and the per-thread last error behind TvcGetError.
#pragma once

#include <stdexcept>
#include <string>

namespace tvc {

class Error : public std::runtime_error {
  public:
    Error(int code, const std::string& text) : std::runtime_error(text), code_(code) {}
    int code() const { return code_; }

  private:
    int code_;
};

void SetLastError(int code, const std::string& text);
inline void ClearLastError() {
    SetLastError(0, "");
}
int LastErrorCode();
const char* LastErrorText();

// FFmpeg's text for an AVERROR value.
std::string AvErrorText(int averror);

}  // namespace tvc
