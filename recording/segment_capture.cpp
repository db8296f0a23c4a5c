/*
 * Wraps one capture object of the capture library. The constructor fixes the codec, 30 frames a
 * second, no cursor and the display. Each segment then calls start with its file and sound device,
 * stop to request the end, and idle or waitIdle to learn when the file is complete.
 * SegmentWriteFailure turns a file-related library error into the message that ends the recording.
 * The destructor stops the capture, waits, and retries the destroy.
 */
#include "segment_capture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "job_text.h"
#include "write_failure.h"

namespace slidora {

SegmentCapture::SegmentCapture(const std::string& display, std::optional<ScreenRect> region)
    : region_(region) {
    handle_ = GrabCreateCaptureA("");
    if (!handle_)
        throw std::runtime_error("the capture object cannot be created");
    // The && chain stops at the first refused setting, so GrabGetLastError reports that one.
    const bool ok = GrabSetAviVideoCodec(handle_, MakeFourCC('M', 'S', 'V', 'C')) &&
                    GrabSetCaptureFrameRate(handle_, 30, 1, 1) && GrabSetRecordCursor(handle_, 0) &&
                    GrabSetDisplayNameA(handle_, display.c_str());
    if (!ok) {
        const int code = GrabGetLastError(handle_);
        // The object is destroyed here because a throwing constructor gets no destructor call.
        GrabDestroyCapture(handle_);
        handle_ = nullptr;
        throw std::runtime_error("the capture object cannot be configured (error " + std::to_string(code) +
                                 ")");
    }
}

int SegmentCapture::audioDevices() const {
    return GrabGetAudioDevices(handle_);
}

bool SegmentCapture::SetInput() {
    if (!region_)
        return GrabSetInput(handle_, GRAB_INPUT_SCREEN, 0, nullptr);
    // Turns x, y, width, height into corners; for example, a 1280x1024 monitor at 1920,0 gives
    // 1920,0,3200,1024.
    const GrabRect rect{region_->x, region_->y, region_->x + region_->width, region_->y + region_->height};
    return GrabSetInput(handle_, GRAB_INPUT_REGION, 0, &rect);
}

SegmentCapture::~SegmentCapture() {
    if (!handle_)
        return;
    stop();
    // Waits up to 15 s for the file to be completed, then goes on either way.
    waitIdle(15000);
    // Destroying is refused while the library moves the file into place; give it a moment more.
    for (int i = 0; i < 100 && !GrabDestroyCapture(handle_); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool SegmentCapture::start(const std::string& aviPath, std::optional<int> soundDevice) {
    // Without an input device a capture with sound is refused: such a segment is the picture alone.
    const bool ok = (!soundDevice || GrabSetAudioCaptureDevice(handle_, *soundDevice)) &&
                    GrabSetAudioSource(handle_, soundDevice ? 1 : 0) &&
                    GrabSetFileNameA(handle_, aviPath.c_str()) && SetInput() && GrabStartCapture(handle_);
    // Zero after a successful start; otherwise the code of this start's refusal.
    lastError_ = ok ? 0 : GrabGetLastError(handle_);
    return ok;
}

void SegmentCapture::stop() {
    // A stop is requested only while a capture runs.
    if (GrabGetCaptureState(handle_) != GRAB_STATE_IDLE)
        GrabStopCapture(handle_);
}

bool SegmentCapture::idle() const {
    return GrabGetCaptureState(handle_) == GRAB_STATE_IDLE;
}

std::string SegmentWriteFailure(const std::string& aviPath, int captureError) {
    // Only file and folder errors make a message; every other code returns empty, and the
    // recording goes on.
    switch (captureError) {
        case GRAB_ERR_TEMP_FOLDER:
        case GRAB_ERR_FILE_CREATE:
        case GRAB_ERR_AVI_WRITE:
        case GRAB_ERR_FINISH:
        case GRAB_ERR_WAV_CREATE:
        case GRAB_ERR_WAV_WRITE:
            break;
        default:
            return {};
    }
    // The library records into its temporary folder and moves the file into place at the end.
    const std::string folder = std::filesystem::path(aviPath).parent_path().string();
    if (std::string cause = FolderWriteProblem(folder); !cause.empty())
        return WriteFailure(aviPath, cause).what();
    const char* tmpdir = std::getenv("TMPDIR");
    // Unset or empty TMPDIR means /tmp.
    const std::string temp = tmpdir && *tmpdir ? tmpdir : "/tmp";
    if (std::string cause = FolderWriteProblem(temp); !cause.empty())
        return WriteFailure(temp, cause).what();
    return WriteFailure(aviPath, Tr("error %1 of the capture library").arg(captureError).toStdString())
        .what();
}

bool SegmentCapture::waitIdle(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!idle()) {
        // An idle capture returns true without sleeping; a timeoutMs of 0 still checks once.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace slidora
