/*
 * Compresses and writes the frames of a capture file on a thread of its own, fed by a bounded
 * queue. write() and setFormat() copy their data into queue items under mutex_, and run() takes
 * them in order and hands frames to the compressor. The positions wait in positions_ until
 * writeOut() pairs each with a compressed sample. One condition variable carries every signal:
 * room in the queue, new items, idleness, a failure and quitting. Frame buffers come back through
 * spare_ for reuse. close() drains the queue and joins the thread. Only then does the calling
 * thread flush the compressor and finish the AVI, so those objects are never used by two threads
 * at once.
 */
#include "frame_writer.h"

#include <chrono>
#include <cstring>

namespace slidora::framecap {

namespace {
// Palette entries that Windows keeps for itself stay as they are; the others are marked no-collapse.
std::vector<uint8_t> MarkPalette(std::vector<uint8_t> format) {
    // Each colour-table entry is 4 bytes after the 40-byte header, and the flag is the fourth
    // byte. With 256 colours, entries 10 to 245 are marked; with 20 or fewer colours, none are.
    const uint32_t colors = ColorTableEntries(format);
    for (uint32_t i = 10; i + 10 < colors; ++i)
        format[40 + 4 * i + 3] = 4;
    return format;
}
}  // namespace

// A queue depth of 0 is treated as 1. Everything after the 40-byte header is the colour table.
FrameWriter::FrameWriter(const std::string& path, const CompressorSettings& settings,
                         const AviStreamHeader& header, const std::vector<uint8_t>& frameFormat,
                         size_t queueDepth, uint64_t riffLimit)
    : settings_(settings), depth_(queueDepth ? queueDepth : 1) {
    compressor_ = MakeVideoCompressor(settings);
    if (frameFormat.size() > 40)
        colorTable_.assign(frameFormat.begin() + 40, frameFormat.end());
    writer_ = std::make_unique<AviWriter>(path, riffLimit);
    std::vector<uint8_t> format = compressor_->format();
    // A palette-keeping compressor gets the grabbed colour table in place of its own. The
    // colours-used field at offset 32 is set to the entry count; for example, 1024 bytes give 256.
    if (compressor_->keepsPalette()) {
        format.resize(40);
        format.insert(format.end(), colorTable_.begin(), colorTable_.end());
        SetLE32(&format[32], uint32_t(colorTable_.size() / 4));
        format = MarkPalette(format);
    }
    writer_->addStream(header, format);
    // The thread starts last, so every member it reads is already set up.
    thread_ = std::thread([this] { run(); });
}

FrameWriter::~FrameWriter() {
    {
        std::lock_guard lock(mutex_);
        // With the queue empty, run() sees only quit_ and returns without compressing anything
        // more.
        queue_.clear();  // abandoned: what is still queued is not written
    }
    stopThread();
}

void FrameWriter::stopThread() {
    {
        std::lock_guard lock(mutex_);
        // quit_ is set under the lock, so a waiting run() or write() cannot miss it. run() still
        // finishes the queued items before it returns.
        quit_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable())
        thread_.join();
}

void FrameWriter::write(uint32_t position, const void* bits, size_t bytes, bool topDown) {
    std::unique_lock lock(mutex_);
    // Waits at most 10 s for the writing thread to free a place. A stored failure is reported
    // before a timeout.
    const bool room = changed_.wait_for(lock, std::chrono::seconds(10),
                                        [&] { return queue_.size() < depth_ || !failure_.empty() || quit_; });
    if (!failure_.empty())
        throw RiffError(failure_);
    if (!room || quit_)
        throw RiffError("the compressor did not keep up");
    Item item;
    item.position = position;
    if (!spare_.empty()) {
        item.data = std::move(spare_.back());
        spare_.pop_back();
    }
    const auto* source = static_cast<const uint8_t*>(bits);
    const size_t stride = DibStride(settings_.width, settings_.bitCount);
    // A top-down frame must be whole rows. For example, with a stride of 1280, 3840 bytes are 3
    // rows: source row 0 goes to row 2 and row 2 to row 0.
    if (topDown && (stride == 0 || bytes % stride != 0))
        throw RiffError("a frame does not fit the stream's rows");
    if (topDown) {
        // The frame is copied here anyway; turning it over on the way costs nothing more.
        const size_t rows = bytes / stride;
        item.data.resize(bytes);
        for (size_t r = 0; r < rows; ++r)
            std::memcpy(item.data.data() + (rows - 1 - r) * stride, source + r * stride, stride);
    } else {
        item.data.assign(source, source + bytes);
    }
    queue_.push_back(std::move(item));
    // Cleared here, under the lock, so close() cannot take the writer for idle before run() has
    // picked up this item.
    idle_ = false;
    changed_.notify_all();
}

void FrameWriter::setFormat(uint32_t position, const std::vector<uint8_t>& frameFormat) {
    // Unlike write(), this does not wait for room, so format items can take the queue past its
    // depth.
    std::unique_lock lock(mutex_);
    if (!failure_.empty())
        throw RiffError(failure_);
    Item item;
    item.format = true;
    item.position = position;
    item.data = frameFormat;
    queue_.push_back(std::move(item));
    idle_ = false;
    changed_.notify_all();
}

void FrameWriter::writeOut(std::vector<CompressedSample>& samples) {
    for (CompressedSample& s : samples) {
        // Samples are matched to positions first in, first out, so a compressor that delays its
        // output still writes each sample at its frame's position.
        if (positions_.empty())
            throw RiffError("compressor gave more samples than frames");
        const uint32_t position = positions_.front();
        positions_.pop_front();
        writer_->writeSample(0, position, s.data.data(), s.data.size(), s.key);
        std::lock_guard lock(mutex_);
        // Counted under the lock because samplesWritten() reads it from another thread.
        ++written_;
    }
    samples.clear();
}

void FrameWriter::run() {
    std::vector<CompressedSample> samples;
    for (;;) {
        Item item;
        {
            std::unique_lock lock(mutex_);
            // idle_ becomes true only when the queue is empty, which is what close() waits for.
            idle_ = queue_.empty();
            changed_.notify_all();
            changed_.wait(lock, [&] { return !queue_.empty() || quit_; });
            // An empty queue here means quit_ is set: all queued work is done and the thread ends.
            if (queue_.empty())
                return;
            item = std::move(queue_.front());
            queue_.pop_front();
            // Taking an item frees a place, which wakes a write() waiting for room.
            changed_.notify_all();
        }
        try {
            if (item.format) {
                // The new colour table applies to every later frame. It reaches the file only when
                // the compressor keeps the palette.
                if (item.data.size() > 40)
                    colorTable_.assign(item.data.begin() + 40, item.data.end());
                if (compressor_->keepsPalette()) {
                    std::vector<uint8_t> format = compressor_->format();
                    format.resize(40);
                    format.insert(format.end(), colorTable_.begin(), colorTable_.end());
                    writer_->setFormat(0, item.position, format);
                }
            } else {
                RawFrame frame;
                frame.bits = item.data.data();
                frame.width = settings_.width;
                frame.height = settings_.height;
                frame.bitCount = settings_.bitCount;
                frame.colorTable = colorTable_.empty() ? nullptr : colorTable_.data();
                frame.colors = uint32_t(colorTable_.size() / 4);
                // A frame shorter than its rows would make the compressor read past the buffer, so
                // it is refused first.
                if (item.data.size() < DibStride(frame.width, frame.bitCount) * size_t(frame.height))
                    throw RiffError("frame smaller than its format");
                positions_.push_back(item.position);
                compressor_->compress(frame, samples);
                writeOut(samples);
            }
        } catch (const std::exception& e) {
            std::lock_guard lock(mutex_);
            failure_ = e.what();
            queue_.clear();
            changed_.notify_all();
            return;
        }
        std::lock_guard lock(mutex_);
        // Only frame buffers are recycled, and at most depth_ of them are kept.
        if (!item.format && spare_.size() < depth_)
            spare_.push_back(std::move(item.data));
    }
}

void FrameWriter::close() {
    {
        std::unique_lock lock(mutex_);
        // Bounded: each queued frame is compressed in well under a second.
        changed_.wait_for(lock, std::chrono::seconds(30),
                          [&] { return (queue_.empty() && idle_) || !failure_.empty(); });
    }
    // The thread is joined before the checks, so failure_ and queue_ can no longer change.
    stopThread();
    {
        std::lock_guard lock(mutex_);
        if (!failure_.empty())
            throw RiffError(failure_);
        if (!queue_.empty())
            throw RiffError("the compressor did not finish");
    }
    std::vector<CompressedSample> samples;
    // Samples the compressor still holds are written on this thread, which is safe now that the
    // writing thread has ended.
    compressor_->finish(samples);
    writeOut(samples);
    writer_->close();
}

uint64_t FrameWriter::samplesWritten() const {
    std::lock_guard lock(mutex_);
    return written_;
}

}  // namespace slidora::framecap
