#pragma once

#include <memory>
#include <string>

#include <QImage>

namespace slidora {

// FFmpeg's decoding libraries loaded at run time, used to decode the first picture of a video file.
class FfmpegDecoder {
  public:
    FfmpegDecoder();
    ~FfmpegDecoder();
    FfmpegDecoder(const FfmpegDecoder&) = delete;
    FfmpegDecoder& operator=(const FfmpegDecoder&) = delete;

    // Loads the libraries from libFolder when it holds them, else the system's. On failure returns false
    // and error() says which library or symbol was missing.
    bool load(const std::string& libFolder);
    bool loaded() const;
    const std::string& error() const { return error_; }

    // The first decoded video frame as an RGB32 picture; a null image when the file cannot be decoded.
    QImage decodeFirstFrame(const std::string& path) const;

  private:
    struct Api;
    std::unique_ptr<Api> api_;
    std::string error_;
};

}  // namespace slidora
