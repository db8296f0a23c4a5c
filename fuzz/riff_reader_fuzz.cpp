// libFuzzer target: any bytes given to the WAVE and AVI readers either read consistently or fail with
// RiffError; never a crash, a hang or an unbounded allocation.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/wave_file.h"
#include "avi/avi_reader.h"

using namespace slidora::framecap;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        WaveReader wave(std::make_unique<MemorySource>(data, size));
        std::vector<uint8_t> buffer(wave.dataSize() < 65536 ? wave.dataSize() : 65536);
        wave.read(0, buffer.data(), buffer.size());
    } catch (const RiffError&) {
    } catch (const std::invalid_argument&) {
    }
    try {
        AviReader avi(std::make_unique<MemorySource>(data, size));
        std::vector<uint8_t> buffer;
        for (int s = 0; s < avi.streamCount(); ++s) {
            for (uint32_t i = 0; i < avi.chunkCount(s) && i < 64; ++i) avi.readChunk(s, i, buffer);
            if (avi.header(s).sampleSize) avi.readBlocks(s, 0, 4096, buffer);
            for (uint32_t frame : avi.formatChanges(s)) avi.formatAt(s, frame);
        }
    } catch (const RiffError&) {
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
