#include "decode_loop.h"

#include "tvc_error.h"

namespace tvc {

DecodeLoop::DecodeLoop(RunHooks& hooks, const DecodeKind& kind)
    : hooks_(hooks), kind_(kind), packet_(MakePacket()) {}

void DecodeLoop::start(std::string path, InputPtr input, CodecPtr decoder, int stream) {
    path_ = std::move(path);
    input_ = std::move(input);
    decoder_ = std::move(decoder);
    stream_ = stream;
    flushed_ = false;
    errorSeen_ = false;
    packetsRead_ = 0;
}

void DecodeLoop::close() {
    decoder_.reset();
    input_.reset();
    stream_ = -1;
}

DecodeLoop::Result DecodeLoop::next(AVFrame* frame) {
    for (;;) {
        int rc = avcodec_receive_frame(decoder_.get(), frame);
        if (rc == 0)
            return Result::Frame;
        // A decoder that wants more after the flush has nothing left.
        if (rc == AVERROR_EOF || (rc == AVERROR(EAGAIN) && flushed_))
            return Result::Ended;
        if (rc != AVERROR(EAGAIN)) {
            hooks_.problem(kind_.errorCode, path_ + ": " + kind_.cannotDecode + ": " + AvErrorText(rc));
            return Result::Failed;
        }
        rc = av_read_frame(input_.get(), packet_.get());
        if (rc < 0) {
            if (rc != AVERROR_EOF && !errorSeen_) {
                errorSeen_ = true;
                hooks_.problem(kind_.errorCode, path_ + ": read error: " + AvErrorText(rc));
            }
            avcodec_send_packet(decoder_.get(), nullptr);
            flushed_ = true;
            continue;
        }
        if (packet_->stream_index == stream_) {
            ++packetsRead_;
            if (kind_.packetIsFrame)
                hooks_.videoFrameRead();
            // An empty packet is not sent: it would mean "flush" to the decoder. (An empty video chunk
            // repeats the previous picture; the time stamps already say so.)
            if (packet_->size > 0) {
                rc = avcodec_send_packet(decoder_.get(), packet_.get());
                if (rc < 0 && rc != AVERROR(EAGAIN) && !errorSeen_) {
                    errorSeen_ = true;
                    hooks_.problem(kind_.errorCode, path_ + ": " + kind_.damaged + ": " + AvErrorText(rc));
                }
            }
        }
        av_packet_unref(packet_.get());
    }
}

}  // namespace tvc
