// Four threads drive random call sequences on shared handles, live and dead, while captures run:
// nothing may crash or hang, and every capture still alive at the end goes back to idle.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "framecap.h"
#include "scoped_env.h"
#include "xvfb_server.h"

namespace {

using namespace std::chrono_literals;

// Six shared slots, each holding a live capture handle or null; threads swap them atomically, so
// several threads can act on the same handle while another replaces or destroys it.
constexpr int kSlots = 6;
std::atomic<GrabCapture> g_slots[kSlots];
std::atomic<int> g_callbacks{0};

// Flips the first byte of the frame so every delivered frame must have at least one writable byte,
// then counts the callback for the final check.
void OnFrame(GrabFrameInfo* info, int32_t) {
    // Touch the frame as a host would.
    static_cast<uint8_t*>(info->bits)[0] ^= 1;
    ++g_callbacks;
}

// The last argument is the slot index that NewCapture registers, so the handle loaded here may
// already be a newer capture, or one that another thread is destroying.
void OnState(int32_t, int32_t slot) {
    // Calls back into the library from the capture thread, racing with destroy and start.
    if (GrabCapture h = g_slots[slot].load())
        GrabGetCaptureState(h);
    ++g_callbacks;
}

void OnError(int32_t, int32_t) {
    ++g_callbacks;
}

// A 160x120 region at 30 frames per second with no output file, so captures can start without
// writing anything; every callback gets the slot number as its user value.
GrabCapture NewCapture(int slot) {
    GrabCapture h = GrabCreateCaptureA(nullptr);
    const GrabRect region{0, 0, 160, 120};
    GrabSetInput(h, GRAB_INPUT_REGION, 0, &region);
    GrabSetOutput(h, GRAB_OUTPUT_NONE);
    GrabSetCaptureFrameRate(h, 30, 1, 1);
    GrabSetVideoCallback(h, OnFrame, 1, slot);
    GrabSetStateChangeCallback(h, OnState, slot);
    GrabSetErrorCallback(h, OnError, slot);
    return h;
}

// Each thread has its own seed. The dead handle is created and destroyed once, so roughly one call
// in ten goes to a handle the library no longer holds.
void Drive(unsigned seed, std::chrono::steady_clock::time_point end) {
    std::mt19937 random(seed);
    GrabCapture dead = GrabCreateCaptureA(nullptr);
    GrabDestroyCapture(dead);
    const uint8_t samples[64] = {};
    while (std::chrono::steady_clock::now() < end) {
        const int slot = int(random() % kSlots);
        GrabCapture h = random() % 10 == 0 ? dead : g_slots[slot].load();
        int32_t v = 0;
        // Sixteen outcomes: cases 0 to 14 act on the handle and the default, reached only by 15,
        // sleeps up to 19 ms. Cases 2 and 3 share code, so starts are twice as frequent as the
        // other actions.
        switch (random() % 16) {
            case 0: {
                GrabCapture fresh = NewCapture(slot);
                // Exchange hands the old handle to exactly one thread, so no two threads destroy
                // the same object through this path.
                GrabCapture old = g_slots[slot].exchange(fresh);
                if (old)
                    GrabDestroyCapture(old);
                break;
            }
            case 1:
                // The slot is cleared only if it still holds h; if another thread has already put
                // a fresh capture there, that capture stays.
                if (GrabDestroyCapture(h))
                    g_slots[slot].compare_exchange_strong(h, nullptr);
                break;
            case 2:
            case 3:
                GrabSetCaptureMode(h, int32_t(random() % 4));
                GrabStartCapture(h);
                break;
            case 4:
                GrabStopCapture(h);
                break;
            case 5:
                GrabPauseCapture(h);
                break;
            case 6:
                GrabResumeCapture(h);
                break;
            case 7:
                GrabAbortCapture(h);
                break;
            case 8:
                GrabCaptureEvent(h);
                break;
            case 9:
                GrabPaletteChanged(h);
                break;
            case 10:
                GrabSetRecordCursor(h, int32_t(random() % 2));
                GrabSetMuteAudio(h, int32_t(random() % 2));
                break;
            case 11:
                GrabAppAudio(h, 0, sizeof samples, samples);
                break;
            case 12:
                GrabGetCaptureState(h);
                GrabGetFrameCount(h);
                GrabGetDroppedFrameCount(h);
                GrabGetMediaLength(h);
                GrabGetEffectiveFrameRate(h);
                GrabGetLastError(h);
                break;
            case 13:
                GrabSetOutput(h, 0);
                // The rate is drawn from 0 to 39, so zero reaches the library as well.
                GrabSetCaptureFrameRate(h, int32_t(random() % 40), 1, 1);
                // One variable takes all three outputs, because only the call itself is exercised.
                GrabGetCaptureFrameRate(h, &v, &v, &v);
                break;
            case 14:
                GrabResetProperties(h, GRAB_RESET_FILES);
                GrabSetOutput(h, GRAB_OUTPUT_NONE);
                break;
            default:
                std::this_thread::sleep_for(std::chrono::milliseconds(random() % 20));
                break;
        }
    }
}

TEST(CaptureStress, RandomCallsFromFourThreads) {
    slidora::test::XvfbServer server(320, 240, 24);
    slidora::test::ScopedEnv display("DISPLAY", server.display());
    const char* env = std::getenv("FRAMECAP_STRESS_SECONDS");
    // FRAMECAP_STRESS_SECONDS overrides the 4 s default; atoi turns a non-numeric value into 0,
    // and the threads then stop at once.
    const int seconds = env ? std::atoi(env) : 4;
    for (int i = 0; i < kSlots; ++i)
        g_slots[i] = NewCapture(i);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t)
        threads.emplace_back(Drive, 1234 + t, end);
    for (auto& t : threads)
        t.join();

    for (auto& slot : g_slots) {
        // Exchanging in null takes each remaining handle out once, so it is stopped and destroyed
        // once.
        GrabCapture h = slot.exchange(nullptr);
        if (!h)
            continue;
        // Resume, then stop, then poll every 5 ms for up to 15 s until the capture reports idle.
        GrabResumeCapture(h);
        GrabStopCapture(h);
        const auto limit = std::chrono::steady_clock::now() + 15s;
        while (GrabGetCaptureState(h) != GRAB_STATE_IDLE && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(5ms);
        EXPECT_EQ(GrabGetCaptureState(h), GRAB_STATE_IDLE);
        // A handle whose object another thread destroyed through a reused address is simply unknown.
        EXPECT_TRUE(GrabDestroyCapture(h) == 1 || GrabGetLastError(h) == GRAB_ERR_PARAMETER);
    }
    // At least one frame, state or error callback must have run during the whole test.
    EXPECT_GT(g_callbacks.load(), 0);
    std::printf("callbacks: %d\n", g_callbacks.load());
}

}  // namespace
