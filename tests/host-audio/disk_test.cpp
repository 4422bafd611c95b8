// The output end to end on SDL's disk audio driver, which writes what the
// device plays to a file at the pace of the wall clock: the device opens at
// the configured rate, a tone from the test-double SPU pumped in guest time
// that follows the wall clock reaches the file, the pull callback gives
// silence before the resampler is ready, and the output closes cleanly
// while the audio thread pulls.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "core/interrupts.h"
#include "core/psx_runtime.h"
#include "devices/audio_trace.h"
#include "host/audio_output.h"
#include "host/psx_sdl_audio.h"
#include "host/startup_globals.h"
#include "spectrum.h"
#include "spu_double.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double kGuestHz = 33868800.0;

// Pumps for `wall` of wall-clock time, the guest clock following it.
void pump_in_real_time(Clock::duration wall) {
    const Clock::time_point start = Clock::now();
    const uint64_t base = psx_cycle_count;
    for (Clock::time_point now = start; now - start < wall; now = Clock::now()) {
        const double seconds = std::chrono::duration<double>(now - start).count();
        psx_cycle_count = base + uint64_t(seconds * kGuestHz);
        sdl_audio_pump(false);
        std::this_thread::sleep_for(5ms);
    }
}

// The file's left channel in sample units, read in the device's format.
std::vector<double> left_channel(const std::string &path, const SDL_AudioSpec &format) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const size_t frame = size_t(SDL_AUDIO_FRAMESIZE(format));
    std::vector<double> out;
    for (size_t at = 0; at + frame <= bytes.size(); at += frame) {
        const char *p = bytes.data() + at;
        switch (format.format) {
        case SDL_AUDIO_S16LE: {
            int16_t v;
            std::memcpy(&v, p, 2);
            out.push_back(v);
            break;
        }
        case SDL_AUDIO_S32LE: {
            int32_t v;
            std::memcpy(&v, p, 4);
            out.push_back(v / 65536.0);
            break;
        }
        case SDL_AUDIO_F32LE: {
            float v;
            std::memcpy(&v, p, 4);
            out.push_back(v * 32768.0);
            break;
        }
        default:
            ADD_FAILURE() << "device format " << SDL_GetAudioFormatName(format.format);
            return {};
        }
    }
    return out;
}

class Disk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "disk");
        SDL_SetHint(SDL_HINT_AUDIO_DISK_OUTPUT_FILE, dir_.file("out.raw").c_str());
        spu_double::reset();
        s_audio_gate = AUDIO_GATE_OPEN;
        g_audio_cycle_resync = 0;
        sdl_audio_fadein_left = 0;
        psx_cycle_count = 1;
    }
    void TearDown() override {
        audio_output_close();
        SDL_Quit();
        psx_set_midframe_audio_pump(nullptr);
    }
    ScratchDir dir_{"host_audio_disk"};
};

TEST_F(Disk, ATonePumpedInGuestTimeReachesTheDevice) {
    audio_output_open(48000, false);
    ASSERT_NE(sdl_audio_device, 0u) << SDL_GetError();
    ASSERT_TRUE(s_drc_ready);
    SDL_AudioSpec device{};
    int device_frames = 0;
    ASSERT_TRUE(SDL_GetAudioDeviceFormat(sdl_audio_device, &device, &device_frames));
    EXPECT_EQ(device.freq, 48000);
    EXPECT_EQ(g_audio_host_rate, 48000);

    spu_double::set_source(spu_double::tone(1000.0, 12000.0));
    pump_in_real_time(2s);
    RabStats st;
    rab_get_stats(&s_drc, &st);
    EXPECT_GT(st.frames_pulled, 48000u);
    EXPECT_GT(audio_trace_tap_total(AUDIO_TAP_HOST_OUT), 48000u);
    audio_output_close();

    const std::vector<double> left = left_channel(dir_.file("out.raw"), device);
    // Silence while the resampler fills to its 180 ms target, then the tone.
    size_t first = 0;
    while (first < left.size() && std::fabs(left[first]) < 1.0) ++first;
    EXPECT_GE(double(first), 0.120 * device.freq) << "the priming silence";
    const size_t from = first + size_t(0.010 * device.freq);  // past the fade-in
    const size_t n = size_t(device.freq / 10);                 // 10 Hz bins
    ASSERT_GE(left.size(), from + n) << "the device played " << left.size() << " frames";
    const auto sp = host_audio_test::windowed_dft(std::vector<double>(left.begin() + from, left.begin() + from + n),
                                                  device.freq);
    EXPECT_NEAR(double(sp.peak()) * sp.bin_hz, 1000.0, sp.bin_hz);
    EXPECT_NEAR(sp.amplitude[sp.peak()], 12000.0, 2000.0);
}

TEST_F(Disk, PullCallbackGivesSilenceBeforeTheResamplerIsReady) {
    ASSERT_FALSE(s_drc_ready);
    std::vector<uint8_t> buffer(4096, 0x5A);
    const uint64_t tap = audio_trace_tap_total(AUDIO_TAP_HOST_OUT);
    sdl_drc_callback(nullptr, buffer.data(), int(buffer.size()));
    for (uint8_t b : buffer) ASSERT_EQ(b, 0);
    EXPECT_EQ(audio_trace_tap_total(AUDIO_TAP_HOST_OUT), tap);
}

TEST_F(Disk, ClosesCleanlyWhileTheAudioThreadPulls) {
    SDL_SetHint(SDL_HINT_AUDIO_DISK_TIMESCALE, "4");  // the device runs four times as fast
    spu_double::set_source(spu_double::tone(440.0, 8000.0));
    for (int round = 0; round < 6; ++round) {
        audio_output_open(44100, false);
        ASSERT_NE(sdl_audio_device, 0u) << SDL_GetError();
        ASSERT_TRUE(s_drc_ready);
        // Prime the resampler and pump until the audio thread is pulling.
        RabStats st{};
        for (int k = 0; k < 400 && st.frames_pulled < 4096; ++k) {
            psx_cycle_count += 2048 * 768;
            sdl_audio_pump(false);
            std::this_thread::sleep_for(1ms);
            rab_get_stats(&s_drc, &st);
        }
        EXPECT_GE(st.frames_pulled, 4096u) << "round " << round;
        for (int k = 0; k < round; ++k) {
            psx_cycle_count += 512 * 768;
            sdl_audio_pump(false);
        }
        audio_output_close();
        EXPECT_EQ(sdl_audio_device, 0u);
        EXPECT_FALSE(s_drc_ready);
        EXPECT_EQ(s_drc.table, nullptr);
        EXPECT_EQ(s_drc.ring, nullptr);
    }
}

}  // namespace
