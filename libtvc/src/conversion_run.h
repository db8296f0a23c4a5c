// One run of TvcConvert: pulls pictures and sound, keeps them on one time line, encodes, reports.
#pragma once

#include <string>
#include <vector>

#include "dvd_writer.h"
#include "run_hooks.h"

struct TvcConverter;

namespace tvc {

class ConversionRun : public RunHooks {
  public:
    explicit ConversionRun(TvcConverter& converter);
    // Runs to the end. Returns true when the output is complete; errors went to the error callback.
    bool run();
    int firstErrorCode() const { return firstCode_; }
    const std::string& firstErrorText() const { return firstText_; }

    bool problem(int code, const std::string& text) override;
    void askSource(TvcSourceFunc callback, int index, TvcSource& source) override;
    void videoFrameRead() override;
    void audioSamplesRead(int64_t samples) override;
    void topUpFrames(int64_t frames) override;
    void topUpSamples(int64_t samples) override;

  private:
    void convert();
    void emitUntil(double seconds, AVFrame& picture, DvdWriter& writer, class AudioFeed& audio);
    void writeAudioUntil(int64_t samples, DvdWriter& writer, class AudioFeed& audio, bool pad);
    void tellProgress(int status);
    void checkAbort();
    int reply(int code, const std::string& text);

    TvcConverter& converter_;
    DvdFormat format_;
    int64_t videoFrames_ = 0;  // output pictures written
    SwsPtr previewScaler_;
    FramePtr audioFrame_;
    std::vector<int16_t> audioBlock_;
    int firstCode_ = 0;
    std::string firstText_;
};

}  // namespace tvc
