#include "tvc_error.h"

extern "C" {
#include <libavutil/error.h>
}

namespace tvc {

namespace {
// Each thread sees the outcome of its own last call, as the C interface promises.
thread_local int lastCode = 0;
thread_local std::string lastText;
}  // namespace

void SetLastError(int code, const std::string& text) {
    lastCode = code;
    lastText = text;
}

int LastErrorCode() {
    return lastCode;
}
const char* LastErrorText() {
    return lastText.c_str();
}

std::string AvErrorText(int averror) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, buf, sizeof buf);
    return buf;
}

}  // namespace tvc
