// The audio output's cost on the emulation and audio threads: nanoseconds
// per output frame of rab_pull (stereo, 32 taps, 44,100 Hz in, 48,000 Hz
// out, the fill held at the target as the device would hold it), and per
// one-frame pump, the case of an SPU sample boundary, with a stand-in SPU
// that writes a fixed frame (the SPU's own cost is spu_bench's), the
// output open on SDL's dummy driver with its device paused so that the
// lock is free. Targets: at most 200 ns per output frame and at most 500 ns
// per one-frame pump.
//
// Usage: audio_bench [runs, default 5]
#include <SDL3/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "bench/bench_machine.h"
#include "core/psx_runtime.h"
#include "host/audio_output.h"
#include "host/audio_resampler.h"
#include "host/psx_sdl_audio.h"
#include "host/startup_globals.h"

// The stand-in SPU, in place of spu_render (--wrap).
extern "C" void __wrap_spu_render(int16_t *frames, int count) {
    for (int i = 0; i < count; ++i) {
        frames[2 * i] = 1000;
        frames[2 * i + 1] = -1000;
    }
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kPullTargetNs = 200.0;
constexpr double kPumpTargetNs = 500.0;
constexpr int kPullChunk = 1024;    // frames per device callback
constexpr int kPullCalls = 2000;
constexpr int kPumpBatch = 8192;    // one-frame pumps between drains
constexpr int kPumpBatches = 40;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// One run of pulls: ns per output frame.
double pull_run() {
    RabConfig cfg;
    audio_output_resampler_config(&cfg, 48000);
    RabState s{};
    if (rab_init(&s, &cfg) != 0) return 0.0;
    uint64_t n = 0;
    std::vector<int16_t> in, out(2 * kPullChunk);
    auto push = [&](int64_t count) {
        in.resize(2 * size_t(count));
        for (int64_t i = 0; i < count; ++i, ++n) {
            const double t = 2.0 * std::numbers::pi * 1000.0 * double(n) / 44100.0;
            in[2 * i] = in[2 * i + 1] = int16_t(std::lrint(12000.0 * std::sin(t)));
        }
        rab_push(&s, in.data(), int(count));
    };
    const int64_t target = 7938;
    push(15 + target);
    double seconds = 0.0;
    for (int call = 0; call < kPullCalls; ++call) {
        const auto t0 = Clock::now();
        rab_pull(&s, out.data(), kPullChunk);
        seconds += seconds_since(t0);
        push(std::max<int64_t>(0, std::llround(s.read_pos + double(target)) - int64_t(s.write_pos)));
    }
    rab_free(&s);
    return seconds * 1e9 / (double(kPullCalls) * kPullChunk);
}

// One run of one-frame pumps: ns per pump.
double pump_run() {
    std::vector<int16_t> drain(2 * 9000);
    double seconds = 0.0;
    for (int b = 0; b < kPumpBatches; ++b) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kPumpBatch; ++i) {
            psx_cycle_count += AUDIO_CYCLES_PER_FRAME;
            sdl_audio_pump(false);
        }
        seconds += seconds_since(t0);
        psx_sdl_audio_lock(sdl_audio_device);  // the device would have pulled meanwhile
        rab_pull(&s_drc, drain.data(), 9000);
        psx_sdl_audio_unlock(sdl_audio_device);
    }
    return seconds * 1e9 / (double(kPumpBatches) * kPumpBatch);
}

}  // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::printf("CPU: %s\n", bench_cpu_model().c_str());

    double pull = 1e9;
    for (int r = 0; r < runs; ++r) pull = std::min(pull, pull_run());
    std::printf("rab_pull per output frame (stereo, 32 taps): %7.1f ns (best of %d)\n", pull, runs);
    std::printf("target %.0f ns: %s\n", kPullTargetNs, pull <= kPullTargetNs ? "met" : "MISSED");

    SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
    unsetenv("TOLVANE_AUDIO_LEGACY");
    psx_cycle_count = 768;
    audio_output_open(48000, false);
    if (!sdl_audio_device || !s_drc_ready) {
        std::printf("one-frame pump: no dummy audio device (%s)\n", SDL_GetError());
        return 1;
    }
    SDL_PauseAudioDevice(sdl_audio_device);
    double pump = 1e9;
    for (int r = 0; r < runs; ++r) pump = std::min(pump, pump_run());
    audio_output_close();
    SDL_Quit();
    std::printf("one-frame pump (SPU sample boundary):         %7.1f ns (best of %d)\n", pump, runs);
    std::printf("target %.0f ns: %s\n", kPumpTargetNs, pump <= kPumpTargetNs ? "met" : "MISSED");
    return 0;
}
